// SPDX-License-Identifier: GPL-3.0-or-later
// The threads that read for one walk: started as the work needs them, stopped together.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// Counts the helpers of one session, which share the session's lock: how
// many run, how many wait for work and how many are inside a read. Every
// call is made with the lock held, but those that say otherwise. How many
// there may be is the session's to decide: the pool only starts, counts
// and stops them.
class HelperPool {
public:
  // lock: the session's.
  explicit HelperPool(std::mutex& lock) : lock_(lock) {}

  // Starts one more helper running help, unless mostAlive threads are alive
  // in the process already (StartDetachedThread). A helper is counted from
  // now; making the function it runs may run out of memory, which is a
  // start that failed. Returns whether it started; a start that fails
  // costs only itself: a later one may succeed. Never throws.
  bool Add(const std::function<void()>& help, int mostAlive);

  // A helper: waits until ready() holds or the session ends, counted as
  // idle meanwhile. Returns whether it is to go on.
  template <class Ready>
  bool WaitForWork(std::unique_lock<std::mutex>& lock, Ready ready) {
    ++idle_;
    work_.wait(lock, [&] { return stopping_ || ready(); });
    --idle_;
    return !stopping_;
  }

  // Wakes up to count helpers waiting for work.
  void Wake(int count);
  void WakeAll() { work_.notify_all(); }

  // A helper enters or leaves a read the session's end does not wait for:
  // EnterRead and LeaveRead without the lock, EnterReadLocked with it.
  void EnterRead();
  void EnterReadLocked() { ++readers_; }
  void LeaveRead() { --readers_; }

  // A helper ends.
  void Ended();

  // A helper, as it first takes the lock: it is no longer starting.
  void Began() { --starting_; }

  int Running() const { return helpers_; }
  // Returns how many helpers are free for work: waiting for it, or starting.
  std::size_t Free() const { return static_cast<std::size_t>(idle_ + starting_); }
  bool Stopping() const { return stopping_; }

  // Tells every helper to end, and waits until none runs but those inside
  // a read, which end on their own, whenever their system call returns.
  void Stop(std::unique_lock<std::mutex>& lock);

private:
  std::mutex& lock_;
  std::condition_variable work_;   // work to do, or the end
  std::condition_variable ended_;  // a helper ended, or entered a read while the session ends
  int helpers_ = 0;
  int idle_ = 0;
  int starting_ = 0;
  std::atomic<int> readers_ = 0;
  std::atomic<bool> stopping_ = false;
};
