// SPDX-License-Identifier: GPL-3.0-or-later
// A large plain text box, built on the Scintilla editing engine.
#pragma once

#include "Controls.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class QsciScintilla;
class TStringList;

// An editable, unwrapped text box with both scroll bars, holding UTF-8 text.
// Tab moves the focus on instead of inserting a tab.
class TMemo : public TControl {
public:
  TMemo(TWinControl* parent, const TControlDef& def);
  QsciScintilla* Editor() const;

  // Shows the text in the control's new font.
  void FontChanged() override;

  // Empties the text box. Throws std::bad_alloc when memory runs out and
  // even letting go of the text first leaves too little.
  void Clear();

  // Appends every line of lines, in order, in one batch, and empties lines:
  // it gives its memory back as its lines go in. A '\r' or '\n' inside a
  // line shows as '?', so that each line stays one line. Throws
  // std::bad_alloc when memory runs out, leaving the box empty and whole.
  void AddStrings(TStringList& lines);

  // Returns the number of lines; 0 when the text box is empty.
  std::size_t LineCount() const;

  // Returns line index (0-based), bytes as stored, without its line end.
  std::string Line(std::size_t index) const;

  // Returns the whole text, bytes as stored.
  std::string_view Text() const;

private:
  void SetDocument(std::intptr_t document);
  void UseNewDocument();
  void Insert(std::string_view text);
  void ThrowIfOutOfMemory();
  bool EndsWithLineBreak() const;
};
