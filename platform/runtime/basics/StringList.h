// SPDX-License-Identifier: GPL-3.0-or-later
// An ordered list of text lines, kept compact: each line as what it does not
// share with the line before.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Lines stay in the order they were added, unsorted, duplicates kept; a line
// may hold any byte. A listing's lines mostly begin with their folder's path,
// as the line before did, so each is stored as the length of the start it
// shares with the line before and the bytes that follow: a million full paths
// take a fraction of their text. Every 64th line is stored whole, so that
// reading one line decodes at most 64.
class TStringList {
public:
  TStringList() = default;
  ~TStringList();
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  // Appends line at the end. Throws std::bad_alloc when memory runs out; the
  // list is then as it was.
  void Add(std::string_view line);

  // Returns how many lines the list holds.
  std::size_t Count() const { return count_; }

  // Returns line index (0-based; index must be below Count()).
  std::string operator[](std::size_t index) const;

  // Returns the size of the list's text: every line followed by '\n'.
  std::size_t TextSize() const { return textSize_; }

  // Returns whether some line holds a '\n' or '\r' of its own, so that its
  // text would not split back into the same lines.
  bool HasBreaksInsideLines() const { return breaksInsideLines_; }

  // Hands the list's text, every line followed by '\n', to consume in
  // pieces of whole lines, in order: a piece ends as soon as it holds
  // pieceBytes or more. With a breakMark other than '\0', each '\n' or '\r'
  // inside a line comes as breakMark, so that the text splits back into the
  // same lines. Empties the list, giving its memory back to the system as it
  // goes, so that what consume keeps and what the list still holds are never
  // both whole. A piece lasts until consume returns. Whatever consume throws
  // leaves the list empty and passes on.
  void Drain(std::size_t pieceBytes, char breakMark, const std::function<void(std::string_view piece)>& consume);

private:
  void Reserve(std::size_t needed);
  void Clear();

  char* data_ = nullptr;  // the stored lines, back to back
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
  std::size_t textSize_ = 0;
  std::vector<std::size_t> wholeLines_;  // where every 64th line is stored
  std::string last_;                     // the last line added, whole
  bool breaksInsideLines_ = false;
};
