// SPDX-License-Identifier: GPL-3.0-or-later
// Path helpers for this platform's folder paths.
#pragma once

#include <string>
#include <string_view>

// The character that separates the folders of a path.
inline constexpr char PathDelim = '/';

// Returns path with PathDelim appended unless it already ends with one; an
// empty path becomes the root, PathDelim alone.
std::string IncludeTrailingPathDelimiter(std::string_view path);
