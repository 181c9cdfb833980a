// SPDX-License-Identifier: GPL-3.0-or-later
// How many descriptors (on Windows, handles) this process holds, for the tests that bound them.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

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

#ifndef _WIN32
// Sets the soft limit on open files for the life of the object.
class OpenFileLimit {
public:
  explicit OpenFileLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = soft;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

private:
  rlimit previous_{};
};
#endif
