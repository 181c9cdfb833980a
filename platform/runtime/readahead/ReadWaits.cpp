// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadWaits.h"

#include "HelperThreads.h"

#include <algorithm>

namespace {

// Begin is static, so this count is shared by every ReadWaits a thread times reads for.
thread_local unsigned readsBegun = 0;

}  // namespace

ReadWaits::Start ReadWaits::Begin(unsigned spacing) {
  // An untimed read gets an epoch start, which End skips.
  if (readsBegun++ % (ReadsPerTimedRead() * spacing) != 0) return {};
  return {std::chrono::steady_clock::now(), ThreadUseSoFar()};
}

void ReadWaits::End(const Start& start) {
  if (start.at == std::chrono::steady_clock::time_point{}) return;
  const std::int64_t took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start.at).count();
  std::int64_t waited = 0;
  if (!ReadsWaited(start.used, took, waited)) return;
  const std::int64_t average = averageMicroseconds_;
  // Whole-number division: an average of 800 and a wait of 0 give 700, while a difference under 8
  // changes nothing.
  averageMicroseconds_ = average + (waited - average) / 8;
}
