// SPDX-License-Identifier: GPL-3.0-or-later
// Lists of lines as the tests compare them.
#pragma once

#include "StringList.h"

#include <algorithm>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Returns the lines of lista, in order, emptying it.
inline Lines Drained(TStringList& lista) {
  Lines lines;
  lista.Drain([&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// Returns lines in byte order, for comparing listings whose order the file
// system chooses.
inline Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}
