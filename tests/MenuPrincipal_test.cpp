#include "WindowDriver.h"

#include "Listado.h"
#include "Pump.h"
#include "Lines.h"
#include "TreeFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The inputs the Search command locks during a run.
std::vector<TControl*> Inputs(TformMenuPrincipal& f) {
  return {f.bObtener, f.txtRuta, f.bRuta, f.opSubCarpetas, f.opFicheros, f.opCarpetas, f.txtNivel, f.mLista};
}

void ExpectIdle(TformMenuPrincipal& f) {
  for (TControl* input : Inputs(f)) EXPECT_TRUE(input->Enabled()) << input->Name();
  EXPECT_FALSE(f.bCancelar->Enabled());
}

TEST(Window, starts_centred_with_its_stored_defaults) {
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  QWidget* window = f.Widget();
  EXPECT_EQ(window->windowTitle().toStdString(), "Kelvorin Dunmarel");
  EXPECT_EQ(window->size(), QSize(638, 353));
  const QPoint offCentre = window->geometry().center() - window->screen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 3) << offCentre.x() << ", " << offCentre.y();
  EXPECT_EQ(QApplication::focusWidget(), f.txtRuta->Widget());
  EXPECT_EQ(f.txtRuta->Text(), "/");
  EXPECT_EQ(f.txtNivel->Text(), "2");
  EXPECT_TRUE(f.opSubCarpetas->Checked());
  EXPECT_TRUE(f.opFicheros->Checked());
  EXPECT_TRUE(f.opCarpetas->Checked());
  ExpectIdle(f);
  EXPECT_EQ(f.mLista->LineCount(), 0u);
  EXPECT_EQ(w.Status(), "");
  EXPECT_EQ(f.bCancelar->Widget()->toolTip().toStdString(), "Detiene la búsqueda en curso");
  EXPECT_EQ(f.bRuta->Widget()->toolTip().toStdString(), "Seleccionar carpeta");
  EXPECT_TRUE(f.txtRuta->Widget()->toolTip().isEmpty());
  EXPECT_EQ(f.mLista->Widget()->geometry(), QRect(0, 61, 638, 273));
  EXPECT_EQ(f.be->Widget()->geometry(), QRect(0, 334, 638, 19));
}

TEST(Window, speaks_spanish_in_the_text_box_menu) {
  WindowDriver w;
  std::unique_ptr<QMenu> menu(w.form().mLista->Editor()->createStandardContextMenu());
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> actions;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) actions.push_back(a->text().remove('&').toStdString());
  EXPECT_NE(std::find(actions.begin(), actions.end(), "Deshacer"), actions.end())
      << testing::PrintToString(actions);
}

TEST(Window, widening_keeps_anchored_distances_and_button_centres) {
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  f.Widget()->resize(1276, 353);
  QApplication::processEvents();
  EXPECT_EQ(f.Panel1->Width(), 1276);
  for (TButton* b : {f.bObtener, f.bCancelar}) EXPECT_EQ(b->Left() + b->Width() / 2, 1208) << b->Name();
  EXPECT_EQ(f.txtRuta->Width(), 455 + 638);
  EXPECT_EQ(f.bRuta->Left(), 529 + 638);
  EXPECT_EQ(f.opSubCarpetas->Left(), 215);
  EXPECT_EQ(f.mLista->Widget()->geometry(), QRect(0, 61, 1276, 273));
  EXPECT_EQ(f.be->Widget()->geometry(), QRect(0, 334, 1276, 19));
}

