// SPDX-License-Identifier: GPL-3.0-or-later
// Reading ahead on Linux: links that appear during the walk, and the descriptors helpers hold.
#include "Descriptors.h"
#include "PumpHook.h"
#include "ReadAheadFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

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

}  // namespace
