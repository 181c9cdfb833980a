// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperThreads.h"

#include "ReadAheadSeam.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <new>

namespace {

// A helper needs little stack: a few frames around the system's calls, its
// buffers are on the heap. Only this much address space is reserved for it,
// a quarter of the usual 1 MiB.
constexpr SIZE_T kStackSize = 256 << 10;

// Sixteen folder readers and those left behind, blocked in a read that does
// not return: a bound on what a program that is only listing folders may
// hold of the system.
constexpr int kMostThreadsAlive = 64;

std::atomic<int> threadsAlive = 0;

struct Start {
  std::function<void()> work;
};

DWORD WINAPI Run(LPVOID argument) {
  std::unique_ptr<Start> start(static_cast<Start*>(argument));
  start->work();
  start.reset();
  --threadsAlive;
  return 0;
}

// Starts work on a new thread, within kMostThreadsAlive when bounded.
// Returns its handle, or null, having run nothing, when it cannot.
HANDLE StartThread(std::function<void()>& work, bool bounded) {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  try {
    if (seam && seam->threadStarts && !seam->threadStarts()) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (++threadsAlive > kMostThreadsAlive && bounded) {
    --threadsAlive;
    return nullptr;
  }
  Start* start = new (std::nothrow) Start;
  HANDLE thread = nullptr;
  if (start) {
    start->work = std::move(work);
    thread = CreateThread(nullptr, kStackSize, Run, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  if (!thread) {
    if (start) work = std::move(start->work);
    delete start;
    --threadsAlive;
  }
  return thread;
}

}  // namespace

bool StartDetachedThread(std::function<void()> work, bool bounded) {
  HANDLE thread = StartThread(work, bounded);
  if (thread) CloseHandle(thread);
  return thread != nullptr;
}

bool JoinedThread::Start(std::function<void()> work) {
  thread_ = StartThread(work, true);
  return thread_ != nullptr;
}

JoinedThread::~JoinedThread() {
  if (!thread_) return;
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
}

int HelperThreadsAlive() { return threadsAlive; }
