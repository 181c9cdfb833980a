// SPDX-License-Identifier: GPL-3.0-or-later
// Random trees and random faults: the walk with helpers lists exactly what it lists without.
//
// KD_DIFFERENTIAL_ROUNDS sets how many trees each case tries (more for a
// longer hunt), KD_DIFFERENTIAL_SEED the first seed; a failure names the
// seed that shows it.
#include "Listado.h"

#include "Descriptors.h"
#include "PumpHook.h"
#include "ReadAheadFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

#ifdef _WIN32
constexpr int kReadFails = 59;      // ERROR_UNEXP_NET_ERR: a share that failed
constexpr int kNothingToList = 5;   // ERROR_ACCESS_DENIED
#else
constexpr int kReadFails = 5;       // EIO
constexpr int kNothingToList = 13;  // EACCES
#endif

unsigned FromEnvironment(const char* name, unsigned otherwise) {
  const char* value = std::getenv(name);
  return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : otherwise;
}

// A small random tree: folders wide and narrow, now and then a chain a few
// hundred deep, names beginning with a dot, and on Linux links to folders
// inside and outside it. Every name is unique, so that a fault can name one
// entry.
class RandomTree {
public:
  explicit RandomTree(std::mt19937& random) : random_(random) {
    AddFolder("", 0);
    if (Chance(4)) AddChain();
  }

  TreeFixture tree;
  std::vector<std::string> names;    // every entry's name
  std::vector<std::string> folders;  // every folder's text, as the walk builds it

private:
  bool Chance(int in) { return std::uniform_int_distribution<int>(0, in - 1)(random_) == 0; }
  int Upto(int most) { return std::uniform_int_distribution<int>(0, most)(random_); }

  std::string NewName(const char* kind) {
    std::string name = (Chance(8) ? "." : "") + std::string(kind) + std::to_string(names.size());
    names.push_back(name);
    return name;
  }

  std::string Inside(const std::string& at, const std::string& name) const { return at.empty() ? name : at + "/" + name; }

  void AddFolder(const std::string& at, int depth) {
    folders.push_back(tree.Path(at) + PathDelim);
    const int files = Chance(6) ? Upto(300) : Upto(6);
    for (int i = 0; i < files; ++i) tree.Add("f " + Inside(at, NewName("f")));
#ifndef _WIN32
    if (Chance(5)) tree.Add("l " + Inside(at, NewName("l")) + " -> " + (Chance(2) ? tree.Root() : "/"));
#endif
    if (depth >= 4) return;
    const int subfolders = Chance(5) ? Upto(12) : Upto(3);
    for (int i = 0; i < subfolders; ++i) {
      const std::string folder = Inside(at, NewName("d"));
      tree.Add("d " + folder);
      AddFolder(folder, depth + 1);
    }
  }

  void AddChain() {
    std::string at;
    for (int level = 0, levels = 50 + Upto(250); level < levels; ++level) {
      at = Inside(at, NewName("c"));
      tree.Add("d " + at);
      folders.push_back(tree.Path(at) + PathDelim);
      if (Chance(3)) tree.Add("f " + Inside(at, NewName("f")));
      if (Chance(10)) {
        const std::string side = Inside(at, NewName("d"));
        tree.Add("d " + side);
        tree.Add("f " + Inside(side, NewName("f")));
        folders.push_back(tree.Path(side) + PathDelim);
      }
    }
  }

  std::mt19937& random_;
};

// What may go wrong in one round, the same for the walk with helpers and
// without: a listing that fails at one entry, a folder that cannot be
// opened, slow reads, thread starts and read buffers that fail, a small
// descriptor budget; and the walk's policy counting one processor, where
// it reads alone until its reads wait.
struct Faults {
  std::string failingEntry;
  int entryError = 0;
  std::string failingFolder;
  int openError = 0;
  bool slowReads = false;
  int threadStartsFailEvery = 0;  // 0: none fails
  int buffersFailEvery = 0;
  int descriptorBudget = 64;
  int processors = 0;  // 0: as many as the system has

  // The policy of the round's walks with helpers helpers: its descriptor
  // budget and processors.
  WalkPolicy Policy(int helpers) const {
    return PolicyWith([&](WalkPolicy& policy) {
      policy.helpers = helpers;
      policy.descriptorBudget = descriptorBudget;
      policy.processors = processors;
    });
  }