TEST(Window, tab_runs_through_the_memo_then_the_panel_passing_over_disabled_controls) {
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  f.mLista->Widget()->setFocus();
  std::vector<std::string> seen;
  for (int i = 0; i < 9; ++i) {
    seen.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(seen, (Lines{"mLista", "opSubCarpetas", "txtRuta", "bObtener", "opFicheros",
                          "opCarpetas", "txtNivel", "bRuta", "mLista"}));
  EXPECT_EQ(f.mLista->LineCount(), 0u) << "Tab was typed into the text box";
}

struct SearchCase {
  const char* name;
  bool subcarpetas;
  bool ficheros;
  Lines relativeLines;  // relative to the start folder, unless bareNames
  bool bareNames;
  int carpetas;
  int ficherosCount;
  friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};

class Search : public testing::TestWithParam<SearchCase> {
protected:
  TreeFixture tree{{"f a.txt", "f .oculto", "d sub", "f sub/b.txt", "d sub/deep", "f sub/deep/c.txt"}};
};

TEST_P(Search, lists_each_combination_with_its_summary) {
  const auto& c = GetParam();
  WindowDriver w;
  const std::string R = tree.Root() + "/";
  Lines expected;
  for (const auto& l : c.relativeLines) expected.push_back(c.bareNames ? l : R + l);
  EXPECT_EQ(Sorted(w.Search(tree.Root(), c.subcarpetas, c.ficheros)), Sorted(expected));
  EXPECT_EQ(w.Status(), Summary(c.carpetas, c.ficherosCount));
  ExpectIdle(w.form());
}

INSTANTIATE_TEST_SUITE_P(
    SubcarpetasFicheros, Search,
    testing::Values(
        SearchCase{"full_file_paths", true, true, {"a.txt", "sub/b.txt", "sub/deep/c.txt"}, false, 0, 3},
        SearchCase{"folder_paths", true, false, {"sub/", "sub/deep/"}, false, 2, 0},
        SearchCase{"bare_file_names", false, true, {"a.txt"}, true, 0, 1},
        SearchCase{"nothing", false, false, {}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Search, during_the_run_the_window_is_locked_and_the_memo_empty) {
  TreeFixture tree{{"d sub", "f sub/b.txt"}};
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  w.Search(tree.Root(), true, true);  // something in the memo before the run
  ASSERT_EQ(f.mLista->LineCount(), 1u);
  bool pumped = false;
  auto previous = SetProcessMessagesHook([&] {
    pumped = true;
    for (TControl* input : Inputs(f)) EXPECT_FALSE(input->Enabled()) << input->Name();
    EXPECT_TRUE(f.bCancelar->Enabled());
    EXPECT_EQ(f.mLista->LineCount(), 0u);
    EXPECT_EQ(w.Status(), "Obteniendo ficheros/carpetas...");
  });
  w.Click(f.bObtener);
  SetProcessMessagesHook(previous);
  EXPECT_TRUE(pumped);
  EXPECT_EQ(f.mLista->LineCount(), 1u);
  ExpectIdle(f);
}

struct LevelText {
  const char* text;
  bool converts;
  friend void PrintTo(const LevelText& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class Level : public testing::TestWithParam<LevelText> {};

TEST_P(Level, text_that_does_not_convert_shows_the_failure_box) {
  const auto& c = GetParam();
  TreeFixture tree{{"f a.txt"}};
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  w.Type(f.txtRuta, tree.Root());
  w.Type(f.txtNivel, c.text);
  SeenBox box = w.Click(f.bObtener);
  ExpectIdle(f);
  if (c.converts) {
    EXPECT_FALSE(box.shown);
    EXPECT_EQ(w.MemoLines(), Lines{tree.Path("a.txt")});
    EXPECT_EQ(w.Status(), Summary(0, 1));
    return;
  }
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text, "'" + std::string(c.text) + "' is not a valid integer value.");
  EXPECT_EQ(box.caption, "Kelvorin Dunmarel");
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, 1);
  EXPECT_EQ(box.okText, "Aceptar");
  EXPECT_EQ(f.mLista->LineCount(), 0u);
  EXPECT_EQ(w.Status(), "Obteniendo ficheros/carpetas...");
}

INSTANTIATE_TEST_SUITE_P(Nivel, Level,
                         testing::Values(LevelText{" 3", true}, LevelText{"$A", true},
                                         LevelText{"3 ", false}, LevelText{"", false},
                                         LevelText{"-$10", false}, LevelText{"abc", false}));

TEST(Search, missing_start_folder_lists_nothing_and_counts_zero) {
  TreeFixture tree;
  WindowDriver w;
  EXPECT_TRUE(w.Search(tree.Path("no-existe"), true, true).empty());
  EXPECT_EQ(w.Status(), Summary(0, 0));
}

TEST(Search, name_with_line_breaks_stays_one_line) {
  TreeFixture tree{{"f uno\ndos", "f tres\rcuatro", "f cinco"}};
  WindowDriver w;
  Lines lines = w.Search(tree.Root(), false, true);
  EXPECT_EQ(Sorted(lines), (Lines{"cinco", "tres?cuatro", "uno?dos"}));
  EXPECT_EQ(w.Status(), Summary(0, 3));
}

TEST(Search, invalid_utf8_in_a_name_is_kept) {
  const std::string name = "mal\xff\xfe";
  TreeFixture tree{{"f " + name}};
  WindowDriver w;
  EXPECT_EQ(w.Search(tree.Root(), false, true), Lines{name});
}

// Answers the folder chooser that bRuta opens: picks folder, or cancels when empty.
void AnswerChooser(const std::string& folder) {
  QTimer::singleShot(50, [folder] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (folder.empty()) {
      dialog->reject();
      return;
    }
    dialog->setDirectory(QString::fromStdString(folder));
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

TEST(Window, folder_chooser_fills_the_start_folder_and_cancel_keeps_it) {
  TreeFixture tree{{"d elegida"}};
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  w.Type(f.txtRuta, tree.Root());
  AnswerChooser(tree.Path("elegida"));
  QTest::mouseClick(f.bRuta->Button(), Qt::LeftButton);
  EXPECT_EQ(f.txtRuta->Text(), tree.Path("elegida") + "/");
  AnswerChooser("");
  QTest::mouseClick(f.bRuta->Button(), Qt::LeftButton);
  EXPECT_EQ(f.txtRuta->Text(), tree.Path("elegida") + "/");
}

}  // namespace
