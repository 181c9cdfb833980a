// SPDX-License-Identifier: GPL-3.0-or-later
#include "Convert.h"

#include "Exceptions.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // A digit too large for the base counts as no digit: 'a' is 10 in base 16 but -1 in base 10.
  return value < base ? value : -1;
}

// The value of digits in base, or nothing when they are empty, hold another
// character or exceed limit.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base,
                                         std::uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Checking after each digit keeps value within limit before the next multiplication, so with
    // the 32-bit limits used here the 64-bit value cannot overflow, however many digits follow.
    if (value > limit) return std::nullopt;
  }
  return value;
}

std::size_t HexPrefixLength(std::string_view s) {
  if (s.starts_with('$') || s.starts_with('x') || s.starts_with('X')) return 1;
  if (s.starts_with("0x") || s.starts_with("0X")) return 2;
  return 0;
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  // For empty or all-space text the search returns npos; std::min turns that into the text's size,
  // leaving no digits, which ParseDigits refuses.
  std::string_view s = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  if (std::size_t prefix = HexPrefixLength(s)) {
    auto value = ParseDigits(s.substr(prefix), 16, 0xFFFFFFFFu);
    if (!value) return std::nullopt;
    // The bits are taken over as they are, so "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
  }
  bool negative = s.starts_with('-');
  if (negative || s.starts_with('+')) s.remove_prefix(1);
  // The negative range reaches one further, to -2147483648; its digits do not fit a signed 32-bit
  // number, so the negation is done in 64 bits.
  auto value = ParseDigits(s, 10, negative ? 2147483648u : 2147483647u);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*value)
                                            : static_cast<std::int64_t>(*value));
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  if (auto value = TryStrToInt(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::string FloatToStr(double value) {
  char buffer[40];
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    // Negative zero equals 0 and is replaced here, as it would print as "-0".
    std::snprintf(buffer, sizeof buffer, "%.0f", value == 0 ? 0.0 : value);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::string text = buffer;
  // Exponents come out as "E+15" or "E-05"; the general format writes "E15", "E-5".
  if (std::size_t e = text.find('E'); e != std::string::npos) {
    // Drops a plus, steps over a minus, then strips leading zeros but keeps the last digit:
    // "1E-05" becomes "1E-5" and "1E+15" becomes "1E15".
    std::size_t digits = e + 1;
    if (text[digits] == '+') text.erase(digits, 1);
    else if (text[digits] == '-') ++digits;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  }
  return text;
}
