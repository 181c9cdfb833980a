// SPDX-License-Identifier: GPL-3.0-or-later
// Reading ahead on Linux: links that appear during the walk, and the descriptors helpers hold.
#include "Descriptors.h"
#include "PumpHook.h"
#include "ReadAheadFixture.h"
#include "SysError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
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
    if (!folder.empty()) folder += '/';
    folder.append("n").append(std::to_string(level));
    tree.Add(std::string("d ").append(folder));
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

// A chain 400 deep with two small folders beside each level's, under a
// budget of four descriptors: as the walk comes back up, each parked folder
// is opened again through the ".." of the one it just left, as the plain
// walk does, not from the start folder down, so that the opens grow with
// the depth, not with its square.
TEST(ReadAhead, a_deep_chain_opens_its_parked_folders_again_in_linear_time) {
  TreeFixture tree;
  std::string at;
  for (int level = 0; level < 400; ++level) {
    // Names of each level's own, so that the file system puts the small
    // folders after the chain's at some levels and before it at others.
    const std::string prefix = at.empty() ? "" : at + "/";
    for (const char* side : {"b", "c"}) {
      tree.Add("d " + prefix + side + std::to_string(level));
      tree.Add("f " + prefix + side + std::to_string(level) + "/f");
    }
    at = prefix + "a" + std::to_string(level);
    tree.Add("d " + at);
  }
  const Lines whole = Listing(tree.Root(), true, 0);
  std::atomic<int> opens = 0;
  ScopedSeam seam({{}, [&](std::string_view, bool) {
                     ++opens;
                     return true;
                   }});
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) {
    p.helpers = 4;
    p.descriptorBudget = 4;
  }));
  const Lines listed = Walk(tree.Root(), true, true, true).lines;
  EXPECT_EQ(listed, whole);
  EXPECT_LT(opens, 4 * 1200) << "opens for 1,200 folders";
}

// On one processor the walk reads alone while its reads wait for nothing,
// a helper only taking turns with it; once they wait (2 ms each, as on a
// share), helpers read ahead of it again, below the folder it is in.
TEST(ReadAhead, on_one_processor_the_walk_reads_alone_until_its_reads_wait) {
  TreeFixture tree;
  AddWide(tree, "", 6, 3, 0);
  const Lines whole = Listing(tree.Root(), false, 0);
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) {
    p.helpers = 4;
    p.processors = 1;
  }));
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "reads that wait" : "fast reads");
    std::atomic<int> readAhead = 0;
    ReadAheadSeam seam;
    seam.beforeRead = [&](std::string_view, bool forWalk) {
      if (!forWalk) ++readAhead;
      return true;
    };
    seam.plainRead = [&](std::string_view) {
      if (slow) std::this_thread::sleep_for(2ms);
    };
    ScopedSeam inForce(seam);
    EXPECT_EQ(Walk(tree.Root(), true, false, true).lines, whole);
    if (slow) {
      EXPECT_GT(readAhead, 0);
    } else {
      EXPECT_EQ(readAhead, 0);
    }
  }
}

// The most folder reads under way at once, each waiting 3 ms as on a share
// (or as long as set), of those begun once counting.
class MostReading {
public:
  ReadAheadSeam Seam() {
    return {[this] { return !failFirstStart_ || ++starts_ != 1; }, [this](std::string_view, bool) {
              const bool counted = counting_;
              if (counted) {
                RaiseTo(most_, ++reading_);
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(readMs_));
              if (counted) --reading_;
              return true;
            }};
  }
  void ReadsTake(int ms) { readMs_ = ms; }
  void FailFirstStart() { failFirstStart_ = true; }
  void Count() { counting_ = true; }
  int Most() const { return most_; }

private:
  bool failFirstStart_ = false;
  std::atomic<int> readMs_ = 3;
  std::atomic<int> starts_ = 0;
  std::atomic<bool> counting_ = false;
  std::atomic<int> reading_ = 0;
  std::atomic<int> most_ = 0;
};

