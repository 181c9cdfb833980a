// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one folder on a helper (Linux): opened relative to a descriptor
// with openat, or openat2 where the system has it, read with getdents64.
#include "FolderReader.h"

#include "FindFiles.h"
#include "ReadAheadSeam.h"
#include "SysError.h"

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>
#include <new>
#include <utility>

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

FolderIdentity IdentityOf(int fd) {
  FolderIdentity identity;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
  }
  return identity;
}

// Returns whether the walk may open a folder inside the one whose entries
// read are, and may then have to open this one again, knowing it by its
// identity: a folder of files alone, read whole, it never opens again.
bool MayBeOpenedAgain(const KeptEntries& read, bool more) {
  if (more) return true;
  for (std::size_t i = 0; i < read.Count(); ++i) {
    if (read[i].attr & faDirectory) return true;
  }
  return false;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(std::exchange(fd, -1));
}

// Whether the system has openat2 (Linux 5.6 on; not under qemu-user, nor
// where a seccomp filter refuses it): known once a call has said.
std::atomic<bool> noOpenat2 = false;

// Opens the folder relative (names joined by '/', none "." or "..") below
// the folder start, through no link: with openat2 held beneath start, or,
// where the system has no openat2, one name at a time with openat, none
// followed if a link (OpenAgain). Returns the descriptor, or -1 with errno
// set. Throws std::bad_alloc when memory runs out, with nothing left open.
int OpenBeneath(int start, const std::string& relative) {
  const ReadAheadSeam* seam = ReadAheadSeamInForce();
  if (!noOpenat2 && !(seam && seam->withoutOpenat2)) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const int fd = static_cast<int>(syscall(SYS_openat2, start, relative.c_str(), &how, sizeof how));
    if (fd >= 0 || errno != ENOSYS) return fd;
    noOpenat2 = true;
  }
  std::vector<ReopenStep> steps;
  for (std::size_t name = 0; name <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', name), relative.size());
    steps.push_back({relative.substr(name, end - name), true, false});
    name = end + 1;
  }
  return OpenAgain(start, steps, nullptr);
}

}  // namespace

StartFolder::StartFolder(int fd) : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}

StartFolder::~StartFolder() { CloseIfOpen(fd_); }

AheadRead ReadAheadOf(const StartFolder& start, const std::string& relative, HelperReader& reader,
                      KeptEntries& entries, FolderIdentity& identity,
                      const std::function<bool(std::size_t bytes)>& mayHold) {
  Descriptor fd(OpenBeneath(start.Fd(), relative));
  if (fd.Get() < 0) return {errno, false};
  bool more = false;
  const int error = ReadRest(fd.Get(), reader.Dirents(), entries, reader.Looks(), mayHold, kMostEntriesAhead, &more);
  if (error == EFBIG) return {0, false};  // no room given
  if (error != 0 || more) return {error, false};
  if (MayBeOpenedAgain(entries, false)) identity = IdentityOf(fd.Get());
  return {0, true};
}

namespace {

// Reads the next piece of fd into result, on a helper: what it read, and,
// when no more is to come, what ended it, the folder's end (ENOENT) or the
// error reading gave, as the enumeration itself would give it after them.
void ReadPiece(int fd, HelperReader& reader, WalkRead& result) {
  const int error = ReadRest(fd, reader.Dirents(), result.entries, reader.Looks(), [](std::size_t) { return true; },
                             kEntriesPerPiece, &result.more);
  result.kind = WalkRead::Kind::Read;
  result.error = error == 0 ? ENOENT : error;
}

}  // namespace

WalkRead ReadRequest(const WalkRequest& request, HelperReader& reader) {
  WalkRead result;
  try {
    if (request.rest) {
      SeamSeesLaterPiece();
      ReadPiece(request.dirFd, reader, result);
      return result;
    }
    auto seamLets = [](const ReopenStep& step) { return !step.check || SeamLetsRead(step.folder, true); };
    Descriptor reopened(request.steps.empty() ? -1 : OpenAgain(request.dirFd, request.steps, seamLets));
    const int reopenError = errno;
    result.kind = WalkRead::Kind::Failed;
    if (!request.steps.empty() && reopened.Get() < 0) {
      // Without a descriptor to be had, the folders on the way are not gone.
      result.reopenFailed = !IsOutOfDescriptors(reopenError);
      result.error = reopenError;
      return result;
    }
    if (!SeamLetsRead(request.folder, true)) {
      result.error = EACCES;
      return result;
    }
    if (const int error = SeamOpenError(request.folder); error != 0) {
      result.error = error;
      return result;
    }
    const int from = request.steps.empty() ? request.dirFd : reopened.Get();
    Descriptor fd(openat(from, request.name.c_str(), request.flags));
    result.error = errno;
    if (fd.Get() < 0) return result;
    ReadPiece(fd.Get(), reader, result);
    if (MayBeOpenedAgain(result.entries, result.more)) result.identity = IdentityOf(fd.Get());
    result.fd = fd.Release();
    result.reopenedFd = reopened.Release();
  } catch (const std::bad_alloc&) {
    // A later piece has moved the folder's position past what it read.
    result = {};
    if (request.rest) result.kind = WalkRead::Kind::OutOfMemory;
  }
  return result;
}

void Discard(WalkRead& read) {
  CloseIfOpen(read.fd);
  CloseIfOpen(read.reopenedFd);
  read = {};
}

void DiscardAbandoned(WalkRequest& request) {
  if (request.dirFd >= 0) close(std::exchange(request.dirFd, AT_FDCWD));
}
