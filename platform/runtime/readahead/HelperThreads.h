// SPDX-License-Identifier: GPL-3.0-or-later
// Threads that read folders: small stacks, a bound on how many live, and a start that may fail.
#pragma once

#include <cstdint>
#include <functional>

#ifndef _WIN32
#include <pthread.h>
#endif

// Starts work on a detached thread with a small stack. Returns false, having
// run nothing, when no thread can be had: the system refuses one (a process
// limit, no address space for its stack), memory runs out, a test says so,
// or mostAlive threads started here are alive already, those left behind
// in reads that never return included. Never throws.
bool StartDetachedThread(std::function<void()> work, int mostAlive);

// A thread that is joined when it goes out of scope.
class JoinedThread {
public:
  JoinedThread() = default;
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  ~JoinedThread();

  // Starts work on a thread as StartDetachedThread does. Returns false,
  // having run nothing, when it cannot. Never throws.
  bool Start(std::function<void()> work, int mostAlive);

private:
#ifdef _WIN32
  void* thread_ = nullptr;  // its HANDLE
#else
  pthread_t thread_{};
  bool started_ = false;
#endif
};

// Returns how many threads started here are still running.
int HelperThreadsAlive();

// What the calling thread has used so far.
struct ThreadUse {
  // Its processor time, in microseconds: what a read took beyond it was
  // spent waiting, on a disk, a network or a processor. On Windows its
  // clock ticks every few milliseconds.
  std::int64_t processorMicroseconds = 0;
  // How many times it has slept until something it waited for came (on
  // Linux its voluntary context switches; -1 where the system does not
  // count them): a read during which it never slept waited for no disk and
  // no network, only, if at all, for a processor.
  std::int64_t sleeps = -1;
};

// Returns what the calling thread has used so far.
ThreadUse ThreadUseSoFar();

// Tells, in waited, how long reads on the calling thread waited beyond the
// processor time they took, the last of them having begun with before and
// taken took microseconds. On Linux each read is told at once: what it
// took beyond its processor time, or nothing when its thread never slept
// in it. On Windows, whose processor clock ticks every few milliseconds,
// reads are told together once they have taken 32 ms between them, as
// their average. Returns whether waited was set.
bool ReadsWaited(const ThreadUse& before, std::int64_t took, std::int64_t& waited);

// Returns how many reads of a thread one timed read stands for: on Linux
// four, since timing one (ThreadUseSoFar) takes as many system calls as
// reading a small folder; on Windows one, whose reads are told together.
unsigned ReadsPerTimedRead();

// Returns whether the system tells a read that waited for a processor from
// one that waited for a disk or a network (Linux does, by its sleeps).
bool ThreadSleepsCounted();

// Returns how many processors the process may run on (at least 1), as it
// was when first asked.
int ProcessorsAvailable();
