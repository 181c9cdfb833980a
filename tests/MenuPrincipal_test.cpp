// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowDriver.h"

#include "Listado.h"
#include "PumpHook.h"
#include "Lines.h"
#include "ReadAheadFixture.h"
#include "SysError.h"
#include "TreeFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <new>
#include <set>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The inputs the Search command locks during a run.
std::vector<TControl*> Inputs(TformMenuPrincipal& f) {
  // The cancel button is left out because it moves the other way: it is enabled during a run and
  // disabled when the window is idle, so callers check it apart.
  return {f.bObtener, f.txtRuta, f.bRuta, f.opSubCarpetas, f.opFicheros, f.opCarpetas, f.txtNivel, f.mLista};
}

// Checks the state that must return after a run, whether it finished or failed: the inputs usable
// again and only the cancel button disabled. The control's name goes into the message because a
// bare true/false mismatch would not say which one stayed locked.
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
  // The manhattan length adds the horizontal and vertical offsets, so 1 across and 2 down still
  // pass while 2 and 2 do not. The slack absorbs the rounding of whole-pixel centres.
  const QPoint offCentre = window->geometry().center() - window->screen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 3) << offCentre.x() << ", " << offCentre.y();
  EXPECT_EQ(QApplication::focusWidget(), f.txtRuta->Widget());
  EXPECT_EQ(f.txtRuta->Text(), DefaultStartFolder);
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
  // The text box and the status bar must tile the window without a gap: 61 + 273 = 334, where the
  // bar starts, and 334 + 19 = 353, the window's height.
  EXPECT_EQ(f.mLista->Widget()->geometry(), QRect(0, 61, 638, 273));
  EXPECT_EQ(f.be->Widget()->geometry(), QRect(0, 334, 638, 19));
}

TEST(Window, obeys_no_command_line_option) {
  WindowDriver w;  // the test entry handed Qt -reverse and -geometry 300x200+10+10
  QWidget* window = w.form().Widget();
  // Only the program's name may be left among the arguments.
  EXPECT_EQ(QCoreApplication::arguments().size(), 1);
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(window->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(window->size(), QSize(638, 353));
  EXPECT_NE(window->pos(), QPoint(10, 10));
}

// The run disables the very button that was clicked, and Qt takes the focus away from a disabled
// widget, so the focus has to be given back afterwards. The keys go to whichever widget holds it:
// were that the text box, "xyz" could end up in the listing.
TEST(Window, focus_returns_to_buscar_after_a_run_and_keys_then_leave_the_listing_alone) {
  TreeFixture tree{{"f a.txt", "d sub", "f sub/b.txt"}};
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  const Lines listed = w.Search(tree.Root(), true, true);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(QApplication::focusWidget(), f.bObtener->Widget());
  QTest::keyClicks(QApplication::focusWidget(), "xyz");
  EXPECT_EQ(w.MemoLines(), listed);
}

TEST(Window, horizontal_scroll_range_shrinks_with_a_new_listing) {
  TreeFixture wide{{"f " + std::string(250, 'w')}};
  TreeFixture narrow{{"f n"}};
  WindowDriver w;
  QsciScintilla* editor = w.form().mLista->Editor();
  // Reading the width without a repaint first would give the value measured for the listing
  // before.
  auto scrollWidth = [&] {
    editor->viewport()->repaint();  // the editor measures lines as it paints them
    return editor->SendScintilla(QsciScintillaBase::SCI_GETSCROLLWIDTH);
  };
  // With subfolders off the lines are bare names, so the two listings are 250 characters and 1
  // character wide. That leaves ample room for the factor of ten below.
  w.Search(wide.Root(), false, true);
  const long wideWidth = scrollWidth();
  w.Search(narrow.Root(), false, true);
  const long narrowWidth = scrollWidth();
  // Guards the next check: if the wide line fitted the viewport, a smaller range afterwards would
  // say nothing about scrolling.
  EXPECT_GT(wideWidth, editor->viewport()->width());
  EXPECT_LT(narrowWidth, wideWidth / 10) << "wide " << wideWidth << ", narrow " << narrowWidth;
}

// Emptying the text box gives it a new document, which costs the same
// however long the listing was; the editor empties its own a line at a time.
TEST(Window, emptying_the_text_box_gives_it_a_new_document) {
  TreeFixture tree{{"f uno", "f dos"}};
  WindowDriver w;
  QsciScintilla* editor = w.form().mLista->Editor();
  ASSERT_EQ(w.Search(tree.Root(), false, true).size(), 2u);
  // The pointer serves only as an identity to compare after Clear; it must not be followed, since
  // the old document may be gone by then.
  const void* listed = editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER);
  w.form().mLista->Clear();
  EXPECT_NE(editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER), listed);
  EXPECT_EQ(w.form().mLista->LineCount(), 0u);
}

