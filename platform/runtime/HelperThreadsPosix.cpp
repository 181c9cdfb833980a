// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperThreads.h"

#include "ReadAheadSeam.h"

#include <atomic>
#include <memory>
#include <new>

namespace {

// A helper needs little stack: a few frames around system calls, its
// buffers are on the heap. 512 KiB leaves room for the sanitizers' frames
// and costs a sixteenth of the usual 8 MiB of address space per thread.
constexpr std::size_t kStackSize = 512 << 10;

// Sixteen folder readers, each with up to a few threads stat'ing links, and
// those left behind, blocked in a read that does not return: a bound on
// what a program that is only listing folders may hold of the system.
constexpr int kMostThreadsAlive = 64;

std::atomic<int> threadsAlive = 0;

struct Start {
  std::function<void()> work;
};

void* Run(void* argument) {
  std::unique_ptr<Start> start(static_cast<Start*>(argument));
  start->work();
  start.reset();
  --threadsAlive;
  return nullptr;
}

// Starts work on a new thread; detached unless thread is given, and within
// kMostThreadsAlive when bounded. Returns whether it started.
bool StartThread(std::function<void()>& work, pthread_t* thread, bool bounded) {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  try {
    if (seam && seam->threadStarts && !seam->threadStarts()) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (++threadsAlive > kMostThreadsAlive && bounded) {
    --threadsAlive;
    return false;
  }
  Start* start = new (std::nothrow) Start;
  pthread_attr_t attributes;
  bool started = start && pthread_attr_init(&attributes) == 0;
  if (started) {
    start->work = std::move(work);
    pthread_t id;
    started = pthread_attr_setstacksize(&attributes, kStackSize) == 0 &&
              (thread || pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0) &&
              pthread_create(thread ? thread : &id, &attributes, Run, start) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    if (start) work = std::move(start->work);
    delete start;
    --threadsAlive;
  }
  return started;
}

}  // namespace

bool StartDetachedThread(std::function<void()> work, bool bounded) { return StartThread(work, nullptr, bounded); }

bool JoinedThread::Start(std::function<void()> work) {
  started_ = StartThread(work, &thread_, true);
  return started_;
}

JoinedThread::~JoinedThread() {
  if (started_) pthread_join(thread_, nullptr);
}

int HelperThreadsAlive() { return threadsAlive; }
