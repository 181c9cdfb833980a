// SPDX-License-Identifier: GPL-3.0-or-later
#include "Listado.h"

#include "FindFiles.h"
#include "Descriptors.h"
#include "PlainEnumeration.h"
#include "PumpHook.h"
#include "ReadAheadFixture.h"
#include "StrangeNames.h"
#include "TreeFixture.h"
#include "WalkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The lines of one walk with cancelado clear.
Lines WalkLines(const std::string& ruta, bool subcarpetas, bool ficheros, bool rutaCompleta) {
  // cancelado outlives a walk, so it is cleared before each one.
  cancelado = false;
  return Walk(ruta, subcarpetas, ficheros, rutaCompleta).lines;
}

// Each level adds two bytes to the path, so 5000 levels make some 10000 bytes, past the 4096 of
// PATH_MAX, and a walk holding one descriptor per level would run out at 1024.
TEST(DeepTree, five_thousand_nested_folders_past_path_max_and_the_fd_limit) {
  constexpr int kDepth = 5000;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The soft limit may not exceed the hard one, so a lower hard limit is taken as it is.
  limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  TreeFixture tree;
  tree.AddChain(kDepth, "a", "fondo");
  Lines folders;
  std::string path = tree.Root() + "/";
  // The append yields the whole path so far, so the list holds "a/", "a/a/" and so on, the order
  // in which the walk must give them.
  for (int i = 0; i < kDepth; ++i) folders.push_back(path += "a/");
  ASSERT_GT(folders.back().size(), 4096u);

  const int before = OpenDescriptors();
  PlainEnumeration plain;  // counts the walk's own pumps
  int pumps = 0, mostOpen = 0;
  ScopedPumpHook hook([&] {
    // Counting means reading a folder under /proc, so only one pump in a hundred is sampled: 100
    // samples over the two walks.
    if (++pumps % 100 == 0) mostOpen = std::max(mostOpen, OpenDescriptors());
  });
  Lines listed = WalkLines(tree.Root(), true, false, true);
  EXPECT_EQ(listed.size(), folders.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of paths of up to
  // 10000 bytes.
  EXPECT_TRUE(listed == folders) << "folders listed out of order";
  EXPECT_EQ(WalkLines(tree.Root(), true, true, true), Lines{folders.back() + "fondo"});

  // The hook stays in place for both walks, and each is expected to pump once per level.
  EXPECT_EQ(pumps, 2 * kDepth);
  EXPECT_LT(mostOpen, before + 100) << "the walk holds a descriptor per level";
  EXPECT_EQ(OpenDescriptors(), before) << "descriptors left open";
}

// Runs body as the unprivileged user nobody when this process is root, so
// that permission bits apply, and returns what body returned. A check that
// fails inside the child process fails the test too, through its exit code.
std::string AsUnprivileged(const std::function<std::string()>& body) {
  // Without root the permission bits already apply, so body runs in this process and its failures
  // are recorded directly.
  if (geteuid() != 0) return body();
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // Groups and gid are dropped before the uid, because after setuid the process no longer has
    // the right to change them.
    std::string result = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && geteuid() != 0
                             ? body()
                             : "could not drop root";
    ssize_t ignored = write(out[1], result.data(), result.size());
    (void)ignored;
    // Leaves without running exit handlers or flushing buffers copied from the parent, and without
    // going on to the remaining tests. The exit code carries failures, since those recorded here
    // are invisible to the parent.
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  // The parent must close its own writing end, or the read below would never meet the end of the
  // data.
  close(out[1]);
  std::string result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
  close(out[0]);
  int status = 0;
  // Waits only after the pipe is drained: a child blocked on a full pipe would never exit.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a check failed as nobody";
  return result;
}

// Each line ends in "|", so {"a/", "z/"} becomes "a/|z/|" and can cross the pipe as one text.
std::string Joined(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "|";
  return text;
}

TEST(Unreadable, folder_is_listed_but_nothing_inside_and_the_walk_goes_on) {
  std::string seen = AsUnprivileged([] {
    // Built inside the body, so that the folders belong to the user who then walks them.
    TreeFixture tree{{"d a", "f a/uno", "d cerrada", "f cerrada/secreto", "d cerrada/dentro", "d z", "f z/dos"}};
    chmod(tree.Path("cerrada").c_str(), 0);
    // Confirms that mode 000 really denies reading here; if not, the returned text fails the
    // comparison and gives the reason.
    int probe = open(tree.Path("cerrada").c_str(), O_RDONLY | O_DIRECTORY);
    if (probe >= 0) {
      close(probe);
      return std::string("mode 000 did not stop reading");
    }
    const std::string R = tree.Root() + "/";
    auto strip = [&](Lines lines) {
      for (auto& l : lines) l = l.substr(R.size());
      return Joined(Sorted(lines));
    };
    // Folder mode comes before "#", file mode after it. The parent's listing supplies cerrada/,
    // but dentro and secreto would need cerrada itself to be read.
    return strip(WalkLines(tree.Root(), true, false, true)) + "#" + strip(WalkLines(tree.Root(), true, true, true));
  });
  EXPECT_EQ(seen, "a/|cerrada/|z/|#a/uno|z/dos|");
}

// The three folders vanish at the first pump and b comes back as a file. Their own lines are still
// expected, taken from the root's listing, but none of the s folders inside them.
TEST(ChangingTree, folders_removed_or_replaced_during_the_run) {
  PlainEnumeration plain;
  TreeFixture tree{{"d a", "d a/s", "f a/s/f", "d b", "d b/s", "f b/s/f", "d c", "d c/s", "f c/s/f"}};
  bool changed = false;
  ScopedPumpHook hook([&] {
    // The pump runs repeatedly; the change must be made only once.
    if (changed) return;
    changed = true;
    for (const char* folder : {"a", "b", "c"}) std::filesystem::remove_all(tree.Path(folder));
    tree.Add("f b");
  });
  Lines lines = WalkLines(tree.Root(), true, false, true);
  ASSERT_TRUE(changed);
  const std::string R = tree.Root() + "/";
  EXPECT_EQ(Sorted(lines), (Lines{R + "a/", R + "b/", R + "c/"}));
}

TEST(ChangingTree, files_mode_survives_a_folder_replaced_by_a_file) {
  PlainEnumeration plain;
  TreeFixture tree{{"d a", "f a/f", "d b", "f b/f", "f c"}};
  bool changed = false;
  ScopedPumpHook hook([&] {
    if (changed) return;
    changed = true;
    std::filesystem::remove_all(tree.Path("a"));
    std::filesystem::remove_all(tree.Path("b"));
    tree.Add("f a");
  });
  Lines lines = WalkLines(tree.Root(), true, true, true);
  // Needed because the lines of an untouched tree, a/f, b/f and c, would all pass the check below.
  ASSERT_TRUE(changed);
  // Which lines appear depends on how far the walk had got when the folders changed, so several
  // are allowed; only c, which is never touched, is required.
  for (const auto& line : lines)
    EXPECT_TRUE(line == tree.Path("c") || line == tree.Path("a") || line == tree.Path("a/f") ||
                line == tree.Path("b/f"))
        << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), tree.Path("c")), lines.end());
}

