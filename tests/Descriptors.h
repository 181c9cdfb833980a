// SPDX-License-Identifier: GPL-3.0-or-later
// How many descriptors (on Windows, handles) this process holds, for the tests that bound them.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#endif

// Returns the number of descriptors open in this process; on Windows, of
// handles.
inline int OpenDescriptors() {
#ifdef _WIN32
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return static_cast<int>(count);
#else
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
#endif
}