// A thread that could not be started costs that start alone: the walk goes
// on adding helpers as its reads wait.
TEST(ReadAhead, a_failed_thread_start_costs_only_that_start) {
  TreeFixture tree;
  AddWide(tree, "", 6, 3, 0);
  MostReading alive;
  alive.FailFirstStart();
  alive.Count();
  ScopedSeam seam(alive.Seam());
  HelperCount helpers(64);
  EXPECT_EQ(Walk(tree.Root(), true, false, true).lines, Listing(tree.Root(), false, 0));
  EXPECT_GE(alive.Most(), 16);
}

// A walk begun at once after a cancelled one, whose helpers are still
// inside their reads (of 30 ms each, on a share), so that its first thread
// starts fail, grows as a first walk does once they have ended.
TEST(ReadAhead, a_walk_right_after_a_cancel_grows_as_a_first_one_does) {
  TreeFixture tree;
  AddWide(tree, "", 6, 3, 0);
  MostReading alive;
  alive.ReadsTake(30);
  ScopedSeam seam(alive.Seam());
  HelperCount helpers(64);
  {
    // Cancelled with nearly as many threads alive as any walk may start.
    ScopedPumpHook cancelSoon([&] { cancelado = cancelado || HelperThreadsAlive() >= 62; });
    Walk(tree.Root(), true, false, true);
  }
  cancelado = false;
  alive.Count();
  EXPECT_EQ(Walk(tree.Root(), true, false, true).lines, Listing(tree.Root(), false, 0));
  EXPECT_GE(alive.Most(), 16);
}

// On a system with openat2 and on one without (qemu-user, a kernel before
// 5.6, where the call answers ENOSYS and each name is opened in turn, never
// through a link): the same listing.
struct Openat2Case {
  const char* name;
  bool has;
  friend void PrintTo(const Openat2Case& c, std::ostream* os) { *os << c.name; }
};

class Openat2 : public testing::TestWithParam<Openat2Case> {};

// A folder swapped for a link to a folder outside it as a helper is about
// to read ahead below it: the helper follows no link, so that what lies
// outside never comes in under the folder's name; the walk lists what the
// folder it had open holds.
TEST_P(Openat2, a_folder_swapped_for_a_link_is_never_read_ahead_through_it) {
  TreeFixture tree({"d a", "d a/x", "f a/x/dentro", "d fuera", "d fuera/x", "f fuera/x/afuera"});
  const std::string below = tree.Path("a/x") + "/";
  std::atomic<bool> swapped = false;
  ScopedSeam seam(ReadAheadSeam{.beforeRead =
                                    [&](std::string_view folder, bool forWalk) {
                                      if (!forWalk && folder == below && !swapped) {
                                        std::filesystem::rename(tree.Path("a"), tree.Path("a-movida"));
                                        // A link beneath the start folder.
                                        std::filesystem::create_directory_symlink("fuera", tree.Path("a"));
                                        swapped = true;
                                      }
                                      return true;
                                    },
                                .withoutOpenat2 = !GetParam().has});
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) {
    p.helpers = 4;
    p.processors = 4;
  }));
  // The walk lingers at its first pump, before it enters either folder,
  // until the helpers have come to read below the one swapped.
  ScopedPumpHook linger([&] {
    for (int i = 0; i < 2000 && !swapped; ++i) std::this_thread::sleep_for(1ms);
  });
  const Lines listed = Walk(tree.Root(), true, true, true).lines;
  EXPECT_TRUE(swapped) << "nothing was read ahead below the folder";
  EXPECT_TRUE(std::find(listed.begin(), listed.end(), tree.Path("a/x/afuera")) == listed.end())
      << "a file from outside listed under the folder's name";
}