TEST(Names, every_byte_of_strange_names_is_kept) {
  TreeFixture tree;
  tree.Add("d sub");
  Lines names, folders;
  for (const auto& strange : kStrangeNames) {
    tree.Add("f " + strange.name);
    // The same name serves as a file at the root and as a folder under sub, so both modes meet
    // every strange name.
    tree.Add("d sub/" + strange.name);
    names.push_back(strange.name);
    folders.push_back(tree.Path("sub/" + strange.name + "/"));
  }
  EXPECT_EQ(Sorted(WalkLines(tree.Root(), false, true, false)), Sorted(names));
  // The recursive walk also lists sub/ itself.
  folders.push_back(tree.Path("sub/"));
  EXPECT_EQ(Sorted(WalkLines(tree.Root(), true, false, true)), Sorted(folders));
}

TEST(Size, one_folder_with_a_hundred_thousand_files) {
  constexpr int kCount = 100000;
  TreeFixture tree;
  tree.AddFiles("", kCount, "f");
  Lines expected;
  for (int i = 0; i < kCount; ++i) expected.push_back(std::string("f").append(std::to_string(i)));
  EXPECT_EQ(Sorted(WalkLines(tree.Root(), false, true, false)), Sorted(expected));
}

// Sets the enumeration's descriptor budget for the life of a test.
class DescriptorBudget : public testing::TestWithParam<int> {
protected:
  ScopedWalkPolicy policy{WithBudget(GetParam())};
};

