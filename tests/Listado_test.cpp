// SPDX-License-Identifier: GPL-3.0-or-later
#include "Listado.h"

#include "PlainEnumeration.h"
#include "PumpHook.h"
#include "TreeFixture.h"
#include "WalkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every folder's lines come together: no line from outside a folder falls
// between two lines from inside it, and a folder's own line comes first.
void ExpectPreOrder(const Lines& lines) {
  // Each prefix of a line that ends in a delimiter is taken as a folder. The search starts at
  // index 1 to pass over a delimiter that opens the line: for /t/sub/b.txt the folders tried are
  // /t/ and /t/sub/, not the root.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t slash = lines[i].find(PathDelim, 1); slash != std::string::npos;
         slash = lines[i].find(PathDelim, slash + 1)) {
      const std::string folder = lines[i].substr(0, slash + 1);
      auto inside = [&](const std::string& l) { return l.starts_with(folder); };
      auto first = std::find_if(lines.begin(), lines.end(), inside);
      // lines[i] itself starts with folder, so first is never end(). The run of matching lines
      // ends at afterRun, and one more match behind it means that a foreign line fell in between.
      auto afterRun = std::find_if_not(first, lines.end(), inside);
      EXPECT_EQ(std::find_if(afterRun, lines.end(), inside), lines.end())
          << "lines of " << folder << " are split";
      // A listing of files has no lines for the folders themselves, so the order of a folder's own
      // line is checked just where there is one.
      if (std::find(lines.begin(), lines.end(), folder) != lines.end()) {
        EXPECT_EQ(*first, folder) << folder << " is not listed before its contents";
      }
    }
  }
}

// cancelado is shared by all walks and outlives a test, so it is cleared before each one; left
// set, it would make the next walk come back empty.
class Walks : public testing::Test {
protected:
  void SetUp() override { cancelado = false; }

  // The dotted entries, and the file inside the dotted folder, appear in no expected listing: the
  // walk has to leave them out.
  TreeFixture tree{{"f a.txt", "f .oculto", "d .ocultaDir", "f .ocultaDir/x.txt", "d sub",
                    "f sub/b.txt", "d sub/deep", "f sub/deep/c.txt", "d otra"}};
  // Declared after tree because its initializer reads tree, and members are initialized in the
  // order of their declaration.
  std::string R = tree.Root() + PathDelim;
};

// The Search command passes "Subcarpetas" as both subcarpetas and rutaCompleta.
struct Combination {
  const char* name;
  bool subcarpetas;
  bool ficheros;
  Lines relativeLines;  // expected, relative to the start folder
  bool bareNames;       // the lines are the names alone, not prefixed with the start folder
  friend void PrintTo(const Combination& c, std::ostream* os) { *os << c.name; }
};

class Combinations : public Walks, public testing::WithParamInterface<Combination> {};

// Lines are compared sorted, since siblings come in whatever order the file system gives. The
// order check takes the raw lines: sorting would itself bring each folder's lines together and
// hide a split.
TEST_P(Combinations, lists_the_lines_of_each_mode) {
  const auto& c = GetParam();
  WalkResult r = Walk(R, c.subcarpetas, c.ficheros, c.subcarpetas);
  Lines expected;
  for (const auto& l : c.relativeLines) expected.push_back(c.bareNames ? l : tree.Path(l));
  EXPECT_EQ(Sorted(r.lines), Sorted(expected));
  // A run counts one kind of entry and leaves the other count at zero: three files give carpetas 0
  // and ficheros 3.
  EXPECT_EQ(r.carpetas, c.ficheros ? 0 : expected.size());
  EXPECT_EQ(r.ficheros, c.ficheros ? expected.size() : 0);
  ExpectPreOrder(r.lines);
}

