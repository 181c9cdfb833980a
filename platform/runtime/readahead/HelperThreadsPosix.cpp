// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperThreads.h"

#include "LargeBlock.h"
#include "ThreadPlaces.h"

#include <algorithm>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <memory>
#include <new>

namespace {

// A helper needs little stack: a few frames around system calls, its
// buffers are on the heap. 512 KiB leaves room for the sanitizers' frames
// and costs a sixteenth of the usual 8 MiB of address space per thread.
constexpr std::size_t kStackSize = 512 << 10;

struct Start {
  std::function<void()> work;
};

void* Run(void* argument) {
  std::unique_ptr<Start> start(static_cast<Start*>(argument));
  start->work();
  start.reset();
  GiveBackThreadPlace();
  return nullptr;
}

// Starts work on a new thread; detached unless thread is given, while fewer
// than mostAlive are alive. Returns whether it started.
bool StartThread(std::function<void()>& work, pthread_t* thread, int mostAlive) {
  // A stack never takes the room kept for painting (LargeBlock.h): an
  // exited thread's stays mapped, kept for the next.
  if (!RoomFor(kLargeBlockHeadroom + kStackSize)) return false;
  if (!TakeThreadPlace(mostAlive)) return false;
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
    GiveBackThreadPlace();
  }
  return started;
}

}  // namespace

bool StartDetachedThread(std::function<void()> work, int mostAlive) { return StartThread(work, nullptr, mostAlive); }

bool JoinedThread::Start(std::function<void()> work, int mostAlive) {
  started_ = StartThread(work, &thread_, mostAlive);
  return started_;
}

JoinedThread::~JoinedThread() {
  if (started_) pthread_join(thread_, nullptr);
}


bool ReadsWaited(const ThreadUse& before, std::int64_t took, std::int64_t& waited) {
  const ThreadUse now = ThreadUseSoFar();
  const bool slept = now.sleeps < 0 || now.sleeps > before.sleeps;
  waited = slept ? std::max<std::int64_t>(took - (now.processorMicroseconds - before.processorMicroseconds), 0) : 0;
  return true;
}

bool ThreadSleepsCounted() { return true; }

unsigned ReadsPerTimedRead() { return 4; }

int ProcessorsAvailable() {
  static const int processors = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
  }();
  return processors;
}

ThreadUse ThreadUseSoFar() {
  ThreadUse use;
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  use.processorMicroseconds = static_cast<std::int64_t>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) use.sleeps = usage.ru_nvcsw;
  return use;
}
