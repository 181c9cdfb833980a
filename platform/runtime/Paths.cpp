// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paths.h"

// The result is a copy: "/a" becomes "/a/", while "/a/" stays unchanged.
std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  if (!result.ends_with(PathDelim)) result += PathDelim;
  return result;
}
