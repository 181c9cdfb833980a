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

bool ReadAheadBudget::AddWithin(std::size_t more) {
  std::size_t now = counted_;
  do {
    // Tested again on each pass, as a failed exchange puts into now the count another thread has
    // just left, so folders growing at once cannot pass held_ together.
    if (now + more > held_) return false;
  } while (!counted_.compare_exchange_weak(now, now + more));
  TellSeam(now + more);
  return true;
}

bool ReadAheadBudget::Begin(ReadFolder& folder) {
  if (!AddWithin(kRoomPerFolder)) return false;
  folder.room = kRoomPerFolder;
  folder.settled = false;
  return true;
}

bool ReadAheadBudget::Hold(ReadFolder& folder, std::size_t bytes) {
  if (bytes <= folder.room) return true;
  // Only the growth is counted: from a room of 64 KiB to 100 KiB adds 36 KiB, and a refusal leaves
  // room as it was.
  if (!AddWithin(bytes - folder.room)) return false;
  folder.room = bytes;
  return true;
}

bool ReadAheadBudget::Settle(ReadFolder& folder, std::size_t bytes) {
  const bool blocked = !MayBegin();
  // A folder holding 10 KiB in a room of 64 KiB gives back 54 KiB.
  const std::size_t unused = bytes < folder.room ? folder.room - bytes : 0;
  folder.room -= unused;
  folder.settled = true;
  read_ += folder.room;
  counted_ -= unused;
  return blocked && MayBegin();
}

bool ReadAheadBudget::GiveBack(ReadFolder& folder) {
  const std::size_t room = std::exchange(folder.room, 0);
  // Only a settled folder was added to read_; taking off the room of another would wrap that
  // unsigned count.
  return Reduce(room, folder.settled ? room : 0);
}

bool ReadAheadBudget::Reduce(std::size_t less, std::size_t read) {
  const bool blocked = !MayBegin();
  read_ -= read;
  counted_ -= less;
  return blocked && MayBegin();
}
