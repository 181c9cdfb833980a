// SPDX-License-Identifier: GPL-3.0-or-later
#include "WalkSide.h"

#include "ReadsLeftBehind.h"

#include <chrono>
#include <utility>

WalkSide walkSide;

const WalkPolicy& WalkSide::Policy() const {
  static const WalkPolicy byDefault;
  return plan_ ? plan_->policy : byDefault;
}

bool WalkSide::ReadHangs(std::string_view folder) const {
  return ReadsLeftBehindOver(folder, std::chrono::milliseconds(Policy().hangingMilliseconds));
}

void WalkSide::Begin(std::string_view folder, int mostThreads) {
  session_.reset();
  if (plan_) session_ = ReadAheadSession::ForWalk(folder, *plan_, mostThreads);
}

ReadAheadResult WalkSide::TakeAhead(const KeptEntries::Entry* entry, std::shared_ptr<ReadFolder>& ahead) {
  ahead = session_ && entry ? entry->ahead.lock() : nullptr;
  if (!ahead) return {};
  return session_->Take(ahead);
}

WalkRead WalkSide::ReadForWalk(WalkRequest request, bool& kept) {
  kept = false;
  if (!session_) return {};
  return session_->ReadForWalk(std::move(request), kept);
}

std::shared_ptr<ReadFolder> WalkSide::PlaceOfStart(std::shared_ptr<const StartFolder> start) {
  session_->SetStartFolder(std::move(start));
  return session_->Start();
}

std::shared_ptr<ReadFolder> WalkSide::PlaceOfSubfolder(const std::shared_ptr<ReadFolder>& parent, std::uint32_t index,
                                                        std::string_view name, std::shared_ptr<ReadFolder> queued) {
  return queued ? std::move(queued) : session_->WalkReads(parent, index, name);
}

void WalkSide::QueueSubfolders(const std::shared_ptr<ReadFolder>& folder, KeptEntries& entries, std::size_t pieceStart) {
  if (session_ && folder) session_->QueueSubfolders(folder, entries, static_cast<std::uint32_t>(pieceStart));
}

void SetFindReadAhead(const TReadAhead* plan) { walkSide.SetPlan(plan); }
