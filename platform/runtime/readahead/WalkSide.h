// SPDX-License-Identifier: GPL-3.0-or-later
// The walk's side of reading ahead, the same for every system's enumeration.
#pragma once

#include "FindFiles.h"
#include "KeptEntries.h"
#include "ReadAheadSession.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

// The plan set for walks, with its policy, the session of the walk under way, and the steps by which an enumeration has a folder read: from
// what a helper read ahead (TakeAhead), by a helper while the walk waits
// (ReadForWalk), or by the walk itself, which then queues the subfolders of
// what it read (PlaceOfStart, PlaceOfSubfolder, QueueSubfolders). One walk
// at a time, on one thread.
class WalkSide {
public:
  void SetPlan(const TReadAhead* plan) { plan_ = plan; }

  // Returns the policy of the plan set, or the default one without a plan.
  const WalkPolicy& Policy() const;

  // Begins the reading ahead of a walk from folder, when a plan is set whose
  // policy allows helpers, with at most mostThreads of them; that of any
  // walk before ends. Throws std::bad_alloc when memory runs out.
  void Begin(std::string_view folder, int mostThreads = INT_MAX);

  // Ends the reading ahead of the walk: its helpers go.
  void End() { session_.reset(); }

  // Returns whether the walk under way reads ahead.
  explicit operator bool() const { return session_ != nullptr; }

  // Returns whether a read of folder, on the walk's own thread, would hang,
  // as reads left behind on its volume by walks before do (ReadsLeftBehind.h):
  // the walk then reports the folder as not answering (NotAnsweringCode)
  // rather than block the window.
  bool ReadHangs(std::string_view folder) const;

  // Runs check, which looks at the folder with the text folder, on a thread
  // of its own while the walk handles events through the plan's wait, as
  // CheckFolder says. Returns what check returned; NotAnsweringCode(),
  // running nothing, when a read there would hang (ReadHangs); 0 when the
  // plan's wait says to stop first, or no thread can be had. A check left
  // running is noted as a read left behind until it returns. Throws
  // std::bad_alloc when memory runs out, and what handling events throws.
  int Check(std::string_view folder, std::function<int()> check);

  // Returns whether the walk reads alone for now, queueing nothing
  // (ReadAheadSession::WalkReadsAlone).
  bool ReadsAlone() const { return session_ && session_->WalkReadsAlone(); }

  // Gives the helpers the start folder open, without queueing anything yet.
  void SetStart(std::shared_ptr<const StartFolder> start) { session_->SetStartFolder(std::move(start)); }

  // Takes the folder the walk enters from entry (null: one it was not given
  // from memory), when it was queued to be read ahead: Served with its
  // entries when a helper read it, Stopped when the walk is to stop while
  // it waits for one reading it, else WalkReads, ahead then holding its
  // place, if any, for PlaceOfSubfolder. Throws std::bad_alloc when memory
  // runs out, and what handling events throws.
  ReadAheadResult TakeAhead(const KeptEntries::Entry* entry, std::shared_ptr<ReadFolder>& ahead);

  // Has a helper read request while the walk waits, as
  // ReadAheadSession::ReadForWalk does; OnItsOwn when the walk does not read
  // ahead. kept: whether the helper keeps what request holds, which the
  // walk must then forget, however this ends.
  WalkRead ReadForWalk(WalkRequest request, bool& kept);

  // Returns the start of a read the walk makes itself
  // (ReadAheadSession::BeginWalkRead); one not timed without reading ahead.
  ReadWaits::Start BeginWalkRead() const { return session_ ? session_->BeginWalkRead() : ReadWaits::Start{}; }

  // Counts how long the walk's own read of a folder, begun at began,
  // waited (ReadAheadSession::CountWalkRead); nothing without reading ahead.
  void CountWalkRead(const ReadWaits::Start& began) {
    if (session_) session_->CountWalkRead(began);
  }

  // The place among the folders read ahead of the start folder, which the
  // walk reads itself: start is the folder open, for the helpers to read
  // below once its subfolders are queued.
  std::shared_ptr<ReadFolder> PlaceOfStart(std::shared_ptr<const StartFolder> start);

  // The place of the folder named name that the walk reads itself, entered
  // from the entry index of parent: queued, its place from TakeAhead, if
  // any; null when it cannot have one (too deep, too long a path).
  std::shared_ptr<ReadFolder> PlaceOfSubfolder(const std::shared_ptr<ReadFolder>& parent, std::uint32_t index,
                                               std::string_view name, std::shared_ptr<ReadFolder> queued);

  // The place of the folder with the text folder at key, read by the walk
  // itself, whose parent has none (ReadAheadSession::PlaceOf).
  std::shared_ptr<ReadFolder> PlaceOf(std::string_view folder, std::vector<std::uint32_t> key) {
    return session_->PlaceOf(folder, std::move(key));
  }

  // Queues for reading ahead the subfolders among entries, the piece of
  // folder's entries whose first is its entry pieceStart. Throws
  // std::bad_alloc when memory runs out; those not queued the walk reads.
  void QueueSubfolders(const std::shared_ptr<ReadFolder>& folder, KeptEntries& entries, std::size_t pieceStart);

private:
  const TReadAhead* plan_ = nullptr;
  std::unique_ptr<ReadAheadSession> session_;
};

// The walk's.
extern WalkSide walkSide;

// Returns the index in its folder of the entry an enumeration gave last,
// entry next - 1 of its piece whose first is the folder's entry pieceStart.
inline std::uint32_t IndexOfLast(std::size_t pieceStart, std::size_t next) {
  return static_cast<std::uint32_t>(pieceStart + next - 1);
}
