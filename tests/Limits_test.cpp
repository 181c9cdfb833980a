// SPDX-License-Identifier: GPL-3.0-or-later
// The window under system limits set just before "Buscar", each run in a
// process of its own (limited_window), watched for hangs and crashes.
#include "Lines.h"
#include "ReadAheadFixture.h"
#include "TreeFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <optional>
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
  std::string painted;  // whether the screen showed the box and the widened window painted: "yes no", "- yes", ...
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
    if (!std::getline(in, seen.box) || !std::getline(in, seen.lock) || !std::getline(in, seen.painted)) break;
    seen.painted = seen.painted.substr(std::min<std::size_t>(8, seen.painted.size()));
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
// after the first, lists whole or shows "Out of memory."; the box and the
// window widened after it are painted, the window is unlocked each time and
// lists whole once the limit is lifted.
TEST_P(MemoryLimit, each_search_lists_whole_or_says_out_of_memory_and_the_window_goes_on) {
  TreeFixture tree;
  for (int folder = 0; folder < 100; ++folder) {
    const std::string name = std::string("d").append(std::to_string(folder));
    tree.Add(std::string("d ").append(name));
    tree.AddFiles(name, 1000, std::string(50, 'f'));
  }
  chmod(tree.Root().c_str(), 0755);
  const Lines whole = Listing(tree.Root(), true, 0);
  const LimitedRun run = RunLimited("memory", GetParam(), tree.Root());
  ASSERT_NO_FATAL_FAILURE(ExpectEndedOfItself(run, 3));
  for (int i = 0; i < 3; ++i) {
    const SearchSeen& seen = run.searches[i];
    EXPECT_EQ(seen.lock, "unlocked") << "Search " << i + 1;
    EXPECT_EQ(seen.painted, seen.box == "-" ? "- yes" : "yes yes") << "Search " << i + 1 << ": the box, then the widened window";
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

// A tree of 2,070 folders, read under a limit of descriptors leaving room
// beyond those the window has open.
class DescriptorTree : protected LimitedTree {
protected:
  DescriptorTree() : LimitedTree(45, 1) {}

  // Runs the window under the limit runs times: each listing is whole, or
  // stops with the failure box naming the error, keeping the lines before;
  // the box and the widened window paint; once the limit is lifted the
  // listing is whole.
  void ExpectWholeOrTheBox(int room, int runs) {
    const Lines whole = Listing(tree.Root(), true, 0);
    std::setlocale(LC_ALL, "");  // as the window's own
    const std::string noneLeft = std::string(": ") + std::strerror(EMFILE) + ".";
    for (int run = 0; run < runs; ++run) {
      const LimitedRun limited = RunLimited("files", room, tree.Root());
      ASSERT_NO_FATAL_FAILURE(ExpectEndedOfItself(limited, 2));
      const SearchSeen& first = limited.searches[0];
      EXPECT_EQ(first.status, Summary(first.lines.size()));
      if (first.box == "-") {
        EXPECT_EQ(first.lines, whole);
        EXPECT_EQ(first.painted, "- yes");
      } else {
        EXPECT_TRUE(first.box.starts_with("El listado se detuvo en la carpeta " + tree.Root() + "/")) << first.box;
        EXPECT_TRUE(first.box.ends_with(noneLeft)) << first.box;
        EXPECT_EQ(first.painted, "yes yes") << "the box, then the widened window";
        ASSERT_LT(first.lines.size(), whole.size());
        EXPECT_EQ(first.lines, Lines(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(first.lines.size())));
      }
      EXPECT_EQ(limited.searches[1].box, "-");
      EXPECT_EQ(limited.searches[1].lines, whole) << "once the limit is lifted";
      EXPECT_EQ(limited.searches[1].painted, "- yes");
    }
  }
};

class DescriptorLimit : public testing::TestWithParam<int>, protected DescriptorTree {};

// With few descriptors the walk parks folders to make room; when even that
// leaves none, the listing stops with the failure box, keeping its lines,
// and Qt never lacks one (GLib aborts a thread that cannot get one).
TEST_P(DescriptorLimit, each_listing_is_whole_or_ends_in_the_box_naming_the_error) {
  ExpectWholeOrTheBox(GetParam(), 5);
}

// With no room the start folder cannot be opened; with one, no subfolder.
INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimit, testing::Values(0, 1, 2, 3, 6),
                         [](const auto& info) { return "room_for_" + std::to_string(info.param); });

// An X server of the test's own (Xvfb), on a display no other test takes,
// for the life of the object.
class VirtualDisplay {
public:
  VirtualDisplay() {
    int ready[2];
    if (pipe(ready) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(ready[1]);
    const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(args), environ) != 0) server_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    // The server writes its number, then a newline: the pipe stays open
    // until both have come, since a server whose second write finds the
    // pipe closed ends at once.
    std::string number;
    for (pollfd answer{ready[0], POLLIN, 0}; server_ > 0 && !number.ends_with('\n') && poll(&answer, 1, 10000) > 0;) {
      char got[32];
      const ssize_t size = read(ready[0], got, sizeof got);
      if (size <= 0) break;
      number.append(got, static_cast<std::size_t>(size));
    }
    if (number.ends_with('\n')) name_ = ":" + std::to_string(std::atoi(number.c_str()));
    close(ready[0]);
  }
  ~VirtualDisplay() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The display's name, ":N"; empty when no server could be started.
  const std::string& Name() const { return name_; }

private:
  pid_t server_ = -1;
  std::string name_;
};

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

class DescriptorLimitOnX11 : public testing::Test, protected DescriptorTree {};

// On an X server, painting a new or resized window takes a descriptor, for
// the shared memory it paints in, and the connection breaks for good when
// it gets none: with none free at the click, the window still shows the
// box, which goes with Return, and paints once widened.
TEST_F(DescriptorLimitOnX11, with_none_free_the_box_and_the_widened_window_paint) {
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "no X server (Xvfb) could be started";
  ScopedVariable platform("QT_QPA_PLATFORM", "xcb");
  ScopedVariable shown("DISPLAY", display.Name());
  ExpectWholeOrTheBox(0, 3);
}

}  // namespace