// A chain three folders deep whose every folder also holds files and a
// second subfolder, so that parked folders still have entries to give.
const std::vector<std::string> kParkingTree = {
    "d a", "f a/1", "f a/2", "d a/b", "f a/b/3", "d a/b/c", "f a/b/c/4", "d a/b/c/d", "f a/b/c/d/5",
    "d a/b/y", "f a/b/y/6", "d a/x", "f a/x/7", "d z", "f z/8",
};

TEST_P(DescriptorBudget, parking_and_reopening_lose_nothing_and_keep_the_order) {
  TreeFixture tree(kParkingTree);
  const std::string R = tree.Root() + "/";
  const Lines folders = WalkLines(tree.Root(), true, false, true);
  EXPECT_EQ(Sorted(folders), (Lines{R + "a/", R + "a/b/", R + "a/b/c/", R + "a/b/c/d/", R + "a/b/y/",
                                    R + "a/x/", R + "z/"}));
  const Lines files = WalkLines(tree.Root(), true, true, true);
  EXPECT_EQ(Sorted(files), (Lines{R + "a/1", R + "a/2", R + "a/b/3", R + "a/b/c/4", R + "a/b/c/d/5",
                                  R + "a/b/y/6", R + "a/x/7", R + "z/8"}));

  ScopedWalkPolicy unparked(WithBudget(64));
  EXPECT_EQ(WalkLines(tree.Root(), true, false, true), folders) << "the order differs from the unparked walk";
  EXPECT_EQ(WalkLines(tree.Root(), true, true, true), files) << "the order differs from the unparked walk";
}

// A start folder whose listing fails part-way, after a subfolder the walk
// enters, so that the start folder is parked to free its descriptor and the
// error is met reading its rest: the walk gives the entries before the
// error, then the error, as the walk that keeps its descriptor does.
TEST_P(DescriptorBudget, an_error_met_while_parking_comes_after_the_entries_before_it) {
  TreeFixture tree;
  for (int i = 0; i < 20; ++i) tree.Add("d a" + std::to_string(i));
  tree.AddFiles("", 60, "f");
  // The last in the walk's order comes after the first subfolder it enters.
  std::string failing;
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root())) failing = entry.path().filename();
  ScopedSeam seam(ReadAheadSeam{.entryError = [&](std::string_view name) { return name == failing ? EIO : 0; }});
  Lines kept;
  int keptError = 0;
  {
    ScopedWalkPolicy unparked(WithBudget(64));
    kept = WalkLines(tree.Root(), true, true, true);
    keptError = errorListado;
  }
  EXPECT_EQ(WalkLines(tree.Root(), true, true, true), kept);
  EXPECT_EQ(errorListado, keptError);
  EXPECT_EQ(keptError, EIO);
  EXPECT_FALSE(kept.empty());
}

INSTANTIATE_TEST_SUITE_P(Parking, DescriptorBudget, testing::Values(1, 2),
                         [](const auto& info) { return "budget_" + std::to_string(info.param); });

// The lines of a walk in folder mode whose pump runs atPump with the lines
// listed so far.
Lines WalkFoldersPumping(const std::string& ruta, const std::function<void(const TStringList&)>& atPump) {
  cancelado = false;
  // Declared before the hook, which refers to it, so that the hook is removed first.
  TStringList lista;
  ScopedPumpHook hook([&] { atPump(lista); });
  RecorrerCarpeta(lista, ruta, true, false, true, 0);
  return LinesOf(lista);
}

