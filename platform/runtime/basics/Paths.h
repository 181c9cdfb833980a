// SPDX-License-Identifier: GPL-3.0-or-later
// Path helpers for this platform's folder paths.
#pragma once

#include <string>
#include <string_view>

#ifdef _WIN32
// The character that separates the folders of a path.
inline constexpr char PathDelim = '\\';
// The folder a listing starts from until the user types another: the root
// of the system drive.
inline constexpr const char* DefaultStartFolder = "C:\\";
#else
inline constexpr char PathDelim = '/';
inline constexpr const char* DefaultStartFolder = "/";
#endif

// Returns path with PathDelim appended unless it already ends with one; an
// empty path becomes PathDelim alone: the root (of the current drive, where
// paths have drives). On Windows, which takes '/' for a delimiter too, every
// '/' becomes PathDelim first, so that both spellings give the same paths.
std::string IncludeTrailingPathDelimiter(std::string_view path);
