// SPDX-License-Identifier: GPL-3.0-or-later
// Reading folders on helper threads changes nothing of what the walk lists, whatever fails or blocks.
#include "Listado.h"

#include "FindFiles.h"

#include "Descriptors.h"
#include "PumpHook.h"
#include "ReadAheadFixture.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// count links named prefix0, prefix1, ...: to the folder toFolder, to the
// file toFile and to nothing, in turn. On Windows, where the fixture makes
// links to folders only, and each takes a program of the host's under
// Wine, a tenth of them, all to the folder.
void AddLinks(TreeFixture& tree, const std::string& prefix, int count, const std::string& toFolder,
              [[maybe_unused]] const std::string& toFile) {
#ifdef _WIN32
  for (int i = 0; i < count / 10; ++i) tree.Add("l " + prefix + std::to_string(i) + " -> " + toFolder);
#else
  for (int i = 0; i < count; ++i)
    tree.Add("l " + prefix + std::to_string(i) + (i % 3 == 0 ? " -> " + toFolder : i % 3 == 1 ? " -> " + toFile : " -> nada"));
#endif
}

struct Shape {
  const char* name;
  std::function<void(TreeFixture&)> build;
  friend void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }
};

const Shape kShapes[] = {
    {"wide", [](TreeFixture& t) { AddWide(t, "", 6, 3, 4); }},
    {"more_subfolders_than_are_read_ahead", [](TreeFixture& t) {
       // The start folder has more than fit ahead of the walk, and each of
       // them a subfolder that the walk enters sooner than the last one.
       t.Add("f raiz");
       for (int i = 0; i < 4200; ++i) {
         const std::string folder = std::string("d").append(std::to_string(i));
         t.Add(std::string("d ") + folder);
         t.Add(std::string("d ") + folder + "/s");
         t.Add(std::string("f ") + folder + "/s/f");
       }
     }},
    {"deep", [](TreeFixture& t) {
       t.AddChain(300, "a", "fondo");
       t.Add("d b");
       t.AddFiles("b", 3, "g");
     }},
    {"huge_folders", [](TreeFixture& t) {
       // One is read ahead, the other holds more than is ever held ahead.
       t.Add("d grande");
       t.AddFiles("grande", 30000, "fichero-de-nombre-largo-");
       t.Add("d enorme");
       t.AddFiles("enorme", 30000, std::string(240, 'n'));
       for (const char* sub : {"grande/x", "grande/y"}) {
         t.Add(std::string("d ") + sub);
         t.AddFiles(sub, 5, "h");
       }
       t.Add("d despues");
       t.AddFiles("despues", 2, "k");
     }},
    {"a_folder_of_links", [](TreeFixture& t) {
       t.Add("d destino");
       t.Add("f destino/f");
       t.Add("d enlaces");
       AddLinks(t, "enlaces/e", 200, "../destino", "../destino/f");
       t.Add("d enlaces/real");
       t.Add("f enlaces/real/g");
     }},
    {"dot_names_and_links", [](TreeFixture& t) {
       AddWide(t, "", 3, 2, 2);
       for (const char* e : {"d .oculta", "f .oculta/dentro", "d d0/.mas", "f d0/.mas/f", "l d1/arriba -> ..",
                             "l enlace -> d2", "l d2/d0/bucle -> ../..", "f .punto"})
         t.Add(e);
     }},
};

struct Mode {
  bool ficheros;
  int levelAboveStart;  // -1: every level
};

struct Case {
  Shape shape;
  int helpers;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.shape.name << " with " << c.helpers << " helpers"; }
};

class SameLinesAsAPlainListing : public testing::TestWithParam<Case> {};

