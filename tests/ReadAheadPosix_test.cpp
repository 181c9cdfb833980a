// SPDX-License-Identifier: GPL-3.0-or-later
// Reading ahead on Linux: links that appear during the walk, and the descriptors helpers hold.
#include "Descriptors.h"
#include "PumpHook.h"
#include "ReadAheadFixture.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

TEST(ReadAhead, changes_during_the_walk_give_no_duplicate_and_no_line_through_a_link) {
  TreeFixture tree;
  AddWide(tree, "", 6, 3, 4);
  tree.Add("d cebo");
  tree.Add("d cebo/trampa");
  Lines original;
  {
    PlainEnumeration off;
    original = Walk(tree.Root(), true, false, true).lines;
  }
  bool changed = false;
  Lines lines;
  {
    ScopedPumpHook hook([&] {
      if (changed) return;
      changed = true;
      std::filesystem::remove_all(tree.Path("d2"));
      std::filesystem::remove_all(tree.Path("d3"));
      ASSERT_EQ(symlink(tree.Path("cebo").c_str(), tree.Path("d3").c_str()), 0);
    });
    lines = Walk(tree.Root(), true, false, true).lines;
  }
  ASSERT_TRUE(changed);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size()) << "a line came twice";
  const std::set<std::string> known(original.begin(), original.end());
  for (const auto& line : lines) {
    EXPECT_TRUE(known.count(line)) << "not in the tree: " << line;
    EXPECT_FALSE(line.starts_with(tree.Path("d3/")) && line.find("trampa") != std::string::npos) << line;
  }
  for (const auto& line : original) {
    if (line.starts_with(tree.Path("d4/"))) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "lost: " << line;
    }
  }
}

TEST(ReadAhead, holds_a_bounded_number_of_descriptors_and_leaves_none_open) {
  TreeFixture tree;
  AddWide(tree, "", 8, 3, 2);
  const int before = OpenDescriptors();
  int mostOpen = 0;
  {
    ScopedPumpHook hook([&] { mostOpen = std::max(mostOpen, OpenDescriptors()); });
    EXPECT_FALSE(Walk(tree.Root(), true, true, true).lines.empty());
  }
  EXPECT_LT(mostOpen, before + 64 + 12 + 4);
  EXPECT_EQ(OpenDescriptors(), before) << "descriptors left open";
}

// A helper left inside the walk's read of a subfolder still opens it from
// the parent's descriptor once it goes on: the walk leaves that descriptor
// to it, so that its number, free again, cannot come to name another file
// that the helper would then close.
TEST(ReadAhead, an_abandoned_read_keeps_the_descriptor_it_opens_from) {
  TreeFixture tree;
  tree.AddChain(70, "a", "fondo");
  std::string deep = tree.Root() + "/";
  for (int level = 0; level < 66; ++level) deep += "a/";
  Blocker blocker(deep, true);
  std::vector<int> opened;
  {
    ScopedSeam seam(blocker.Seam());
    {
      ScopedPumpHook hook([&] { cancelado = cancelado || blocker.Blocked(); });
      Walk(tree.Root(), true, true, true);
    }
    cancelado = false;
    ASSERT_TRUE(blocker.Blocked());
    // Numbers the walk gave back are taken again, as anything else in the
    // program would.
    for (int i = 0; i < 64; ++i) opened.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    blocker.Release();
  }
  EXPECT_TRUE(HelpersEnded());
  for (int fd : opened) {
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "descriptor " << fd << " was closed by the helper";
    close(fd);
  }
}

// A chain of wide folders, each read a piece at a time, under a low limit
// on open files: folders with pieces still to read are parked like any
// other, so that reading ahead lists what the plain walk lists.
TEST(ReadAhead, a_chain_of_wide_folders_under_a_low_open_file_limit_lists_whole) {
  // Three pieces a level, and a name of its own for each level's subfolder,
  // so that most levels are entered with pieces still to read, wherever
  // the file system puts each name.
  TreeFixture tree;
  std::string folder;
  for (int level = 0; level < 16; ++level) {
    folder += (folder.empty() ? "" : "/") + std::string("n") + std::to_string(level);
    tree.Add("d " + folder);
    tree.AddFiles(folder, 12300, "f");
  }
  const Lines whole = Listing(tree.Root(), true, 0);
  OpenFileLimit limit(OpenDescriptors() + 6);
  HelperCount helpers(4);
  const Lines listed = Walk(tree.Root(), true, true, true).lines;
  EXPECT_EQ(errorListado, 0);
  EXPECT_EQ(listed.size(), whole.size());
  EXPECT_TRUE(listed == whole);
}

// Folders just within what any folder may take unchecked, many at once: what
// is held ahead of the walk stays within 8 MiB however many helpers begin
// one before the others have grown.
TEST(ReadAhead, folders_begun_at_once_never_hold_more_than_eight_mib_ahead) {
  constexpr std::size_t kMostHeld = 8 << 20;
  TreeFixture tree;
  const std::string longName = "f" + std::string(200, 'n');
  for (int i = 0; i < 48; ++i) {
    tree.Add("d medio" + std::to_string(i));
    tree.AddFiles("medio" + std::to_string(i), 1000, longName);  // about 240 KiB each
  }
  HelperCount helpers(16);
  std::atomic<std::size_t> mostHeld = 0;
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [](std::string_view, bool) {
                                  std::this_thread::sleep_for(1ms);  // all begin before any has grown
                                  return true;
                                },
                                .held = [&](std::size_t bytes) {
                                  for (std::size_t most = mostHeld; bytes > most && !mostHeld.compare_exchange_weak(most, bytes);) {
                                  }
                                }});
  for (int run = 0; run < 3; ++run) {
    bool paused = false;
    ScopedPumpHook hook([&] {
      if (!std::exchange(paused, true)) std::this_thread::sleep_for(300ms);  // helpers read ahead meanwhile
    });
    EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, Listing(tree.Root(), true, 0));
  }
  EXPECT_GT(mostHeld, std::size_t{6} << 20) << "too little was read ahead to reach the bound";
  EXPECT_LE(mostHeld, kMostHeld);
}

// The most memory the heap held at every 64th pump of a walk of root (each
// count of the heap takes a while), beyond what it held at the start.
std::size_t PeakHeapOfWalk(const std::string& root) {
  auto inUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = inUse();
  std::size_t peak = before;
  int pumps = 0;
  ScopedPumpHook hook([&] {
    if (++pumps % 64 == 0) peak = std::max(peak, inUse());
  });
  EXPECT_FALSE(Walk(root, true, false, true).lines.empty());
  return peak - before;
}

// A folder of 50,000 subfolders is read a piece at a time, and its
// subfolders wait for places only as many as there are places, so that
// reading ahead holds a few MiB beside the plain walk, not a record for
// every subfolder (a folder of 100,000 took 31 MiB more, before).
TEST(ReadAhead, a_folder_of_fifty_thousand_subfolders_costs_no_more_than_a_few_mib) {
  TreeFixture tree;
  tree.Add("d ancha");
  for (int i = 0; i < 50000; ++i) tree.Add("d ancha/" + std::to_string(i));
  std::size_t plain = 0;
  {
    PlainEnumeration off;
    plain = PeakHeapOfWalk(tree.Root());
  }
  const std::size_t ahead = PeakHeapOfWalk(tree.Root());
  EXPECT_LE(ahead, plain + (std::size_t{8} << 20)) << "plain " << plain << " bytes, read ahead " << ahead;
}

}  // namespace
