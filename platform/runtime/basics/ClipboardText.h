// SPDX-License-Identifier: GPL-3.0-or-later
// Text in the form the Windows clipboard takes: UTF-16 with CR LF line ends.
#pragma once

#include <cstddef>
#include <string_view>

// The UTF-8 text first and second are, one after the other (as an editor
// keeps its text on both sides of its gap), in UTF-16: each LF not after a
// CR comes as CR LF, and each byte that begins no valid UTF-8 sequence
// (a surrogate's three bytes included) as U+FFFD.

// Returns how many UTF-16 units that text takes, without a terminating 0.
std::size_t CrlfUtf16Size(std::string_view first, std::string_view second);

// Writes that text into out, which has room for CrlfUtf16Size(first,
// second) units, and returns the number written.
std::size_t WriteCrlfUtf16(std::string_view first, std::string_view second, char16_t* out);
