// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorText.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

std::intptr_t DirectCall(const QsciScintilla& editor, unsigned int message, std::uintptr_t wParam,
                         std::intptr_t lParam) {
  using Function = std::intptr_t (*)(void*, unsigned int, std::uintptr_t, std::intptr_t);
  // Function and engine pointer are both fetched through the library's pointer-wide call, so
  // neither is cut short, and they come from the same editor.
  auto direct = reinterpret_cast<Function>(editor.SendScintillaPtrResult(QsciScintillaBase::SCI_GETDIRECTFUNCTION));
  return direct(editor.SendScintillaPtrResult(QsciScintillaBase::SCI_GETDIRECTPOINTER), message, wParam, lParam);
}

namespace {

// The bytes from start to end, which lie on one side of the gap, so that
// the engine hands them out where they are.
std::string_view RangeOf(const QsciScintilla& editor, std::size_t start, std::size_t end) {
  // Also catches a piece that is empty because the range lies wholly on the other side of the gap.
  if (start >= end) return {};
  const auto at = DirectCall(editor, QsciScintillaBase::SCI_GETRANGEPOINTER, start,
                             static_cast<std::intptr_t>(end - start));
  return {reinterpret_cast<const char*>(at), end - start};
}

}  // namespace

TextPieces PiecesOf(const QsciScintilla& editor, std::size_t start, std::size_t end) {
  // With the gap at 10, the range 4 to 15 splits into 4 to 10 and 10 to 15; the range 12 to 15
  // gives an empty first piece and 12 to 15 as the second.
  const auto gap = static_cast<std::size_t>(DirectCall(editor, QsciScintillaBase::SCI_GETGAPPOSITION));
  return {RangeOf(editor, start, std::min(end, gap)), RangeOf(editor, std::max(start, gap), end)};
}

bool PlainSelection(const QsciScintilla& editor, std::size_t& start, std::size_t& end) {
  // On false, start and end are left as they were; a bare caret counts as one range, with start
  // equal to end.
  if (DirectCall(editor, QsciScintillaBase::SCI_GETSELECTIONS) != 1) return false;
  if (DirectCall(editor, QsciScintillaBase::SCI_SELECTIONISRECTANGLE) != 0) return false;
  start = static_cast<std::size_t>(DirectCall(editor, QsciScintillaBase::SCI_GETSELECTIONSTART));
  end = static_cast<std::size_t>(DirectCall(editor, QsciScintillaBase::SCI_GETSELECTIONEND));
  return true;
}