// Folders are read ahead, and listed as the plain walk lists them.
TEST_P(Openat2, folders_are_read_ahead_and_listed_as_the_plain_walk_lists_them) {
  TreeFixture tree;
  AddWide(tree, "", 4, 2, 3);
  const std::string start = tree.Root() + "/";
  // A folder read ahead is taken from memory; one that was not, the walk
  // has read for it while it waits.
  std::atomic<int> readForTheWalk = 0;
  ScopedSeam seam(ReadAheadSeam{.beforeRead =
                                    [&](std::string_view folder, bool forWalk) {
                                      if (forWalk && folder != start) ++readForTheWalk;
                                      return true;
                                    },
                                .withoutOpenat2 = !GetParam().has});
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) {
    p.helpers = 4;
    p.processors = 4;
  }));
  // The walk lingers at its first pump while the helpers read ahead.
  bool lingered = false;
  ScopedPumpHook linger([&] {
    if (!std::exchange(lingered, true)) std::this_thread::sleep_for(200ms);
  });
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, Listing(tree.Root(), true, 0));
  EXPECT_LT(readForTheWalk, 10) << "of its 20 subfolders, the walk had to wait for " << readForTheWalk;
}

INSTANTIATE_TEST_SUITE_P(Systems, Openat2,
                         testing::Values(Openat2Case{"with_openat2", true}, Openat2Case{"without_openat2", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns the lowest descriptor number not open: a soft limit of it leaves
// none to open.
rlim_t LowestFreeDescriptor() {
  rlim_t fd = 0;
  while (fcntl(static_cast<int>(fd), F_GETFD) != -1) ++fd;
  return fd;
}

// No descriptor is left as the walk is to enter a subfolder: it ends its
// reading ahead, whose start folder holds one, and has what it needs.
TEST(ReadAhead, out_of_descriptors_the_walk_ends_its_reading_ahead_to_make_room) {
#if defined(__SANITIZE_ADDRESS__)
  // UndefinedBehaviorSanitizer checks an object's type by reading its memory
  // through a pipe, and reports a false fault when no descriptor is left.
  GTEST_SKIP() << "the sanitizers need a descriptor that this test leaves none of";
#endif
  TreeFixture tree({"d a", "f a/uno", "f a/dos", "f a/tres"});
  const Lines whole = Listing(tree.Root(), true, 0);
  HelperCount helpers(1);
  // The limit comes at the walk's own pump at "a", once the start folder
  // is open and listed: a pump while the walk waits for the start folder
  // (which a loaded machine may bring) leaves it as it is.
  std::atomic<bool> startListed = false;
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [](std::string_view, bool forWalk) { return forWalk; },
                                .entryError = [&](std::string_view name) {
                                  if (name == "a") startListed = true;
                                  return 0;
                                }});
  std::optional<OpenFileLimit> limit;
  ScopedPumpHook hook([&] {
    if (!limit && startListed) limit.emplace(LowestFreeDescriptor());
  });
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, whole);
  EXPECT_TRUE(limit.has_value()) << "the walk never pumped with its start folder listed";
  EXPECT_EQ(errorListado, 0) << SysErrorMessage(errorListado);
}

// Returns the names of the entries of folder in the order the walk meets them.
std::vector<std::string> InWalkOrder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// A chain of wide folders read slowly (3 ms every 64 entries, as from a
// share), under a budget of two descriptors: a folder with pieces still to
// come is not parked by reading its rest on the walk's thread, which would
// leave the window without events for as long (240 ms, when it was); its rest comes a piece at a
// time from a helper while the walk waits, handling them.
TEST(ReadAhead, folders_with_pieces_to_come_are_never_read_on_the_walks_thread) {
  // Each level's subfolder among the first piece of its parent, so that the
  // walk enters it with the parent's rest still to come.
  TreeFixture tree;
  std::string folder;
  for (int level = 0; level < 3; ++level) {
    std::string sub;
    for (int attempt = 0; sub.empty(); ++attempt) {
      std::string name = std::to_string(level);
      name.insert(0, 1, 'n').append(1, '_').append(std::to_string(attempt));
      tree.Add("d " + (folder.empty() ? name : folder + "/" + name));
      const std::vector<std::string> order = InWalkOrder(folder.empty() ? tree.Root() : tree.Path(folder));
      if (std::find(order.begin(), order.end(), name) - order.begin() < 3000 || level == 0) sub = name;
      else std::filesystem::remove(tree.Path(folder + "/" + name));
    }
    if (!folder.empty()) folder += '/';
    folder += sub;
    tree.AddFiles(folder, 9000, "f");
  }
  const Lines whole = Listing(tree.Root(), true, 0);
  std::atomic<int> entries = 0;
  // Nothing is read ahead, so that the one helper the budget allows is free
  // for the walk's pieces: were it busy reading ahead (as a loaded machine
  // may have it), the walk would read on alone, on its own thread, as the
  // plain walk does.
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [](std::string_view, bool forWalk) { return forWalk; },
                                .entryError = [&](std::string_view) {
                                  if (++entries % 64 == 0) std::this_thread::sleep_for(3ms);
                                  return 0;
                                }});
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) {
    p.helpers = 4;
    p.descriptorBudget = 2;
  }));
  auto last = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{};
  ScopedPumpHook timed([&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, now - last);
    last = now;
  });
  const Lines listed = Walk(tree.Root(), true, true, true).lines;
  EXPECT_EQ(listed, whole);
  EXPECT_LT(longest, 150ms) << "the longest time without events, of some 240 ms of reading a folder's rest";
}

