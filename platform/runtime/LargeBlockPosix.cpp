// SPDX-License-Identifier: GPL-3.0-or-later
#include "LargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace {

TRoomShortHook roomShortHook = nullptr;

// Runs the hook, then throws std::bad_alloc.
[[noreturn]] void OutOfRoom() {
  if (roomShortHook) roomShortHook();
  throw std::bad_alloc();
}

// From this size on a block asks for huge pages.
constexpr std::size_t kHugePage = 2 << 20;

}  // namespace

TRoomShortHook SetRoomShortHook(TRoomShortHook hook) { return std::exchange(roomShortHook, hook); }

// Maps the growth plus kLargeBlockHeadroom and unmaps it at once, so that a shortage shows before
// the block is touched; nothing stays reserved.
void RequireRoom(std::size_t bytes) {
  const std::size_t probe = bytes + kLargeBlockHeadroom;
  void* room = mmap(nullptr, probe, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) OutOfRoom();
  munmap(room, probe);
}

void* GrowLargeBlock(void* block, std::size_t oldSize, std::size_t newSize) {
  // Growing from 4 MiB to 6 MiB probes for 2 MiB plus the headroom; shrinking probes for the
  // headroom alone.
  RequireRoom(newSize > oldSize ? newSize - oldSize : 0);
  void* grown = block ? mremap(block, oldSize, newSize, MREMAP_MAYMOVE)
                      : mmap(nullptr, newSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // A failed mremap leaves the old mapping in place, so the caller still owns block.
  if (grown == MAP_FAILED) OutOfRoom();
  if (newSize >= kHugePage) madvise(grown, newSize, MADV_HUGEPAGE);
  return grown;
}

void GiveBackLargeBlockStart(void* block, std::size_t bytes) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds down: with 4096-byte pages, 10000 bytes give back 8192, and fewer than 4096 give back
  // nothing.
  const std::size_t pages = bytes / page * page;
  if (block && pages) madvise(block, pages, MADV_DONTNEED);
}

void FreeLargeBlock(void* block, std::size_t size) {
  if (block) munmap(block, size);
}