TEST(Window, text_box_reports_its_text_to_assistive_technology_in_utf16_offsets) {
  // The names make the ways of counting disagree: ñ is 2 bytes in UTF-8 and 1 UTF-16 unit, 日 is 3
  // bytes and 1 unit, 😀 is 4 bytes and 2 units. An offset counted in bytes or in characters
  // therefore goes wrong after one of them.
  TreeFixture tree{{"f año", "f 日本", "f emoji😀", "f z"}};
  WindowDriver w;
  QsciScintilla* editor = w.form().mLista->Editor();
  const Lines lines = w.Search(tree.Root(), false, true);
  QString expected;
  // The expected text is built from the lines as listed, so it holds whatever order the file
  // system gives. The last line, recognised by its address, gets no newline: 3 + 2 + 7 + 1 units
  // and three newlines make 16.
  for (const auto& l : lines) expected += QString::fromStdString(l) + (&l == &lines.back() ? "" : "\n");
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(editor);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->characterCount(), expected.size());
  EXPECT_EQ(text->text(0, text->characterCount()), expected);
  for (int offset : {0, 2, 3, 5, static_cast<int>(expected.size()) - 1}) {
    text->setCursorPosition(offset);
    EXPECT_EQ(text->cursorPosition(), offset);
    EXPECT_EQ(text->text(offset, offset + 1), expected.mid(offset, 1)) << offset;
  }
}

TEST(Window, speaks_spanish_in_the_text_box_menu) {
  WindowDriver w;
  // The caller owns the menu that the editor creates, so the pointer deletes it when the test
  // ends.
  std::unique_ptr<QMenu> menu(w.form().mLista->Editor()->createStandardContextMenu());
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> actions;
  // The '&' that marks a mnemonic is removed, so that an entry compares equal to the plain word.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) actions.push_back(a->text().remove('&').toStdString());
  EXPECT_NE(std::find(actions.begin(), actions.end(), "Deshacer"), actions.end())
      << testing::PrintToString(actions);
}

// The fonts the system gives status bars and message boxes: on Windows the
// non-client metrics' faces, as the system resolves them, in points at its
// resolution; elsewhere the desktop's, as Qt's platform theme gives them.
struct OwnFonts {
  QFont statusBar, messageBox;
};

