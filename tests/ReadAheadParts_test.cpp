// SPDX-License-Identifier: GPL-3.0-or-later
// The read-ahead's parts that run no thread: which folders hold the places ahead, what the budget lets them hold, and whether reads wait.
#include "HelperThreads.h"
#include "Paths.h"
#include "ReadAheadBudget.h"
#include "ReadAheadPlaces.h"
#include "ReadWaits.h"
#include "ReadsLeftBehind.h"
#include "Volume.h"
#include "WalkPolicy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using State = ReadFolder::State;

// The walk's default limits, which the parts below are made with.
const WalkPolicy kPolicy;
const std::size_t kMaxFoldersAhead = kPolicy.foldersAhead;
const std::size_t kMaxDeferred = kPolicy.foldersAhead;
using Folders = std::vector<std::shared_ptr<ReadFolder>>;

// Subfolders first to first + count - 1 of the start folder, in the walk's order.
Folders Subfolders(std::uint32_t first, std::uint32_t count) {
  // The index given to Subfolder sets a folder's position in the walk, so tests make a folder
  // sooner or later just by choosing first, whatever order they queue it in.
  ReadFolder start;
  Folders folders;
  for (std::uint32_t i = first; i < first + count; ++i)
    folders.push_back(Subfolder(start, i, std::string("d").append(std::to_string(i))));
  return folders;
}

// Queueing changes the state in the shared folders themselves, so a list kept by the test shows
// what later calls did to it.
std::size_t InState(const Folders& folders, State state) {
  std::size_t count = 0;
  for (const auto& folder : folders) count += folder->state == state;
  return count;
}

TEST(Places, subfolders_take_places_in_walk_order_and_the_rest_wait) {
  ReadAheadPlaces places(kPolicy.foldersAhead);
  const Folders later = Subfolders(kMaxFoldersAhead, kMaxFoldersAhead / 2);
  const Folders sooner = Subfolders(0, kMaxFoldersAhead);
  EXPECT_EQ(places.Queue(later), static_cast<int>(later.size()));
  // Sooner ones take the places the later ones held, which wait again.
  EXPECT_EQ(places.Queue(sooner), static_cast<int>(sooner.size() - later.size()));
  EXPECT_EQ(places.Held(), kMaxFoldersAhead);
  EXPECT_EQ(InState(sooner, State::Pending), sooner.size());
  EXPECT_EQ(InState(later, State::Deferred), later.size());
  EXPECT_EQ(places.BeginSoonest(), sooner.front());
  EXPECT_EQ(sooner.front()->state, State::Reading);
}

TEST(Places, beyond_as_many_waiting_as_places_a_sooner_one_takes_the_latest_waiting_place) {
  ReadAheadPlaces places(kPolicy.foldersAhead);
  places.Queue(Subfolders(0, kMaxFoldersAhead));
  const Folders waiting = Subfolders(2 * kMaxDeferred, kMaxDeferred);
  places.Queue(waiting);
  const Folders between = Subfolders(kMaxDeferred, 1);
  places.Queue(between);
  EXPECT_EQ(between.front()->state, State::Deferred);
  EXPECT_EQ(waiting.back()->state, State::WalkReads) << "the walk reads the latest itself";
  const Folders latest = Subfolders(4 * kMaxDeferred, 1);
  places.Queue(latest);
  EXPECT_EQ(latest.front()->state, State::WalkReads) << "no place, nor a wait, for one later than all waiting";
}

TEST(Places, what_the_walk_passed_leaves_and_its_place_goes_to_one_waiting) {
  ReadAheadPlaces places(kPolicy.foldersAhead);
  const Folders first = Subfolders(0, kMaxFoldersAhead);
  const Folders then = Subfolders(kMaxFoldersAhead, 1);
  places.Queue(first);
  places.Queue(then);
  const std::shared_ptr<ReadFolder> read = places.BeginSoonest();
  places.KeepRead(read);
  std::vector<ReadFolder*> left;
  EXPECT_EQ(places.Passed(first[1]->key, [&](ReadFolder& folder) { left.push_back(&folder); }), 1);
  EXPECT_EQ(left, (std::vector<ReadFolder*>{first[1].get(), read.get()}));  // queued first, then read
  EXPECT_EQ(read->state, State::Taken);
  EXPECT_EQ(first[1]->state, State::WalkReads);
  EXPECT_EQ(then.front()->state, State::Pending) << "one of the two places left went to the one waiting";
  EXPECT_EQ(places.Held(), kMaxFoldersAhead - 1);
  places.Withdraw(first[2]);
  EXPECT_EQ(first[2]->state, State::WalkReads);
  EXPECT_EQ(places.Held(), kMaxFoldersAhead - 2);
}

