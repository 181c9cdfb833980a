// SPDX-License-Identifier: GPL-3.0-or-later
// How the walk's thread waits for another thread, handling the window's events meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The walk waits this long for another thread before it handles events:
// most reads are done sooner.
inline constexpr std::chrono::milliseconds kFirstWait{2};
// While it waits longer, it handles events this often, so that the window
// repaints and a click on "Cancelar" takes effect at once.
inline constexpr std::chrono::milliseconds kPumpEvery{5};

// Waits on signal, lock held, until done() holds, calling wait (when given)
// every few milliseconds with the lock let go; waiting (when given) says
// meanwhile that the walk sleeps. Returns false as soon as wait says the
// walk is to stop, the lock held; what wait throws passes on, the lock then
// not held.
template <class Done>
bool WaitHandlingEvents(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, bool (*wait)(),
                        std::atomic<bool>* waiting, Done done) {
  for (std::chrono::steady_clock::duration pause = kFirstWait; !done(); pause = kPumpEvery) {
    if (waiting) *waiting = true;
    const bool ready = signal.wait_for(lock, pause, done);
    if (waiting) *waiting = false;
    if (ready) break;
    lock.unlock();
    const bool stopped = wait && wait();
    lock.lock();
    if (stopped) return false;
  }
  return true;
}
