// SPDX-License-Identifier: GPL-3.0-or-later
// The one read the walk waits for, handed to a helper and back without a lock.
#pragma once

#include "FolderReader.h"

#include <atomic>
#include <functional>

// The walk posts a read; a helper claims it, runs it and marks it done,
// unless the walk abandoned it meanwhile: the helper then gives back what
// the request and the result hold. One read at a time; every read posted
// ends taken, taken back or abandoned.
class WalkHandOver {
public:
  // The walk: posts request. Returns false, posting nothing, while a read it
  // abandoned still runs.
  bool Post(WalkRequest request);

  // The walk: takes back the read posted unless a helper has claimed it.
  // Returns whether it did.
  bool Unpost();

  // Returns whether a read is posted and not yet claimed.
  bool Posted() const { return state_ == State::Posted; }

  // Returns whether the read posted is done.
  bool Done() const { return state_ == State::Done; }

  // The walk: takes the result of the read, done.
  WalkRead TakeResult();

  // The walk: gives the read posted up, unclaimed, running or done. Returns
  // whether a helper runs it still, and so gives back what its request
  // holds once done.
  bool Abandon();

  // A helper: claims the read posted, if one is, tells claimed, runs it and
  // hands the result over. Returns whether it ran one.
  bool RunPosted(HelperReader& reader, const std::function<void()>& claimed);

  std::atomic<int> spinners = 0;        // helpers awake for the walk's next read, without the lock
  std::atomic<bool> walkWaits = false;  // the walk sleeps until a read is done

private:
  enum class State { Free, Posted, Running, Done, Abandoned };
  std::atomic<State> state_ = State::Free;
  WalkRequest request_;  // the walk's, unless it abandons the read while a helper runs it
  WalkRead result_;      // Done: for the walk
};
