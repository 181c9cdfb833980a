// SPDX-License-Identifier: GPL-3.0-or-later
#include "LargeBlock.h"

#include <windows.h>

#include <cstring>

namespace {

// Address space taken for a block when it is first made, so that a listing
// grows in place, committing pages as it goes, and never needs its old and
// new memory at once. The text box takes at most 2 GiB of listing on
// Windows, and the compact line list of such a listing is smaller still; a
// block that outgrows its space moves once to a larger one. Reserving costs
// no memory on Windows, but Wine keeps a byte per page reserved: 512 KiB.
constexpr std::size_t kReserveBytes = std::size_t{2} << 30;

// Returns the size of the address space reserved for block.
std::size_t ReservedSize(void* block) {
  auto* base = static_cast<char*>(block);
  std::size_t size = 0;
  MEMORY_BASIC_INFORMATION region;
  while (VirtualQuery(base + size, &region, sizeof region) && region.AllocationBase == block)
    size += region.RegionSize;
  return size;
}

// Returns a new reservation of at least size bytes, or null.
void* Reserve(std::size_t size) {
  if (void* block = VirtualAlloc(nullptr, size > kReserveBytes ? size : kReserveBytes, MEM_RESERVE, PAGE_NOACCESS))
    return block;
  return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
}

// Commits the first size bytes of block. Returns whether it could.
bool Commit(void* block, std::size_t size) { return VirtualAlloc(block, size, MEM_COMMIT, PAGE_READWRITE); }

}  // namespace

bool RoomFor(std::size_t bytes) {
  void* room = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!room) return false;
  VirtualFree(room, 0, MEM_RELEASE);
  return true;
}

void GiveBackFreeHeap() { HeapCompact(GetProcessHeap(), 0); }

void RequireRoom(std::size_t bytes) {
  if (!RoomFor(bytes + kLargeBlockHeadroom)) ThrowOutOfRoom();
}

void* GrowLargeBlock(void* block, std::size_t oldSize, std::size_t newSize) {
  RequireRoom(newSize > oldSize ? newSize - oldSize : 0);
  if (block && newSize <= ReservedSize(block)) {
    if (!Commit(block, newSize)) ThrowOutOfRoom();
    return block;
  }
  void* grown = Reserve(newSize);
  if (!grown) ThrowOutOfRoom();
  if (!Commit(grown, newSize)) {
    VirtualFree(grown, 0, MEM_RELEASE);
    ThrowOutOfRoom();
  }
  if (block) {
    std::memcpy(grown, block, oldSize);
    VirtualFree(block, 0, MEM_RELEASE);
  }
  return grown;
}

void GiveBackLargeBlockStart(void* block, std::size_t bytes) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const std::size_t pages = bytes / system.dwPageSize * system.dwPageSize;
  if (block && pages) VirtualFree(block, pages, MEM_DECOMMIT);
}

void FreeLargeBlock(void* block, std::size_t) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}
