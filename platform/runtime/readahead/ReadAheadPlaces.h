// SPDX-License-Identifier: GPL-3.0-or-later
// The folders read ahead of a walk, in its order: waiting for a place, queued, being read, read.
#pragma once

#include "FolderReader.h"
#include "KeptEntries.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Deeper than this helpers read only what the walk waits for: each opens a
// folder from the start folder, which costs a lookup per level, and a deep
// chain has nothing to read beside it.
inline constexpr std::size_t kMaxLevelsAhead = 64;

// A folder the walk will enter. Its key is its position in the walk's order:
// the index of each entry on the way from the start folder. It holds a place
// ahead of the walk while Pending, Reading or Done.
struct ReadFolder {
  enum class State { WalkReads, Deferred, Pending, Reading, Done, Taken };

  std::vector<std::uint32_t> key;
  std::string relative;  // from the start folder, "" for it, its names as the enumeration keeps them
  std::int32_t delimiters = 0;  // in its text as the walk builds it
  std::atomic<State> state = State::WalkReads;  // Done is the walk's to see without a lock
  KeptEntries entries;  // Done: what a helper read
  std::size_t room = 0;   // what the budget counts for it (ReadAheadBudget.h)
  bool settled = false;  // the budget counts it as read
  FolderIdentity identity;
};

// Returns the folder name at entry index of parent, as the walk will enter
// it; null when it lies too deep or its path is too long to be read ahead.
// Throws std::bad_alloc when memory runs out.
std::shared_ptr<ReadFolder> Subfolder(const ReadFolder& parent, std::uint32_t index, std::string_view name);

// Returns the folder at key (its position in the walk's order), relative
// to the start folder, whose text holds delimiters delimiters, for a folder
// the walk reads itself whose parent has no place; null when it lies too
// deep or its path is too long to be read ahead. Throws std::bad_alloc when
// memory runs out.
std::shared_ptr<ReadFolder> FolderAt(std::vector<std::uint32_t> key, std::string_view relative,
                                     std::int32_t delimiters);

// Which folders hold the places ahead of the walk, and which wait for one,
// always those the walk will reach soonest first. It owns every folder
// waiting, queued, being read or read and not yet given back; entries only
// point at them, so that no chain of folders owns another. It has no lock
// of its own: its owner holds one around every call, but for the count of
// places held, which the walk's thread may change without it.
class ReadAheadPlaces {
public:
  using Key = std::vector<std::uint32_t>;

  // places: how many folders may be queued, being read or read and not yet
  // taken (at least 1), and as many may wait for a place. Beyond, one the
  // walk will reach sooner than the latest waiting takes its place, and the
  // rest are read by the walk, so that however wide the folders, what is
  // kept of them stays bounded.
  explicit ReadAheadPlaces(std::size_t places) : places_(std::max<std::size_t>(places, 1)) {}

  // Queues subfolders, as places allow, within as many waiting for one.
  // Returns how many more are queued for a helper. Throws std::bad_alloc
  // when memory runs out, those that came in having places as they would;
  // those not queued are read by the walk.
  int Queue(const std::vector<std::shared_ptr<ReadFolder>>& subfolders);

  // Gives places to the waiting folders the walk will reach soonest: while
  // there is room, and, when full, in place of a queued one it will reach
  // later. Returns how many more are queued for a helper.
  int Refill();

  // Returns whether a folder is queued for a helper, and how many are.
  bool HasQueued() const { return !pending_.empty(); }
  std::size_t Queued() const { return pending_.size(); }

  // Returns the queued folder the walk will reach soonest. One is queued.
  const std::shared_ptr<ReadFolder>& Soonest() const { return *pending_.begin(); }

  // Takes the queued folder the walk will reach soonest, now being read.
  // One is queued.
  std::shared_ptr<ReadFolder> BeginSoonest();

  // Keeps folder, being read, as read. Throws std::bad_alloc when memory
  // runs out; folder is then as it was.
  void KeepRead(const std::shared_ptr<ReadFolder>& folder);

  // Takes folder out of the places ahead of the walk, into state to.
  void Leave(ReadFolder& folder, ReadFolder::State to);

  // Takes folder, queued or waiting for a place, from them: the walk is to
  // read it itself.
  void Withdraw(const std::shared_ptr<ReadFolder>& folder);

  // Drops every folder the walk has passed, at key or before it in its
  // order: those it took, and those it will never take (the tree changed
  // under it); left is told of each that leaves a place. Then gives the
  // places free to the waiting folders the walk will reach soonest, as
  // Refill. Returns how many more are queued for a helper.
  int Passed(const Key& key, const std::function<void(ReadFolder& folder)>& left);

  // Drops every folder.
  void Clear();

  // Returns how many places are held.
  std::size_t Held() const { return held_; }

private:
  struct EarlierInWalk {
    bool operator()(const std::shared_ptr<ReadFolder>& a, const std::shared_ptr<ReadFolder>& b) const {
      return a->key < b->key;
    }
  };
  using Folders = std::set<std::shared_ptr<ReadFolder>, EarlierInWalk>;

  const std::size_t places_;
  Folders waiting_;  // no place for them yet
  Folders pending_;  // queued for a helper
  Folders read_;     // read, and not yet given back by the walk
  std::atomic<std::size_t> held_ = 0;  // Pending, Reading or Done, not yet left
};