  Faults(std::mt19937& random, const RandomTree& t) {
    auto chance = [&](int in) { return std::uniform_int_distribution<int>(0, in - 1)(random) == 0; };
    auto pick = [&](const std::vector<std::string>& from) {
      return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    if (chance(2) && !t.names.empty()) {
      failingEntry = pick(t.names);
      entryError = chance(2) ? kReadFails : kNothingToList;
    }
    if (chance(3)) {
      failingFolder = pick(t.folders);
      openError = chance(2) ? kReadFails : kNothingToList;
    }
    slowReads = chance(3);
    if (chance(3)) threadStartsFailEvery = 1 + std::uniform_int_distribution<int>(0, 3)(random);
    if (chance(4)) buffersFailEvery = 2 + std::uniform_int_distribution<int>(0, 3)(random);
    if (chance(3)) descriptorBudget = 1 + std::uniform_int_distribution<int>(0, 7)(random);
    if (chance(3)) processors = 1;
  }

  bool SlowRead(std::string_view folder) const { return slowReads && folder.size() % 2 == 0; }

  ReadAheadSeam Seam() {
    ReadAheadSeam seam;
    seam.entryError = [this](std::string_view name) { return name == failingEntry ? entryError : 0; };
    seam.openError = [this](std::string_view folder) { return folder == failingFolder ? openError : 0; };
    seam.beforeRead = [this](std::string_view folder, bool) {
      if (SlowRead(folder)) std::this_thread::sleep_for(2ms);
      return true;
    };
    seam.plainRead = [this](std::string_view folder) {
      if (SlowRead(folder)) std::this_thread::sleep_for(2ms);
    };
    seam.threadStarts = [this] { return threadStartsFailEvery == 0 || ++starts_ % threadStartsFailEvery != 0; };
    seam.readBuffer = [this] { return buffersFailEvery == 0 || ++buffers_ % buffersFailEvery != 0; };
    return seam;
  }

private:
  std::atomic<int> starts_ = 0;
  std::atomic<int> buffers_ = 0;
};

// A walk's whole outcome: its lines and counts, and what it says of its
// folders that could not be read.
struct Outcome {
  WalkResult walk;
  int error = 0;
  std::string errorFolder;
  std::int64_t unreadable = 0;
};

Outcome WalkWith(const WalkPolicy& policy, const std::string& root, bool ficheros, std::int32_t nivel) {
  ScopedWalkPolicy inForce(policy);
  cancelado = false;
  Outcome outcome;
  outcome.walk = Walk(root, true, ficheros, true, nivel);
  outcome.error = errorListado;
  outcome.errorFolder = carpetaErrorListado;
  outcome.unreadable = numCarpetasIlegibles;
  return outcome;
}

class ReadAheadDifferential : public ::testing::Test {
protected:
  const unsigned rounds = FromEnvironment("KD_DIFFERENTIAL_ROUNDS", 40);
  const unsigned firstSeed = FromEnvironment("KD_DIFFERENTIAL_SEED", 20270104);
};

// The plain walk that holds as many folders open as it may, so that it
// parks as little as it can: the reference.
WalkPolicy Reference() {
  return PolicyWith([](WalkPolicy& policy) {
    policy.helpers = 0;
    policy.descriptorBudget = 1 << 20;
  });
}

TEST_F(ReadAheadDifferential, random_trees_and_faults_list_as_the_plain_walk_does) {
  for (unsigned round = 0; round < rounds; ++round) {
    const unsigned seed = firstSeed + round;
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KD_DIFFERENTIAL_SEED)");
    std::mt19937 random(seed);
    RandomTree t(random);
    Faults faults(random, t);
    ScopedSeam seam(faults.Seam());
    const bool ficheros = random() % 2 == 0;
    const std::int32_t nivel = random() % 3 == 0 ? static_cast<std::int32_t>(random() % 8) : 0;
    // The others park as the round's budget makes them.
    const Outcome plain = WalkWith(Reference(), t.tree.Root(), ficheros, nivel);
    const int descriptors = OpenDescriptors();
    for (int helpers : {0, 1, 4, 64}) {
      SCOPED_TRACE(std::to_string(helpers) + " helpers, a budget of " + std::to_string(faults.descriptorBudget));
      const Outcome ahead = WalkWith(faults.Policy(helpers), t.tree.Root(), ficheros, nivel);
      ASSERT_TRUE(HelpersEnded());
      EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptors left open";
      ASSERT_EQ(ahead.walk.lines, plain.walk.lines);
      EXPECT_EQ(ahead.walk.carpetas, plain.walk.carpetas);
      EXPECT_EQ(ahead.walk.ficheros, plain.walk.ficheros);
      EXPECT_EQ(ahead.error, plain.error);
      EXPECT_EQ(ahead.errorFolder, plain.errorFolder);
      EXPECT_EQ(ahead.unreadable, plain.unreadable);
    }
  }
}

// A read that never returns until released, in a random folder: Cancel
// ends the walk at once, with lines that begin the whole listing.
TEST_F(ReadAheadDifferential, a_read_held_for_good_ends_at_a_cancel_with_a_true_prefix) {
  for (unsigned round = 0; round < rounds / 3 + 1; ++round) {
    const unsigned seed = firstSeed + 1000 + round;
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KD_DIFFERENTIAL_SEED)");
    std::mt19937 random(seed);
    RandomTree t(random);
    if (t.folders.size() < 2) continue;
    const Outcome whole = WalkWith(Reference(), t.tree.Root(), true, 0);
    const std::string held = t.folders[1 + random() % (t.folders.size() - 1)];
    const int descriptors = OpenDescriptors();
    for (int helpers : {1, 4, 64}) {
      SCOPED_TRACE(std::to_string(helpers) + " helpers, " + held + " held");
      Blocker blocker(held, false);
      ScopedSeam seam(blocker.Seam());
      std::chrono::steady_clock::time_point blockedAt{};
      ScopedPumpHook cancelOnceBlocked([&] {
        if (!blocker.Blocked()) return;
        if (blockedAt == std::chrono::steady_clock::time_point{}) blockedAt = std::chrono::steady_clock::now();
        cancelado = true;
      });
      HelperCount count(helpers);
      cancelado = false;
      const WalkResult cut = Walk(t.tree.Root(), true, true, true, 0);
      const auto ended = std::chrono::steady_clock::now();
      cancelado = false;
      blocker.Release();
      ASSERT_TRUE(HelpersEnded());
      EXPECT_EQ(OpenDescriptors(), descriptors) << "descriptors left open";
      ASSERT_LE(cut.lines.size(), whole.walk.lines.size());
      EXPECT_TRUE(std::equal(cut.lines.begin(), cut.lines.end(), whole.walk.lines.begin()));
      if (blockedAt != std::chrono::steady_clock::time_point{}) {
        EXPECT_LT(ended - blockedAt, 2s);
      }
    }
  }
}

}  // namespace
