// SPDX-License-Identifier: GPL-3.0-or-later
// Reading folders for a walk on helper threads: ahead of it, and those it waits for.
#pragma once

#include "FindFiles.h"
#include "FolderReader.h"
#include "KeptEntries.h"
#include "ReadWaits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct ReadFolder;

// What the walk gets of a folder read ahead.
struct ReadAheadResult {
  enum class Kind { Served, WalkReads, Stopped } kind = Kind::WalkReads;
  KeptEntries entries;  // Served: its entries, in the order the system gave them
  FolderIdentity identity;
};

// Helper threads for one walk. Ahead of the walk they read, in its own order
// (depth first, each folder's entries in the order the system gave them),
// the folders it will enter, opening each below the start folder without
// following any link; they keep at most a few thousand folders and a few MiB
// of entries ahead of it. Besides, they read the folders the walk reads
// itself, while it waits and handles events, so that no read the walk waits
// for blocks its thread. Everything but the helpers' own reading happens on
// the thread that made the session. Whatever threads or memory cannot be
// had, the walk gets every folder, from a helper or by reading it itself.
class ReadAheadSession {
public:
  // Starts up to threads helpers (fewer when fewer can be had, none when no
  // thread can) for a walk by plan from the folder text startText. Nothing
  // is read ahead before SetStartFolder. Throws std::bad_alloc when memory
  // runs out.
  ReadAheadSession(std::string_view startText, const TReadAhead& plan, int threads);

  // Tells the helpers to stop, without waiting for any system call of
  // theirs to return: each ends on its own.
  ~ReadAheadSession();

  // Returns a session for a walk by plan from the folder text startText,
  // with as many helpers as its policy allows, up to mostThreads; null when
  // that is none or no helper could be had. Throws std::bad_alloc when
  // memory runs out.
  static std::unique_ptr<ReadAheadSession> ForWalk(std::string_view startText, const TReadAhead& plan,
                                                   int mostThreads);

  ReadAheadSession(const ReadAheadSession&) = delete;
  ReadAheadSession& operator=(const ReadAheadSession&) = delete;

  // Returns whether the walk reads alone for now: on one processor, while
  // reads wait for nothing, a helper could only take turns with it, at a
  // cost per folder; the walk then queues nothing to read ahead either.
  bool WalkReadsAlone() const;

  // Returns the place of the folder with the text folder at key, which the
  // walk reads itself and whose parent has none (read while the walk read
  // alone); null when it cannot have one: too deep, too long a path, or not
  // below the start folder's text. Throws std::bad_alloc when memory runs out.
  std::shared_ptr<ReadFolder> PlaceOf(std::string_view folder, std::vector<std::uint32_t> key);

  // Returns whether any helper runs: none when no thread could be had.
  bool Helps() const;

  // Has a helper read what request asks for (ReadRequest). While it reads,
  // waits, handling events every few milliseconds; gives Stopped as soon as
  // the walk is to stop, without waiting for the helper, and OnItsOwn when
  // no helper can do it: none runs, or none is free for it at once and none
  // may be added (the walk then reads the folder itself). However it
  // ends, an exception from the events included, a read not handed back is
  // abandoned; kept then says whether the helper still reading keeps what
  // request holds, to give back once done (the walk must forget it).
  WalkRead ReadForWalk(WalkRequest request, bool& kept);

  // Returns the start of a read the walk makes itself, timed less often
  // than one read ahead.
  ReadWaits::Start BeginWalkRead() const;

  // Counts, with the helpers' reads, how long the walk's own read of a
  // folder, begun at began on the walk's thread, waited: on one processor
  // the walk reads alone while reads wait for nothing, and its own reads
  // tell when they begin to.
  void CountWalkRead(const ReadWaits::Start& began);

  // Gives the helpers the start folder: from now on they may read ahead.
  // One that is not Valid() changes nothing.
  void SetStartFolder(std::shared_ptr<const StartFolder> start);

  // The start folder, as a folder the walk reads itself.
  const std::shared_ptr<ReadFolder>& Start() const { return start_; }

  // Returns the folder named name at entry index of parent (which the walk
  // reads or read itself), as a folder the walk reads itself; null when it
  // lies too deep or its path is too long to be read ahead.
  std::shared_ptr<ReadFolder> WalkReads(const std::shared_ptr<ReadFolder>& parent, std::uint32_t index,
                                        std::string_view name);

  // Queues for reading ahead the subfolders among entries, a piece of those
  // of folder whose first is its entry firstIndex, that the walk will enter,
  // marking them in entries: as many as there are places for now, the
  // others as places come free, always the ones the walk will reach
  // soonest. Throws std::bad_alloc when memory runs out; those not queued
  // then are read by the walk.
  void QueueSubfolders(const std::shared_ptr<ReadFolder>& folder, KeptEntries& entries, std::uint32_t firstIndex);

  // Takes folder from the helpers: its entries when one has read it, or
  // WalkReads when the walk is to read it itself (no helper began it, or
  // reading it failed or found it too large). While a helper reads it,
  // waits, handling events every few milliseconds, and gives Stopped as
  // soon as the walk is to stop. Throws std::bad_alloc when memory runs out,
  // and what handling events throws.
  ReadAheadResult Take(const std::shared_ptr<ReadFolder>& folder);

private:
  // Takes folder, which a helper has read.
  ReadAheadResult TakeRead(const std::shared_ptr<ReadFolder>& folder);

  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<ReadFolder> start_;
  std::size_t takenSinceGiveBack_ = 0;
};