TEST_P(SameLinesAsAPlainListing, in_both_modes_and_at_several_levels) {
  TreeFixture tree;
  GetParam().shape.build(tree);
  HelperCount helpers(GetParam().helpers);
  const std::int32_t start = ContarCaracter(tree.Root() + PathDelim, PathDelim);
  for (Mode run : {Mode{true, -1}, Mode{false, -1}, Mode{true, 1}, Mode{false, 2}}) {
    const std::int32_t nivel = run.levelAboveStart < 0 ? 0 : start + run.levelAboveStart;
    const Lines expected = Listing(tree.Root(), run.ficheros, nivel);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(Walk(tree.Root(), true, run.ficheros, true, nivel).lines == expected)
        << (run.ficheros ? "files" : "folders") << " at level " << nivel;
  }
  EXPECT_TRUE(HelpersEnded());
}

// On Windows the listing compared with is the plain walk's, so no case has
// no helpers; and since Wine makes and reads trees of many thousand entries
// slowly, the huge folders come once, with the most helpers, and the shape
// with more subfolders than places ahead, a matter of the engine alone, is
// left to Linux.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Shape& shape : kShapes) {
    for (int helpers : {0, 1, 2, 16}) {
#ifdef _WIN32
      const std::string_view name = shape.name;
      if (helpers == 0 || name == "more_subfolders_than_are_read_ahead" || (name == "huge_folders" && helpers != 16))
        continue;
#endif
      cases.push_back({shape, helpers});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, SameLinesAsAPlainListing, testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.shape.name) + "_with_" + std::to_string(info.param.helpers) + "_helpers";
});

class CancelledWhileReadingAhead : public testing::TestWithParam<int> {};

TEST_P(CancelledWhileReadingAhead, keeps_exactly_the_lines_listed_before_the_click) {
  TreeFixture tree;
  AddWide(tree, "", 6, 3, 4);
  Lines full;
  {
    PlainEnumeration off;
    full = Walk(tree.Root(), true, true, true).lines;
  }
  int pumps = 0;
  double before = -1;
  Lines kept;
  {
    ScopedPumpHook hook([&] {
      if (++pumps != GetParam()) return;
      before = numFicheros;
      cancelado = true;
    });
    kept = Walk(tree.Root(), true, true, true).lines;
  }
  cancelado = false;
  ASSERT_GE(before, 0);
  EXPECT_EQ(kept, Lines(full.begin(), full.begin() + static_cast<long>(before)));
}

INSTANTIATE_TEST_SUITE_P(AtPump, CancelledWhileReadingAhead, testing::Values(1, 7, 60, 200),
                         [](const auto& info) { return "pump_" + std::to_string(info.param); });

// A tree of every kind the helpers meet: folders over several levels, links
// that lead to folders, to files and nowhere (stat'ed by threads of their own).
void AddEveryKind(TreeFixture& tree) {
  AddWide(tree, "", 5, 3, 3);
  tree.Add("d enlaces");
  AddLinks(tree, "enlaces/e", 120, "../d0", "../d0/f0");
}

struct Fault {
  const char* name;
  std::function<ReadAheadSeam()> seam;
  friend void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
};

// Makes every n-th call of a seam hook (counted over all threads) true.
std::function<bool()> EveryNth(int n) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  return [calls, n] { return ++*calls % n == 0; };
}

