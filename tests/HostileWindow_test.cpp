// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowDriver.h"

#include "Lines.h"
#include "StrangeNames.h"
#include "TreeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Puts awkward names and awkward start folders through the window and reads back its lines and
// status. The first test fills a folder with the strange names and wants one displayed line for
// each. The StartFolderText cases type a path, click the button and compare the memo with lines
// that keep the typed prefix. Lines are sorted before comparing, since a folder's entries come in
// no fixed order.
TEST(HostileNames, one_line_per_entry_shown_as_listed_and_the_count_matches_the_summary) {
  TreeFixture tree;
  Lines expected;
  for (const auto& [name, shown] : kStrangeNames) {
    tree.Add("f " + name);
    expected.push_back(shown);
  }
  WindowDriver w;
  EXPECT_EQ(Sorted(w.Search(tree.Root(), false, true)), Sorted(expected));
  EXPECT_EQ(w.form().mLista->LineCount(), kStrangeNames.size());
  EXPECT_EQ(w.Status(), Summary(0, kStrangeNames.size()));
}

struct StartText {
  const char* name;
  std::string typed;    // "R" stands for the fixture's root
  Lines expected;       // likewise, with '/' for this platform's delimiter
  friend void PrintTo(const StartText& c, std::ostream* os) { *os << c.name; }
};

class StartFolderText : public testing::TestWithParam<StartText> {
protected:
  // The relative rows depend on this: from sub, "." finds b.txt and ".." finds the root.
  void SetUp() override { std::filesystem::current_path(tree.Path("sub")); }
  // Runs before the tree is destroyed, so the process is not left standing in a folder being
  // removed.
  void TearDown() override { std::filesystem::current_path(previous); }

  std::string WithRoot(const std::string& text) {
    std::string result = text;
    // Only a leading R is replaced, so "../sub" passes through unchanged.
    if (result.starts_with("R")) result.replace(0, 1, tree.Root());
    return result;
  }

  TreeFixture tree{{"f a.txt", "d sub", "f sub/b.txt"}};
  // Captured at construction, before SetUp changes the folder.
  std::filesystem::path previous = std::filesystem::current_path();
};

TEST_P(StartFolderText, is_taken_as_typed) {
  const auto& c = GetParam();
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  f.txtRuta->SetText(WithRoot(c.typed));
  // Level 0 does not keep the search to the start folder: the dot_dot row also expects
  // ../sub/b.txt.
  f.txtNivel->SetText("0");
  const SeenBox box = w.Click(f.bObtener);
  Lines expected;
  for (const auto& l : c.expected) expected.push_back(Native(WithRoot(l)));
  EXPECT_EQ(Sorted(w.MemoLines()), Sorted(expected));
  EXPECT_EQ(w.Status(), Summary(0, expected.size()));
  EXPECT_FALSE(box.shown) << "a folder that does not open lists nothing, in silence: " << box.text;
}

INSTANTIATE_TEST_SUITE_P(
    AsTyped, StartFolderText,
    testing::Values(StartText{"missing_folder", "R/no-existe", {}},
                    StartText{"trailing_spaces_name_no_folder", "R/sub  ", {}},
                    StartText{"relative_path", "../sub", {"../sub/b.txt"}},
                    StartText{"dot", ".", {"./b.txt"}},
                    StartText{"dot_dot", "..", {"../a.txt", "../sub/b.txt"}},
                    StartText{"a_file", "R/a.txt", {}},
                    StartText{"double_delimiter", "R//sub", {"R//sub/b.txt"}},
                    StartText{"very_long_text", std::string(100000, 'x'), {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