// Below the levels read ahead, with one descriptor for the walk, every
// folder is parked as the walk enters a subfolder and opened again, by a
// helper, as it goes on to the next: each read the walk waits for there,
// the reopenings among them, is held until the walk has handled events
// three times, and none is made on the walk's thread.
TEST(ReadAhead, events_are_handled_throughout_parking_and_reopening_with_a_helpers_read_held) {
  TreeFixture tree;
  tree.AddChain(66, "a", "fondo");
  std::string deep;
  for (int level = 0; level < 66; ++level) deep += "a/";
  for (int level = 0; level < 3; ++level) {
    for (const char* side : {"s", "t"}) {
      tree.Add("d " + deep + side);
      tree.Add("f " + deep + side + "/f");
    }
    deep += "c/";
    tree.Add("d " + deep);
  }
  const Lines whole = Listing(tree.Root(), true, 0);
  std::string readAheadAtMost;  // the levels helpers may read ahead, and one more
  for (int level = 0; level < 65; ++level) readAheadAtMost += "a/";
  const std::string heldBelow = tree.Path(readAheadAtMost);
  std::atomic<int> pumps = 0;
  std::atomic<int> plainReads = 0;
  std::atomic<int> unanswered = 0;  // reads held in vain: no events came
  std::mutex heldLock;
  std::set<std::string> heldOnce;
  int held = 0;
  int reopenings = 0;
  ScopedSeam seam(ReadAheadSeam{.beforeRead =
                                    [&](std::string_view folder, bool forWalk) {
                                      if (!forWalk) return false;  // nothing read ahead: each read is the walk's
                                      if (!folder.starts_with(heldBelow)) return true;
                                      {
                                        std::lock_guard lock(heldLock);
                                        ++held;
                                        if (!heldOnce.emplace(folder).second) ++reopenings;
                                      }
                                      const int from = pumps;
                                      for (int i = 0; i < 2000 && pumps < from + 3; ++i) std::this_thread::sleep_for(1ms);
                                      if (pumps < from + 3) ++unanswered;
                                      return true;
                                    },
                                .plainRead = [&](std::string_view) { ++plainReads; }});
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) {
    p.helpers = 4;
    p.processors = 4;
    p.descriptorBudget = 1;
  }));
  ScopedPumpHook counted([&] { ++pumps; });
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, whole);
  EXPECT_EQ(unanswered, 0) << "reads held while the walk handled no events";
  EXPECT_EQ(plainReads, 0) << "reads made on the walk's thread";
  EXPECT_GE(held, 9) << "the deep folders, each read while the walk waits";
  EXPECT_GE(reopenings, 3) << "parked folders opened again while the walk waits";
}

