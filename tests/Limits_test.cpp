// SPDX-License-Identifier: GPL-3.0-or-later
// The window under system limits set just before "Buscar", each run in a
// process of its own (limited_window), watched for hangs and crashes.
#include "Lines.h"
#include "ReadAheadFixture.h"
#include "TreeFixture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// What one Search showed.
struct SearchSeen {
  std::string status;
  std::string box;  // "-": none
  std::string lock;  // "unlocked" or "locked", as the window was left
  Lines lines;
};

// What a limited_window run printed, and how it ended.
struct LimitedRun {
  bool hung = false;
  int exitStatus = -1;  // as waitpid gives it
  std::string bites;
  std::vector<SearchSeen> searches;
  std::string pasted;  // paste: the bytes and characters served
  std::string output;
};

// Reads the Searches printed, and the "pasted" line between them, if any.
std::vector<SearchSeen> ParseSearches(std::istringstream& in, std::string& pasted) {
  std::vector<SearchSeen> searches;
  for (SearchSeen seen; std::getline(in, seen.status);) {
    if (seen.status.starts_with("pasted ")) {
      pasted = seen.status.substr(7);
      continue;
    }
    if (!std::getline(in, seen.box) || !std::getline(in, seen.lock)) break;
    for (std::string line; std::getline(in, line) && line != "end";)
      seen.lines.push_back(line.substr(std::min<std::size_t>(2, line.size())));
    searches.push_back(std::move(seen));
    seen = {};
  }
  return searches;
}

// Runs limited_window with these arguments, killed when it has not ended
// within timeout.
LimitedRun RunLimited(const std::string& kind, long amount, const std::string& folder,
                      std::chrono::seconds timeout = std::chrono::seconds(60)) {
  LimitedRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string amountText = std::to_string(amount);
  const char* args[] = {KD_LIMITED_WINDOW, kind.c_str(), amountText.c_str(), folder.c_str(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, KD_LIMITED_WINDOW, &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  const auto until = std::chrono::steady_clock::now() + timeout;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      run.hung = true;
      kill(child, SIGKILL);
      break;
    }
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  waitpid(child, &run.exitStatus, 0);
  std::istringstream in(run.output);
  if (kind == "threads") std::getline(in, run.bites);
  run.searches = ParseSearches(in, run.pasted);
  return run;
}

std::string Summary(std::size_t files) {
  return "Proceso finalizado. Nº de carpetas: 0. Nº Ficheros: " + std::to_string(files);
}

// Expects the run to have ended of itself, neither hung nor crashed, after
// printing searches Searches.
void ExpectEndedOfItself(const LimitedRun& run, std::size_t searches) {
  ASSERT_FALSE(run.hung) << "the window hung; it printed:\n" << run.output;
  ASSERT_TRUE(WIFEXITED(run.exitStatus) && WEXITSTATUS(run.exitStatus) == 0)
      << "the program ended with status " << run.exitStatus << "; it printed:\n" << run.output;
  ASSERT_EQ(run.searches.size(), searches) << run.output;
}

// Expects the run to have ended of itself, with two Searches that each
// listed expected whole.
void ExpectTwoWholeListings(const LimitedRun& run, const Lines& expected) {
  ASSERT_NO_FATAL_FAILURE(ExpectEndedOfItself(run, 2));
  for (const SearchSeen& seen : run.searches) {
    EXPECT_EQ(seen.lock, "unlocked");
    EXPECT_EQ(seen.box, "-");
    EXPECT_EQ(seen.status, Summary(expected.size()));
    EXPECT_EQ(seen.lines, expected);
  }
}

// A tree the walk pumps in, readable by whoever the window runs as.
class LimitedTree {
public:
  explicit LimitedTree(int fanout = 6, int files = 20) {
    AddWide(tree, "", fanout, 2, files);
    chmod(tree.Root().c_str(), 0755);
  }
  TreeFixture tree;
};

class ThreadLimit : public testing::TestWithParam<int>, protected LimitedTree {};

// Qt's painting splits large fills among the threads of its pool and waits
// for them; the pool must never need a thread it cannot have.
TEST_P(ThreadLimit, the_window_lists_whole_paints_and_lists_again_once_lifted) {
  const LimitedRun run = RunLimited("threads", GetParam(), tree.Root());
  if (run.bites == "does not bite") GTEST_SKIP() << "a thread limit stops no thread on this machine";
  ExpectTwoWholeListings(run, Listing(tree.Root(), true, 0));
}

INSTANTIATE_TEST_SUITE_P(Limits, ThreadLimit, testing::Values(0, 1, 2, 3, 6),
                         [](const auto& info) { return "room_for_" + std::to_string(info.param); });

// Another program asks for a copied listing when no memory is left: the
// text is served as the editor holds it, or refused; the program goes on.
TEST(ClipboardWithNoMemoryLeft, a_paste_is_served_or_refused_and_the_program_goes_on) {
  TreeFixture tree;
  tree.AddFiles("", 20000, std::string(150, 'n'));
  chmod(tree.Root().c_str(), 0755);
  const Lines whole = Listing(tree.Root(), true, 0);
  std::size_t bytes = whole.size() - 1;
  for (const std::string& line : whole) bytes += line.size();
  const LimitedRun run = RunLimited("paste", 0, tree.Root());
  ExpectTwoWholeListings(run, whole);
  const std::string served = std::to_string(bytes);
  EXPECT_TRUE(run.pasted == served + " " + served || run.pasted == served + " 0" || run.pasted == "0 0")
      << "served " << run.pasted << " of " << bytes;
}

class MemoryLimit : public testing::TestWithParam<int> {};

// Address space runs out, by turns in the walk, in the text box and in
// the window's own painting: each Search, the second under the same limit
// after the first, lists whole or shows "Out of memory."; the window is
// unlocked each time and lists whole once the limit is lifted.
TEST_P(MemoryLimit, each_search_lists_whole_or_says_out_of_memory_and_the_window_goes_on) {
  TreeFixture tree;
  for (int folder = 0; folder < 100; ++folder) {
    tree.Add("d d" + std::to_string(folder));
    tree.AddFiles("d" + std::to_string(folder), 1000, std::string(50, 'f'));
  }
  chmod(tree.Root().c_str(), 0755);
  const Lines whole = Listing(tree.Root(), true, 0);
  const LimitedRun run = RunLimited("memory", GetParam(), tree.Root());
  ASSERT_NO_FATAL_FAILURE(ExpectEndedOfItself(run, 3));
  for (int i = 0; i < 3; ++i) {
    const SearchSeen& seen = run.searches[i];
    EXPECT_EQ(seen.lock, "unlocked") << "Search " << i + 1;
    if (i < 2 && seen.box != "-") {
      EXPECT_EQ(seen.box, "Out of memory.");
      EXPECT_TRUE(seen.lines.empty());
    } else {
      EXPECT_EQ(seen.box, "-") << "Search " << i + 1;
      EXPECT_EQ(seen.status, Summary(whole.size())) << "Search " << i + 1;
      EXPECT_EQ(seen.lines, whole) << "Search " << i + 1;
    }
  }
}

// MB beyond what the window has mapped: the listing takes about 14, and
// 32 more are always left free for painting.
INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimit, testing::Values(0, 8, 24, 40, 56),
                         [](const auto& info) { return "room_mb_" + std::to_string(info.param); });