const Fault kFaults[] = {
    {"no_thread_can_be_had", [] { return ReadAheadSeam{.threadStarts = [] { return false; }}; }},
    {"threads_fail_after_the_first_two", [] {
       auto starts = std::make_shared<std::atomic<int>>(0);
       return ReadAheadSeam{.threadStarts = [starts] { return ++*starts <= 2; }};
     }},
    {"every_other_thread_fails", [] {
       auto odd = EveryNth(2);
       return ReadAheadSeam{.threadStarts = [odd] { return !odd(); }};
     }},
    {"memory_runs_out_in_every_third_read", [] {
       auto third = EveryNth(3);
       return ReadAheadSeam{.beforeRead = [third](std::string_view, bool) -> bool {
                              if (third()) throw std::bad_alloc();
                              return true;
                            }};
     }},
    {"every_other_thread_start_runs_out_of_memory", [] {
       auto even = EveryNth(2);
       return ReadAheadSeam{.threadStarts = [even] {
         if (even()) throw std::bad_alloc();
         return true;
       }};
     }},
    {"no_helper_gets_its_read_buffer", [] { return ReadAheadSeam{.readBuffer = [] { return false; }}; }},
    {"every_read_ahead_fails", [] { return ReadAheadSeam{.beforeRead = [](std::string_view, bool forWalk) { return forWalk; }}; }},
    {"reads_slow_and_out_of_order", [] {
       // As on a cold disk: some folders take far longer than others.
       return ReadAheadSeam{.beforeRead = [](std::string_view folder, bool) {
                              std::this_thread::sleep_for(std::chrono::microseconds(std::hash<std::string_view>{}(folder) % 3000));
                              return true;
                            }};
     }},
};

class WhateverHelpersMeet : public testing::TestWithParam<Fault> {};

TEST_P(WhateverHelpersMeet, the_walk_lists_the_same_and_leaves_no_thread_or_descriptor) {
  TreeFixture tree;
  AddEveryKind(tree);
  HelperCount helpers(16);
  const int descriptors = OpenDescriptors();
  {
    ScopedSeam seam(GetParam().seam());
    for (bool ficheros : {true, false}) {
      EXPECT_EQ(Walk(tree.Root(), true, ficheros, true).lines, Listing(tree.Root(), ficheros, 0));
    }
  }
  EXPECT_TRUE(HelpersEnded());
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Faults, WhateverHelpersMeet, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// What a helper blocks in, as in a read from a mount that does not answer.
struct Block {
  const char* name;
  std::function<void(TreeFixture&)> build;
  const char* folder;  // under the root, "" for the root itself
  bool forWalk;        // the walk reads it (else a helper reads it ahead, or, should the walk come first, the walk)
  const char* slow;    // folders under this one are slow to read, so that the walk comes late; null for none
  friend void PrintTo(const Block& b, std::ostream* os) { *os << b.name; }
};

const Block kBlocks[] = {
    {"a_folder_read_ahead", [](TreeFixture& t) { AddWide(t, "", 4, 2, 2); }, "d2/", false, "d0/"},
    {"the_start_folder", [](TreeFixture& t) { AddWide(t, "", 4, 2, 2); }, "", true, nullptr},
    {"a_folder_past_the_depth_read_ahead", [](TreeFixture& t) { t.AddChain(70, "a", "fondo"); },
     "a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/"
     "a/a/a/a/a/a/a/a/a/",
     true, nullptr},
#ifndef _WIN32
    // Past the depth read ahead, the folders above, read ahead and kept
    // without a descriptor, are opened again to open the next one from.
    {"a_folder_opened_again_on_the_way_past_the_depth_read_ahead", [](TreeFixture& t) { t.AddChain(70, "a", "fondo"); },
     "a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/", true, nullptr},
#endif
};

class BlockedRead : public testing::TestWithParam<Block> {};

TEST_P(BlockedRead, cancel_ends_the_walk_without_waiting_for_it_keeping_the_lines_before) {
  TreeFixture tree;
  GetParam().build(tree);
  const Lines full = Listing(tree.Root(), true, 0);
  const int descriptors = OpenDescriptors();
  Blocker blocker(tree.Root() + PathDelim + Native(GetParam().folder), GetParam().forWalk,
                  GetParam().slow ? tree.Root() + PathDelim + Native(GetParam().slow) : "");
  double before = -1;
  Lines kept;
  {
    ScopedSeam seam(blocker.Seam());
    {
      // The pump runs while the walk waits: the click comes once the read blocks.
      ScopedPumpHook hook([&] {
        if (cancelado || !blocker.Blocked()) return;
        before = numFicheros;
        cancelado = true;
      });
      kept = Walk(tree.Root(), true, true, true).lines;
    }
    cancelado = false;
    EXPECT_TRUE(blocker.Blocked());
    blocker.Release();
  }
  ASSERT_GE(before, 0) << "the walk never waited for the blocked read";
  EXPECT_EQ(kept, Lines(full.begin(), full.begin() + static_cast<long>(before)));
  EXPECT_LT(kept.size(), full.size());
  EXPECT_TRUE(HelpersEnded());
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockedRead, testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// Past the bound of 64 threads alive, those left behind included, and well
// on towards twice as many, the walk still has its reads done by a helper:
// read on its own thread, the read would block the window for good.
TEST(ReadAhead, a_hundred_cancelled_walks_of_a_folder_that_never_answers_leave_one_thread_each_at_most) {
  constexpr int kWalks = 100;
  TreeFixture tree;
  AddWide(tree, "", 3, 1, 1);
  const int descriptors = OpenDescriptors();
  Blocker blocker(tree.Root() + PathDelim, true);
  {
    ScopedSeam seam(blocker.Seam());
    for (int run = 1; run <= kWalks; ++run) {
      ScopedPumpHook hook([&] { cancelado = cancelado || blocker.TimesBlocked() == run; });
      const bool waited = Walk(tree.Root(), true, true, true).lines.empty();
      cancelado = false;
      if (!waited) {
        ADD_FAILURE() << "walk " << run << " read the folder on its own thread";
        break;
      }
    }
    EXPECT_EQ(blocker.TimesBlocked(), kWalks);
    for (int i = 0; i < 2000 && HelperThreadsAlive() > kWalks; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_LE(HelperThreadsAlive(), kWalks);
    EXPECT_LE(OpenDescriptors(), descriptors + kWalks);
    blocker.Release();
  }
  EXPECT_TRUE(HelpersEnded());
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, Listing(tree.Root(), true, 0));
}

// "Cancelar" clicked while the walk waits for a helper's read ends the walk
// there, without waiting for the read, which here takes 3 s.
TEST(ReadAhead, cancel_while_the_walk_waits_for_a_read_ends_the_walk_before_the_read) {
  TreeFixture tree;
  AddWide(tree, "", 3, 1, 1);
  const std::string start = tree.Path("");
  std::atomic<bool> reading = false, read = false;
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view folder, bool forWalk) {
    if (forWalk && folder == start) {
      reading = true;
      std::this_thread::sleep_for(3s);
      read = true;
    }
    return true;
  }});
  {
    ScopedPumpHook hook([&] { cancelado = cancelado || reading; });
    EXPECT_TRUE(Walk(start, true, true, true).lines.empty());
  }
  cancelado = false;
  EXPECT_TRUE(reading);
  EXPECT_FALSE(read) << "the walk waited for the read";
}

