// SPDX-License-Identifier: GPL-3.0-or-later
// Lists of lines as the tests compare them.
#pragma once

#include "StringList.h"

#include <algorithm>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Returns the lines of lista, in order, exactly.
inline Lines LinesOf(const TStringList& lista) {
  Lines lines;
  for (std::size_t i = 0; i < lista.Count(); ++i) lines.push_back(lista[i]);
  return lines;
}

// Returns lines in byte order, for comparing listings whose order the file
// system chooses.
inline Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}
