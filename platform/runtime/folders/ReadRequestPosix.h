// SPDX-License-Identifier: GPL-3.0-or-later
// What a helper is asked to read for a walk on Linux, and what it gives back.
#pragma once

#include "DirentReaderPosix.h"
#include "ReadOutcome.h"
#include "WalkPolicy.h"

#include <fcntl.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// Which folder a folder read is, so that the enumeration can tell it again
// when it opens it anew: its device and inode.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// The longest path, from the start folder, of a folder read ahead: what one
// call to open it takes.
inline constexpr std::size_t kLongestRelative = 4095;

// The start folder of a walk, as helpers read the folders below it: a
// descriptor of its own, safe to read from several threads at once.
class StartFolder {
public:
  // Duplicates fd, the start folder open; Valid() says whether it could.
  explicit StartFolder(int fd);
  ~StartFolder();
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;
  int Fd() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// What one helper keeps from folder to folder: its read buffer, and who
// stats the links of a folder it reads, as the walk's policy says.
class HelperReader {
public:
  // Throws std::bad_alloc when memory for it runs out.
  explicit HelperReader(const WalkPolicy& policy)
      : looks_{static_cast<std::size_t>(std::max(policy.linkLookThreads, 1)), policy.mostThreadsAlive} {}
  DirentReader& Dirents() { return dirents_; }
  const LinkLooks& Looks() const { return looks_; }

private:
  DirentReader dirents_;
  LinkLooks looks_;
};

// A folder the walk waits for, as the enumeration asks for it: opened anew
// (name, relative to dirFd after the parked folders of steps), or, with
// rest, the next piece of dirFd itself. dirFd belongs to the enumeration,
// unless the walk abandons the read while a helper runs it: the helper then
// closes it once done.
struct WalkRequest {
  bool rest = false;
  int dirFd = AT_FDCWD;  // AT_FDCWD: the working folder
  std::vector<ReopenStep> steps;
  std::string name;
  int flags = 0;  // openat's
  std::string folder;  // its text as the walk builds it, for a test's seam alone
};

// What a helper made of a WalkRequest.
struct WalkRead : ReadOutcome {
  FolderIdentity identity;
  int fd = -1;          // Read: the folder, open, for the walk to keep
  int reopenedFd = -1;  // Read, after steps: the last parked folder on the way, open, for the walk to keep
  bool reopenFailed = false;  // Failed: a parked folder on the way could not be opened again
};