// A share that stops answering once many reads wait on it: "Cancelar" ends
// the walk at once, and what is left behind, inside the reads, is within
// the bound on threads alive.
TEST(ReadAhead, a_share_that_stops_answering_with_many_reads_waiting_leaves_at_most_the_bound) {
  TreeFixture tree;
  AddWide(tree, "", 20, 2, 0);  // 421 folders
  std::mutex mutex;
  std::condition_variable released;
  bool free = false;
  std::atomic<int> reads = 0, stuck = 0;
  {
    ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view, bool) {
      if (++reads <= 60) {
        std::this_thread::sleep_for(5ms);  // slow: helpers are added
        return true;
      }
      ++stuck;
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return free; });
      return true;
    }});
    {
      const auto giveUp = std::chrono::steady_clock::now() + 5s;  // too few waiting: fail, not hang
      ScopedPumpHook hook([&] { cancelado = cancelado || stuck >= 40 || std::chrono::steady_clock::now() > giveUp; });
      Walk(tree.Root(), true, false, true);
    }
    cancelado = false;
    EXPECT_GE(stuck, 40) << "too few reads were waiting at once";
    std::lock_guard lock(mutex);
    EXPECT_FALSE(free);
    EXPECT_LE(HelperThreadsAlive(), 65) << "64 helpers and the one the walk waited on";
    free = true;
    released.notify_all();
  }
  EXPECT_TRUE(HelpersEnded());
}

