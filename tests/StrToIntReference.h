// SPDX-License-Identifier: GPL-3.0-or-later
// An independent statement of the level conversion's rules, to test against.
#pragma once

#include <cstdint>
#include <optional>
#include <regex>
#include <string>

// The value StrToInt must give for text, or nothing when it must fail:
// spaces, then a signed decimal within 32 bits, or a prefixed hexadecimal of
// up to 32 bits taken as signed.
inline std::optional<std::int32_t> ReferenceStrToInt(const std::string& text) {
  static const std::regex decimal(R"(^ *([+-]?)([0-9]+)$)");
  static const std::regex hexadecimal(R"(^ *(\$|x|X|0x|0X)([0-9A-Fa-f]+)$)");
  auto significant = [](const std::string& digits) {
    std::string s = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    return s.empty() ? std::string("0") : s;
  };
  std::smatch m;
  if (std::regex_match(text, m, hexadecimal)) {
    std::string digits = significant(m[2]);
    if (digits.size() > 8) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
  }
  if (std::regex_match(text, m, decimal)) {
    std::string digits = significant(m[2]);
    if (digits.size() > 10) return std::nullopt;
    long long value = std::stoll(digits) * (m[1] == "-" ? -1 : 1);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  return std::nullopt;
}