// A chain of the depth the parameter gives, holding p with twenty
// subfolders s00 ... s19, each with a subfolder x.
class MovedDuringTheWalk : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    tree.AddChain(GetParam(), "a", "fichero");
    for (int i = 0; i < GetParam(); ++i) deep += "a/";
    tree.Add("d cebo");
    tree.Add("d cebo/trampa");
    bait = open(tree.Path("cebo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int chain = tree.OpenFolder(deep);
    ASSERT_EQ(mkdirat(chain, "p", 0755), 0);
    p = openat(chain, "p", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(chain);
    ASSERT_GE(p, 0);
    for (int i = 0; i < 20; ++i) {
      std::string name = (i < 10 ? "s0" : "s") + std::to_string(i);
      siblings.push_back(name);
      ASSERT_EQ(mkdirat(p, name.c_str(), 0755), 0);
      ASSERT_EQ(mkdirat(p, (name + "/x").c_str(), 0755), 0);
    }
  }
  void TearDown() override {
    close(p);
    close(bait);
  }

  // Runs at the first pump inside a sibling's x: does what the test wants
  // with that sibling, whose lines so far have been listed. (The walk may
  // also pump before its first line, while its start folder is read.)
  Lines Walk(const std::function<void(const std::string& sibling)>& change) {
    bool changed = false;
    return WalkFoldersPumping(tree.Root(), [&](const TStringList& lista) {
      // Also keeps the index below valid, as a pump may come while the list is still empty.
      if (changed || lista.Count() == 0) return;
      // A copy, because last is a view into it.
      const std::string line = lista[lista.Count() - 1];
      std::string_view last = line;
      if (!last.ends_with("/x/")) return;
      changed = true;
      // Removes "/x/", so that a line ending in "p/s07/x/" ends in "p/s07", and the text after the
      // last delimiter is s07.
      last.remove_suffix(3);
      change(std::string(last.substr(last.rfind('/') + 1)));
    });
  }

  // A path relative to the root, without the chain, for messages and checks.
  std::string InP(const std::string& relative) const { return tree.Path(deep + "p/" + relative); }

  TreeFixture tree;
  std::string deep;
  Lines siblings;
  int p = -1;     // the folder p
  int bait = -1;  // the folder cebo, at the root

private:
  ScopedWalkPolicy policy{WithBudget(1)};  // every folder but the innermost parked
};

// The sibling moves to cebo while the walk is inside it. Going back up through ".." would then
// arrive in cebo instead of p, and the siblings not yet visited would be lost.
TEST_P(MovedDuringTheWalk, a_subfolder_moved_away_loses_none_of_its_siblings) {
  Lines listed = Walk([&](const std::string& sibling) {
    ASSERT_EQ(renameat(p, sibling.c_str(), bait, sibling.c_str()), 0) << strerror(errno);
  });
  for (const auto& name : siblings) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), InP(name + "/")), listed.end()) << name;
    EXPECT_NE(std::find(listed.begin(), listed.end(), InP(name + "/x/")), listed.end()) << name << "/x";
  }
}

TEST_P(MovedDuringTheWalk, siblings_swapped_for_links_as_the_current_one_moves_are_never_entered) {
  Lines swapped;
  Lines listed = Walk([&](const std::string& inside) {
    ASSERT_EQ(renameat(p, inside.c_str(), bait, inside.c_str()), 0) << strerror(errno);
    for (const auto& name : siblings) {
      // This one has already been moved to cebo, so p no longer holds it.
      if (name == inside) continue;
      // x goes first, because only an empty folder can be removed.
      ASSERT_EQ(unlinkat(p, (name + "/x").c_str(), AT_REMOVEDIR), 0);
      ASSERT_EQ(unlinkat(p, name.c_str(), AT_REMOVEDIR), 0);
      ASSERT_EQ(symlinkat(tree.Path("cebo").c_str(), p, name.c_str()), 0);
      swapped.push_back(name);
    }
  });
  // Shows that the swap ran to its end for the other 19 siblings; had it not run, the checks below
  // would prove nothing.
  ASSERT_EQ(swapped.size(), siblings.size() - 1);
  for (const auto& line : listed) {
    // Limited to lines below p, since cebo/trampa is rightly listed under the root.
    if (line.starts_with(InP(""))) {
      EXPECT_EQ(line.find("trampa"), std::string::npos) << "entered a link: " << line;
    }
  }
  // Every sibling still has its own line, even those that are links by the time the walk reaches
  // them.
  for (const auto& name : siblings)
    EXPECT_NE(std::find(listed.begin(), listed.end(), InP(name + "/")), listed.end()) << name;
}

// 2100 levels of two bytes make 4200, past the 4096 of PATH_MAX; 3 levels run the same checks on a
// short path.
INSTANTIATE_TEST_SUITE_P(Depth, MovedDuringTheWalk, testing::Values(3, 2100),
                         [](const auto& info) { return info.param > 2000 ? "past_path_max" : "shallow"; });