// A share that stops answering, searched and cancelled again and again, 200
// times: each walk ends within a fifth of a second of its cancel. Threads
// left behind in reads that never return are bounded; past 128 alive, when
// no thread can be had, the walk makes no read on its own thread (where it
// would block the window for good) but reports the folder as not
// answering, at once. Once the reads return, a walk is whole again.
TEST(ReadAhead, two_hundred_cancelled_walks_of_a_share_that_never_answers_never_block_the_walk) {
  constexpr int kWalks = 200;
  constexpr auto kMostAfterCancel = 200ms;
  TreeFixture tree;
  AddWide(tree, "", 3, 1, 1);
  const Lines whole = Listing(tree.Root(), true, 0);
  const std::string start = tree.Root() + PathDelim;
  Blocker blocker(start, true);
  std::atomic<int> plainReads = 0;
  ReadAheadSeam seam = blocker.Seam();
  seam.plainRead = [&](std::string_view) { ++plainReads; };
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) {
    p.helpers = 64;
    p.hangingMilliseconds = 0;  // the walks follow one another within milliseconds
  }));
  int helped = 0, notAnswering = 0;
  auto slowest = std::chrono::steady_clock::duration::zero();
  {
    ScopedSeam scoped(seam);
    for (int run = 1; run <= kWalks; ++run) {
      std::optional<std::chrono::steady_clock::time_point> cancelledAt;
      ScopedPumpHook hook([&] {
        if (!cancelledAt && blocker.TimesBlocked() > helped) {
          cancelledAt = std::chrono::steady_clock::now();
          cancelado = true;
        }
      });
      const auto began = std::chrono::steady_clock::now();
      const Lines lines = Walk(tree.Root(), true, true, true).lines;
      const auto ended = std::chrono::steady_clock::now();
      cancelado = false;
      EXPECT_TRUE(lines.empty()) << "walk " << run;
      if (cancelledAt) {
        ++helped;
        slowest = std::max(slowest, ended - *cancelledAt);
        EXPECT_EQ(errorListado, 0) << "walk " << run;
      } else {
        ++notAnswering;
        slowest = std::max(slowest, ended - began);
        EXPECT_EQ(errorListado, NotAnsweringCode()) << "walk " << run;
        EXPECT_EQ(carpetaErrorListado, start);
      }
      EXPECT_LE(HelperThreadsAlive(), 128);
    }
    EXPECT_EQ(plainReads, 0) << "a walk read on its own thread";
    EXPECT_GE(helped, 64) << "the walk gave up on the folder too soon";
    EXPECT_GT(notAnswering, 0) << "the threads left behind were never bounded";
    EXPECT_LE(slowest, kMostAfterCancel);
    blocker.Release();
  }
  EXPECT_TRUE(HelpersEnded());
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, whole);
  EXPECT_EQ(errorListado, 0);
}

