#include "Listado.h"

#include "Pump.h"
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
  auto previous = SetProcessMessagesHook([&] {
    if (++pumps % 100 == 0) mostOpen = std::max(mostOpen, OpenDescriptors());
  });
  Lines listed = WalkLines(tree.Root(), true, false, true);
  EXPECT_EQ(listed.size(), folders.size());
  EXPECT_TRUE(listed == folders) << "folders listed out of order";
  EXPECT_EQ(WalkLines(tree.Root(), true, true, true), Lines{folders.back() + "fondo"});
  SetProcessMessagesHook(previous);

  EXPECT_EQ(pumps, 2 * kDepth);
  EXPECT_LT(mostOpen, before + 100) << "the walk holds a descriptor per level";
  EXPECT_EQ(OpenDescriptors(), before) << "descriptors left open";
}

// Runs body as the unprivileged user nobody when this process is root, so
// that permission bits apply, and returns what body returned. Fails the test
// when it cannot drop the rights.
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
    _exit(0);
  }
  close(out[1]);
  std::string result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
  close(out[0]);
  waitpid(child, nullptr, 0);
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
  auto previous = SetProcessMessagesHook([&] {
    if (changed) return;
    changed = true;
    for (const char* folder : {"a", "b", "c"}) std::filesystem::remove_all(tree.Path(folder));
    tree.Add("f b");
  });
  Lines lines = WalkLines(tree.Root(), true, false, true);
  SetProcessMessagesHook(previous);
  ASSERT_TRUE(changed);
  const std::string R = tree.Root() + "/";
  EXPECT_EQ(Sorted(lines), (Lines{R + "a/", R + "b/", R + "c/"}));
}

TEST(ChangingTree, files_mode_survives_a_folder_replaced_by_a_file) {
  TreeFixture tree{{"d a", "f a/f", "d b", "f b/f", "f c"}};
  bool changed = false;
  auto previous = SetProcessMessagesHook([&] {
    if (changed) return;
    changed = true;
    std::filesystem::remove_all(tree.Path("a"));
    std::filesystem::remove_all(tree.Path("b"));
    tree.Add("f a");
  });
  Lines lines = WalkLines(tree.Root(), true, true, true);
  SetProcessMessagesHook(previous);
  ASSERT_TRUE(changed);
  for (const auto& line : lines)
    EXPECT_TRUE(line == tree.Path("c") || line == tree.Path("a") || line == tree.Path("a/f") ||
                line == tree.Path("b/f"))
        << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), tree.Path("c")), lines.end());
}

// Names a real disk can hold, each kept byte for byte.
const Lines kStrangeNames = {
    "con\nsalto", "con\rretorno", "con\ttab", "mal\xff\xfeutf8", "  espacios  ", std::string(255, 'n'),
    "-rf", "*", "*.*", "日本語のファイル", "Ελληνικά", "عربي", "emoji😀", "a\\b", "?",
};

TEST(Names, every_byte_of_strange_names_is_kept) {
  TreeFixture tree;
  tree.Add("d sub");
  for (const auto& name : kStrangeNames) {
    tree.Add("f " + name);
    tree.Add("d sub/" + name);
  }
  EXPECT_EQ(Sorted(WalkLines(tree.Root(), false, true, false)), Sorted(kStrangeNames));
  Lines folders;
  for (const auto& name : kStrangeNames) folders.push_back(tree.Path("sub/" + name + "/"));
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

}  // namespace
