// SPDX-License-Identifier: GPL-3.0-or-later
// Lists of lines as the tests compare them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Returns lines in byte order, for comparing listings whose order the file
// system chooses.
inline Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}