// Where the places and bytes held ahead run out: the same engine on both
// systems, shown on Linux, since Wine makes trees of many thousand entries
// slowly (each new name is looked for in its whole folder first).
#ifndef _WIN32
// Folders of just over 1 MiB of names each, which their blocks, grown by
// doubling, hold twice over while they are read, read ahead at once while
// the walk is busy elsewhere: what is held ahead of it, as the heap holds
// it, never passes 8 MiB, those that do not fit are read by the walk, and
// every line is there.
TEST(ReadAhead, holds_at_most_eight_mib_of_entries_ahead) {
  constexpr std::size_t kMostHeld = 8 << 20;
  TreeFixture tree;
  const std::string longName = "f" + std::string(250, 'n');
  for (int i = 0; i < 8; ++i) {
    tree.Add("d grande" + std::to_string(i));
    tree.AddFiles("grande" + std::to_string(i), 4100, longName);
  }
  HelperCount helpers(16);
  std::atomic<std::size_t> mostHeld = 0;
  ScopedSeam seam(ReadAheadSeam{.held = [&](std::size_t bytes) {
    RaiseTo(mostHeld, bytes);
  }});
  bool paused = false;
  const Lines whole = Listing(tree.Root(), true, 0);
  const std::size_t heapBefore = HeapInUse();
  std::size_t heapAhead = 0;
  ScopedPumpHook hook([&] {
    // The walk lingers at its first pump while helpers read ahead.
    if (std::exchange(paused, true)) return;
    std::this_thread::sleep_for(500ms);
    heapAhead = HeapInUse() - heapBefore;
  });
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, whole);
  EXPECT_GT(mostHeld, std::size_t{4} << 20) << "too little was read ahead to reach the bound";
  EXPECT_LE(mostHeld, kMostHeld);
  // What is counted is what the heap holds, not what the entries fill.
  EXPECT_LE(heapAhead, kMostHeld + (std::size_t{1} << 20)) << "the heap held more than is counted ahead";
}

// What fills the places ahead of the walk before the folders that count.
struct Crowd {
  const char* name;
  bool readable;  // whether helpers can read the crowd's folders
  friend void PrintTo(const Crowd& c, std::ostream* os) { *os << c.name; }
};

class AfterAWideFolder : public testing::TestWithParam<Crowd> {};

TEST_P(AfterAWideFolder, helpers_still_read_nine_in_ten_of_the_next_folders) {
  TreeFixture tree;
  tree.Add("d a");
  for (int i = 0; i < 5000; ++i) tree.Add("d a/" + std::to_string(i));
  tree.Add("d b");
  for (int i = 0; i < 6000; ++i) tree.Add("d b/" + std::to_string(i));
  const std::string crowd = tree.Path("a/");
  const std::string counted = tree.Path("b/");
  std::atomic<int> readAhead = 0;
  Lines lines;
  {
    ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view folder, bool forWalk) {
                                    if (!forWalk && folder.starts_with(counted) && folder.size() > counted.size())
                                      ++readAhead;
                                    return forWalk || GetParam().readable || !folder.starts_with(crowd) ||
                                           folder.size() == crowd.size();
                                  }});
    lines = Walk(tree.Root(), true, false, true).lines;
  }
  EXPECT_EQ(lines, Listing(tree.Root(), false, 0));
  EXPECT_GE(readAhead, 5400) << "of 6,000";
}

