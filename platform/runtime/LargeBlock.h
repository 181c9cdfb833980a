// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for one buffer that grows to hundreds of MiB, such as a listing.
#pragma once

#include <cstddef>

// Returns block (null for none), of oldSize bytes, grown to newSize bytes,
// its contents kept, possibly at another address. Blocks are mapped from
// the system directly, so that growing one never needs its old and new
// memory at once: on Linux in huge pages where it offers them, so that
// filling them costs few page faults, grown by moving pages, not bytes; on
// Windows in address space reserved once, committed as the block grows.
// Throws std::bad_alloc when there is no room; block is then intact.
void* GrowLargeBlock(void* block, std::size_t oldSize, std::size_t newSize);

// Gives the memory of the first bytes of block, as far as whole pages go,
// back to the system; their contents are lost, the rest stays.
void GiveBackLargeBlockStart(void* block, std::size_t bytes);

// Gives back block, of size bytes, which GrowLargeBlock returned; harmless
// on null.
void FreeLargeBlock(void* block, std::size_t size);
