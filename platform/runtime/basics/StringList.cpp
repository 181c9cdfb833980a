// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringList.h"

#include "Finally.h"
#include "LargeBlock.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kWholeEvery = 64;
constexpr std::size_t kMaxNumberBytes = 10;  // a 64-bit number, 7 bits a byte
// How much of the stored lines a drain reads before it gives their memory
// back: often enough to keep little, seldom enough to cost nothing.
constexpr std::size_t kGiveBackEvery = 1 << 20;

char* PutNumber(char* out, std::size_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

const char* GetNumber(const char* in, std::size_t& value) {
  value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    value |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return in;
  }
}

// Returns how many bytes a and b share at their start, of their first
// limit: eight at a time, for a path shares most of its bytes with the one
// before.
std::size_t SharedPrefix(const char* a, const char* b, std::size_t limit) {
  std::size_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x == y) continue;
    const std::uint64_t differ = x ^ y;
    if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(differ) / 8;
    else return i + std::countl_zero(differ) / 8;
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

// Turns the line before, in line, into the line stored at at; returns where
// the next one is stored.
const char* DecodeNext(const char* at, std::string& line) {
  std::size_t shared, rest;
  at = GetNumber(GetNumber(at, shared), rest);
  line.resize(shared);
  line.append(at, rest);
  return at + rest;
}

}  // namespace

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
  const bool whole = count_ % kWholeEvery == 0;
  std::size_t shared = 0;
  if (!whole) {
    shared = SharedPrefix(line.data(), last_.data(), std::min(line.size(), last_.size()));
  }
  const std::string_view rest = line.substr(shared);
  // Everything that may fail comes before the list changes.
  Reserve(size_ + 2 * kMaxNumberBytes + rest.size());
  last_.reserve(line.size());
  if (whole) wholeLines_.push_back(size_);

  char* out = PutNumber(PutNumber(data_ + size_, shared), rest.size());
  if (!rest.empty()) std::memcpy(out, rest.data(), rest.size());
  size_ = out + rest.size() - data_;
  last_.resize(shared);
  last_.append(rest);
  if (!breaksInsideLines_ && (std::memchr(rest.data(), '\n', rest.size()) || std::memchr(rest.data(), '\r', rest.size())))
    breaksInsideLines_ = true;
  ++count_;
  textSize_ += line.size() + 1;
}

std::string TStringList::operator[](std::size_t index) const {
  if (index + 1 == count_) return last_;
  std::string line;
  const char* at = data_ + wholeLines_[index / kWholeEvery];
  for (std::size_t i = index / kWholeEvery * kWholeEvery; i <= index; ++i) at = DecodeNext(at, line);
  return line;
}

// The lines are decoded straight into the piece, each from the one before
// it there; after a piece has gone, its last line stays for the next to
// share.
void TStringList::Drain(std::size_t pieceBytes, char breakMark,
                        const std::function<void(std::string_view piece)>& consume) {
  Finally empty([this] { Clear(); });
  const bool mark = breakMark != '\0' && breaksInsideLines_;
  std::string piece;
  piece.reserve(std::min(pieceBytes, textSize_) + 1);
  std::size_t lineStart = 0;  // of the line decoded last
  std::size_t sent = 0;       // how much of piece consume has had
  std::size_t givenBack = 0;
  const char* at = data_;
  for (std::size_t i = 0; i < count_; ++i) {
    std::size_t shared, rest;
    at = GetNumber(GetNumber(at, shared), rest);
    const std::size_t start = piece.size();
    piece.append(piece, lineStart, shared);
    piece.append(at, rest);
    at += rest;
    if (mark) std::replace_if(piece.begin() + start + shared, piece.end(), [](char c) { return c == '\n' || c == '\r'; },
                              breakMark);
    piece += '\n';
    lineStart = start;
    if (piece.size() - sent >= pieceBytes) {
      consume(std::string_view(piece).substr(sent));
      piece.erase(0, lineStart);
      lineStart = 0;
      sent = piece.size();
    }
    const std::size_t read = at - data_;
    if (read - givenBack >= kGiveBackEvery) {
      GiveBackLargeBlockStart(data_, read);
      givenBack = read;
    }
  }
  if (piece.size() > sent) consume(std::string_view(piece).substr(sent));
}

void TStringList::Clear() {
  FreeLargeBlock(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = count_ = textSize_ = 0;
  std::vector<std::size_t>().swap(wholeLines_);
  std::string().swap(last_);
  breaksInsideLines_ = false;
}
