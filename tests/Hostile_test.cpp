// SPDX-License-Identifier: GPL-3.0-or-later
#include "Listado.h"

#include "FindFiles.h"
#include "PumpHook.h"
#include "StrangeNames.h"
#include "TreeFixture.h"
#include "WalkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  cancelado = false;
  return Walk(ruta, subcarpetas, ficheros, rutaCompleta).lines;
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(DeepTree, five_thousand_nested_folders_past_path_max_and_the_fd_limit) {
  constexpr int kDepth = 5000;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  TreeFixture tree;
  tree.AddChain(kDepth, "a", "fondo");
  Lines folders;
  std::string path = tree.Root() + "/";
  for (int i = 0; i < kDepth; ++i) folders.push_back(path += "a/");
  ASSERT_GT(folders.back().size(), 4096u);

  const int before = OpenDescriptors();
  int pumps = 0, mostOpen = 0;
  ScopedPumpHook hook([&] {
    if (++pumps % 100 == 0) mostOpen = std::max(mostOpen, OpenDescriptors());
  });
  Lines listed = WalkLines(tree.Root(), true, false, true);
  EXPECT_EQ(listed.size(), folders.size());
  EXPECT_TRUE(listed == folders) << "folders listed out of order";
  EXPECT_EQ(WalkLines(tree.Root(), true, true, true), Lines{folders.back() + "fondo"});

  EXPECT_EQ(pumps, 2 * kDepth);
  EXPECT_LT(mostOpen, before + 100) << "the walk holds a descriptor per level";
  EXPECT_EQ(OpenDescriptors(), before) << "descriptors left open";
}

// Runs body as the unprivileged user nobody when this process is root, so
// that permission bits apply, and returns what body returned. A check that
// fails inside the child process fails the test too, through its exit code.
std::string AsUnprivileged(const std::function<std::string()>& body) {
  if (geteuid() != 0) return body();
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string result = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && geteuid() != 0
                             ? body()
                             : "could not drop root";
    ssize_t ignored = write(out[1], result.data(), result.size());
    (void)ignored;
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  close(out[1]);
  std::string result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a check failed as nobody";
  return result;
}

std::string Joined(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "|";
  return text;
}

TEST(Unreadable, folder_is_listed_but_nothing_inside_and_the_walk_goes_on) {
  std::string seen = AsUnprivileged([] {
    TreeFixture tree{{"d a", "f a/uno", "d cerrada", "f cerrada/secreto", "d cerrada/dentro", "d z", "f z/dos"}};
    chmod(tree.Path("cerrada").c_str(), 0);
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
    return strip(WalkLines(tree.Root(), true, false, true)) + "#" + strip(WalkLines(tree.Root(), true, true, true));
  });
  EXPECT_EQ(seen, "a/|cerrada/|z/|#a/uno|z/dos|");
}

TEST(ChangingTree, folders_removed_or_replaced_during_the_run) {
  TreeFixture tree{{"d a", "d a/s", "f a/s/f", "d b", "d b/s", "f b/s/f", "d c", "d c/s", "f c/s/f"}};
  bool changed = false;
  ScopedPumpHook hook([&] {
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
  ASSERT_TRUE(changed);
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
    tree.Add("d sub/" + strange.name);
    names.push_back(strange.name);
    folders.push_back(tree.Path("sub/" + strange.name + "/"));
  }
  EXPECT_EQ(Sorted(WalkLines(tree.Root(), false, true, false)), Sorted(names));
  folders.push_back(tree.Path("sub/"));
  EXPECT_EQ(Sorted(WalkLines(tree.Root(), true, false, true)), Sorted(folders));
}

TEST(Size, one_folder_with_a_hundred_thousand_files) {
  constexpr int kCount = 100000;
  TreeFixture tree;
  tree.AddFiles("", kCount, "f");
  Lines expected;
  for (int i = 0; i < kCount; ++i) expected.push_back("f" + std::to_string(i));
  EXPECT_EQ(Sorted(WalkLines(tree.Root(), false, true, false)), Sorted(expected));
}

// Sets the enumeration's descriptor budget for the life of a test.
class DescriptorBudget : public testing::TestWithParam<int> {
protected:
  void SetUp() override { previous_ = SetFindDescriptorBudget(GetParam()); }
  void TearDown() override { SetFindDescriptorBudget(previous_); }

private:
  int previous_ = 0;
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

  const int budget = SetFindDescriptorBudget(64);
  EXPECT_EQ(WalkLines(tree.Root(), true, false, true), folders) << "the order differs from the unparked walk";
  EXPECT_EQ(WalkLines(tree.Root(), true, true, true), files) << "the order differs from the unparked walk";
  SetFindDescriptorBudget(budget);
}

INSTANTIATE_TEST_SUITE_P(Parking, DescriptorBudget, testing::Values(1, 2),
                         [](const auto& info) { return "budget_" + std::to_string(info.param); });

}  // namespace