INSTANTIATE_TEST_SUITE_P(Crowds, AfterAWideFolder,
                         testing::Values(Crowd{"unreadable", false}, Crowd{"readable_and_empty", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The places ahead of the walk are full of later folders' subfolders,
// still waiting to be read, when an earlier folder's subfolders come: they
// take the places of the latest, so that helpers read them before the walk
// comes to them.
TEST(ReadAhead, subfolders_the_walk_enters_sooner_take_the_places_of_later_ones) {
  TreeFixture tree;
  tree.Add("d x");
  tree.Add("d y");
  std::vector<std::string> order;
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root()))
    order.push_back(entry.path().filename().string());
  ASSERT_EQ(order.size(), 2u);
  const std::string& sooner = order[0];
  const std::string& later = order[1];
  for (int i = 0; i < 20; ++i) {
    tree.Add("d " + sooner + "/s" + std::to_string(i));
    tree.Add("f " + sooner + "/s" + std::to_string(i) + "/dentro");
  }
  // Two folders of 2,500, each narrow enough to read ahead, whose 5,000
  // subfolders together are more than there are places.
  tree.Add("d " + later + "/a");
  tree.Add("d " + later + "/b");
  for (int i = 0; i < 5000; ++i) tree.Add("d " + later + (i % 2 ? "/a/l" : "/b/l") + std::to_string(i));
  const std::string soonerText = tree.Path(sooner + "/");
  const std::string laterText = tree.Path(later + "/");
  const std::string laterFolderText = tree.Path(later + "/a/");  // as long as later/b/'s
  HelperCount helpers(4);
  std::atomic<int> soonerReadForTheWalk = 0;
  std::atomic<int> soonerReadAhead = 0;
  std::atomic<bool> soonerRead = false;
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view folder, bool forWalk) {
    if (folder == soonerText) {
      std::this_thread::sleep_for(100ms);  // read after the later folder, whose subfolders fill the places
      soonerRead = true;
    } else if (folder.starts_with(soonerText)) {
      ++(forWalk ? soonerReadForTheWalk : soonerReadAhead);
    } else if (folder.size() > laterFolderText.size() && folder.starts_with(laterText)) {
      // The later folders' subfolders wait in their places, unread, until
      // the earlier folder's come, however many helpers there are by then
      // and however busy the machine; then they go on slowly.
      for (auto until = std::chrono::steady_clock::now() + 10s; !soonerRead && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }});
  bool paused = false;
  ScopedPumpHook hook([&] {
    // In the earlier folder, the walk lets helpers read its subfolders first; on a busy machine
    // that may take a while, so it waits for them rather than for a fixed time.
    if (!soonerRead || std::exchange(paused, true)) return;
    for (auto until = std::chrono::steady_clock::now() + 10s;
         soonerReadAhead < 20 && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(5ms);
  });
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, Listing(tree.Root(), true, 0));
  EXPECT_TRUE(paused);
  EXPECT_EQ(soonerReadForTheWalk, 0) << "of 20 subfolders the walk enters first, read by the walk itself";
}

#endif

// Reads that wait, as on a share, add helpers until as many reads wait as
// there are folders queued, up to 64 whatever is asked for.
TEST(ReadAhead, slow_reads_add_helpers_quickly_up_to_sixty_four) {
  TreeFixture tree;
  AddWide(tree, "", 8, 3, 0);
  HelperCount helpers(100);
  std::atomic<int> most = 0;
  {
    ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view, bool) {
                                    RaiseTo(most, HelperThreadsAlive());
                                    std::this_thread::sleep_for(2ms);
                                    return true;
                                  }});
    EXPECT_EQ(Walk(tree.Root(), true, false, true).lines, Listing(tree.Root(), false, 0));
  }
  EXPECT_GT(most, 16) << "slow reads added too few helpers";
  EXPECT_LE(most, 64);
}

#ifndef _WIN32
// Runs the threads started from now on one processor, as on a machine whose
// other processors are busy, for the life of the object.
class OnOneProcessor {
public:
  OnOneProcessor() {
    pinned_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE && pinned_; ++cpu) {
      if (!CPU_ISSET(cpu, &before_)) continue;
      CPU_SET(cpu, &one);
      pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
      break;
    }
  }
  ~OnOneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

private:
  cpu_set_t before_{};
  bool pinned_ = false;
};
#endif

// Reads that take 2 ms of processor time each, as folders of many links
// stat'ed from the cache may, wait for no disk: they add no more helpers
// than reads that are fast, at most 12 beside the walk's. On Linux also the
// time they spend queued for a processor does not count, all on one while
// the walk's policy counts four; on Windows, which cannot tell that time
// from a wait, the coarse ticks of its processor clock do not count, the
// policy counting one processor, so that one helper reads beside the walk.
TEST(ReadAhead, reads_busy_on_the_processor_add_no_helpers_for_waiting) {
  TreeFixture tree;
  AddWide(tree, "", 8, 3, 0);
#ifdef _WIN32
  constexpr int kPolicyProcessors = 1;
#else
  constexpr int kPolicyProcessors = 4;
  OnOneProcessor crowded;
#endif
  ScopedWalkPolicy policy(PolicyWith([](WalkPolicy& p) {
    p.helpers = 64;
    p.processors = kPolicyProcessors;
  }));
  std::atomic<int> most = 0;
  {
    ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view, bool) {
                                    RaiseTo(most, HelperThreadsAlive());
                                    const auto until = std::chrono::steady_clock::now() + 2ms;
                                    while (std::chrono::steady_clock::now() < until) {}
                                    return true;
                                  }});
    EXPECT_EQ(Walk(tree.Root(), true, false, true).lines, Listing(tree.Root(), false, 0));
  }
  EXPECT_GT(most, 0) << "nothing was read ahead";
  EXPECT_LE(most, 13) << "reads busy on the processor taken for reads that wait";
}

