// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the folders a walk will enter on helper threads, ahead of it (Linux).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ReadFolder;

// The entries of a folder as the enumeration keeps them in memory, in the
// order the system gave them: their names back to back in one block, each
// followed by a NUL, so that a folder costs a few allocations, not one per
// entry.
class KeptEntries {
public:
  struct Entry {
    std::size_t nameStart = 0;
    std::uint32_t nameLength = 0;
    int attr = 0;
    std::weak_ptr<ReadFolder> ahead;  // this subfolder, when it is read ahead of the walk
  };

  // Appends an entry named name with the attribute bits attr.
  void Add(std::string_view name, int attr) {
    entries_.push_back({names_.size(), static_cast<std::uint32_t>(name.size()), attr, {}});
    names_.append(name);
    names_.push_back('\0');
  }

  // Returns how many entries there are.
  std::size_t Count() const { return entries_.size(); }

  // Returns entry index (below Count()).
  Entry& operator[](std::size_t index) { return entries_[index]; }
  const Entry& operator[](std::size_t index) const { return entries_[index]; }

  // Returns the name of entry index, which a NUL follows in memory.
  std::string_view Name(std::size_t index) const {
    return {names_.data() + entries_[index].nameStart, entries_[index].nameLength};
  }

  // Returns about how much memory the entries take.
  std::size_t Bytes() const { return names_.size() + entries_.size() * sizeof(Entry); }

  // Drops every entry and gives back their memory.
  void Clear() {
    entries_ = {};
    names_ = {};
  }

private:
  std::vector<Entry> entries_;
  std::string names_;
};

// What the walk gets of a folder read ahead.
struct ReadAheadResult {
  enum class Kind { Served, WalkReads, Stopped } kind = Kind::WalkReads;
  KeptEntries entries;  // Served: its entries, in the order the system gave them
  dev_t device = 0;
  ino_t inode = 0;
};

// Helper threads that read, in the walk's own order (depth first, each
// folder's entries in the order the system gave them), the folders the walk
// will enter: no name beginning with ".", no link, nothing beyond the level.
// They open each folder from the start folder without following any link,
// hold at most one descriptor each, and keep at most a few thousand folders
// and a few MiB of entries ahead of the walk. Everything but the helpers'
// own reading happens on the thread that made the session.
class ReadAheadSession {
public:
  // Starts threads helpers (at least 1) for a walk from the folder startFd
  // (which the session keeps a duplicate of), whose text holds
  // startDelimiters delimiters; nivel is the walk's level (0: any) and stop
  // tells whether the walk is to stop.
  ReadAheadSession(int startFd, std::int32_t startDelimiters, std::int32_t nivel, bool (*stop)(), int threads);

  // Tells the helpers to stop, without waiting for any system call of
  // theirs to return: each ends on its own.
  ~ReadAheadSession();

  ReadAheadSession(const ReadAheadSession&) = delete;
  ReadAheadSession& operator=(const ReadAheadSession&) = delete;

  // The start folder, as a folder the walk reads itself.
  const std::shared_ptr<ReadFolder>& Start() const { return start_; }

  // Returns the folder named name at entry index of parent (which the walk
  // reads or read itself), as a folder the walk reads itself; null when its
  // path is too long to be read ahead.
  std::shared_ptr<ReadFolder> WalkReads(const std::shared_ptr<ReadFolder>& parent, std::uint32_t index,
                                        std::string_view name);

  // Queues for reading ahead the subfolders among entries, those of folder,
  // that the walk will enter, as room allows, marking them in entries.
  void QueueSubfolders(const std::shared_ptr<ReadFolder>& folder, KeptEntries& entries);

  // Takes folder from the helpers: its entries when one has read it, or
  // WalkReads when the walk is to read it itself (no helper started it, or
  // reading it failed or found it too large). While a helper reads it, waits,
  // handling events every few milliseconds, and gives Stopped as soon as the
  // walk is to stop.
  ReadAheadResult Take(const std::shared_ptr<ReadFolder>& folder);

private:
  // Starts one more helper; the session's lock is held, or no helper runs.
  void AddHelperLocked();

  // Takes folder, which a helper has read.
  ReadAheadResult TakeRead(const std::shared_ptr<ReadFolder>& folder);

  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<ReadFolder> start_;
  std::vector<std::shared_ptr<ReadFolder>> taken_;  // taken, and still held by the session
};
