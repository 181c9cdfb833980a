// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for one buffer that grows to hundreds of MiB, such as a listing.
#pragma once

#include <cstddef>

// Room a large block never takes: growing one fails while less than this
// would be left after it, so that when a listing has taken the rest, the
// window still has room to paint and to say so.
inline constexpr std::size_t kLargeBlockHeadroom = 32 << 20;

// Room a paint of the window may take, with plenty to spare: a paint is
// made only while this much is free, since memory running out inside one
// leaves Qt's painting unsound for good.
inline constexpr std::size_t kPaintRoom = 8 << 20;

// Returns whether bytes more memory could be had now. Never throws.
bool RoomFor(std::size_t bytes);

// Gives what the heap holds free back to the system, as far as it can, so
// that it can be had for anything (under an address-space limit, memory
// the heap keeps free can be had only by the heap). Never throws.
void GiveBackFreeHeap();

// Throws std::bad_alloc unless bytes more memory, and kLargeBlockHeadroom
// beside them, could be had now; first runs the hook installed below.
void RequireRoom(std::size_t bytes = 0);

// What runs, on the thread that asked, when RequireRoom or GrowLargeBlock
// finds too little room, before they throw: such as letting go of memory
// held back for saying so.
using TRoomShortHook = void (*)();

// Installs hook (null for none); returns the one installed before.
TRoomShortHook SetRoomShortHook(TRoomShortHook hook);

// Runs the hook installed, then throws std::bad_alloc: how the blocks of
// either system say that there is no room.
[[noreturn]] void ThrowOutOfRoom();

// Returns block (null for none), of oldSize bytes, grown to newSize bytes,
// its contents kept, possibly at another address. Blocks are mapped from
// the system directly, so that growing one never needs its old and new
// memory at once: on Linux in huge pages where it offers them, so that
// filling them costs few page faults, grown by moving pages, not bytes; on
// Windows in address space reserved once, committed as the block grows.
// Throws std::bad_alloc when there is no room, kLargeBlockHeadroom left
// beside it; block is then intact.
void* GrowLargeBlock(void* block, std::size_t oldSize, std::size_t newSize);

// Gives the memory of the first bytes of block, as far as whole pages go,
// back to the system; their contents are lost, the rest stays.
void GiveBackLargeBlockStart(void* block, std::size_t bytes);

// Gives back block, of size bytes, which GrowLargeBlock returned; harmless
// on null.
void FreeLargeBlock(void* block, std::size_t size);
