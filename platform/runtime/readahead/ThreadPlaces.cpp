// SPDX-License-Identifier: GPL-3.0-or-later
#include "ThreadPlaces.h"

#include "HelperThreads.h"
#include "ReadAheadSeam.h"

#include <atomic>
#include <new>

namespace {

// Sixteen folder readers, each with up to a few threads stat'ing links, and
// those left behind, blocked in a read that does not return: a bound on
// what a program that is only listing folders may hold of the system.
constexpr int kMostThreadsAlive = 64;
// Beyond that, threads that read what the walk waits for, so that threads
// left behind do not make the walk read on its own thread, where a read
// that never returns would block the window; up to this many in all, each
// of those left behind holding at most the descriptor of the folder it
// reads, so that a dead share cancelled again and again cannot take every
// thread and descriptor the process may have.
constexpr int kMostThreadsAliveForTheWalk = 2 * kMostThreadsAlive;

std::atomic<int> threadsAlive = 0;

}  // namespace

bool TakeThreadPlace(bool bounded) {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  try {
    if (seam && seam->threadStarts && !seam->threadStarts()) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (++threadsAlive > (bounded ? kMostThreadsAlive : kMostThreadsAliveForTheWalk)) {
    --threadsAlive;
    return false;
  }
  return true;
}

void GiveBackThreadPlace() { --threadsAlive; }

int HelperThreadsAlive() { return threadsAlive; }
