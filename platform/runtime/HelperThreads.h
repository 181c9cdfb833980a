// SPDX-License-Identifier: GPL-3.0-or-later
// Threads that read folders: small stacks, a bound on how many live, and a start that may fail (Linux).
#pragma once

#include <functional>
#include <pthread.h>

// Starts work on a detached thread with a small stack. Returns false, having
// run nothing, when no thread can be had: the system refuses one (a process
// limit, no address space for its stack), memory runs out, as many as
// allowed are alive already, or a test says so. Never throws.
bool StartDetachedThread(std::function<void()> work);

// A thread that is joined when it goes out of scope.
class JoinedThread {
public:
  JoinedThread() = default;
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  ~JoinedThread();

  // Starts work on a thread as StartDetachedThread does. Returns false,
  // having run nothing, when it cannot. Never throws.
  bool Start(std::function<void()> work);

private:
  pthread_t thread_{};
  bool started_ = false;
};

// Returns how many threads started here are still running.
int HelperThreadsAlive();
