// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadAheadBudget.h"

#include "ReadAheadSeam.h"

#include <utility>

namespace {

// Tells the seam in force, if any, what is counted now.
void TellSeam(std::size_t counted) {
  if (const ReadAheadSeam* seam = ReadAheadSeamInForce(); seam && seam->held) seam->held(counted);
}

}  // namespace

void ReadAheadBudget::Begin(ReadFolder& folder) {
  folder.room = kRoomPerFolder;
  TellSeam(counted_ += kRoomPerFolder);
}

bool ReadAheadBudget::Hold(ReadFolder& folder, std::size_t bytes) {
  if (bytes <= folder.room) return true;
  const std::size_t more = bytes - folder.room;
  std::size_t counted = counted_;
  do {
    // A failed exchange reloads counted, so the bound is checked again with what other threads
    // have counted meanwhile; a refusal leaves both the count and the room unchanged.
    if (counted + more > kMaxBytesHeld) return false;
  } while (!counted_.compare_exchange_weak(counted, counted + more));
  folder.room = bytes;
  TellSeam(counted + more);
  return true;
}

bool ReadAheadBudget::Settle(ReadFolder& folder, std::size_t bytes) {
  if (bytes >= folder.room) return false;
  const std::size_t unused = folder.room - bytes;
  folder.room = bytes;
  return Reduce(unused);
}

// Zeroing the room makes a second call take nothing more off the count.
bool ReadAheadBudget::GiveBack(ReadFolder& folder) { return Reduce(std::exchange(folder.room, 0)); }

bool ReadAheadBudget::Reduce(std::size_t less) {
  const std::size_t before = counted_.fetch_sub(less);
  // True only for the call that crosses the bound: 4200 KiB less 256 KiB gives true, 4096 KiB less
  // 256 KiB false, since helpers could already begin.
  return before > kMaxBytesAhead && before - less <= kMaxBytesAhead;
}
