// SPDX-License-Identifier: GPL-3.0-or-later
// An ordered list of text lines kept back to back in one growing buffer.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

// Lines stay in the order they were added, unsorted, duplicates kept. Each
// line is stored followed by '\n', so Text() hands the whole list over in
// one block without a copy per line. A line may itself hold any byte.
class TStringList {
public:
  class const_iterator;

  TStringList() = default;
  ~TStringList();
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  // Appends line at the end. Throws std::bad_alloc when memory runs out.
  void Add(std::string_view line);

  // Returns how many lines the list holds.
  std::size_t Count() const { return ends_.size(); }

  // Returns line index (0-based; index must be below Count()).
  std::string_view operator[](std::size_t index) const;

  // Returns every line followed by '\n', in order, as one contiguous block.
  std::string_view Text() const { return {data_, size_}; }

  // Returns whether some line holds a '\n' or '\r' of its own, so that Text()
  // would not split back into the same lines.
  bool HasBreaksInsideLines() const { return breaksInsideLines_; }

  const_iterator begin() const;
  const_iterator end() const;

private:
  void Reserve(std::size_t needed);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<std::size_t> ends_;  // offset just past each line's '\n'
  bool breaksInsideLines_ = false;
};

class TStringList::const_iterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = std::string_view;

  const_iterator() = default;
  const_iterator(const TStringList* list, std::size_t index) : list_(list), index_(index) {}
  std::string_view operator*() const { return (*list_)[index_]; }
  const_iterator& operator++() { ++index_; return *this; }
  const_iterator operator++(int) { auto old = *this; ++index_; return old; }
  bool operator==(const const_iterator& other) const { return index_ == other.index_; }

private:
  const TStringList* list_ = nullptr;
  std::size_t index_ = 0;
};

inline TStringList::const_iterator TStringList::begin() const { return {this, 0}; }
inline TStringList::const_iterator TStringList::end() const { return {this, Count()}; }
