// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a Scintilla editor, read where the engine keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class QsciScintilla;

// Sends message to editor's engine through its direct function, whose
// arguments and result are as wide as a pointer; the library's SendScintilla
// carries them in a long, which has 32 bits on Windows and would cut a
// pointer or a large position short. Returns the engine's result.
std::intptr_t DirectCall(const QsciScintilla& editor, unsigned int message, std::uintptr_t wParam = 0,
                         std::intptr_t lParam = 0);

// Bytes of the editor's text, in the two pieces it keeps them in: before
// its gap and after it.
struct TextPieces {
  std::string_view first, second;
};

// Returns the bytes from start to end (start <= end <= the text's length),
// as stored, without moving any of them; valid until the text changes.
TextPieces PiecesOf(const QsciScintilla& editor, std::size_t start, std::size_t end);

// Sets start and end to the bytes the selection spans and returns true when
// it is one plain range; returns false for a rectangular selection or
// several at once.
bool PlainSelection(const QsciScintilla& editor, std::size_t& start, std::size_t& end);
