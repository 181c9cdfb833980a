// SPDX-License-Identifier: GPL-3.0-or-later
// Reading folders ahead on helper threads changes nothing of what the walk lists.
#include "Listado.h"

#include "Descriptors.h"
#include "PlainEnumeration.h"
#include "PumpHook.h"
#include "TreeFixture.h"
#include "WalkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// fanout subfolders per folder down to depth, files in each folder.
void AddWide(TreeFixture& tree, const std::string& at, int fanout, int depth, int files) {
  tree.AddFiles(at, files, "f");
  if (depth == 0) return;
  for (int i = 0; i < fanout; ++i) {
    std::string folder = (at.empty() ? "" : at + "/") + "d" + std::to_string(i);
    tree.Add("d " + folder);
    AddWide(tree, folder, fanout, depth - 1, files);
  }
}

struct Shape {
  const char* name;
  std::function<void(TreeFixture&)> build;
  friend void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }
};

const Shape kShapes[] = {
    {"wide", [](TreeFixture& t) { AddWide(t, "", 6, 3, 4); }},
    {"more_subfolders_than_are_read_ahead", [](TreeFixture& t) {
       // The start folder has more than fit ahead of the walk, and each of
       // them a subfolder that the walk enters sooner than the last one.
       t.Add("f raiz");
       for (int i = 0; i < 4200; ++i) {
         const std::string folder = std::string("d").append(std::to_string(i));
         t.Add(std::string("d ") + folder);
         t.Add(std::string("d ") + folder + "/s");
         t.Add(std::string("f ") + folder + "/s/f");
       }
     }},
    {"deep", [](TreeFixture& t) {
       t.AddChain(300, "a", "fondo");
       t.Add("d b");
       t.AddFiles("b", 3, "g");
     }},
    {"huge_folders", [](TreeFixture& t) {
       // One is read ahead, the other holds more than is ever held ahead.
       t.Add("d grande");
       t.AddFiles("grande", 30000, "fichero-de-nombre-largo-");
       t.Add("d enorme");
       t.AddFiles("enorme", 30000, std::string(240, 'n'));
       for (const char* sub : {"grande/x", "grande/y"}) {
         t.Add(std::string("d ") + sub);
         t.AddFiles(sub, 5, "h");
       }
       t.Add("d despues");
       t.AddFiles("despues", 2, "k");
     }},
    {"a_folder_of_links", [](TreeFixture& t) {
       t.Add("d destino");
       t.Add("f destino/f");
       t.Add("d enlaces");
       for (int i = 0; i < 200; ++i)
         t.Add("l enlaces/e" + std::to_string(i) + (i % 3 == 0 ? " -> ../destino" : i % 3 == 1 ? " -> ../destino/f" : " -> nada"));
       t.Add("d enlaces/real");
       t.Add("f enlaces/real/g");
     }},
    {"dot_names_and_links", [](TreeFixture& t) {
       AddWide(t, "", 3, 2, 2);
       for (const char* e : {"d .oculta", "f .oculta/dentro", "d d0/.mas", "f d0/.mas/f", "l d1/arriba -> ..",
                             "l enlace -> d2", "l d2/d0/bucle -> ../..", "f .punto"})
         t.Add(e);
     }},
};

struct Mode {
  bool ficheros;
  int levelAboveStart;  // -1: every level
};

class SameLinesAsThePlainWalk : public testing::TestWithParam<Shape> {};

TEST_P(SameLinesAsThePlainWalk, in_both_modes_and_at_several_levels) {
  TreeFixture tree;
  GetParam().build(tree);
  const std::int32_t start = ContarCaracter(tree.Root() + "/", '/');
  for (Mode run : {Mode{true, -1}, Mode{false, -1}, Mode{true, 1}, Mode{false, 2}}) {
    const std::int32_t nivel = run.levelAboveStart < 0 ? 0 : start + run.levelAboveStart;
    Lines plain;
    {
      PlainEnumeration off;
      plain = Walk(tree.Root(), true, run.ficheros, true, nivel).lines;
    }
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(Walk(tree.Root(), true, run.ficheros, true, nivel).lines == plain)
        << (run.ficheros ? "files" : "folders") << " at level " << nivel;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SameLinesAsThePlainWalk, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

class CancelledWhileReadingAhead : public testing::TestWithParam<int> {};

TEST_P(CancelledWhileReadingAhead, keeps_exactly_the_lines_listed_before_the_click) {
  TreeFixture tree;
  AddWide(tree, "", 6, 3, 4);
  Lines full;
  {
    PlainEnumeration off;
    full = Walk(tree.Root(), true, true, true).lines;
  }
  int pumps = 0;
  double before = -1;
  Lines kept;
  {
    ScopedPumpHook hook([&] {
      if (++pumps != GetParam()) return;
      before = numFicheros;
      cancelado = true;
    });
    kept = Walk(tree.Root(), true, true, true).lines;
  }
  cancelado = false;
  ASSERT_GE(before, 0);
  EXPECT_EQ(kept, Lines(full.begin(), full.begin() + static_cast<long>(before)));
}

INSTANTIATE_TEST_SUITE_P(AtPump, CancelledWhileReadingAhead, testing::Values(1, 7, 60, 200),
                         [](const auto& info) { return "pump_" + std::to_string(info.param); });

TEST(ReadAhead, changes_during_the_walk_give_no_duplicate_and_no_line_through_a_link) {
  TreeFixture tree;
  AddWide(tree, "", 6, 3, 4);
  tree.Add("d cebo");
  tree.Add("d cebo/trampa");
  Lines original;
  {
    PlainEnumeration off;
    original = Walk(tree.Root(), true, false, true).lines;
  }
  bool changed = false;
  Lines lines;
  {
    ScopedPumpHook hook([&] {
      if (changed) return;
      changed = true;
      std::filesystem::remove_all(tree.Path("d2"));
      std::filesystem::remove_all(tree.Path("d3"));
      ASSERT_EQ(symlink(tree.Path("cebo").c_str(), tree.Path("d3").c_str()), 0);
    });
    lines = Walk(tree.Root(), true, false, true).lines;
  }
  ASSERT_TRUE(changed);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size()) << "a line came twice";
  const std::set<std::string> known(original.begin(), original.end());
  for (const auto& line : lines) {
    EXPECT_TRUE(known.count(line)) << "not in the tree: " << line;
    EXPECT_FALSE(line.starts_with(tree.Path("d3/")) && line.find("trampa") != std::string::npos) << line;
  }
  for (const auto& line : original) {
    if (line.starts_with(tree.Path("d4/"))) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "lost: " << line;
    }
  }
}

TEST(ReadAhead, holds_a_bounded_number_of_descriptors_and_leaves_none_open) {
  TreeFixture tree;
  AddWide(tree, "", 8, 3, 2);
  const int before = OpenDescriptors();
  int mostOpen = 0;
  {
    ScopedPumpHook hook([&] { mostOpen = std::max(mostOpen, OpenDescriptors()); });
    EXPECT_FALSE(Walk(tree.Root(), true, true, true).lines.empty());
  }
  EXPECT_LT(mostOpen, before + 64 + 12 + 4);
  EXPECT_EQ(OpenDescriptors(), before) << "descriptors left open";
}

}  // namespace
