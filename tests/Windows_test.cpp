// SPDX-License-Identifier: GPL-3.0-or-later
// The walk on Windows: drives, backslashes, long paths, wide names, attributes.
#include "Listado.h"

#include "TreeFixture.h"
#include "WalkRun.h"
#include "WideNames.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

namespace {

// The folders directly in root, as the walk's folder lines for prefix.
Lines FoldersIn(const std::string& root, const std::string& prefix) {
  Lines folders;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(root))) {
    std::u8string name = entry.path().filename().u8string();
    std::string text(name.begin(), name.end());
    if (!text.starts_with('.') && entry.is_directory()) folders.push_back(prefix + text + "\\");
  }
  return folders;
}

struct StartFolder {
  const char* name;
  const char* typed;
  const char* walked;  // the folder the walk reads
  const char* prefix;  // what its lines begin with
  friend void PrintTo(const StartFolder& c, std::ostream* os) { *os << c.name; }
};

class DriveRoot : public testing::TestWithParam<StartFolder> {};

TEST_P(DriveRoot, lists_the_root_of_the_drive_with_lines_that_begin_as_typed) {
  const auto& c = GetParam();
  cancelado = false;
  const Lines expected = FoldersIn(c.walked, c.prefix);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Sorted(Walk(c.typed, true, false, true, 1).lines), Sorted(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Drives, DriveRoot,
    testing::Values(StartFolder{"c_colon_backslash", "C:\\", "C:\\", "C:\\"},
                    StartFolder{"c_colon", "C:", "C:\\", "C:\\"},
                    StartFolder{"empty_is_the_current_drive", "", "\\", "\\"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Backslashes, level_two_from_the_drive_root_enters_the_direct_subfolders_only) {
  cancelado = false;
  Lines lines = Walk("C:\\", true, false, true, 2).lines;
  ASSERT_FALSE(lines.empty());
  int deepest = 0;
  for (const auto& line : lines) deepest = std::max(deepest, static_cast<int>(ContarCaracter(line, '\\')));
  EXPECT_EQ(deepest, 3) << "the folders inside the direct subfolders count three and are listed, not entered";
}

TEST(LongPaths, a_file_past_max_path_is_listed) {
  TreeFixture tree;
  tree.AddChain(40, "carpeta-larga", "fondo.txt");
  std::string deepest = tree.Root();
  for (int i = 0; i < 40; ++i) deepest += "\\carpeta-larga";
  deepest += "\\fondo.txt";
  ASSERT_GT(deepest.size(), static_cast<std::size_t>(MAX_PATH));
  cancelado = false;
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, Lines{deepest});
}

TEST(WideNames, names_outside_any_code_page_are_kept) {
  const Lines names = {"Ελληνικά.txt", "日本語のファイル", "emoji😀", "ñandú", "a b"};
  TreeFixture tree;
  for (const auto& name : names) tree.Add("f " + name);
  cancelado = false;
  EXPECT_EQ(Sorted(Walk(tree.Root(), false, true, false).lines), Sorted(names));
}

TEST(Attributes, hidden_and_system_entries_are_listed_and_entered) {
  TreeFixture tree{{"d oculta", "f oculta/dentro.txt", "f sistema.txt"}};
  for (const char* name : {"oculta", "sistema.txt"}) {
    std::wstring path = std::filesystem::u8path(tree.Path(name)).wstring();
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }
  cancelado = false;
  EXPECT_EQ(Sorted(Walk(tree.Root(), true, true, true).lines),
            Sorted({tree.Path("oculta/dentro.txt"), tree.Path("sistema.txt")}));
  EXPECT_EQ(Walk(tree.Root(), true, false, true).lines, Lines{tree.Path("oculta/")});
}

TEST(TrailingDotsAndSpaces, each_folder_is_entered_as_itself_not_as_its_stripped_name) {
  TreeFixture tree{{"d dot", "f dot/en-dot.txt", "d dot.", "f dot./en-dot-punto.txt", "d a..", "f a../en-a.txt",
                    "d sp", "d sp ", "f sp /en-sp.txt"}};
  cancelado = false;
  EXPECT_EQ(Sorted(Walk(tree.Root(), true, true, true).lines),
            Sorted({tree.Path("dot/en-dot.txt"), tree.Path("dot./en-dot-punto.txt"), tree.Path("a../en-a.txt"),
                    tree.Path("sp /en-sp.txt")}));
}

TEST(Links, links_to_folders_are_listed_as_folders_and_never_entered) {
  TreeFixture tree{{"d a", "f a/x.txt", "l a/bucle -> ..", "l enlace -> a"}};
  cancelado = false;
  EXPECT_EQ(Sorted(Walk(tree.Root(), true, false, true).lines),
            Sorted({tree.Path("a/"), tree.Path("a/bucle/"), tree.Path("enlace/")}));
  EXPECT_EQ(Walk(tree.Root(), true, true, true).lines, Lines{tree.Path("a/x.txt")});
}

TEST(Slashes, a_start_folder_typed_with_slashes_gives_the_lines_and_depth_of_backslashes) {
  TreeFixture tree{{"d a", "f a/z.txt", "d a/b", "f a/b/fuera.txt", "f y.txt"}};
  std::string slashed = tree.Root();
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::int32_t nivel = ContarCaracter(tree.Path("a/"), '\\');  // enters a, not a\b
  cancelado = false;
  EXPECT_EQ(Sorted(Walk(slashed + "/", true, true, true, nivel).lines),
            Sorted({tree.Path("a/z.txt"), tree.Path("y.txt")}));
  EXPECT_EQ(Walk(slashed, true, true, true, nivel).lines, Walk(tree.Root(), true, true, true, nivel).lines);
}

// The system's folder for each form of start folder typed: full, in the
// \\?\ form, every name as typed, "." and ".." resolved.
TEST(FullSystemFolder, each_start_text_gives_its_folder_with_every_name_as_typed) {
  const std::wstring current = [] {
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring text = folder;
    if (!text.ends_with(L'\\')) text += L'\\';
    return text;
  }();
  ASSERT_EQ(current[1], L':') << "the tests run from a drive";
  const std::wstring here = L"\\\\?\\" + current;
  const std::wstring drive = current.substr(0, 2);
  const struct {
    const char* typed;
    std::wstring system;
  } cases[] = {
      {"C:\\datos\\e.", L"\\\\?\\C:\\datos\\e.\\"},
      {"C:\\datos\\e.\\", L"\\\\?\\C:\\datos\\e.\\"},
      {"C:\\datos\\e..", L"\\\\?\\C:\\datos\\e..\\"},
      {"C:\\datos\\g. .\\", L"\\\\?\\C:\\datos\\g. .\\"},
      {"C:\\sp \\dot.\\", L"\\\\?\\C:\\sp \\dot.\\"},
      {"C:/datos/e./", L"\\\\?\\C:\\datos\\e.\\"},
      {"C:\\datos\\.\\x\\..\\e.", L"\\\\?\\C:\\datos\\e.\\"},
      {"C:\\..\\datos", L"\\\\?\\C:\\datos\\"},
      {"C:\\", L"\\\\?\\C:\\"},
      {"\\\\servidor\\compartida\\a. \\b", L"\\\\?\\UNC\\servidor\\compartida\\a. \\b\\"},
      {"\\\\servidor\\compartida", L"\\\\?\\UNC\\servidor\\compartida\\"},
      {"\\\\servidor\\compartida\\..\\x", L"\\\\?\\UNC\\servidor\\compartida\\x\\"},
      {"\\\\?\\C:\\e.", L"\\\\?\\C:\\e.\\"},
      {"e.", here + L"e.\\"},
      {".\\e.\\", here + L"e.\\"},
      {"", here},
      {"\\e.", L"\\\\?\\" + drive + L"\\e.\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullSystemFolder(c.typed), c.system) << c.typed;
  // A drive-relative folder goes on from that drive's current folder, which is this one.
  EXPECT_EQ(FullSystemFolder(Narrow(drive) + "e. "), here + L"e. \\");
}

// Typed with a trailing dot, with or without the delimiter after it, a
// start folder is the folder of that name, not the one without the dot.
TEST(TrailingDotsAndSpaces, a_start_folder_typed_with_a_trailing_dot_lists_its_own_files) {
  TreeFixture tree{{"d e", "f e/en-e.txt", "d e.", "f e./en-e-punto.txt", "d e..", "f e../en-e-dos.txt",
                    "d g. .", "f g. ./en-g.txt"}};
  cancelado = false;
  const std::pair<const char*, const char*> folders[] = {
      {"e", "en-e.txt"}, {"e.", "en-e-punto.txt"}, {"e..", "en-e-dos.txt"}, {"g. .", "en-g.txt"}};
  for (const auto& [name, file] : folders) {
    const std::string folder = tree.Path(name);
    const Lines own{folder + "\\" + file};
    EXPECT_EQ(Walk(folder, true, true, true).lines, own) << name;
    EXPECT_EQ(Walk(folder + "\\", true, true, true).lines, own) << name;
  }
}

// Names a helper reads are kept as bytes that give back the very UTF-16 name
// (to open the folder it names) and, as text, what Narrow makes of it.
TEST(SystemBytes, keep_every_name_exactly_and_read_as_text_as_narrow_does) {
  const std::wstring names[] = {L"plain", L"e\x00F1e", L"smile\xD83D\xDE00", L"a\xD800z", L"a\xDC00z",
                                L"end\xD83D", L"\xDE00start", L"\xD800\xD800", L""};
  for (const std::wstring& name : names) {
    const std::string bytes = SystemBytes(name);
    EXPECT_EQ(WideOfSystemBytes(bytes), name) << Narrow(name);
    EXPECT_EQ(TextOfSystemBytes(bytes), Narrow(name)) << Narrow(name);
  }
}

// A subfolder the walk enters is asked for by the name the system gave,
// even one that is not valid Unicode, whose text names it no longer; any
// other, by its text; what is no direct subfolder, not at all.
TEST(SubfolderSystemFolder, names_the_entry_just_given_exactly_and_any_other_by_its_text) {
  const std::string parent = "C:\\datos\\";
  const std::wstring system = L"\\\\?\\C:\\datos\\";
  const std::wstring lone = L"a\xD800z";  // Narrow makes it "a\uFFFDz"
  EXPECT_EQ(SubfolderSystemFolder(parent + Narrow(lone) + "\\", parent, system, lone), system + lone + L"\\");
  EXPECT_EQ(SubfolderSystemFolder(parent + "otra\\", parent, system, lone), system + L"otra\\");
  EXPECT_EQ(SubfolderSystemFolder(parent + "e\xC3\xB1" "e\\", parent, system, L""), system + L"e\u00F1e\\");
  for (const std::string& notDirect : {parent, parent + "a\\b\\", std::string("D:\\otra\\"), parent + "..\\"})
    EXPECT_EQ(SubfolderSystemFolder(notDirect, parent, system, lone), L"") << notDirect;
}

}  // namespace
