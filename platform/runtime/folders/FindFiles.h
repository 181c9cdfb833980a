// SPDX-License-Identifier: GPL-3.0-or-later
// Folder enumeration: the entries of one folder, one at a time.
//
// What a walk may rely on:
// - Enumerations nest: one that begins while others are open is the
//   innermost. One ended while others inside it are open stays in the chain,
//   its entries dropped, until they have ended. A folder whose pattern names a
//   direct subfolder of the innermost open enumeration (its folder text
//   followed by one name and a delimiter) is opened relative to that
//   enumeration's folder and never through a link; any other pattern is
//   opened from its text as given.
// - At most a fixed number of folders are held open: the descriptor budget
//   of the walk's policy (WalkPolicy.h; its default without a plan), or an
//   eighth of the open-file limit in force when a walk begins, whichever is
//   less. Beyond that, or
//   when opening a folder fails for want of descriptors, the outermost open
//   enumeration is parked: the rest of its entries is read into memory and
//   its folder closed. It is opened again when the enumeration inside it
//   ends, or when one of its subfolders is to be opened: through that
//   subfolder's "..", or else from its nearest ancestor
//   still open (or from the text of the outermost), one name at a time and
//   never through a link; either way only if it is still the same folder
//   (same device and inode). Parking changes nothing of what the
//   enumeration yields, unless the folder itself has gone or been replaced
//   meanwhile: then it opens no further subfolder. No folder of a walk is
//   ever opened from a full path but the one a pattern names outright.
// - Memory grows with the depth of the walk, not with its square: an
//   enumeration opened relative to another keeps its own name only.
// - Entries come in the order the file system gives them; "." and ".." are
//   never yielded.
// - The module keeps its state in one thread's globals: one walk at a time,
//   on one thread.
// - Error codes are the system's: errno values on Linux, GetLastError values
//   on Windows.
// - Attribute bits on Linux: faDirectory (a folder, or a link that leads to
//   one), faSymLink (any symbolic link) and faHidden (a name that begins with
//   "."); never faReadOnly, faSysFile, faVolumeID or faArchive. On Windows:
//   the bits as the system gives them, which have these same values, and
//   faSymLink for a reparse point unless its tag is known to stand for no
//   other place (Wine reports links with tag 0: links too).
// - On Windows the enumeration is the system's own (FindFirstFileExW), which
//   holds no descriptors to budget and follows no link into a folder that
//   the walk does not ask for; the parking above is Linux's. A folder read
//   whole by a helper yields its entries from memory, filtered as those
//   streamed, its names kept as the system gave them. Every folder is
//   asked for in the \\?\ form: the pattern of a direct subfolder of the
//   innermost open enumeration as that folder's form with the name exactly
//   as the system gave it (so "dot." is never taken for "dot"), any other
//   made full from its text once.
#pragma once

#include "WalkPolicy.h"

#include <cstdint>
#include <string>
#include <string_view>

// Attribute bits of an entry.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;     // the name begins with "."
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;  // a folder, or a link that leads to one
inline constexpr int faArchive = 0x20;
inline constexpr int faSymLink = 0x400;   // a symbolic link, whatever it leads to
inline constexpr int faAnyFile = 0x3F;

struct FindEnumeration;

// One entry of an open enumeration, and the enumeration itself.
// Ends its enumeration, if still open, when it goes out of scope.
struct TSearchRec {
  std::string Name;  // the entry's name, bytes as the system gives them
  int Attr = 0;
  FindEnumeration* FindHandle = nullptr;

  TSearchRec() = default;
  TSearchRec(const TSearchRec&) = delete;
  TSearchRec& operator=(const TSearchRec&) = delete;
  ~TSearchRec();
};

// Opens the folder part of pattern (up to its last PathDelim; the current
// folder when it has none) and puts its first entry whose name matches the
// rest of the pattern ("*" and "*.*" match every name) and whose hidden,
// system, volume and folder bits all lie within attr into rec. Returns 0, or
// an error code when the folder cannot be opened or holds no such entry.
int FindFirst(std::string_view pattern, int attr, TSearchRec& rec);

// Puts the next matching entry into rec. Returns 0, or an error code when
// there are no more entries or reading the folder fails. Throws
// std::bad_alloc when memory runs out, here or on the helper reading a later
// piece of the folder (whose position it had moved past what it read).
int FindNext(TSearchRec& rec);

// Releases the enumeration of rec; harmless when it never began or has ended.
void FindClose(TSearchRec& rec);

// Returns 0 when the folder with the text folder is there and lists an
// entry (besides "." and ".."), else the system's code for what finding,
// opening or reading it met: ENOENT (ERROR_FILE_NOT_FOUND) when it lists
// none, as a listing that failed may read; NotAnsweringCode() at once, reading
// nothing, when reads on its volume hang. Read on a helper thread while
// the calling thread handles events through the plan's wait; 0, having
// learnt nothing, when that says to stop, or when no thread can be had.
// Throws std::bad_alloc when memory runs out.
int CheckFolder(std::string_view folder);

// What a walk will enter, so that its folders can be read ahead of it.
struct TReadAhead {
  std::int32_t nivel;  // the walk's level
  // Whether the walk enters the entry name, with the attribute bits attr,
  // whose text (its folder's text, the name and a delimiter) holds
  // delimiters delimiters: the walk's own rule, asked on any thread.
  bool (*enters)(std::string_view name, int attr, std::int32_t delimiters, std::int32_t nivel);
  // While the walk waits for a folder being read, called on its thread
  // every few milliseconds: handles events, and returns whether the walk is
  // to stop.
  bool (*wait)();
  // The limits and rules of the walk's reads: helpers, threads, memory,
  // descriptors, and which errors leave nothing to list.
  WalkPolicy policy;
};

// Installs the plan of the walks that begin from now on; null for none (the
// plain enumeration, by the default policy). With a plan whose policy
// allows helpers, helper threads read the folders of the walk: ahead of
// it, in its own order, those it will enter (as far as 64 levels below the
// start folder), handed to it whole; and any other it opens, while it
// waits. What the enumerations yield is what they would have yielded
// without, but for changes to the tree during the walk, which may be seen
// earlier. While the walk waits for a read, FindFirst calls the plan's wait
// every few milliseconds and fails with ECANCELED (on Windows
// ERROR_CANCELLED) as soon as it says to stop, without waiting for the
// helper, which ends on its own. The helpers hold one descriptor each (a
// folder of many links has a few more threads stat them through it; on
// Windows, a find handle while they read) and keep ahead what the policy's
// memory budget allows. A folder the walk waits for is read a piece of
// about 4,096 entries at a time, each while the walk waits, so that nothing
// kept of it grows with its width. How many helpers read, and when one is
// added, is the policy's. When no thread, descriptor or memory for a helper
// can be had, the thread that enumerates reads the folder itself, as
// without a plan.
void SetFindReadAhead(const TReadAhead* plan);

// Raises the soft limit on open files to the hard limit, as programs that
// walk trees commonly do at start-up; leaves it as it is when it cannot.
void RaiseOpenFileLimit();
