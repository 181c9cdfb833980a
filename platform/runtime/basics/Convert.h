// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between text and numbers, with the program's own rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Returns the signed 32-bit value of text. Leading spaces (not tabs) are
// skipped; then either an optional sign and decimal digits within the 32-bit
// range, or one of the prefixes "$", "x", "X", "0x", "0X" and hexadecimal
// digits whose value fits 32 bits, taken as signed. The digits must run to
// the end. Throws EConvertError "'text' is not a valid integer value"
// otherwise.
std::int32_t StrToInt(std::string_view text);

// Returns value in the general number format with up to 15 significant
// digits: whole numbers below 1e15 as plain digits ("0" for zero), others
// in the shortest fixed or exponent form ("0.5", "1E15").
std::string FloatToStr(double value);
