// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadAheadPlaces.h"

#include "Paths.h"

#include <iterator>

std::shared_ptr<ReadFolder> Subfolder(const ReadFolder& parent, std::uint32_t index, std::string_view name) {
  // The 1 is for the delimiter, and is counted even below the start folder, where none is added.
  if (parent.key.size() >= kMaxLevelsAhead || parent.relative.size() + name.size() + 1 > kLongestRelative) return nullptr;
  auto folder = std::make_shared<ReadFolder>();
  folder->relative = parent.relative;
  if (!folder->relative.empty()) folder->relative += PathDelim;
  folder->relative += name;
  folder->key = parent.key;
  folder->key.push_back(index);
  folder->delimiters = parent.delimiters + 1;
  return folder;
}

std::shared_ptr<ReadFolder> FolderAt(std::vector<std::uint32_t> key, std::string_view relative,
                                     std::int32_t delimiters) {
  if (key.size() > kMaxLevelsAhead || relative.size() > kLongestRelative) return nullptr;
  auto folder = std::make_shared<ReadFolder>();
  folder->key = std::move(key);
  folder->relative = relative;
  folder->delimiters = delimiters;
  return folder;
}

int ReadAheadPlaces::Refill() {
  int queued = 0;
  while (!waiting_.empty()) {
    if (held_ >= places_) {
      // A place changes hands only from the latest queued folder to an earlier waiting one. With
      // two places, {3} and {5} queued and {4} waiting, {5} goes back to waiting and {4} is
      // queued, which returns 0; next {5} is not earlier than {4}, so the loop ends.
      if (pending_.empty() || !EarlierInWalk{}(*waiting_.begin(), *pending_.rbegin())) break;
      auto later = pending_.extract(std::prev(pending_.end()));
      later.value()->state = ReadFolder::State::Deferred;
      --held_;
      waiting_.insert(std::move(later));
      --queued;
    }
    auto sooner = waiting_.extract(waiting_.begin());
    sooner.value()->state = ReadFolder::State::Pending;
    ++held_;
    pending_.insert(std::move(sooner));
    ++queued;
  }
  return queued;
}

int ReadAheadPlaces::Queue(const std::vector<std::shared_ptr<ReadFolder>>& subfolders) {
  int queued = 0;
  try {
    for (const auto& subfolder : subfolders) {
      if (waiting_.size() >= places_) queued += Refill();  // places for those waiting first
      if (waiting_.size() >= places_) {
        // One passed over here keeps its state, so the walk reads it. The loop goes on, since a
        // later element may have an earlier key.
        if (!EarlierInWalk{}(subfolder, *waiting_.rbegin())) continue;
        waiting_.extract(std::prev(waiting_.end())).value()->state = ReadFolder::State::WalkReads;
      }
      // Folders compare by key alone, so one whose key is waiting already is not inserted and its
      // state stays untouched.
      if (waiting_.insert(subfolder).second) subfolder->state = ReadFolder::State::Deferred;
    }
  } catch (...) {
    Refill();  // those that came in still get places
    throw;
  }
  return queued + Refill();
}

std::shared_ptr<ReadFolder> ReadAheadPlaces::BeginSoonest() {
  // The copy keeps the folder alive past the erase. Until KeepRead it is in none of the sets,
  // though held_ still counts its place.
  std::shared_ptr<ReadFolder> folder = *pending_.begin();
  pending_.erase(pending_.begin());
  folder->state = ReadFolder::State::Reading;
  return folder;
}

void ReadAheadPlaces::KeepRead(const std::shared_ptr<ReadFolder>& folder) {
  // Inserted before the state changes: the insertion may throw, and once the state is Done the
  // walk may take the folder without the lock.
  read_.insert(folder);
  folder->state = ReadFolder::State::Done;
}

void ReadAheadPlaces::Leave(ReadFolder& folder, ReadFolder::State to) {
  folder.state = to;
  // No set is touched here: a folder taken by the walk stays in read_ until Passed drops it.
  --held_;
}

void ReadAheadPlaces::Withdraw(const std::shared_ptr<ReadFolder>& folder) {
  if (folder->state == ReadFolder::State::Pending) {
    pending_.erase(folder);
    Leave(*folder, ReadFolder::State::WalkReads);
  } else if (folder->state == ReadFolder::State::Deferred) {
    waiting_.erase(folder);
    folder->state = ReadFolder::State::WalkReads;
  }
}

int ReadAheadPlaces::Passed(const Key& key, const std::function<void(ReadFolder& folder)>& left) {
  // Keys compare element by element, a parent before its subfolders: passing {2} drops {1, 7} and
  // {2}, but keeps {2, 0} and {3}.
  auto drop = [&](Folders& folders, auto leave) {
    while (!folders.empty() && (*folders.begin())->key <= key) leave(*folders.extract(folders.begin()).value());
  };
  drop(waiting_, [](ReadFolder& f) { f.state = ReadFolder::State::WalkReads; });
  drop(pending_, [&](ReadFolder& f) {
    Leave(f, ReadFolder::State::WalkReads);
    left(f);
  });
  drop(read_, [&](ReadFolder& f) {
    // Its place was given up when it was taken; leaving again would count held_ down twice.
    if (f.state != ReadFolder::State::Done) return;  // taken already
    Leave(f, ReadFolder::State::Taken);
    left(f);
  });
  return Refill();
}

void ReadAheadPlaces::Clear() {
  waiting_.clear();
  pending_.clear();
  read_.clear();
}
