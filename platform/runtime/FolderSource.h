// SPDX-License-Identifier: GPL-3.0-or-later
// How a helper thread reads one folder for a walk: the system's half of reading ahead.
#pragma once

#include "KeptEntries.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include "FolderReading.h"

#include <fcntl.h>
#include <sys/types.h>
#endif

// Which folder a folder read is, so that the enumeration can tell it again
// when it opens it anew: its device and inode on Linux; nothing on Windows,
// whose enumeration never opens a folder again.
struct FolderIdentity {
#ifndef _WIN32
  dev_t device = 0;
  ino_t inode = 0;
#endif
};

// The longest path, from the start folder, of a folder read ahead: what one
// call to open it takes.
#ifdef _WIN32
inline constexpr std::size_t kLongestRelative = 30000;
#else
inline constexpr std::size_t kLongestRelative = 4095;
#endif

// A folder the walk waits for comes in pieces of about this many entries,
// and one read ahead may have at most this many subfolders for the walk to
// enter, so that what is kept of a folder, and what is done with it at
// once, never grows with its width.
inline constexpr std::size_t kEntriesPerPiece = 4096;

// A folder of more entries than this is not read ahead: the walk reads it
// in pieces, so that a helper gives up on a wide folder early.
inline constexpr std::size_t kMostEntriesAhead = 2 * kEntriesPerPiece;

// The start folder of a walk, as helpers read the folders below it: on
// Linux a descriptor of its own, on Windows its \\?\ form. Safe to read
// from several threads at once.
class StartFolder {
public:
#ifdef _WIN32
  // systemFolder: the start folder in its \\?\ form, ending in '\'.
  explicit StartFolder(std::wstring systemFolder) : systemFolder_(std::move(systemFolder)) {}
  const std::wstring& SystemFolder() const { return systemFolder_; }
#else
  // Duplicates fd, the start folder open; Valid() says whether it could.
  explicit StartFolder(int fd);
  ~StartFolder();
  int Fd() const { return fd_; }
#endif
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;
  bool Valid() const;

private:
#ifdef _WIN32
  std::wstring systemFolder_;
#else
  int fd_ = -1;
#endif
};

// What one helper keeps from folder to folder: on Linux its read buffer.
class HelperReader {
public:
  // Throws std::bad_alloc when memory for it runs out.
  HelperReader();
#ifndef _WIN32
  DirentReader& Dirents() { return dirents_; }

private:
  DirentReader dirents_;
#endif
};

// Reads the folder relative (its names from the start folder, joined by the
// delimiter and written as the enumeration keeps them) below start, never
// through a link, into entries, in the order the system gives them, while
// mayHold(bytes) allows them that much memory. Returns whether the whole
// folder was read, with identity set; false when it could not be opened or
// read, holds more than kMostEntriesAhead entries, or mayHold said no.
// Throws std::bad_alloc when memory runs out.
bool ReadAheadOf(const StartFolder& start, const std::string& relative, HelperReader& reader, KeptEntries& entries,
                 FolderIdentity& identity, const std::function<bool(std::size_t bytes)>& mayHold);

// A folder the walk waits for, as the enumeration asks for it: opened
// anew, or, when rest is set, the next piece of one being read.
struct WalkRequest {
#ifdef _WIN32
  std::wstring pattern;  // FindFirstFileExW's, in the \\?\ form
  void* rest = nullptr;  // the find handle to read the next piece from
#else
  bool rest = false;     // read the next piece of dirFd itself
  int dirFd = AT_FDCWD;  // the folder name is opened relative to (AT_FDCWD: the working folder)
  std::vector<ReopenStep> steps;  // parked folders on the way from dirFd, opened again first
  std::string name;
  int flags = 0;  // openat's
#endif
  std::string folder;  // its text as the walk builds it, for a test's seam alone
};

// What a helper made of a WalkRequest.
struct WalkRead {
  enum class Kind { Read, Failed, Stopped, OnItsOwn } kind = Kind::OnItsOwn;
  KeptEntries entries;  // Read: a piece of its entries, in the order the system gave them
  bool more = false;    // Read: there may be more, to ask for as the next piece
  int error = 0;        // Failed: why it could not be opened or read; Read on Windows: the code that ended the entries
  FolderIdentity identity;
  bool requestKept = false;  // Stopped: the helper still reading keeps what the request holds
#ifdef _WIN32
  void* rest = nullptr;  // Read, with more: the find handle for the next pieces, for the walk to keep
#else
  int fd = -1;          // Read: the folder, open, for the walk to keep
  int reopenedFd = -1;  // Read, after steps: the last parked folder on the way, open, for the walk to keep
  bool reopenFailed = false;  // Failed: a parked folder on the way is gone
#endif
};

// Reads what request asks for, a piece, on a helper; Failed with the system's
// error when it cannot be opened (or a parked folder on the way is gone),
// OnItsOwn when memory runs out, for the walk to try itself. Never throws.
WalkRead ReadRequest(const WalkRequest& request, HelperReader& reader);

// Gives back what read holds that the walk will never take.
void Discard(WalkRead& read);

// Gives back what request holds, which its walk abandoned to the helper.
void DiscardAbandoned(WalkRequest& request);
