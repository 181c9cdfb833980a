// SPDX-License-Identifier: GPL-3.0-or-later
#include "LargeBlock.h"

#include <cstdlib>
#include <new>

// A null block makes realloc allocate afresh; when realloc fails the old block stays valid, so
// throwing loses nothing.
void* GrowLargeBlock(void* block, std::size_t, std::size_t newSize) {
  void* grown = std::realloc(block, newSize);
  if (!grown) throw std::bad_alloc();
  return grown;
}

void GiveBackLargeBlockStart(void*, std::size_t) {}

void FreeLargeBlock(void* block, std::size_t) { std::free(block); }