class FewDescriptors : public testing::TestWithParam<int> {};

TEST_P(FewDescriptors, a_two_thousand_level_chain_lists_every_line) {
  constexpr int kDepth = 2000;
  TreeFixture tree;
  tree.AddChain(kDepth, "a", "fondo");
  Lines folders;
  std::string path = tree.Root() + "/";
  for (int i = 0; i < kDepth; ++i) folders.push_back(path += "a/");
  // Set after the tree is built and lifted before it is removed, so that the limit binds the walks
  // and not the fixture.
  OpenFileLimit limit(GetParam());
  EXPECT_EQ(WalkLines(tree.Root(), true, false, true), folders);
  EXPECT_EQ(WalkLines(tree.Root(), true, true, true), Lines{folders.back() + "fondo"});
}

INSTANTIATE_TEST_SUITE_P(Ulimit, FewDescriptors, testing::Values(24, 32),
                         [](const auto& info) { return std::string("n") + std::to_string(info.param); });

// Takes every descriptor the open-file limit leaves, at the walk's first
// pump, and gives them back when it goes.
class TakenDescriptors {
public:
  void TakeAll() {
    // Duplicates descriptors until dup fails, which leaves none for the walk to open a folder
    // with.
    for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) taken_.push_back(fd);
    // Doubles as the sign that the descriptors have been taken: the hook calls TakeAll only while
    // it is 0.
    error_ = errno;
  }
  ~TakenDescriptors() {
    for (int fd : taken_) close(fd);
  }
  int error() const { return error_; }

private:
  std::vector<int> taken_;
  int error_ = 0;
};

// The process has no descriptor left as the walk is about to enter the
// first subfolder: the walk stops there, keeping what it listed, and says
// why, rather than passing over every folder it cannot open.
TEST(FewDescriptors, none_left_stops_the_walk_with_the_lines_before_and_the_error) {
  TreeFixture tree({"d a", "f a/x"});
  tree.AddFiles("", 20, "r");
  tree.Add("d b");
  tree.Add("f b/y");
  PlainEnumeration plain;
  // The reference walk runs before the limit is lowered, and gives the order that the cut walk
  // must follow.
  const Lines whole = WalkLines(tree.Root(), true, true, true);
  std::size_t firstFolder = 0;
  // Counts the entries before the first folder in the order the system gives them. With three
  // files ahead of it, the cut walk must hold exactly the first three lines of the whole one.
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root())) {
    if (entry.is_directory()) break;
    ++firstFolder;
  }
  ASSERT_LT(firstFolder + 1, 22u) << "a file comes after the first folder, to show the walk goes no further";

  // A low limit keeps the number of duplicates small. On leaving, the hook goes first, then the
  // descriptors are closed, then the limit is restored.
  OpenFileLimit limit(64);
  TakenDescriptors taken;
  ScopedPumpHook hook([&] {
    if (taken.error() == 0) taken.TakeAll();
  });
  const Lines cut = WalkLines(tree.Root(), true, true, true);
  EXPECT_EQ(taken.error(), EMFILE);
  EXPECT_EQ(errorListado, EMFILE);
  EXPECT_EQ(cut, Lines(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(firstFolder)));
}

// 256 KiB shared among 20000 levels is about 13 bytes each, too little for a call frame, so a walk
// that recursed once per level would overflow the stack.
TEST(DeepTree, twenty_thousand_levels_on_a_256_kib_stack) {
  constexpr int kDepth = 20000;
  TreeFixture tree;
  tree.AddChain(kDepth, "a", "fondo");
  std::string deepest = tree.Root() + "/";
  for (int i = 0; i < kDepth; ++i) deepest += "a/";
  Lines listed;
  auto walk = [](void* out) -> void* {
    auto& [root, lines] = *static_cast<std::pair<std::string, Lines*>*>(out);
    *lines = WalkLines(root, true, true, true);
    return nullptr;
  };
  // Lives on this stack and is passed by pointer; the join below keeps it and listed valid until
  // the thread has finished.
  std::pair<std::string, Lines*> job{tree.Root(), &listed};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, walk, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(listed, Lines{deepest + "fondo"});
}

}  // namespace
