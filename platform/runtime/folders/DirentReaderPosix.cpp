// SPDX-License-Identifier: GPL-3.0-or-later
#include "DirentReaderPosix.h"

#include "EntryAttributes.h"
#include "HelperThreads.h"
#include "KeptEntries.h"
#include "ReadAheadSeam.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// A thread is worth starting for this many links at least: a stat from a
// warm cache takes about as long as starting a thread.
constexpr std::size_t kStatsPerThread = 8;

// Gives the entries listed in which their attributes; their attr holds the
// type getdents64 gave meanwhile. Many are stat'ed by a few threads at once,
// as a cold disk serves many reads at once; the shares of threads that
// cannot be had are done here.
void StatInParallel(int fd, KeptEntries& entries, const std::vector<std::size_t>& which, const LinkLooks& looks) {
  if (which.empty()) return;
  const std::size_t threads =
      std::clamp<std::size_t>(which.size() / kStatsPerThread, 1, std::max<std::size_t>(looks.threads, 1));
  auto statShare = [&](std::size_t share) {
    for (std::size_t i = share; i < which.size(); i += threads) {
      KeptEntries::Entry& entry = entries[which[i]];
      entry.attr = AttributesOf(fd, entries.Name(which[i]).data(), static_cast<unsigned char>(entry.attr));
    }
  };
  std::vector<JoinedThread> helpers(threads - 1);
  std::vector<std::size_t> mine{0};
  for (std::size_t share = 1; share < threads; ++share) {
    if (!helpers[share - 1].Start([&statShare, share] { statShare(share); }, looks.mostAlive)) mine.push_back(share);
  }
  for (std::size_t share : mine) statShare(share);
}

}  // namespace

DirentReader::DirentReader() : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

const dirent64* DirentReader::Next(int fd, int& error) {
  for (;;) {
    if (position_ >= filled_) {
      const long got = syscall(SYS_getdents64, fd, buffer_.get(), kBufferSize);
      if (got <= 0) {
        error = got == 0 ? 0 : errno;
        Reset();
        return nullptr;
      }
      filled_ = static_cast<std::size_t>(got);
      position_ = 0;
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_.get() + position_);
    position_ += entry->d_reclen;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (const int seamError = SeamEntryError(name); seamError != 0) {
      error = seamError;
      Reset();
      return nullptr;
    }
    return entry;
  }
}

int ReadRest(int fd, DirentReader& reader, KeptEntries& entries, const LinkLooks& looks,
             const std::function<bool(std::size_t bytes)>& mayHold, std::size_t mostEntries, bool* more) {
  std::vector<std::size_t> needStat;
  int error = 0;
  if (more) *more = false;
  try {
    while (const dirent64* entry = reader.Next(fd, error)) {
      const bool later = NeedsStat(entry->d_type);
      if (later) needStat.push_back(entries.Count());
      entries.Add(entry->d_name, later ? entry->d_type : AttributesOf(fd, entry->d_name, entry->d_type));
      if (!entries.MayGrow(mayHold)) {
        reader.Reset();
        return EFBIG;
      }
      if (more && entries.Count() >= mostEntries && reader.Drained()) {
        *more = true;
        break;
      }
    }
  } catch (...) {
    reader.Reset();
    throw;
  }
  if (error == 0 && !mayHold(entries.Bytes())) return EFBIG;
  // Those read before an error are given with their attributes all the same.
  StatInParallel(fd, entries, needStat, looks);
  return error;
}

int OpenAgain(int dirFd, const std::vector<ReopenStep>& steps,
              const std::function<bool(const ReopenStep& step)>& mayOpen) {
  int fd = -1;
  for (const ReopenStep& step : steps) {
    bool may = true;
    try {
      may = !mayOpen || mayOpen(step);
    } catch (...) {
      if (fd >= 0) close(fd);
      throw;
    }
    if (!may) {
      if (fd >= 0) close(fd);
      errno = EACCES;
      return -1;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (step.noFollow ? O_NOFOLLOW : 0);
    const int next = openat(fd >= 0 ? fd : dirFd, step.name.c_str(), flags);
    if (fd >= 0) close(fd);
    fd = next;
    struct stat st;
    if (fd >= 0 && step.check && (fstat(fd, &st) != 0 || st.st_dev != step.device || st.st_ino != step.inode)) {
      close(fd);
      fd = -1;
      errno = ENOENT;  // not the folder it was
    }
    if (fd < 0) return -1;
  }
  return fd;
}
