// SPDX-License-Identifier: GPL-3.0-or-later
// A copy of the listing, as a Windows program pasting it reads it.
#include "WindowDriver.h"

#include "Lines.h"
#include "StringList.h"
#include "TreeFixture.h"
#include "WideNames.h"

#include <Qsci/qsciscintilla.h>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

namespace {

// The clipboard's CF_UNICODETEXT, as another program reads it; "(none)"
// when it holds no such text.
std::wstring Pasted() {
  if (!OpenClipboard(nullptr)) return L"(clipboard busy)";
  std::wstring text = L"(none)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// The lines as the clipboard is to give them: UTF-16, CR LF between lines.
std::wstring Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(text.empty() ? "" : "\n").append(line);
  std::wstring wide;
  for (wchar_t c : Widen(text)) {
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  return wide;
}

void CopyAll(QsciScintilla* editor) {
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
}

class WindowsClipboard : public testing::Test {
protected:
  TreeFixture tree{{"d \xC3\xB1" "and\xC3\xBA", "f \xC3\xB1" "and\xC3\xBA/\xE2\x82\xAC uro", "f \xF0\x9F\x98\x80.txt", "f a"}};
  TreeFixture other{{"f b", "f c"}};
  std::unique_ptr<WindowDriver> w = std::make_unique<WindowDriver>();
  QsciScintilla* editor = w->form().mLista->Editor();
};

// What was copied is what a program pastes, as often as it asks, even after
// a new Search, an edit or an undo has changed the text box meanwhile.
TEST_F(WindowsClipboard, a_paste_gives_the_text_as_copied_whatever_the_box_shows_since) {
  const Lines listed = w->Search(tree.Root(), true, true);
  ASSERT_EQ(listed.size(), 3u);
  CopyAll(editor);
  EXPECT_EQ(Pasted(), Joined(listed));
  EXPECT_EQ(Pasted(), Joined(listed)) << "asked again";

  CopyAll(editor);
  const Lines second = w->Search(other.Root(), true, true);
  EXPECT_EQ(Pasted(), Joined(listed)) << "after a new Search";

  CopyAll(editor);
  QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClicks(editor, "x");
  EXPECT_EQ(Pasted(), Joined(second)) << "after an edit";

  const Lines edited = w->MemoLines();
  ASSERT_NE(edited, second);
  CopyAll(editor);
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(w->MemoLines(), second);
  EXPECT_EQ(Pasted(), Joined(edited)) << "after an undo";
}

// Ctrl+X, or Shift+Delete, offers the selection as a copy does and empties
// it from the box; a paste gives it exactly. A small cut is undone by
// Ctrl+Z; one of over a mebibyte is not kept for Undo, which has nothing to
// undo then, the paste putting the text back.
TEST_F(WindowsClipboard, a_cut_pastes_as_a_copy_and_only_a_small_one_is_undone) {
  struct CutCase {
    const char* name;
    std::size_t lines;  // of 300 bytes each
    Qt::Key key;
    Qt::KeyboardModifier modifier;
    bool undone;
  };
  const CutCase cases[] = {
      {"small, Ctrl+X", 3, Qt::Key_X, Qt::ControlModifier, true},
      {"small, Shift+Delete", 3, Qt::Key_Delete, Qt::ShiftModifier, true},
      {"over a mebibyte", 4000, Qt::Key_X, Qt::ControlModifier, false},
  };
  for (const CutCase& c : cases) {
    Lines listed;
    TStringList list;
    for (std::size_t i = 0; i < c.lines; ++i) {
      listed.push_back("C:\\" + std::to_string(i) + "-");
      listed.back().resize(300, 'n');
      list.Add(listed.back());
    }
    w->form().mLista->Clear();
    w->form().mLista->AddStrings(list);
    ASSERT_EQ(w->MemoLines(), listed) << c.name;
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, c.key, c.modifier);
    EXPECT_TRUE(w->MemoLines().empty()) << c.name;
    EXPECT_EQ(Pasted(), Joined(listed)) << c.name;
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->MemoLines(), c.undone ? listed : Lines{}) << c.name;
    EXPECT_EQ(Pasted(), Joined(listed)) << c.name << ", after Ctrl+Z";
  }
}

// Part of a line, the context menu's Copy, and a copy left behind by a
// window that has closed.
TEST_F(WindowsClipboard, a_part_copied_from_the_menu_stays_after_the_window_closes) {
  const Lines listed = w->Search(tree.Root(), true, true);
  const std::string& last = listed.back();
  const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 1UL) + 3;
  editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start),
                        editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  QMetaObject::invokeMethod(editor, "copy");
  w.reset();
  EXPECT_EQ(Pasted(), Joined({listed[1].substr(3), last}));
}

}  // namespace
