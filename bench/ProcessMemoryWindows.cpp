// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessMemoryWindows.h"

#include <algorithm>
#include <chrono>

PROCESS_MEMORY_COUNTERS Counters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

MemorySampler::MemorySampler()
    : thread_([this] {
        while (!stop_) {
          const PROCESS_MEMORY_COUNTERS now = Counters();
          // A separate load and store is enough to raise a peak, since this thread is its only
          // writer.
          commit_ = std::max<std::size_t>(commit_, now.PagefileUsage);
          workingSet_ = std::max<std::size_t>(workingSet_, now.WorkingSetSize);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }) {}

MemorySampler::~MemorySampler() { Stop(); }

// Joining lets a sample in progress finish, so peaks read afterwards no longer change; the
// joinable test lets the destructor call this again.
void MemorySampler::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}
