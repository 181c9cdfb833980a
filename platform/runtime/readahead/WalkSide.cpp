// SPDX-License-Identifier: GPL-3.0-or-later
#include "WalkSide.h"

#include "HelperThreads.h"
#include "ReadsLeftBehind.h"
#include "SysError.h"
#include "WaitHandlingEvents.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

WalkSide walkSide;

const WalkPolicy& WalkSide::Policy() const {
  // Static because the caller gets a reference, which must outlive this call.
  static const WalkPolicy byDefault;
  return plan_ ? plan_->policy : byDefault;
}

bool WalkSide::ReadHangs(std::string_view folder) const {
  return ReadsLeftBehindOver(folder, std::chrono::milliseconds(Policy().hangingMilliseconds));
}

namespace {

// A check that runs on a thread of its own, as the walk waits for it or
// leaves it behind.
struct RunningCheck {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int result = 0;
  std::uint64_t leftBehind = 0;  // its note, once the walk stopped waiting for it
};

}  // namespace

// Runs check on a detached thread and returns its result. Gives NotAnsweringCode at once where
// reads already hang, and 0 when no thread could be started or the walk is to stop first.
int WalkSide::Check(std::string_view folder, std::function<int()> check) {
  if (ReadHangs(folder)) return NotAnsweringCode();
  // Owned by both the walk and the thread, so it lasts until the later of them is done with it.
  auto running = std::make_shared<RunningCheck>();
  const bool started = StartDetachedThread(
      [running, check = std::move(check)] {
        // Run without the lock, so that the walk can wait and handle events however long it takes.
        const int result = check();
        std::lock_guard lock(running->mutex);
        running->finished = true;
        running->result = result;
        // The walk left first and noted this check; now that it has returned, the volume no longer
        // counts as hanging on its account.
        if (running->leftBehind != 0) ForgetReadsLeftBehind(running->leftBehind);
        running->done.notify_all();
      },
      Policy().mostThreadsForTheWalk);
  if (!started) return 0;
  // Left running once the walk stops waiting, or what handling events
  // throws ends the wait, the check is noted as a read left behind.
  auto leave = [&] {
    std::lock_guard lock(running->mutex);
    // Decided under the lock: either the check has finished and no note is made, or the thread
    // finds the note when it finishes and gives it back.
    if (!running->finished) running->leftBehind = NoteReadsLeftBehind(folder);
  };
  std::unique_lock lock(running->mutex);
  bool finished = false;
  try {
    finished = WaitHandlingEvents(lock, running->done, plan_ ? plan_->wait : nullptr, nullptr,
                                  [&] { return running->finished; });
  } catch (...) {
    // An exception from handling events arrives with the lock let go, so leave can take it.
    leave();
    throw;
  }
  if (!finished) {
    // Here the wait returned with the lock held, and leave locks the same mutex, which would
    // deadlock.
    lock.unlock();
    leave();
    return 0;
  }
  return running->result;
}

void WalkSide::Begin(std::string_view folder, int mostThreads) {
  // The old session ends before the new one starts its helpers, and none is left over if ForWalk
  // throws or there is no plan.
  session_.reset();
  if (plan_) session_ = ReadAheadSession::ForWalk(folder, *plan_, mostThreads);
}

ReadAheadResult WalkSide::TakeAhead(const KeptEntries::Entry* entry, std::shared_ptr<ReadFolder>& ahead) {
  // The entry does not keep its folder alive: once that is gone, lock gives null and the walk
  // reads the folder itself.
  ahead = session_ && entry ? entry->ahead.lock() : nullptr;
  if (!ahead) return {};
  return session_->Take(ahead);
}

WalkRead WalkSide::ReadForWalk(WalkRequest request, bool& kept) {
  // Set first, so that the caller can rely on it when there is no session.
  kept = false;
  if (!session_) return {};
  return session_->ReadForWalk(std::move(request), kept);
}

std::shared_ptr<ReadFolder> WalkSide::PlaceOfStart(std::shared_ptr<const StartFolder> start) {
  // Needs a session, begun with Begin.
  session_->SetStartFolder(std::move(start));
  return session_->Start();
}

std::shared_ptr<ReadFolder> WalkSide::PlaceOfSubfolder(const std::shared_ptr<ReadFolder>& parent, std::uint32_t index,
                                                        std::string_view name, std::shared_ptr<ReadFolder> queued) {
  // A subfolder already queued keeps its place; only one without gets a new place, which needs a
  // session and may be null.
  return queued ? std::move(queued) : session_->WalkReads(parent, index, name);
}

void WalkSide::QueueSubfolders(const std::shared_ptr<ReadFolder>& folder, KeptEntries& entries, std::size_t pieceStart) {
  if (session_ && folder) session_->QueueSubfolders(folder, entries, static_cast<std::uint32_t>(pieceStart));
}

void SetFindReadAhead(const TReadAhead* plan) { walkSide.SetPlan(plan); }
