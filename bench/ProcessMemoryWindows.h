// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' view of this process's memory on Windows.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstddef>
#include <thread>

// Returns the process's memory counters as the system keeps them.
PROCESS_MEMORY_COUNTERS Counters();

// Samples the process's commit and working set every millisecond from its
// making until Stop, keeping the peaks: Wine keeps no peak of commit of its
// own.
class MemorySampler {
public:
  MemorySampler();
  ~MemorySampler();
  void Stop();
  std::size_t PeakCommit() const { return commit_; }
  std::size_t PeakWorkingSet() const { return workingSet_; }

private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> commit_{0}, workingSet_{0};
  std::thread thread_;
};
