// SPDX-License-Identifier: GPL-3.0-or-later
// A folder's entries kept in memory, in the order the system gave them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ReadFolder;

// The entries of one folder: their names back to back in one block, each
// followed by a NUL, so that a folder costs a few allocations, not one per
// entry. Filled by whoever reads the folder (the enumeration parking it, or
// a helper reading it ahead), then read by the walk's thread alone.
class KeptEntries {
public:
  struct Entry {
    std::size_t nameStart = 0;
    std::uint32_t nameLength = 0;
    int attr = 0;
    std::weak_ptr<ReadFolder> ahead;  // this subfolder, when it is queued to be read ahead of the walk
  };

  // Appends an entry named name with the attribute bits attr. Throws
  // std::bad_alloc when memory runs out, leaving the entries counted as they
  // were.
  void Add(std::string_view name, int attr) {
    const std::size_t start = names_.size();
    names_.append(name);
    names_.push_back('\0');
    entries_.push_back({start, static_cast<std::uint32_t>(name.size()), attr, {}});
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

  // Returns about how much memory the entries hold: what their blocks have
  // taken from the heap, not only what they fill.
  std::size_t Bytes() const { return names_.capacity() + entries_.capacity() * sizeof(Entry); }

  // Returns whether the entries may grow on, asking mayHold every 64th entry
  // added whether they may take what they take: often enough that a bound
  // is overshot by a few KiB at most, seldom enough that asking costs
  // nothing beside reading them.
  bool MayGrow(const std::function<bool(std::size_t bytes)>& mayHold) const {
    return Count() % 64 != 0 || mayHold(Bytes());
  }

  // Drops every entry and gives back their memory.
  void Clear() {
    entries_ = {};
    names_ = {};
  }

private:
  std::vector<Entry> entries_;
  std::string names_;
};
