// SPDX-License-Identifier: GPL-3.0-or-later
// The memory a walk's helpers may hold ahead of it: counted per folder as each begins, within one bound.
#pragma once

#include "ReadAheadPlaces.h"

#include <atomic>
#include <cstddef>

// Helpers begin a folder while at most this much is counted ahead of the
// walk: thousands of ordinary folders.
inline constexpr std::size_t kMaxBytesAhead = 4 << 20;

// The room any folder takes as a helper begins it, some thousands of
// entries, more than nearly every folder holds; it grows within it
// unchecked.
inline constexpr std::size_t kRoomPerFolder = 256 << 10;

// What is held ahead of the walk never passes this, however many helpers
// read: each folder counts its room from the moment it begins, and helpers
// begin only while at most kMaxBytesAhead is counted, so that beginning
// never brings the count past kMaxBytesAhead + kRoomPerFolder; a folder
// that outgrows its room grows only while the count stays within this.
inline constexpr std::size_t kMaxBytesHeld = 8 << 20;
static_assert(kMaxBytesAhead + kRoomPerFolder <= kMaxBytesHeld);

class ReadAheadBudget {
public:
  // Returns whether a helper may begin a folder: while at most
  // kMaxBytesAhead is counted.
  bool MayBegin() const { return counted_ <= kMaxBytesAhead; }

  // Counts the room of folder, which a helper begins.
  void Begin(ReadFolder& folder);

  // Lets folder, being read, hold bytes: within its room, or beyond as long
  // as what is counted stays within kMaxBytesHeld. Returns whether it may.
  // Safe on any thread, one per folder.
  bool Hold(ReadFolder& folder, std::size_t bytes);

  // Gives back the room folder, read, does not fill: it counts what it
  // holds. Returns whether that let helpers begin again.
  bool Settle(ReadFolder& folder, std::size_t bytes);

  // Gives back all that folder counts, as it leaves the places ahead of the
  // walk. Returns whether that let helpers begin again.
  bool GiveBack(ReadFolder& folder);

  // Returns what is counted.
  std::size_t Counted() const { return counted_; }

private:
  // Takes less off what is counted. Returns whether that let helpers begin again.
  bool Reduce(std::size_t less);

  std::atomic<std::size_t> counted_ = 0;
};
