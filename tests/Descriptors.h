// SPDX-License-Identifier: GPL-3.0-or-later
// How many descriptors this process holds, for the tests that bound them.
#pragma once

#include <filesystem>

// Returns the number of descriptors open in this process (Linux).
inline int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}
