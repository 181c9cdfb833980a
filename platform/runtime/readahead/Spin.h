// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting a moment for another thread without sleeping.
#pragma once

#include "HelperThreads.h"

#include <atomic>
#include <chrono>
#include <thread>

// About what a read from the kernel's cache takes: a thread waits this long
// without sleeping, since one put to sleep is woken later than that.
inline constexpr auto kSpinFor = std::chrono::microseconds(200);

// The first part of that wait leaves the processor to no other thread: a
// helper reading a folder from the cache is done within it, and a yield
// would take as long again.
inline constexpr auto kSpinAlone = std::chrono::microseconds(50);

// Tells the processor that this thread is spinning, so that it spends less
// on the loop and lets a sibling hardware thread on.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// Waits, without sleeping, up to kSpinFor for done() to hold: first on the
// processor alone, where the process has more than one (on one, the thread
// it waits for cannot run meanwhile), then yielding it to other threads.
// Returns done().
template <class Done>
bool SpinUntil(Done done) {
  const bool alone = ProcessorsAvailable() > 1;
  const auto start = std::chrono::steady_clock::now();
  for (auto now = start; now - start < kSpinFor; now = std::chrono::steady_clock::now()) {
    if (done()) return true;
    if (alone && now - start < kSpinAlone) SpinPause();
    else std::this_thread::yield();
  }
  return done();
}
