// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paths.h"

#include <algorithm>

// Slashes are converted before the end is checked, so on Windows "C:/a/" gains no second
// delimiter.
std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
#ifdef _WIN32
  std::replace(result.begin(), result.end(), '/', PathDelim);
#endif
  if (!result.ends_with(PathDelim)) result += PathDelim;
  return result;
}
