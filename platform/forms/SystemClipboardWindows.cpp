// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows clipboard, written to directly: a copy only says that text is
// there (delayed rendering), and the text is made once, in CF_UNICODETEXT
// with CR LF, straight from the editor's own bytes, when a program asks for
// it or before it changes. Through Qt, a copy of a large listing held the
// text as UTF-8, then as UTF-16, then with CR LF, then in the clipboard's
// memory, and again as 8-bit text: about ten times its size.
#include "SystemClipboard.h"

#include "ClipboardText.h"
#include "EditorText.h"

#include <Qsci/qsciscintillabase.h>

#include <windows.h>

#include <algorithm>


namespace {

// What was offered: a range of an editor's text.
struct Offer {
  QsciScintilla* editor = nullptr;
  std::size_t start = 0, end = 0;
};

Offer offer;

// Returns the offered text in memory the clipboard can take, or nullptr
// when there is no memory for it.
HGLOBAL MakeText() {
  // The text is still as offered; the bound only keeps a read within it.
  const auto length = static_cast<std::size_t>(DirectCall(*offer.editor, QsciScintillaBase::SCI_GETLENGTH));
  const TextPieces text = PiecesOf(*offer.editor, std::min(offer.start, length), std::min(offer.end, length));
  const std::size_t units = CrlfUtf16Size(text.first, text.second);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(char16_t));
  if (!memory) return nullptr;
  auto* out = static_cast<char16_t*>(GlobalLock(memory));
  out[WriteCrlfUtf16(text.first, text.second, out)] = 0;
  GlobalUnlock(memory);
  return memory;
}

// Hands the clipboard, open, the offered text, or empties it when there is
// no memory for it; the offer is then done.
void PutText() {
  HGLOBAL memory = MakeText();
  offer = {};
  if (!memory) {
    EmptyClipboard();
  } else if (!SetClipboardData(CF_UNICODETEXT, memory)) {
    GlobalFree(memory);
  }
}

// Opens the clipboard for window, waiting a little while another program
// has it open; returns whether it did.
bool OpenFor(HWND window) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(window)) return true;
    Sleep(10);
  }
  return false;
}

// The timer that lets go of the text once the clipboard has been emptied.
constexpr UINT_PTR kLetGoOfText = 1;

LRESULT CALLBACK OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RENDERFORMAT:  // a program asks; the clipboard is open for it
      if (wParam == CF_UNICODETEXT && offer.editor) PutText();
      return 0;
    case WM_RENDERALLFORMATS:
      if (offer.editor) MakeOfferedText(*offer.editor);
      return 0;
    case WM_DESTROYCLIPBOARD:  // emptied, by another program or by a new copy
      offer = {};
      SetTimer(window, kLetGoOfText, 50, nullptr);
      return 0;
    case WM_TIMER:
      // Once the program emptying the clipboard has closed it, opening it
      // lets the system free the copy of the text this program's memory
      // held for it (Wine frees it only then).
      if (wParam == kLetGoOfText && !GetOpenClipboardWindow()) {
        KillTimer(window, kLetGoOfText);
        if (GetClipboardOwner() != window && OpenClipboard(window)) CloseClipboard();
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The window that owns what the text box puts on the clipboard: one that
// only receives messages, made once. Returns nullptr when it cannot be made.
HWND Owner() {
  static HWND owner = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = OwnerProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"KelvorinDunmarelClipboard";
    if (!RegisterClassExW(&type)) return HWND{};
    return CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance,
                           nullptr);
  }();
  return owner;
}

}  // namespace

bool OfferSelection(QsciScintilla& editor) {
  std::size_t start, end;
  if (!PlainSelection(editor, start, end) || start == end) return false;
  HWND owner = Owner();
  if (!owner || !OpenFor(owner)) return false;
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, nullptr);
  offer = {&editor, start, end};
  CloseClipboard();
  return true;
}

void MakeOfferedText(QsciScintilla& editor) {
  if (offer.editor != &editor) return;
  HWND owner = Owner();
  if (!OpenFor(owner)) {
    offer = {};
    return;
  }
  if (GetClipboardOwner() == owner) {
    PutText();
  } else {
    offer = {};
  }
  CloseClipboard();
}
