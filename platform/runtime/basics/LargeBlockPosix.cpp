// SPDX-License-Identifier: GPL-3.0-or-later
#include "LargeBlock.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// From this size on a block asks for huge pages.
constexpr std::size_t kHugePage = 2 << 20;

}  // namespace

bool RoomFor(std::size_t bytes) {
  // The trial mapping is never written to, so it tests whether the system would grant the memory
  // without filling any pages.
  void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

void GiveBackFreeHeap() { malloc_trim(0); }

void RequireRoom(std::size_t bytes) {
  if (!RoomFor(bytes + kLargeBlockHeadroom)) ThrowOutOfRoom();
}

void* GrowLargeBlock(void* block, std::size_t oldSize, std::size_t newSize) {
  // Only the growth is asked for, since the pages block already has are moved, not copied.
  RequireRoom(newSize > oldSize ? newSize - oldSize : 0);
  // A failed mremap leaves the old mapping as it was, so block stays usable after the throw.
  void* grown = block ? mremap(block, oldSize, newSize, MREMAP_MAYMOVE)
                      : mmap(nullptr, newSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (grown == MAP_FAILED) ThrowOutOfRoom();
  if (newSize >= kHugePage) madvise(grown, newSize, MADV_HUGEPAGE);
  return grown;
}

void GiveBackLargeBlockStart(void* block, std::size_t bytes) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = bytes / page * page;
  // Rounded down, 10000 bytes with 4096-byte pages give back 8192. The range stays mapped, so
  // FreeLargeBlock still takes the block's full size.
  if (block && pages) madvise(block, pages, MADV_DONTNEED);
}

void FreeLargeBlock(void* block, std::size_t size) {
  if (block) munmap(block, size);
}
