// SPDX-License-Identifier: GPL-3.0-or-later
// How a helper thread reads one folder for a walk: the system's half of reading ahead.
#pragma once

#ifdef _WIN32
#include "ReadRequestWindows.h"
#else
#include "ReadRequestPosix.h"
#endif
#include "KeptEntries.h"

#include <cstddef>
#include <functional>
#include <string>

// A folder the walk waits for comes in pieces of about this many entries,
// and one read ahead may have at most this many subfolders for the walk to
// enter, so that what is kept of a folder, and what is done with it at
// once, never grows with its width.
inline constexpr std::size_t kEntriesPerPiece = 4096;

// A folder of more entries than this is not read ahead: the walk reads it
// in pieces, so that a helper gives up on a wide folder early.
inline constexpr std::size_t kMostEntriesAhead = 2 * kEntriesPerPiece;

// What reading one folder ahead came to.
struct AheadRead {
  int error = 0;       // the system's, when it could not be opened or read part-way; else 0
  bool whole = false;  // every entry was read; with no error, it held more than kMostEntriesAhead, or no room was given
};

// Reads the folder relative (its names from the start folder, joined by the
// delimiter and written as the enumeration keeps them) below start, never
// through a link, into entries, in the order the system gives them, while
// mayHold(bytes) allows them that much memory, stopping once they hold
// kMostEntriesAhead. Returns the error met, and whether the whole folder
// was read, identity then set. Throws std::bad_alloc when memory runs out.
AheadRead ReadAheadOf(const StartFolder& start, const std::string& relative, HelperReader& reader,
                      KeptEntries& entries, FolderIdentity& identity,
                      const std::function<bool(std::size_t bytes)>& mayHold);

// Reads what request asks for, a piece, on a helper: Read, with the entries
// read and, when no more is to come, what ended them (the folder's end, or
// the error met part-way, given after them as the enumeration would give
// it), Failed with the system's error when it cannot be opened (or a
// parked folder on the way could not be opened again), OnItsOwn when memory runs out before
// anything was read, for the walk to try itself, and OutOfMemory when it
// runs out in a later piece, whose entries read and dropped the walk could
// not read again. Never throws.
WalkRead ReadRequest(const WalkRequest& request, HelperReader& reader);

// Gives back what read holds that the walk will never take.
void Discard(WalkRead& read);

// Gives back what request holds, which its walk abandoned to the helper.
void DiscardAbandoned(WalkRequest& request);
