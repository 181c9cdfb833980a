// SPDX-License-Identifier: GPL-3.0-or-later
// The limits and rules of one walk's folder reads, chosen by the walk and handed whole to the enumeration.
#pragma once

#include "SysError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Every number the enumeration and its helpers go by; the enumeration holds
// none of its own. A walk gets a copy as it begins: what is set meanwhile
// counts from the next walk on.
struct WalkPolicy {
  // How many helper threads may read for the walk: 0 for none (the plain
  // enumeration), never more than mostThreadsAlive.
  int helpers = 64;
  // A walk starts with this many, and no more than there are processors:
  // enough for a warm tree, where more only contend.
  int firstHelpers = 4;
  // While every read is fast, one is added each time the walk has waited
  // waitsPerHelper times for a folder being read, up to this many, and no
  // more than there are processors beside the walk's.
  int mostFastHelpers = 12;
  int waitsPerHelper = 4;
  // Reads wait (a cold disk, a share) once they take this long on average
  // beyond the processor time they take; then helpers are added as there
  // are folders queued for them, up to helpers, so that as many reads wait
  // at once as there is work for.
  std::int64_t waitingMicroseconds = 500;
  // How many processors the rules above count; 0 for the system's.
  int processors = 0;

  // The rules these numbers make. Returns how many processors count, the
  // system having available.
  int Processors(int available) const { return processors > 0 ? processors : available; }
  // Returns how many helpers a walk starts with on processors.
  int FirstHelpers(int processors) const { return std::min(firstHelpers, processors); }
  // Returns how many helpers there may be on processors while reads are
  // fast: no more than the processors beside the walk's.
  int MostHelpersWhileFast(int processors) const {
    return std::clamp(processors - 1, 1, std::max(mostFastHelpers, 1));
  }
  // Returns whether a walk that has waited waited times for a folder being
  // read adds a helper now.
  bool AddsHelperAfter(int waited) const { return waited % std::max(waitsPerHelper, 1) == 0; }
  // Returns whether the walk reads alone, a helper only taking turns with
  // it, where a read that waited can be told from one queued for a
  // processor: on one processor while reads wait for nothing.
  bool WalkReadsAlone(int processors, bool readsWait) const { return processors == 1 && !readsWait; }

  // Threads alive at once in the process, those left behind in reads that
  // never return included: helpers and the threads that stat links, and,
  // beyond them up to mostThreadsForTheWalk, threads for the reads the
  // walk waits for, so that threads left behind do not make it read on
  // its own thread, where such a read would block the window.
  int mostThreadsAlive = 64;
  int mostThreadsForTheWalk = 128;
  // A walk that ends while helpers are inside reads leaves them behind;
  // once it ended this long ago and they still have not returned, reads on
  // that volume are taken to hang: the walk never makes one on its own
  // thread, where it would block the window, but reports the folder as not
  // answering.
  std::int64_t hangingMilliseconds = 1000;
  // Up to this many threads stat a folder's links at once, as a cold disk
  // serves many reads at once.
  int linkLookThreads = 16;

  // What is kept ahead of the walk: at most this many folders (and as many
  // again waiting for a place), helpers beginning one while the folders read
  // hold at most bytesAhead, and all they hold never passing bytesHeld.
  std::size_t foldersAhead = 4096;
  std::size_t bytesAhead = 4 << 20;
  std::size_t bytesHeld = 8 << 20;

  // How many folders the walk's enumerations may hold open at once (at
  // least 1), besides one descriptor per helper; fewer when the limit on
  // open files leaves less room (Linux; on Windows nothing is held open).
  int descriptorBudget = 64;

  // Whether an error from opening or reading a folder says only that there
  // is nothing to list there: such a folder is as good as gone.
  bool (*nothingToList)(int error) = IsNothingToList;
};
