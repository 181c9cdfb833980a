// SPDX-License-Identifier: GPL-3.0-or-later
#include "WalkHandOver.h"

#include <utility>

bool WalkHandOver::Post(WalkRequest request) {
  if (state_ != State::Free) return false;  // an abandoned one still runs
  request_ = std::move(request);
  // Set last: a helper that sees Posted may read request_ at once.
  state_ = State::Posted;
  return true;
}

bool WalkHandOver::Unpost() {
  State posted = State::Posted;
  // Races with the claim in RunPosted; exactly one of the two exchanges finds Posted and wins.
  return state_.compare_exchange_strong(posted, State::Free);
}

WalkRead WalkHandOver::TakeResult() {
  WalkRead result = std::move(result_);
  result_ = {};
  state_ = State::Free;
  return result;
}

bool WalkHandOver::Abandon() {
  if (Unpost()) return false;
  State running = State::Running;
  // The helper may finish just before this exchange. It then fails, the state is Done, and the
  // result is the walk's to discard.
  if (state_.compare_exchange_strong(running, State::Abandoned)) return true;
  if (state_ == State::Done) {
    Discard(result_);
    state_ = State::Free;
  }
  return false;
}

bool WalkHandOver::RunPosted(HelperReader& reader, const std::function<void()>& claimed) {
  State posted = State::Posted;
  if (!state_.compare_exchange_strong(posted, State::Running)) return false;
  claimed();
  result_ = ReadRequest(request_, reader);
  State running = State::Running;
  // Fails only when Abandon got in first. Request and result are then the helper's to give back,
  // and Free comes last so that Post cannot overwrite them meanwhile.
  if (!state_.compare_exchange_strong(running, State::Done)) {
    DiscardAbandoned(request_);
    Discard(result_);
    state_ = State::Free;
  }
  return true;
}
