// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperPool.h"

#include "HelperThreads.h"

#include <algorithm>
#include <new>

bool HelperPool::Add(const std::function<void()>& help, int mostAlive) {
  bool started = false;
  try {
    started = StartDetachedThread(help, mostAlive);
  } catch (const std::bad_alloc&) {
    started = false;
  }
  if (!started) return false;
  ++helpers_;
  ++starting_;
  return true;
}

void HelperPool::Wake(int count) {
  for (int i = 0; i < std::min(count, helpers_); ++i) work_.notify_one();
}

void HelperPool::EnterRead() {
  ++readers_;
  // A session ending meanwhile may be waiting for every helper to end or to
  // be inside a read: it is told, under the lock, or it sees readers counted
  // already.
  if (stopping_) {
    std::lock_guard wake(lock_);
    ended_.notify_all();
  }
}

void HelperPool::Ended() {
  --helpers_;
  ended_.notify_all();
}

void HelperPool::Stop(std::unique_lock<std::mutex>& lock) {
  stopping_ = true;
  work_.notify_all();
  ended_.wait(lock, [&] { return helpers_ == readers_; });
}
