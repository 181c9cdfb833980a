// SPDX-License-Identifier: GPL-3.0-or-later
#include "LargeBlock.h"

#include <new>
#include <utility>

namespace {
TRoomShortHook roomShortHook = nullptr;
}

TRoomShortHook SetRoomShortHook(TRoomShortHook hook) { return std::exchange(roomShortHook, hook); }

void ThrowOutOfRoom() {
  // The hook runs before the throw, so what it frees is available while the exception is handled.
  if (roomShortHook) roomShortHook();
  throw std::bad_alloc();
}
