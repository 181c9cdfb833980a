// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> failAtLeast{0};  // 0: disarmed
std::atomic<int> toSkip{0};
std::atomic<bool> failed{false};
thread_local int toSkipHere = -1;  // -1: disarmed on this thread

void* Allocate(std::size_t size) {
  // The count falls with each allocation on this thread and ends at -1, which disarms it: with
  // skip 2, the tests see 2, 1, then 0, and the third allocation fails.
  if (toSkipHere >= 0 && toSkipHere-- == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  std::size_t threshold = failAtLeast.load();
  // Smaller requests leave toSkip alone, since the size is tested first. fetch_sub gives the count
  // before it falls, so skip 1 lets one large request through; the exchange to 0 lets just one of
  // several racing threads fail.
  if (threshold != 0 && size >= threshold && toSkip.fetch_sub(1) <= 0 &&
      failAtLeast.compare_exchange_strong(threshold, 0)) {
    failed = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would pass for memory running out.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void FailAllocationOfAtLeast(std::size_t bytes, int skip) {
  failed = false;
  toSkip = skip;
  // Stored last, as this arms the failure: a thread that sees the threshold also sees the new skip
  // count.
  failAtLeast = bytes;
}

bool AllocationFailed() { return failed; }

void FailAllocationOnThisThread(int skip) {
  if (skip >= 0) failed = false;
  toSkipHere = skip;
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// Matches the malloc in Allocate, which every replaced operator new goes through.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