// Both limits are tried at their edge: a child's key is one level longer than its parent's, and a
// one-letter name brings the path to at least kLongestRelative. The last check shows that the same
// arguments give a folder when the parent is within the limits.
TEST(Places, too_deep_or_too_long_has_no_place) {
  ReadFolder deep;
  deep.key.assign(kMaxLevelsAhead, 0);
  EXPECT_EQ(Subfolder(deep, 0, "a"), nullptr);
  ReadFolder longPath;
  longPath.relative.assign(kLongestRelative - 1, 'n');
  EXPECT_EQ(Subfolder(longPath, 0, "a"), nullptr);
  EXPECT_NE(Subfolder(ReadFolder{}, 0, "a"), nullptr);
}

// Begins count folders and returns them.
std::vector<std::unique_ptr<ReadFolder>> Begin(ReadAheadBudget& budget, int count) {
  // Held by pointer, so that the references given to the budget stay valid as the vector grows.
  std::vector<std::unique_ptr<ReadFolder>> folders;
  for (int i = 0; i < count; ++i) {
    folders.push_back(std::make_unique<ReadFolder>());
    EXPECT_TRUE(budget.Begin(*folders.back()));
  }
  return folders;
}

constexpr std::size_t kEightMiB = 8 << 20;

TEST(Budget, helpers_begin_while_at_most_four_mib_is_held_in_folders_read) {
  ReadAheadBudget budget(kPolicy.bytesAhead, kPolicy.bytesHeld);
  auto folders = Begin(budget, 17);
  auto read = [&](ReadFolder& folder) {  // 256 KiB, grown past its room
    EXPECT_TRUE(budget.Hold(folder, 256 << 10));
    return budget.Settle(folder, 256 << 10);
  };
  for (int i = 0; i < 16; ++i) read(*folders[i]);
  EXPECT_TRUE(budget.MayBegin()) << "4 MiB read";
  EXPECT_FALSE(read(*folders[16]));
  EXPECT_FALSE(budget.MayBegin()) << "4.25 MiB read";
  EXPECT_TRUE(budget.GiveBack(*folders[0])) << "taken by the walk: helpers may begin again";
}

TEST(Budget, the_room_of_each_folder_being_read_counts_from_its_beginning) {
  ReadAheadBudget budget(kPolicy.bytesAhead, kPolicy.bytesHeld);
  const int fit = static_cast<int>(kEightMiB / kRoomPerFolder);
  auto folders = Begin(budget, fit);  // nothing read yet, 8 MiB of room
  EXPECT_GE(fit, 64) << "as many as the helpers fit being read at once";
  EXPECT_EQ(budget.Counted(), kEightMiB);
  EXPECT_FALSE(budget.MayBegin());
  ReadFolder another;
  EXPECT_FALSE(budget.Begin(another)) << "its room does not fit";
  EXPECT_TRUE(budget.Hold(*folders[0], kRoomPerFolder)) << "each grows within its room";
  EXPECT_FALSE(budget.Hold(*folders[0], kRoomPerFolder + 1)) << "and no further";
  EXPECT_TRUE(budget.Settle(*folders[1], 0)) << "a folder read gives back the room it did not fill";
  EXPECT_TRUE(budget.Begin(another));
}

TEST(Budget, a_folder_outgrows_its_room_only_within_eight_mib_counting_the_room_of_the_others) {
  ReadAheadBudget budget(kPolicy.bytesAhead, kPolicy.bytesHeld);
  auto folders = Begin(budget, 16);  // nothing held yet
  const std::size_t others = 15 * kRoomPerFolder;
  ReadFolder& large = *folders[0];
  EXPECT_TRUE(budget.Hold(large, kEightMiB - others));
  EXPECT_EQ(budget.Counted(), kEightMiB);
  EXPECT_FALSE(budget.Hold(large, kEightMiB - others + 1));
  for (int i = 1; i < 16; ++i) EXPECT_TRUE(budget.Hold(*folders[i], kRoomPerFolder));
  EXPECT_EQ(budget.Counted(), kEightMiB) << "the others grew within the room counted for them";
  budget.GiveBack(large);
  budget.GiveBack(large);
  EXPECT_EQ(budget.Counted(), others) << "a folder given back twice counts once";
  for (auto& folder : folders) budget.GiveBack(*folder);
  EXPECT_EQ(budget.Counted(), 0u);
  EXPECT_TRUE(budget.MayBegin());
}

