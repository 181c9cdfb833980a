// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadWaits.h"

#include "HelperThreads.h"

#include <algorithm>

ReadWaits::Start ReadWaits::Begin() { return {std::chrono::steady_clock::now(), ThreadUseSoFar()}; }

void ReadWaits::End(const Start& start) {
  const std::int64_t took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start.at).count();
  const ThreadUse used = ThreadUseSoFar();
  // A negative count of sleeps is taken as having slept.
  const bool slept = used.sleeps < 0 || used.sleeps > start.used.sleeps;
  const std::int64_t waited =
      slept ? std::max<std::int64_t>(took - (used.processorMicroseconds - start.used.processorMicroseconds), 0) : 0;
  const std::int64_t average = averageMicroseconds_;
  // Moves the average by an eighth of the difference: from 0, two waits of 800 give 100, then 187;
  // a difference under 8 changes nothing.
  averageMicroseconds_ = average + (waited - average) / 8;
}