// Helpers read ahead only what the walk will enter: no folder beyond its
// level.
TEST(ReadAhead, nothing_is_read_ahead_beyond_the_walks_level) {
  TreeFixture tree;
  AddWide(tree, "", 3, 4, 1);
  const std::int32_t nivel = ContarCaracter(tree.Root(), PathDelim) + 2;
  HelperCount helpers(16);
  std::mutex mutex;
  Lines beyond;
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view folder, bool forWalk) {
    if (!forWalk && ContarCaracter(folder, PathDelim) > nivel) {
      std::lock_guard lock(mutex);
      beyond.emplace_back(folder);
    }
    return true;
  }});
  EXPECT_EQ(Walk(tree.Root(), true, true, true, nivel).lines, Listing(tree.Root(), true, nivel));
  EXPECT_TRUE(HelpersEnded());
  EXPECT_EQ(beyond, Lines{});
}

// A tree whose work lies in ten deep chains, every read waiting 20 ms: the
// chains are read at once from the first reads, not a few at a time.
TEST(ReadAhead, chains_are_read_side_by_side_from_the_first_reads) {
  TreeFixture tree;
  for (int chain = 0; chain < 10; ++chain) {
    std::string folder = std::string("d c").append(std::to_string(chain));
    tree.Add(folder);
    for (int level = 0; level < 4; ++level) tree.Add(folder.append("/n"));
  }
  std::atomic<int> reading = 0, most = 0;
  ScopedSeam seam(ReadAheadSeam{.beforeRead = [&](std::string_view, bool) {
    RaiseTo(most, ++reading);
    std::this_thread::sleep_for(20ms);
    --reading;
    return true;
  }});
  EXPECT_EQ(Walk(tree.Root(), true, false, true).lines, Listing(tree.Root(), false, 0));
  EXPECT_GE(most, 10) << "chains read a few at a time";
}

TEST(ReadAhead, a_folder_read_ahead_yields_only_what_the_pattern_and_attributes_admit) {
  TreeFixture tree({"d sub", "f sub/a.txt", "f sub/b.dat", "d sub/c.txt", "f sub/.d.txt", "f sub/e.txt"});
  auto enumerate = [&](bool readAhead) {
    const TReadAhead plan{0, [](std::string_view, int attr, std::int32_t, std::int32_t) { return (attr & faDirectory) != 0; },
                          nullptr, WalkPolicy{.helpers = readAhead ? 4 : 0}};
    SetFindReadAhead(&plan);
    Lines names;
    TSearchRec top;
    for (int r = FindFirst(tree.Path("*"), faAnyFile, top); r == 0; r = FindNext(top)) {
      if (top.Name != "sub") continue;
      std::this_thread::sleep_for(50ms);  // time for a helper to read it ahead
      TSearchRec inner;
      for (int q = FindFirst(tree.Path("sub/") + "*.txt", faAnyFile & ~(faDirectory | faHidden), inner); q == 0;
           q = FindNext(inner))
        names.push_back(inner.Name);
    }
    SetFindReadAhead(nullptr);
    return Sorted(names);
  };
  EXPECT_EQ(enumerate(false), (Lines{"a.txt", "e.txt"}));
  EXPECT_EQ(enumerate(true), (Lines{"a.txt", "e.txt"}));
}

}  // namespace
