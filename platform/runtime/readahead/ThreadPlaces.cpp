// SPDX-License-Identifier: GPL-3.0-or-later
#include "ThreadPlaces.h"

#include "HelperThreads.h"
#include "ReadAheadSeam.h"

#include <atomic>
#include <new>

namespace {

std::atomic<int> threadsAlive = 0;

}  // namespace

bool TakeThreadPlace(int mostAlive) {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  try {
    if (seam && seam->threadStarts && !seam->threadStarts()) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Counting before comparing keeps two threads from both taking the last place: with 3 alive and
  // mostAlive 4, one gets 4, the other gets 5 and gives it back.
  if (++threadsAlive > mostAlive) {
    --threadsAlive;
    return false;
  }
  return true;
}

void GiveBackThreadPlace() { --threadsAlive; }

int HelperThreadsAlive() { return threadsAlive; }