INSTANTIATE_TEST_SUITE_P(
    SubcarpetasFicheros, Combinations,
    testing::Values(
        Combination{"full_file_paths", true, true, {"a.txt", "sub/b.txt", "sub/deep/c.txt"}, false},
        Combination{"folder_paths", true, false, {"sub/", "sub/deep/", "otra/"}, false},
        Combination{"bare_file_names", false, true, {"a.txt"}, true},
        Combination{"nothing", false, false, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// tree.Root() has no delimiter at its end and R has one. A walk that joined names without looking
// would double the delimiter or drop it in one of the two.
TEST_F(Walks, trailing_delimiter_or_not_gives_the_same_lines) {
  EXPECT_EQ(Sorted(Walk(tree.Root(), true, true, true).lines),
            Sorted(Walk(R, true, true, true).lines));
  EXPECT_EQ(Sorted(Walk(tree.Root(), true, false, true).lines),
            Sorted(Walk(R, true, false, true).lines));
}

TEST_F(Walks, empty_ruta_walks_the_root) {
  Lines expected;
  const std::string root(1, PathDelim);
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    // root is a single delimiter, so it serves as both prefix and suffix: "/" + "etc" + "/".
    // is_directory() follows links, which matches a walk that lists links to folders as folders.
    if (!name.starts_with('.') && entry.is_directory()) expected.push_back(root + name + root);
  }
  // Full paths without subcarpetas list the direct subfolders, a pairing that the Combinations
  // table does not have.
  WalkResult r = Walk("", false, false, true);
  // Guards the comparison below, which two empty lists would also pass.
  EXPECT_FALSE(r.lines.empty());
  EXPECT_EQ(Sorted(r.lines), Sorted(expected));
}

TEST_F(Walks, missing_start_folder_lists_nothing) {
  WalkResult r = Walk(R + "no-existe", true, false, true);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.carpetas, 0);
  EXPECT_EQ(r.ficheros, 0);
}

TEST_F(Walks, cancelado_before_the_call_adds_nothing_and_next_run_is_whole) {
  cancelado = true;
  EXPECT_TRUE(Walk(R, true, true, true).lines.empty());
  cancelado = false;
  // The three are a.txt, sub/b.txt and sub/deep/c.txt.
  EXPECT_EQ(Walk(R, true, true, true).lines.size(), 3u);
}

// The hook stays in place for all three walks, so the count is set back to zero before the second
// and the third.
TEST_F(Walks, pumps_once_per_folder_entry_only_with_subcarpetas) {
  PlainEnumeration plain;
  int pumps = 0;
  ScopedPumpHook hook([&] { ++pumps; });
  Walk(R, true, true, true);
  EXPECT_EQ(pumps, 3);  // sub, sub/deep, otra; never .ocultaDir
  pumps = 0;
  Walk(R, true, true, true, 1);
  EXPECT_EQ(pumps, 2);  // before the depth test, which keeps the walk out of both
  pumps = 0;
  Walk(R, false, true, false);
  EXPECT_EQ(pumps, 0);
}

// Levels count every delimiter of a folder's full path, from the root.
struct LevelCase {
  const char* name;
  std::int32_t nivel;
  bool addStartDepth;  // nivel is added to the delimiters of the start path
  Lines relativeLines;
  friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

// No folder here holds more than one subfolder, so the listing has one possible order and can be
// compared without sorting.
class Levels : public testing::TestWithParam<LevelCase> {
protected:
  TreeFixture tree{{"d a", "d a/b", "d a/b/c", "f a/b/c/f.txt", "f a/e.txt"}};
};

TEST_P(Levels, limit_counts_delimiters_from_the_root) {
  const auto& c = GetParam();
  const std::string R = tree.Root() + PathDelim;
  // A folder is entered when its path has no more delimiters than nivel. From /tmp/x/, with 3, a
  // case of 1 gives 4: a/ has 4 and is entered, a/b/ has 5 and is just listed.
  const std::int32_t nivel = c.addStartDepth ? ContarCaracter(R, PathDelim) + c.nivel : c.nivel;
  Lines expected;
  for (const auto& l : c.relativeLines) expected.push_back(tree.Path(l));
  WalkResult r = Walk(R, true, false, true, nivel);
  EXPECT_EQ(r.lines, expected);
}

// Zero alone lifts the limit. One and minus one lie below the delimiter count of any folder under
// the start, so both list the direct subfolders and stop there.
INSTANTIATE_TEST_SUITE_P(
    Nivel, Levels,
    testing::Values(LevelCase{"zero_is_unlimited", 0, false, {"a/", "a/b/", "a/b/c/"}},
                    LevelCase{"one_never_descends", 1, false, {"a/"}},
                    LevelCase{"negative_never_descends", -1, false, {"a/"}},
                    LevelCase{"start_depth_plus_one_enters_direct_subfolders", 1, true, {"a/", "a/b/"}},
                    LevelCase{"start_depth_plus_two", 2, true, {"a/", "a/b/", "a/b/c/"}},
                    LevelCase{"start_depth_only_lists_direct_subfolders", 0, true, {"a/"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Nivel, start_two_folders_down_counts_its_delimiters_from_the_root) {
  TreeFixture tree{{"d uno", "d uno/dos", "d uno/dos/tres", "d uno/dos/tres/cuatro", "d uno/dos/tres/cuatro/cinco"}};
  const std::string start = tree.Path("uno/dos/");
  const std::int32_t startDepth = ContarCaracter(start, PathDelim);
  // tres/ has one delimiter more than the start, so at startDepth it is listed but not entered;
  // one level more enters it and reaches cuatro/, but not cinco/.
  EXPECT_EQ(Walk(start, true, false, true, startDepth).lines, Lines{tree.Path("uno/dos/tres/")});
  EXPECT_EQ(Walk(start, true, false, true, startDepth + 1).lines,
            (Lines{tree.Path("uno/dos/tres/"), tree.Path("uno/dos/tres/cuatro/")}));
  EXPECT_EQ(Walk(start, true, false, true, 2).lines, Lines{tree.Path("uno/dos/tres/")})
      << "a level below the start's own depth still lists its direct subfolders, and enters none";
}

TEST(ContarCaracter, counts_every_byte_equal_to_the_character) {
  EXPECT_EQ(ContarCaracter("/tmp/x/", '/'), 3);
  EXPECT_EQ(ContarCaracter("", '/'), 0);
  EXPECT_EQ(ContarCaracter("a/b\xff/", '/'), 2);
  // Where char is signed, '\xff' is negative, so both sides of the comparison must have the same
  // type for it to match.
  EXPECT_EQ(ContarCaracter("\xff\xff", '\xff'), 2);
}

// Siblings that each have subfolders expose a walk that lists one level before going down: it
// would give p/, q/, r/ and then p/x/, splitting p/.
TEST(PreOrder, subfolder_lines_come_before_the_next_entry_of_the_parent) {
  TreeFixture tree;
  for (const char* top : {"p", "q", "r"}) {
    tree.Add(std::string("d ") + top);
    tree.Add(std::string("f ") + top + "/uno");
    for (const char* inner : {"x", "y"}) {
      tree.Add(std::string("d ") + top + "/" + inner);
      tree.Add(std::string("f ") + top + "/" + inner + "/dos");
    }
  }
  ExpectPreOrder(Walk(tree.Root(), true, false, true).lines);
  WalkResult files = Walk(tree.Root(), true, true, true);
  // Three top folders with three files each: uno, x/dos and y/dos.
  EXPECT_EQ(files.lines.size(), 9u);
  ExpectPreOrder(files.lines);
}

#ifndef _WIN32  // links need rights a Windows test cannot count on
class Links : public testing::Test {
protected:
  // arriba, aqui and vuelta lead back into the tree, and raiz leads to the whole file system, so a
  // walk that entered links would go round in circles or far outside. x and y point at each other
  // and resolve to nothing.
  TreeFixture tree{{"d real", "f real/f.txt", "l real/arriba -> ..", "l real/aqui -> .", "l real/vuelta -> ../real",
                    "l enlace -> real", "l afichero -> real/f.txt", "l roto -> nada",
                    "l x -> y", "l y -> x", "l raiz -> /"}};
  std::string R = tree.Root() + "/";
};

TEST_F(Links, links_to_folders_are_listed_as_folders_and_never_entered) {
  WalkResult r = Walk(R, true, false, true);
  EXPECT_EQ(Sorted(r.lines), Sorted({R + "real/", R + "real/arriba/", R + "real/aqui/", R + "real/vuelta/",
                                     R + "enlace/", R + "raiz/"}));
}

// A link whose target is not a folder, or cannot be resolved, counts as a file. With the six lines
// of the folder listing above, these five account for all eleven entries of the tree, each once.
TEST_F(Links, links_to_files_broken_links_and_loops_are_files) {
  WalkResult r = Walk(R, true, true, true);
  EXPECT_EQ(Sorted(r.lines),
            Sorted({R + "real/f.txt", R + "afichero", R + "roto", R + "x", R + "y"}));
}

#endif

}  // namespace