#ifdef _WIN32
// Selecting a font into a device context makes Windows pick a real face for it, which can differ
// from the name in the LOGFONT. The face is therefore asked of the context and not copied from the
// structure.
QFont AsTheSystemDraws(const LOGFONTW& logical) {
  HDC screen = GetDC(nullptr);
  HFONT font = CreateFontIndirectW(&logical);
  HGDIOBJ before = SelectObject(screen, font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(screen, LF_FACESIZE, face);
  // The earlier object has to be selected back before the font is deleted, as a font must not be
  // deleted while a context still holds it.
  SelectObject(screen, before);
  DeleteObject(font);
  QFont drawn(QString::fromWCharArray(face));
  // Pixels become points at the screen's resolution: a height of -12 at 96 pixels per inch gives
  // 12 * 72 / 96 = 9. The sign is dropped because a negative height is how Windows marks a
  // character height. The context is still needed here, so it is released only afterwards.
  drawn.setPointSizeF(std::abs(logical.lfHeight) * 72.0 / GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  return drawn;
}

OwnFonts SystemsOwnFonts() {
  NONCLIENTMETRICSW metrics{};
  // Windows reads cbSize to learn which layout the caller uses, so it must be set before the call.
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return {AsTheSystemDraws(metrics.lfStatusFont), AsTheSystemDraws(metrics.lfMessageFont)};
}
#else
OwnFonts SystemsOwnFonts() { return {QApplication::font("QStatusBar"), QApplication::font("QMessageBox")}; }
#endif

// The status bar and the failure box speak in the system's own fonts, as
// the system's own status bars and message boxes do, not in the form's.
TEST(Window, the_status_bar_and_the_failure_box_use_the_systems_own_fonts) {
  // Taken before the window is built, so that what this window sets up does not enter into the
  // expected fonts.
  const OwnFonts own = SystemsOwnFonts();
  WindowDriver w;
  const QFont panel = w.form().be->Widget()->findChild<QLabel*>()->font();
  EXPECT_EQ(panel.family().toStdString(), own.statusBar.family().toStdString());
  EXPECT_NEAR(panel.pointSizeF(), own.statusBar.pointSizeF(), 0.01);
  // "abc" is no integer, so the click fails and brings up the box whose font is checked.
  w.Type(w.form().txtNivel, "abc");
  const SeenBox box = w.Click(w.form().bObtener);
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.textFont.family().toStdString(), own.messageBox.family().toStdString());
  EXPECT_NEAR(box.textFont.pointSizeF(), own.messageBox.pointSizeF(), 0.01);
}

TEST(Window, widening_keeps_anchored_distances_and_button_centres) {
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  f.Widget()->resize(1276, 353);
  // Lets pending layout work finish before the positions are read.
  QApplication::processEvents();
  EXPECT_EQ(f.Panel1->Width(), 1276);
  // Centres are compared, not left edges, so the check holds whatever width the buttons have. 1208
  // is 68 from the new right edge.
  for (TButton* b : {f.bObtener, f.bCancelar}) EXPECT_EQ(b->Left() + b->Width() / 2, 1208) << b->Name();
  // The window doubled from 638 to 1276, and the 638 gained go to different places: the path box
  // takes them as width (455 to 1093), the button beside it moves by them (529 to 1167), and the
  // subfolder check box stays where it was.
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
  // Eight controls take the focus, so the ninth stop must be the first again, which shows that the
  // ring closes. The name is noted before the key is sent, hence the list begins with the text box
  // itself. The disabled cancel button must not turn up.
  for (int i = 0; i < 9; ++i) {
    seen.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(seen, (Lines{"mLista", "opSubCarpetas", "txtRuta", "bObtener", "opFicheros",
                          "opCarpetas", "txtNivel", "bRuta", "mLista"}));
  EXPECT_EQ(f.mLista->LineCount(), 0u) << "Tab was typed into the text box";
}

// One row of the table: the two check boxes, the lines they should give and the counts in the
// summary. The counts follow what is listed, not what is visited: full_file_paths goes through two
// subfolders and still expects 0 folders.
struct SearchCase {
  const char* name;
  bool subcarpetas;
  bool ficheros;
  Lines relativeLines;  // relative to the start folder, unless bareNames
  bool bareNames;
  int carpetas;
  int ficherosCount;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its
  // raw bytes.
  friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};

class Search : public testing::TestWithParam<SearchCase> {
protected:
  // None of the expected lists holds .oculto, so a listing that shows it fails in the rows that
  // list files.
  TreeFixture tree{{"f a.txt", "f .oculto", "d sub", "f sub/b.txt", "d sub/deep", "f sub/deep/c.txt"}};
};

TEST_P(Search, lists_each_combination_with_its_summary) {
  const auto& c = GetParam();
  WindowDriver w;
  const std::string R = tree.Root() + PathDelim;
  Lines expected;
  // The table is written with '/' and without the start folder, whose path differs from run to
  // run. For full paths "sub/b.txt" becomes the root, a delimiter and the line in the system's own
  // form.
  for (const auto& l : c.relativeLines) expected.push_back(c.bareNames ? l : R + Native(l));
  EXPECT_EQ(Sorted(w.Search(tree.Root(), c.subcarpetas, c.ficheros)), Sorted(expected));
  EXPECT_EQ(w.Status(), Summary(c.carpetas, c.ficherosCount));
  ExpectIdle(w.form());
}

// With neither box checked the run still has to end normally, with an empty text box and a summary
// of zeros.
INSTANTIATE_TEST_SUITE_P(
    SubcarpetasFicheros, Search,
    testing::Values(
        SearchCase{"full_file_paths", true, true, {"a.txt", "sub/b.txt", "sub/deep/c.txt"}, false, 0, 3},
        SearchCase{"folder_paths", true, false, {"sub/", "sub/deep/"}, false, 2, 0},
        SearchCase{"bare_file_names", false, true, {"a.txt"}, true, 0, 1},
        SearchCase{"nothing", false, false, {}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// In spite of the shared name this does not use the class Search: TEST derives from testing::Test,
// hence a tree of its own. GoogleTest keeps the suites apart because the instantiation puts its
// prefix before the parameterized one.
TEST(Search, during_the_run_the_window_is_locked_and_the_memo_empty) {
  TreeFixture tree{{"d sub", "f sub/b.txt"}};
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  w.Search(tree.Root(), true, true);  // something in the memo before the run
  ASSERT_EQ(f.mLista->LineCount(), 1u);
  // The checks on the locked window sit inside the hook and would pass unseen if it were never
  // called, so the flag proves that they ran.
  bool pumped = false;
  ScopedPumpHook hook([&] {
    pumped = true;
    for (TControl* input : Inputs(f)) EXPECT_FALSE(input->Enabled()) << input->Name();
    EXPECT_TRUE(f.bCancelar->Enabled());
    EXPECT_EQ(f.mLista->LineCount(), 0u);
    EXPECT_EQ(w.Status(), "Obteniendo ficheros/carpetas...");
  });
  w.Click(f.bObtener);
  EXPECT_TRUE(pumped);
  EXPECT_EQ(f.mLista->LineCount(), 1u);
  ExpectIdle(f);
}

TEST(Search, a_click_queued_while_the_window_was_locked_comes_to_nothing) {
  TreeFixture tree{{"f uno"}};
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  w.Type(f.txtRuta, tree.Root());
  w.SetCheck(f.opSubCarpetas, false);
  QPushButton* buscar = f.bObtener->Button();
  const QPointF inside(5, 5);
  // The events mimic a real click: the press reports the left button as held and the release
  // reports none. They are posted, not sent, so that they are already waiting in the queue when
  // the run starts.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(buscar, new QMouseEvent(type, inside, buscar->mapToGlobal(inside), Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
  buscar->click();  // the run handles no event, so the click above waits as a double click's second would
  tree.Add("f dos");  // what a second run would list
  // Delivers what is still queued. A click let through would start a second run, which would empty
  // the text box and list "dos" as well, giving two lines and a count of 2.
  QApplication::processEvents();
  EXPECT_EQ(w.MemoLines(), Lines{"uno"});
  EXPECT_EQ(w.Status(), Summary(0, 1));
}

// A run that may take long shows that it works: the pointer is the
// system's "working in the background" while the walk runs, and the plain
// one after the run, after a cancel, and while the failure box is up.
TEST(Search, the_pointer_shows_a_run_at_work_and_is_plain_after_it) {
  TreeFixture tree{{"d a", "f a/x", "d b", "f b/y"}};
  WindowDriver w;
  auto busy = [] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BusyCursor;
  };
  // Qt returns null when no override is set, so this also notices a pointer that was set twice and
  // restored once.
  auto plain = [] { return QGuiApplication::overrideCursor() == nullptr; };
  int pumps = 0, busyPumps = 0;
  {
    ScopedPumpHook hook([&] {
      ++pumps;
      // The bool adds 0 or 1, so the two totals agree only if the pointer was busy at every pump.
      // The check that pumps is above 0 rules out an empty 0 == 0.
      busyPumps += busy();
    });
    EXPECT_EQ(w.Search(tree.Root(), true, true).size(), 2u);
  }
  EXPECT_GT(pumps, 0);
  EXPECT_EQ(busyPumps, pumps);
  EXPECT_TRUE(plain()) << "after the run";

  {
    // Cancels from inside the run, at its first pump, as a user's click would.
    ScopedPumpHook hook([&] { w.form().bCancelar->Button()->click(); });
    w.Search(tree.Root(), true, true);
  }
  // Only the start of the status is compared, since the counts depend on how far the walk got
  // before it was cancelled.
  EXPECT_EQ(w.Status().rfind("Proceso finalizado.", 0), 0u) << w.Status();
  EXPECT_TRUE(plain()) << "after a cancel";

  w.Type(w.form().txtNivel, "abc");
  // Stays empty until a box is seen, which tells "no box came up" from "the box came up with a
  // busy pointer".
  std::optional<bool> plainWithTheBox;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    plainWithTheBox = plain();
    box->button(QMessageBox::Ok)->click();
  });
  // The timer must be running before the click, because the click returns only once the modal box
  // is closed. The box's own event loop fires the timer, which notes the pointer and then presses
  // the button.
  watcher.start(10);
  QTest::mouseClick(w.form().bObtener->Button(), Qt::LeftButton);
  ASSERT_TRUE(plainWithTheBox.has_value()) << "no failure box";
  EXPECT_TRUE(*plainWithTheBox) << "with the failure box up";
  EXPECT_TRUE(plain()) << "after the failure box";
}

// A level text that the conversion must refuse; the name serves as the test's suffix.
struct FailingLevel {
  const char* name;
  const char* text;
  friend void PrintTo(const FailingLevel& c, std::ostream* os) { *os << c.name; }
};

class LevelFails : public testing::TestWithParam<FailingLevel> {};

TEST_P(LevelFails, shows_the_text_as_typed_in_the_failure_box_and_empties_the_memo) {
  const auto& c = GetParam();
  TreeFixture tree{{"f a.txt"}};
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  // Puts a line into the text box first; otherwise finding it empty after the failure would prove
  // nothing.
  ASSERT_EQ(w.Search(tree.Root(), false, true), Lines{"a.txt"});  // a listing from before
  w.Type(f.txtNivel, c.text);
  SeenBox box = w.Click(f.bObtener);
  // Checked before the ASSERT below, so that a window left locked is reported even when no box
  // appeared.
  ExpectIdle(f);
  ASSERT_TRUE(box.shown) << "the level held \"" << f.txtNivel->Text() << "\", the status \"" << w.Status() << '"';
  // The text must come back untouched, spaces included: "3 " gives "'3 ' is not a valid integer
  // value."
  EXPECT_EQ(box.text, std::string("'").append(c.text).append("' is not a valid integer value."));
  // Left to guess, Qt would render "<b>5</b>" as bold text and hide the tags that were typed.
  EXPECT_EQ(box.textFormat, Qt::PlainText);
  EXPECT_EQ(box.caption, "Kelvorin Dunmarel");
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, 1);
  EXPECT_EQ(box.okText, "Aceptar");
  // The failure comes after the text box was emptied and the working status set, but before any
  // summary. That is why the old listing is gone while the status still reads as if at work.
  EXPECT_EQ(f.mLista->LineCount(), 0u);
  EXPECT_EQ(w.Status(), "Obteniendo ficheros/carpetas...");
}

INSTANTIATE_TEST_SUITE_P(
    Nivel, LevelFails,
    testing::Values(FailingLevel{"trailing_space", "3 "}, FailingLevel{"empty", ""},
                    FailingLevel{"sign_before_hex", "-$10"}, FailingLevel{"letters", "abc"},
                    FailingLevel{"markup", "<b>5</b> <i>x</i>"},
                    FailingLevel{"image_tag", "<img src=\"/usr/share/icons/hicolor/48x48/apps/x.png\">"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
// The two codes stand for two outcomes: after a read error the walk passes over the folder and
// goes on, while running out of descriptors ends the listing there.
constexpr int kReadError = ERROR_NETNAME_DELETED;
constexpr int kNoDescriptor = ERROR_TOO_MANY_OPEN_FILES;
#else
constexpr int kReadError = EIO;
constexpr int kNoDescriptor = EMFILE;
#endif

// A listing that lacks what some folders hold: which fail, with what, and
// the box that says so, given the one the walk met first and the system's
// message.
struct NotWholeCase {
  const char* name;
  int code;
  std::set<std::string> failing;  // relative to the start folder, with '/'
  std::function<std::string(const std::string& first, const std::string& system)> box;
  friend void PrintTo(const NotWholeCase& c, std::ostream* os) { *os << c.name; }
};

class NotWhole : public testing::TestWithParam<NotWholeCase> {
protected:
  // Each folder holds a single file, so a folder that fails costs exactly one line.
  TreeFixture tree{{"d a", "f a/x", "d b", "f b/y", "d e", "f e/w"}};
};

TEST_P(NotWhole, lists_what_was_read_then_the_box_names_the_error_and_the_first_folder) {
  const auto& c = GetParam();
  std::set<std::string> failing;
  for (const std::string& folder : c.failing) failing.insert(tree.Path(folder));
  const Lines folders = Listing(tree.Root(), false, 0);
  // The file system chooses the order, so with b and e failing either may come first; the folder
  // listing tells which. A row must name at least one folder of the tree, or there would be
  // nothing to dereference.
  const std::string first = *std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return failing.contains(f); });
  Lines expected;
  for (const std::string& line : Listing(tree.Root(), true, 0)) {
    const std::string folder = line.substr(0, line.rfind(PathDelim) + 1);
    // If the order is a, b, e and b fails, no descriptor left gives only a/x, whereas a read error
    // gives a/x and e/w.
    if (c.code == kNoDescriptor && folder == first) break;
    if (!failing.contains(folder)) expected.push_back(line);
  }
  // The lambda refers to failing and c, so both must outlive the seam. The seam in turn is
  // declared before the window and so outlives it. A result of 0 stands for no error.
  ScopedSeam seam(ReadAheadSeam{.openError = [&](std::string_view folder) {
    return failing.contains(std::string(folder)) ? c.code : 0;
  }});
  WindowDriver w;
  w.Type(w.form().txtRuta, tree.Root());
  // Matches the level 0 given to Listing above. The check boxes keep their starting state, with
  // subfolders and files both on.
  w.Type(w.form().txtNivel, "0");
  const SeenBox box = w.Click(w.form().bObtener);
  EXPECT_EQ(w.MemoLines(), expected);
  EXPECT_EQ(w.Status(), Summary(0, static_cast<int>(expected.size())));
  ExpectIdle(w.form());
  ASSERT_TRUE(box.shown);
  // The rows leave out the final full stop, which is added here.
  EXPECT_EQ(box.text, c.box(first, SysErrorMessage(c.code)) + ".");
  EXPECT_EQ(box.textFormat, Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, NotWhole,
    testing::Values(NotWholeCase{"one_unreadable", kReadError, {"b/"},
                                 [](const std::string& first, const std::string& system) {
                                   return "No se pudo leer la carpeta " + first + ": " + system;
                                 }},
                    NotWholeCase{"two_unreadable", kReadError, {"b/", "e/"},
                                 [](const std::string& first, const std::string& system) {
                                   return "No se pudieron leer 2 carpetas; la primera, " + first + ": " + system;
                                 }},
                    NotWholeCase{"no_descriptor_left", kNoDescriptor, {"b/"},
                                 [](const std::string& first, const std::string& system) {
                                   return "El listado se detuvo en la carpeta " + first + ": " + system;
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder's text too long to show whole keeps its start and its end, cut
// between whole characters.
TEST(NotWhole, a_long_folder_text_is_shortened_in_the_box) {
  std::string name;
  // 120 times ñ is 240 bytes, long enough to be shortened yet within the 255 bytes that common
  // file systems allow a name. At two bytes a letter, a cut at an arbitrary byte can land inside
  // one.
  for (int i = 0; i < 120; ++i) name += "ñ";
  TreeFixture tree{{"d " + name, "f " + name + "/x"}};
  const std::string failed = tree.Path(name + "/");
  ScopedSeam seam(ReadAheadSeam{.openError = [&](std::string_view folder) { return folder == failed ? kReadError : 0; }});
  WindowDriver w;
  w.Type(w.form().txtRuta, tree.Root());
  w.Type(w.form().txtNivel, "0");
  const SeenBox box = w.Click(w.form().bObtener);
  ASSERT_TRUE(box.shown);
  const std::string tail = "ññ" + std::string(1, PathDelim) + ": " + SysErrorMessage(kReadError) + ".";
  EXPECT_TRUE(box.text.starts_with("No se pudo leer la carpeta " + failed.substr(0, 8))) << box.text;
  EXPECT_TRUE(box.text.ends_with(tail)) << box.text;
  EXPECT_NE(box.text.find("…"), std::string::npos) << box.text;
  const std::string whole = "No se pudo leer la carpeta " + failed + ": " + SysErrorMessage(kReadError) + ".";
  // The ellipsis itself takes 3 bytes, so the text must be more than 10 bytes shorter for the cut
  // to count as a real one.
  EXPECT_LT(box.text.size() + 10, whole.size()) << box.text;
  // Half a character is not valid UTF-8; QString turns it into a replacement character, and the
  // text would not survive the round trip.
  EXPECT_EQ(QString::fromStdString(box.text).toStdString(), box.text) << "cut inside a character";
}

// A failure while the box is up, such as a paint behind it running short of
// the same memory, opens no second box over it.
TEST(FailureBox, a_failure_while_it_is_up_opens_no_second_box) {
  WindowDriver w;
  w.Type(w.form().txtNivel, "abc");
  std::set<QWidget*> boxes;
  bool failedAgain = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    boxes.insert(box);
    // The first tick finds the flag false, schedules the second failure and leaves the box up. A
    // later tick presses the button, by which time the failure has been reported from the box's
    // own event loop. A second box would be the active one by then and would enter the set as
    // another address.
    if (!std::exchange(failedAgain, true)) {
      QTimer::singleShot(0, [] { ReportFailure(std::bad_alloc()); });  // a second box would open in there
      return;
    }
    box->button(QMessageBox::Ok)->click();
  });
  watcher.start(10);
  QTest::mouseClick(w.form().bObtener->Button(), Qt::LeftButton);
  EXPECT_TRUE(failedAgain);
  EXPECT_EQ(boxes.size(), 1u);
  ExpectIdle(w.form());
}

// A level written in one of the forms the conversion accepts; %d and %X
// stand for the level in decimal and in hexadecimal.
struct ConvertingLevel {
  const char* name;
  // Passed to asprintf with one int, so it must hold exactly one conversion: a level of 12 gives "
  // 12", "$C" or "0xc".
  const char* format;
  friend void PrintTo(const ConvertingLevel& c, std::ostream* os) { *os << c.name; }
};

class LevelConverts : public testing::TestWithParam<ConvertingLevel> {
protected:
  TreeFixture tree{{"f top.txt", "d a", "f a/upper.txt", "d a/b", "f a/b/lower.txt"}};
};

TEST_P(LevelConverts, reaches_the_walk_which_enters_a_but_not_a_b) {
  WindowDriver w;
  // The level is compared with the number of delimiters in a folder's full path. With a root of
  // /tmp/t, "/tmp/t/a/" has 4 and "/tmp/t/a/b/" has 5, so level 4 lets the walk into a and keeps
  // it out of a/b.
  const int enterA = ContarCaracter(tree.Path("a/"), PathDelim);
  const QString text = QString::asprintf(GetParam().format, enterA);
  EXPECT_EQ(Sorted(w.Search(tree.Root(), true, true, text.toStdString())),
            (Lines{tree.Path("a/upper.txt"), tree.Path("top.txt")}))
      << "level text \"" << text.toStdString() << '"';
  EXPECT_EQ(w.Status(), Summary(0, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Nivel, LevelConverts,
    testing::Values(ConvertingLevel{"leading_space_decimal", " %d"}, ConvertingLevel{"dollar_hex", "$%X"},
                    ConvertingLevel{"zero_x_hex", "0x%x"}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's folder chooser; on Windows the system's, which the shipped-program
// check drives.
#ifndef _WIN32
// Answers the folder chooser that bRuta opens: picks folder, or cancels when empty.
void AnswerChooser(const std::string& folder) {
  // Must be called before the click that opens the chooser, since that click blocks until the
  // dialog closes; the timer fires inside the dialog's event loop.
  QTimer::singleShot(50, [folder] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (folder.empty()) {
      dialog->reject();
      return;
    }
    dialog->setDirectory(QString::fromStdString(folder));
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // A variable that was not set is kept apart from one set to an empty text, because the
    // destructor has to unset the first and restore the second.
    if (const char* old = std::getenv(name)) previous_ = old;
    qputenv(name, QByteArray::fromStdString(value));
  }
  ~ScopedEnv() {
    if (previous_) qputenv(name_, QByteArray::fromStdString(*previous_));
    else qunsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(Window, folder_chooser_leaves_no_settings_or_files_behind) {
  TreeFixture home{{"d config", "d tmp"}};
  // Declared after the tree and before the window: the window goes first, then the variables are
  // restored, and only then does the folder they point to disappear.
  ScopedEnv homeVar("HOME", home.Root()), config("XDG_CONFIG_HOME", home.Path("config")),
      tmp("TMPDIR", home.Path("tmp"));
  WindowDriver w;
  AnswerChooser("");
  QTest::mouseClick(w.form().bRuta->Button(), Qt::LeftButton);
  Lines left;
  // Whatever the chooser wrote under the redirected folders would show up here beside the two that
  // the fixture made.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root()))
    left.push_back(entry.path().string());
  EXPECT_EQ(Sorted(left), (Lines{home.Path("config"), home.Path("tmp")}));
}

TEST(Window, folder_chooser_fills_the_start_folder_and_cancel_keeps_it) {
  TreeFixture tree{{"d elegida"}};
  WindowDriver w;
  TformMenuPrincipal& f = w.form();
  w.Type(f.txtRuta, tree.Root());
  AnswerChooser(tree.Path("elegida"));
  QTest::mouseClick(f.bRuta->Button(), Qt::LeftButton);
  // The chosen folder arrives with a delimiter at its end, although the chooser was given it
  // without one.
  EXPECT_EQ(f.txtRuta->Text(), tree.Path("elegida/"));
  // The second round cancels with a folder already filled in, so a chooser that cleared the text
  // or put the old one back would be noticed.
  AnswerChooser("");
  QTest::mouseClick(f.bRuta->Button(), Qt::LeftButton);
  EXPECT_EQ(f.txtRuta->Text(), tree.Path("elegida/"));
}

#endif

}  // namespace
