// SPDX-License-Identifier: GPL-3.0-or-later
// How long a walk's folder reads wait, on average, beyond the processor time they take.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "HelperThreads.h"

// Reads from the kernel's cache wait for nothing, and one that stats many
// links takes time but waits no more; one from a cold disk or a share on the
// network waits, and then more reads waiting at once get more done.
class ReadWaits {
public:
  // waitingMicroseconds: the average wait from which reads are said to wait.
  explicit ReadWaits(std::int64_t waitingMicroseconds) : waitingMicroseconds_(waitingMicroseconds) {}

  // When a read began, and what its thread had used then; at is the
  // clock's epoch for a read not timed.
  struct Start {
    std::chrono::steady_clock::time_point at{};
    ThreadUse used;
  };

  // Returns the start of a read about to begin on this thread: one read in
  // ReadsPerTimedRead() times spacing of each thread is timed, the first
  // among them; the others start untimed and count for nothing.
  static Start Begin(unsigned spacing = 1);

  // Counts how long the read that began at start, on this thread, waited,
  // in the average: an eighth of the way from it to this read's wait, which
  // is none when the thread never slept in it (time spent queued for a
  // processor is no slow disk); on Windows, reads of one thread count
  // together, a few at a time (ReadsWaited).
  // Reads on several threads count at once, and a count lost between two of
  // them costs nothing.
  void End(const Start& start);

  // Returns whether reads wait: as long as set or more on average, the
  // last few counting most.
  bool Wait() const { return averageMicroseconds_ >= waitingMicroseconds_; }

private:
  const std::int64_t waitingMicroseconds_;
  std::atomic<std::int64_t> averageMicroseconds_ = 0;
};