class DescriptorLimit : public testing::TestWithParam<int>, protected LimitedTree {
protected:
  DescriptorLimit() : LimitedTree(45, 1) {}  // 2,070 folders
};

// With few descriptors the walk parks folders to make room; when even that
// leaves none, the listing stops with the failure box, keeping its lines,
// and Qt never lacks one (GLib aborts a thread that cannot get one).
TEST_P(DescriptorLimit, each_listing_is_whole_or_ends_in_the_box_naming_the_error) {
  const Lines whole = Listing(tree.Root(), true, 0);
  std::setlocale(LC_ALL, "");  // as the window's own
  const std::string noneLeft = std::string(": ") + std::strerror(EMFILE) + ".";
  for (int run = 0; run < 5; ++run) {
    const LimitedRun limited = RunLimited("files", GetParam(), tree.Root());
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOfItself(limited, 2));
    const SearchSeen& first = limited.searches[0];
    EXPECT_EQ(first.status, Summary(first.lines.size()));
    if (first.box == "-") {
      EXPECT_EQ(first.lines, whole);
    } else {
      EXPECT_TRUE(first.box.starts_with("El listado se detuvo en la carpeta " + tree.Root() + "/")) << first.box;
      EXPECT_TRUE(first.box.ends_with(noneLeft)) << first.box;
      ASSERT_LT(first.lines.size(), whole.size());
      EXPECT_EQ(first.lines, Lines(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(first.lines.size())));
    }
    EXPECT_EQ(limited.searches[1].box, "-");
    EXPECT_EQ(limited.searches[1].lines, whole) << "once the limit is lifted";
  }
}

// With no room the start folder cannot be opened; with one, no subfolder.
INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimit, testing::Values(0, 1, 2, 3, 6),
                         [](const auto& info) { return "room_for_" + std::to_string(info.param); });

}  // namespace
