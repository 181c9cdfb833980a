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

std::atomic<int> threadsAlive = 0;

}  // namespace

bool TakeThreadPlace(bool bounded) {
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
  return true;
}

void GiveBackThreadPlace() { --threadsAlive; }

int HelperThreadsAlive() { return threadsAlive; }