// Reads on a thread of its own, whose count of reads begun starts from
// none: count reads, each sleeping for sleep (none: a read from the cache).
void CountReads(ReadWaits& waits, int count, std::chrono::microseconds sleep) {
  std::thread([&] {
    for (int i = 0; i < count; ++i) {
      const ReadWaits::Start began = ReadWaits::Begin();
      if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
      waits.End(began);
    }
  }).join();
}

// One fast read among slow ones, as a folder in a share's cache, does not
// stop reads from waiting; a run of them does.
TEST(ReadWaits, the_average_follows_the_last_few_reads_not_the_last_alone) {
  if (!ThreadSleepsCounted()) GTEST_SKIP() << "reads of a thread are told a few milliseconds at a time here";
  const int timed = static_cast<int>(ReadsPerTimedRead());
  ReadWaits waits(kPolicy.waitingMicroseconds);
  EXPECT_FALSE(waits.Wait());
  CountReads(waits, 8 * timed, std::chrono::milliseconds(2));
  EXPECT_TRUE(waits.Wait()) << "eight reads of 2 ms";
  CountReads(waits, timed, {});
  EXPECT_TRUE(waits.Wait()) << "then one from the cache";
  CountReads(waits, 16 * timed, {});
  EXPECT_FALSE(waits.Wait()) << "then sixteen";
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// The root of a volume, the same root with more to its last name, and the
// folder it lies in.
#ifdef _WIN32
constexpr const char* kVolumeRoot = "\\\\servidor\\compartida\\";
constexpr const char* kLongerName = "\\\\servidor\\compartidas\\";
constexpr const char* kAbove = "\\\\servidor\\";
#else
constexpr const char* kVolumeRoot = "/proc/";
constexpr const char* kLongerName = "/procs/";
constexpr const char* kAbove = "/";
#endif

// A folder noted with reads left behind stands for every folder on its
// volume, at or below the volume's root, no other, and for none once given
// back or while younger than the age asked.
TEST(ReadsLeftBehind, a_note_stands_for_the_folders_on_its_folders_volume_while_old_enough) {
  const std::string over = kVolumeRoot;
  const std::string below = over + "x" + PathDelim;
  const std::uint64_t note = NoteReadsLeftBehind(below);
  ASSERT_NE(note, 0u);
  EXPECT_TRUE(ReadsLeftBehindOver(over, 0ms));
  EXPECT_TRUE(ReadsLeftBehindOver(below, 0ms));
  EXPECT_TRUE(ReadsLeftBehindOver(over + "y" + PathDelim, 0ms)) << "another folder of the same volume";
  EXPECT_FALSE(ReadsLeftBehindOver(kLongerName, 0ms));
  EXPECT_FALSE(ReadsLeftBehindOver(kAbove, 0ms));
  EXPECT_FALSE(ReadsLeftBehindOver(below, 1h));
  ForgetReadsLeftBehind(note);
  EXPECT_FALSE(ReadsLeftBehindOver(below, 0ms));
}

struct VolumeCase {
  const char* folder;
  const char* volume;
};

#ifdef _WIN32
// Drives and shares, in every form the walk's texts take.
constexpr VolumeCase kVolumes[] = {
    {"C:\\", "C:\\"},
    {"d:\\datos\\2024\\", "D:\\"},
    {"\\\\servidor\\compartida\\", "\\\\servidor\\compartida\\"},
    {"\\\\servidor\\compartida\\a\\b\\", "\\\\servidor\\compartida\\"},
    {"\\\\?\\UNC\\servidor\\compartida\\a\\", "\\\\?\\UNC\\servidor\\compartida\\"},
    {"\\\\?\\D:\\a\\", "\\\\?\\D:\\"},
    {"relativa\\", ""},
};
#else
// Mount points the process's table always holds, with a longest match.
constexpr VolumeCase kVolumes[] = {
    {"/proc/self/", "/proc/"},
    {"/proc/", "/proc/"},
    {"/proc", "/proc/"},
    {"/", "/"},
};
#endif

TEST(Volume, of_a_folder_is_the_root_of_its_drive_share_or_mount) {
  for (const VolumeCase& c : kVolumes) EXPECT_EQ(VolumeOf(c.folder), c.volume) << c.folder;
}

}  // namespace