// Every helper stuck in a read ahead that does not return (the folders after
// the first four on a share that answered slowly, then stopped), while the
// walk lists the first four, wide folders it reads in pieces: it reads on
// alone rather than wait for a helper to come free, and has listed them
// before the reads are let go.
TEST(ReadAhead, with_every_helper_stuck_the_walk_reads_on_alone) {
  TreeFixture tree;
  for (int i = 0; i < 300; ++i) tree.Add("d n" + std::to_string(i));
  const std::vector<std::string> order = InWalkOrder(tree.Root());
  std::set<std::string> wide;
  for (int i = 0; i < 4; ++i) {
    tree.AddFiles(order[i], 9000, "f");
    wide.insert(tree.Path(order[i]) + "/");
  }
  const Lines whole = Listing(tree.Root(), true, 0);
  std::mutex mutex;
  std::condition_variable released;
  bool free = false;
  std::atomic<int> shareReads = 0;
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view folder, bool forWalk) {
    if (forWalk || wide.contains(std::string(folder))) return true;
    if (++shareReads <= 100) {
      std::this_thread::sleep_for(2ms);  // slow at first: helpers are added, up to 64
      return true;
    }
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return free; });
    return true;
  }});
  HelperCount helpers(64);
  bool listedWhileStuck = false;
  const auto giveUp = std::chrono::steady_clock::now() + 5s;
  ScopedPumpHook releaseOnceListed([&] {
    if (free || (numFicheros < 4 * 9000 && std::chrono::steady_clock::now() < giveUp)) return;
    listedWhileStuck = numFicheros >= 4 * 9000;
    std::lock_guard lock(mutex);
    free = true;
    released.notify_all();
  });
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, whole);
  EXPECT_TRUE(listedWhileStuck) << "the walk waited for a helper to come free";
}

// Four helpers begin four folders at once with nearly 4 MiB held: two slow
// to start, within what any folder may take unchecked, and two large ones
// that grow as far as the total allows meanwhile. What each may take is
// counted as it begins, so that what is held ahead of the walk never passes
// 8 MiB when the slow ones grow last.
TEST(ReadAhead, folders_begun_at_once_never_hold_more_than_eight_mib_ahead) {
  constexpr std::size_t kMostHeld = 8 << 20;
  TreeFixture tree;
  for (int i = 0; i < 20; ++i) tree.Add("d c" + std::to_string(i));
  const std::vector<std::string> order = InWalkOrder(tree.Root());
  // In the walk's order: 16 of 240 KiB (3.7 MiB in all), 2 more slow to
  // start, and 2 of 2.1 MiB.
  std::set<std::string> slow, large;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const bool big = i >= 18;
    tree.AddFiles(order[i], big ? 7900 : 1000, std::string("f").append(big ? 240 : 200, 'n'));
    if (i >= 16) (big ? large : slow).insert(tree.Path(order[i] + "/"));
  }
  HelperCount helpers(4);
  std::atomic<std::size_t> mostHeld = 0;
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view folder, bool forWalk) {
                                  // Begun, holding nothing yet: the large ones grow first.
                                  const std::string text(folder);
                                  if (!forWalk && slow.contains(text)) std::this_thread::sleep_for(300ms);
                                  if (!forWalk && large.contains(text)) std::this_thread::sleep_for(50ms);
                                  return true;
                                },
                                .held = [&](std::size_t bytes) {
                                  RaiseTo(mostHeld, bytes);
                                }});
  bool paused = false;
  ScopedPumpHook hook([&] {
    if (!std::exchange(paused, true)) std::this_thread::sleep_for(1500ms);  // helpers read ahead meanwhile
  });
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, Listing(tree.Root(), true, 0));
  EXPECT_GT(mostHeld, std::size_t{3} << 20) << "too little was read ahead to reach the bound";
  EXPECT_LE(mostHeld, kMostHeld);
}

// The most memory the heap held at every 64th pump of a walk of root (each
// count of the heap takes a while), beyond what it held at the start.
std::size_t PeakHeapOfWalk(const std::string& root) {
  const std::size_t before = HeapInUse();
  std::size_t peak = before;
  int pumps = 0;
  ScopedPumpHook hook([&] {
    if (++pumps % 64 == 0) peak = std::max(peak, HeapInUse());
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
