// SPDX-License-Identifier: GPL-3.0-or-later
// The descriptors a walk's open enumerations hold on Linux: counted against one budget, the outermost first to give up.
#pragma once

#include "FindEnumerationPosix.h"

// Enumerations holding a descriptor (their folder's, or their way back),
// innermost first, linked through themselves: taking a descriptor in
// allocates nothing, so it cannot fail between opening a folder and owning
// it, nor while an enumeration ends. Each counts once against the budget.
// Which to park, and when, is the enumeration's to decide.
class DescriptorHolders {
public:
  // Sets the budget for a walk: budget (at least 1), or less when the limit
  // on open files in force leaves less room, an eighth of it. Returns it.
  int BeginWalk(int budget);

  // Returns whether more hold a descriptor than the budget allows.
  bool Over() const { return open_ > budget_; }

  // Returns whether e holds a descriptor: its folder's, or its way back.
  static bool Holds(const FindEnumeration& e) { return e.fd >= 0 || e.wayBack >= 0; }

  // Closes what e holds, its folder and its way back.
  void Close(FindEnumeration& e);

  // Forgets one of e's descriptors (its folder's, or its way back), which a
  // helper still reading from it keeps, to close once done.
  void Forget(FindEnumeration& e, int& fd);

  // Forgets e's folder's descriptor, which a helper still reading from it
  // keeps, to close once done: e's folder is then as good as gone.
  void LeaveToHelper(FindEnumeration& e);

  // Closes e's way back.
  void DropWayBack(FindEnumeration& e);

  // Gives e the descriptor fd, its folder's, closing its way back, which it
  // no longer needs; e is, or is about to be, the innermost.
  void Adopt(FindEnumeration& e, int fd);

  // Hands what ended, the enumeration inside the parked outer, holds to
  // outer as its way back: ended's folder (one level down) or ended's own
  // way back (one level more). Allocates nothing.
  void PassWayBack(FindEnumeration& ended, FindEnumeration& outer);

  // Returns the outermost holding a descriptor but spare, and, with
  // keepPieces, but one whose entries come in pieces still to read; null
  // when there is none.
  FindEnumeration* OldestBut(const FindEnumeration* spare, bool keepPieces) const;

  // Returns the innermost holding a descriptor, or null.
  FindEnumeration* Newest() const { return newest_; }

private:
  void Add(FindEnumeration& e);
  void Remove(FindEnumeration& e);

  FindEnumeration* newest_ = nullptr;
  FindEnumeration* oldest_ = nullptr;
  int open_ = 0;
  int budget_ = 64;
};
