// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperThreads.h"

#include "LargeBlock.h"
#include "ThreadPlaces.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// A helper needs little stack: a few frames around the system's calls, its
// buffers are on the heap. Only this much address space is reserved for it,
// a quarter of the usual 1 MiB.
constexpr SIZE_T kStackSize = 256 << 10;

struct Start {
  std::function<void()> work;
};

DWORD WINAPI Run(LPVOID argument) {
  std::unique_ptr<Start> start(static_cast<Start*>(argument));
  start->work();
  start.reset();
  GiveBackThreadPlace();
  return 0;
}

// Starts work on a new thread while fewer than mostAlive are alive. Returns
// its handle, or null, having run nothing, when it cannot.
HANDLE StartThread(std::function<void()>& work, int mostAlive) {
  // A stack never takes the room kept for painting (LargeBlock.h).
  if (!RoomFor(kLargeBlockHeadroom + kStackSize)) return nullptr;
  if (!TakeThreadPlace(mostAlive)) return nullptr;
  Start* start = new (std::nothrow) Start;
  HANDLE thread = nullptr;
  if (start) {
    start->work = std::move(work);
    thread = CreateThread(nullptr, kStackSize, Run, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  if (!thread) {
    if (start) work = std::move(start->work);
    delete start;
    GiveBackThreadPlace();
  }
  return thread;
}

}  // namespace

bool StartDetachedThread(std::function<void()> work, int mostAlive) {
  HANDLE thread = StartThread(work, mostAlive);
  if (thread) CloseHandle(thread);
  return thread != nullptr;
}

bool JoinedThread::Start(std::function<void()> work, int mostAlive) {
  thread_ = StartThread(work, mostAlive);
  return thread_ != nullptr;
}

JoinedThread::~JoinedThread() {
  if (!thread_) return;
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
}


namespace {

// Reads are told together once they have taken this long between them: a
// few ticks of the processor clock (10 ms under Wine, 15.6 ms on Windows),
// so that a read busy on the processor is not taken for one that waits, and
// soon enough that reads waiting on a share add helpers within a few dozen.
constexpr std::int64_t kReadsWindowMicroseconds = 32000;

// The reads of one thread not yet told.
struct ReadsWindow {
  std::int64_t took = 0;      // what they took, between them
  std::int64_t reads = 0;
  std::int64_t processorAtStart = 0;  // the thread's processor time as the first began
};
thread_local ReadsWindow window;

}  // namespace

bool ReadsWaited(const ThreadUse& before, std::int64_t took, std::int64_t& waited) {
  if (window.reads == 0) window.processorAtStart = before.processorMicroseconds;
  window.took += took;
  ++window.reads;
  if (window.took < kReadsWindowMicroseconds) return false;
  const std::int64_t used = ThreadUseSoFar().processorMicroseconds - window.processorAtStart;
  waited = std::max<std::int64_t>(window.took - used, 0) / window.reads;
  window = {};
  return true;
}

bool ThreadSleepsCounted() { return false; }

unsigned ReadsPerTimedRead() { return 1; }

int ProcessorsAvailable() {
  static const int processors = [] {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }();
  return processors;
}

ThreadUse ThreadUseSoFar() {
  ThreadUse use;
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return use;
  auto ticks = [](const FILETIME& t) { return (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  use.processorMicroseconds = (ticks(kernel) + ticks(user)) / 10;  // 100 ns ticks
  return use;
}
