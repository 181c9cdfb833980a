// SPDX-License-Identifier: GPL-3.0-or-later
// The memory a walk's helpers may hold ahead of it: counted per folder as each begins, within one bound.
#pragma once

#include "ReadAheadPlaces.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

// The room any folder takes as a helper begins it, a thousand entries or
// so, more than most folders hold; it grows within it unchecked. Small
// enough that as many folders as there are helpers fit being read at once
// within the bound on what is held beside what is read.
inline constexpr std::size_t kRoomPerFolder = 64 << 10;

// What is held ahead of the walk never passes the bound held: what is
// counted is what the folders read hold and the room of those being read,
// counted from the moment each begins; a folder begins while the folders
// read hold at most ahead, and only while its room fits within held beside
// all that, and one that outgrows its room grows only while the count
// stays within it.
class ReadAheadBudget {
public:
  // held is raised, when less, to leave room for one folder beside ahead.
  ReadAheadBudget(std::size_t ahead, std::size_t held) : ahead_(ahead), held_(std::max(held, ahead + kRoomPerFolder)) {}

  // Returns whether a helper may begin a folder: while at most ahead is
  // held in folders read, and another folder's room fits within held.
  bool MayBegin() const { return read_ <= ahead_ && counted_ + kRoomPerFolder <= held_; }

  // Counts the room of folder, which a helper is to begin. Returns false,
  // counting nothing, when it no longer fits: the helper is not to begin it.
  bool Begin(ReadFolder& folder);

  // Lets folder, being read, hold bytes: within its room, or beyond as long
  // as what is counted stays within held. Returns whether it may.
  // Safe on any thread, one per folder.
  bool Hold(ReadFolder& folder, std::size_t bytes);

  // Counts folder, read, as holding bytes, giving back the room it did not
  // fill. Returns whether that let helpers begin again.
  bool Settle(ReadFolder& folder, std::size_t bytes);

  // Gives back all that folder counts, as it leaves the places ahead of the
  // walk. Returns whether that let helpers begin again. Safe on any thread.
  bool GiveBack(ReadFolder& folder);

  // Returns what is counted: held, and set aside for folders being read.
  std::size_t Counted() const { return counted_; }

private:
  // Takes less off what is counted, and off what the folders read hold by
  // read. Returns whether that let helpers begin again.
  bool Reduce(std::size_t less, std::size_t read);

  // Adds more to what is counted while the total stays within held.
  // Returns whether it did.
  bool AddWithin(std::size_t more);

  const std::size_t ahead_;
  const std::size_t held_;
  std::atomic<std::size_t> counted_ = 0;
  std::atomic<std::size_t> read_ = 0;  // of what is counted, held by folders read
};
