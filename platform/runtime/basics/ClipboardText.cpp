// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClipboardText.h"

#include <cstdint>

namespace {

// The bytes of two pieces, read as one text.
class TwoPieces {
public:
  TwoPieces(std::string_view first, std::string_view second) : first_(first), second_(second) {}

  std::size_t size() const { return first_.size() + second_.size(); }

  std::uint8_t operator[](std::size_t i) const {
    return static_cast<std::uint8_t>(i < first_.size() ? first_[i] : second_[i - first_.size()]);
  }

private:
  std::string_view first_, second_;
};

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Returns the code point of the valid UTF-8 sequence at text[i] and sets
// length to its bytes; returns U+FFFD with length 1 where none begins.
char32_t Decode(const TwoPieces& text, std::size_t i, std::size_t& length) {
  const std::uint8_t lead = text[i];
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t count;
  char32_t point;
  std::uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0xFFFD;
  }
  if (i + count > text.size()) return 0xFFFD;
  const std::uint8_t second = text[i + 1];
  if (second < low || second > high) return 0xFFFD;
  point = point << 6 | (second & 0x3F);
  for (std::size_t k = 2; k < count; ++k) {
    const std::uint8_t next = text[i + k];
    if (!IsContinuation(next)) return 0xFFFD;
    point = point << 6 | (next & 0x3F);
  }
  length = count;
  return point;
}

// Goes through the text once, handing each UTF-16 unit to put.
template <class Put>
void EachUnit(const TwoPieces& text, Put put) {
  std::uint8_t previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    const char32_t point = Decode(text, i, length);
    if (point == '\n' && previous != '\r') put(u'\r');
    if (point >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(point));
    }
    previous = text[i];
    i += length;
  }
}

}  // namespace

std::size_t CrlfUtf16Size(std::string_view first, std::string_view second) {
  std::size_t units = 0;
  EachUnit(TwoPieces(first, second), [&](char16_t) { ++units; });
  return units;
}

std::size_t WriteCrlfUtf16(std::string_view first, std::string_view second, char16_t* out) {
  char16_t* const start = out;
  EachUnit(TwoPieces(first, second), [&](char16_t unit) { *out++ = unit; });
  return static_cast<std::size_t>(out - start);
}
