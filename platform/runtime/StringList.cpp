// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringList.h"

#include "LargeBlock.h"

#include <cstring>

TStringList::~TStringList() { FreeLargeBlock(data_, capacity_); }

// Growing moves the pages instead of the bytes, so it never needs the old
// and the new buffer at once.
void TStringList::Reserve(std::size_t needed) {
  if (needed <= capacity_) return;
  std::size_t capacity = capacity_ ? capacity_ : 64 * 1024;
  while (capacity < needed) capacity *= 2;
  data_ = static_cast<char*>(GrowLargeBlock(data_, capacity_, capacity));
  capacity_ = capacity;
}

void TStringList::Add(std::string_view line) {
  Reserve(size_ + line.size() + 1);
  if (!line.empty()) std::memcpy(data_ + size_, line.data(), line.size());
  if (!breaksInsideLines_ && (std::memchr(line.data(), '\n', line.size()) ||
                              std::memchr(line.data(), '\r', line.size())))
    breaksInsideLines_ = true;
  size_ += line.size();
  data_[size_++] = '\n';
  ends_.push_back(size_);
}

std::string_view TStringList::operator[](std::size_t index) const {
  std::size_t start = index ? ends_[index - 1] : 0;
  return {data_ + start, ends_[index] - start - 1};
}
