// SPDX-License-Identifier: GPL-3.0-or-later
// What every system's helper makes of a read the walk waits for.
#pragma once

#include "KeptEntries.h"

// The part of a read's result that is the same on every system.
struct ReadOutcome {
  enum class Kind {
    Read,         // entries holds a piece of the folder's entries
    Failed,       // error says why it could not be opened or read
    Stopped,      // the walk is to stop; nothing was read for it
    OnItsOwn,     // no helper could read it, and nothing was read: the walk reads it itself
    OutOfMemory,  // memory ran out after the folder's position had moved: the walk cannot go on with it
  };
  Kind kind = Kind::OnItsOwn;
  KeptEntries entries;  // Read: in the order the system gave them
  bool more = false;    // Read: there may be more, to ask for as the next piece
  int error = 0;        // Failed: why; Read, when no more is to come: what ended the entries, their end or an error
};
