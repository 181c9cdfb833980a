// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadAhead.h"

#include "EntryAttributes.h"
#include "FindFiles.h"
#include "Pump.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr std::size_t kMaxFoldersAhead = 4096;
// Helpers begin a folder while at most kMaxBytesAhead is held ahead of the
// walk, and any folder may grow to kMaxBytesPerFolder: so with at most
// kMostHelpers helpers, what is held stays within kMaxBytesHeld, to which a
// larger folder may grow while the others leave room.
constexpr std::size_t kMaxBytesAhead = 4 << 20;
constexpr std::size_t kMaxBytesPerFolder = 256 << 10;
constexpr std::size_t kMaxBytesHeld = 8 << 20;
// Deeper than this the walk reads on its own: each helper opens a folder
// from the start folder, which costs a lookup per level, and a deep chain
// has nothing to read beside it.
constexpr std::size_t kMaxLevelsAhead = 64;
constexpr std::size_t kBufferSize = 32 << 10;
constexpr int kFirstHelpers = 4;
constexpr int kMostHelpers = 16;
constexpr int kWaitsPerHelper = 4;
constexpr std::size_t kStatThreads = 16;
constexpr std::size_t kStatsPerThread = 8;
constexpr auto kFirstWait = std::chrono::milliseconds(2);
constexpr auto kPumpEvery = std::chrono::milliseconds(5);
constexpr std::size_t kTakenAtOnce = 64;
constexpr auto kSpinFor = std::chrono::microseconds(200);

}  // namespace

// A folder the walk will enter. Its key is its position in the walk's order:
// the index of each entry on the way from the start folder.
struct ReadFolder {
  enum class State { Pending, Reading, Done, WalkReads };

  std::vector<std::uint32_t> key;
  std::string relative;  // from the start folder, "" for it
  std::string name;
  std::int32_t delimiters = 0;  // in its text as the walk builds it
  std::atomic<State> state = State::WalkReads;  // Done is final, and the walk's to see without the lock
  KeptEntries entries;  // Done: what a helper read
  std::size_t bytes = 0;  // its entries', counted as held ahead of the walk
  dev_t device = 0;
  ino_t inode = 0;
};

namespace {

// The folder name at entry index of parent, as the walk will enter it; null
// when it lies too deep or its path is too long to be read ahead.
std::shared_ptr<ReadFolder> Subfolder(const ReadFolder& parent, std::uint32_t index, std::string_view name) {
  if (parent.key.size() >= kMaxLevelsAhead) return nullptr;
  auto folder = std::make_shared<ReadFolder>();
  folder->relative = parent.relative;
  if (!folder->relative.empty()) folder->relative += '/';
  folder->relative += name;
  if (folder->relative.size() >= PATH_MAX) return nullptr;
  folder->key = parent.key;
  folder->key.push_back(index);
  folder->name = name;
  folder->delimiters = parent.delimiters + 1;
  return folder;
}

struct EarlierInWalk {
  bool operator()(const std::shared_ptr<ReadFolder>& a, const std::shared_ptr<ReadFolder>& b) const {
    return a->key < b->key;
  }
};

// Waits, without sleeping, for a helper to finish reading folder, as long
// as a read from the kernel's cache takes: a thread put to sleep would be
// woken later than that.
void WaitBriefly(const ReadFolder& folder) {
  const auto until = std::chrono::steady_clock::now() + kSpinFor;
  while (folder.state == ReadFolder::State::Reading && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
}

// Gives the entries listed in which their attributes, each needing stat:
// links, whose target may lie anywhere on a cold disk. Many of them are
// stat'ed by a few threads at once, as the disk serves many reads at once.
void StatInParallel(int fd, KeptEntries& entries, const std::vector<std::size_t>& which) {
  auto statFrom = [&](std::size_t first, std::size_t step) {
    for (std::size_t i = first; i < which.size(); i += step) {
      KeptEntries::Entry& entry = entries[which[i]];
      entry.attr = AttributesOf(fd, entries.Name(which[i]).data(), static_cast<unsigned char>(entry.attr));
    }
  };
  const std::size_t threads = std::min<std::size_t>(kStatThreads, which.size() / kStatsPerThread);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(statFrom, t, threads);
  statFrom(0, std::max<std::size_t>(threads, 1));
  for (auto& helper : helpers) helper.join();
}

// Reads the folder relative to startFd, never through a link, while
// mayHold(bytes) lets its entries take that much memory. Returns false when
// it cannot, or when they would take more.
template <class MayHold>
bool ReadFolderAhead(int startFd, ReadFolder& folder, MayHold mayHold) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  int fd = static_cast<int>(syscall(SYS_openat2, startFd, folder.relative.c_str(), &how, sizeof how));
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  folder.device = st.st_dev;
  folder.inode = st.st_ino;
  thread_local const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  std::vector<std::size_t> needStat;  // entries whose attributes want stat; their attr holds the type meanwhile
  while (ok) {
    long got = syscall(SYS_getdents64, fd, buffer.get(), kBufferSize);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (long position = 0; position < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + position);
      position += entry->d_reclen;
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      const bool later = NeedsStat(entry->d_type);
      if (later) needStat.push_back(folder.entries.Count());
      folder.entries.Add(name, later ? entry->d_type : AttributesOf(fd, entry->d_name, entry->d_type));
    }
    ok = mayHold(folder.entries.Bytes());
  }
  if (ok) StatInParallel(fd, folder.entries, needStat);
  close(fd);
  if (!ok) folder.entries.Clear();
  return ok;
}

}  // namespace

// The session owns every folder queued, being read or read and not yet
// taken; entries only point at them, so that no chain of folders owns
// another.
struct ReadAheadSession::Shared {
  std::mutex mutex;
  std::condition_variable work;  // a folder to read, or room to read it
  std::condition_variable read;  // a folder read
  std::set<std::shared_ptr<ReadFolder>, EarlierInWalk> pending;
  std::set<std::shared_ptr<ReadFolder>> read_;  // read, and not yet given back by the walk
  std::atomic<std::size_t> foldersAhead = 0;  // queued, being read or read, and not yet taken
  std::atomic<std::size_t> bytesAhead = 0;    // of the folders read and not yet taken, and being read
  bool stopping = false;
  bool walkWaits = false;  // the walk waits for a folder being read
  int helpers = 0;  // threads still running
  int mostHelpers = 0;  // how many the session may start
  int waits = 0;        // times the walk found a folder still being read
  int readers = 0;  // of those, inside a folder read
  std::condition_variable ended;
  int startFd = -1;
  std::int32_t nivel = 0;
  bool (*stop)() = nullptr;

  ~Shared() {
    if (startFd >= 0) close(startFd);
  }

  bool WillEnter(std::string_view name, int attr, std::int32_t delimiters) const {
    return !name.starts_with('.') && (attr & faDirectory) && !(attr & faSymLink) &&
           (nivel == 0 || delimiters <= nivel);
  }

  // The subfolders of folder among entries that the walk will enter, each
  // marked in entries; made without the lock, since nothing else sees them.
  std::vector<std::shared_ptr<ReadFolder>> Subfolders(const ReadFolder& folder, KeptEntries& entries) const {
    std::vector<std::shared_ptr<ReadFolder>> subfolders;
    for (std::uint32_t i = 0; i < entries.Count(); ++i) {
      KeptEntries::Entry& entry = entries[i];
      if (!WillEnter(entries.Name(i), entry.attr, folder.delimiters + 1)) continue;
      std::shared_ptr<ReadFolder> child = Subfolder(folder, i, entries.Name(i));
      if (!child) continue;
      child->state = ReadFolder::State::Pending;
      entry.ahead = child;
      subfolders.push_back(std::move(child));
    }
    return subfolders;
  }

  // Queues subfolders (in the walk's order) as room allows: when full, one
  // that the walk enters before the last one pending takes its place. Those
  // left out are read by the walk itself. The lock is held.
  void QueueLocked(std::vector<std::shared_ptr<ReadFolder>>& subfolders) {
    int queued = 0;
    for (auto& subfolder : subfolders) {
      if (foldersAhead >= kMaxFoldersAhead) {
        if (pending.empty() || !EarlierInWalk{}(subfolder, *pending.rbegin())) break;
        (*pending.rbegin())->state = ReadFolder::State::WalkReads;
        pending.erase(std::prev(pending.end()));
        --foldersAhead;
      }
      pending.insert(std::move(subfolder));
      ++foldersAhead;
      ++queued;
    }
    // Wake as many helpers as there are new folders, not all of them each time.
    for (int i = 0; i < std::min(queued, helpers); ++i) work.notify_one();
  }

  // Lets folder, being read, hold bytes, counted as held ahead of the walk:
  // up to kMaxBytesPerFolder at once, beyond only within kMaxBytesHeld.
  // Returns whether it may.
  bool Hold(ReadFolder& folder, std::size_t bytes) {
    if (bytes <= folder.bytes) return true;
    const std::size_t more = bytes - folder.bytes;
    if (bytes <= kMaxBytesPerFolder) {
      bytesAhead += more;
    } else {
      std::size_t held = bytesAhead;
      do {
        if (held + more > kMaxBytesHeld) return false;
      } while (!bytesAhead.compare_exchange_weak(held, held + more));
    }
    folder.bytes = bytes;
    return true;
  }

  // Stops counting bytes as held ahead of the walk. Returns whether that
  // brought what is held back within the room in which helpers begin a
  // folder, so that those waiting for room are to be woken.
  bool Release(std::size_t bytes) {
    const std::size_t before = bytesAhead.fetch_sub(bytes);
    return before > kMaxBytesAhead && before - bytes <= kMaxBytesAhead;
  }

  // A helper: reads the earliest pending folder while there is room.
  void Help() {
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stopping || (!pending.empty() && bytesAhead <= kMaxBytesAhead); });
      if (stopping) break;
      std::shared_ptr<ReadFolder> folder = *pending.begin();
      pending.erase(pending.begin());
      folder->state = ReadFolder::State::Reading;
      ++readers;
      lock.unlock();
      bool ok = ReadFolderAhead(startFd, *folder, [&](std::size_t bytes) { return Hold(*folder, bytes); });
      std::vector<std::shared_ptr<ReadFolder>> subfolders;
      if (ok) subfolders = Subfolders(*folder, folder->entries);
      lock.lock();
      --readers;
      if (stopping) break;
      if (ok) {
        QueueLocked(subfolders);
        read_.insert(folder);
        folder->state = ReadFolder::State::Done;
      } else {
        if (Release(folder->bytes)) work.notify_all();
        folder->state = ReadFolder::State::WalkReads;
      }
      if (walkWaits) read.notify_one();
    }
    --helpers;
    ended.notify_all();
  }
};

ReadAheadSession::ReadAheadSession(int startFd, std::int32_t startDelimiters, std::int32_t nivel, bool (*stop)(),
                                   int threads)
    : shared_(std::make_shared<Shared>()), start_(std::make_shared<ReadFolder>()) {
  shared_->startFd = fcntl(startFd, F_DUPFD_CLOEXEC, 0);
  shared_->nivel = nivel;
  shared_->stop = stop;
  start_->delimiters = startDelimiters;
  if (shared_->startFd < 0) return;
  shared_->mostHelpers = std::min(threads, kMostHelpers);
  for (int i = 0; i < std::min(threads, kFirstHelpers); ++i) AddHelperLocked();
}

void ReadAheadSession::AddHelperLocked() {
  ++shared_->helpers;
  std::thread([shared = shared_] { shared->Help(); }).detach();
}

// Waits for the helpers that are not reading, which end at once; one still
// inside a system call ends on its own later, and the start folder's
// descriptor is closed when the last one has.
ReadAheadSession::~ReadAheadSession() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->pending.clear();
  shared_->work.notify_all();
  shared_->ended.wait(lock, [&] { return shared_->helpers == shared_->readers; });
  shared_->read_.clear();
  if (shared_->readers == 0) {
    close(shared_->startFd);
    shared_->startFd = -1;
  }
}

std::shared_ptr<ReadFolder> ReadAheadSession::WalkReads(const std::shared_ptr<ReadFolder>& parent,
                                                        std::uint32_t index, std::string_view name) {
  return Subfolder(*parent, index, name);
}

void ReadAheadSession::QueueSubfolders(const std::shared_ptr<ReadFolder>& folder, KeptEntries& entries) {
  std::vector<std::shared_ptr<ReadFolder>> subfolders = shared_->Subfolders(*folder, entries);
  std::lock_guard lock(shared_->mutex);
  shared_->QueueLocked(subfolders);
}

ReadAheadResult ReadAheadSession::Take(const std::shared_ptr<ReadFolder>& folder) {
  if (folder->state == ReadFolder::State::Done) return TakeRead(folder);
  const bool beingRead = folder->state == ReadFolder::State::Reading;
  if (beingRead) WaitBriefly(*folder);
  std::unique_lock lock(shared_->mutex);
  if (folder->state == ReadFolder::State::Pending) {
    shared_->pending.erase(folder);
    folder->state = ReadFolder::State::WalkReads;
  }
  auto waited = std::chrono::steady_clock::duration::zero();
  // A walk that keeps waiting is on a slow disk, where more helpers, each
  // waiting on its own read, get more done; on a fast one they only contend.
  if (beingRead && ++shared_->waits % kWaitsPerHelper == 0 && shared_->helpers < shared_->mostHelpers &&
      !shared_->stopping)
    AddHelperLocked();
  while (folder->state == ReadFolder::State::Reading) {
    auto wait = waited == waited.zero() ? kFirstWait : kPumpEvery;
    shared_->walkWaits = true;
    bool read = shared_->read.wait_for(lock, wait, [&] { return folder->state != ReadFolder::State::Reading; });
    shared_->walkWaits = false;
    if (read) break;
    waited += wait;
    lock.unlock();
    bool stopped = shared_->stop && shared_->stop();
    if (!stopped) ProcessMessages();
    stopped = stopped || (shared_->stop && shared_->stop());
    lock.lock();
    if (stopped) return {ReadAheadResult::Kind::Stopped, {}, 0, 0};
  }
  if (folder->state == ReadFolder::State::Done) {
    lock.unlock();
    return TakeRead(folder);
  }
  --shared_->foldersAhead;
  return {ReadAheadResult::Kind::WalkReads, {}, 0, 0};
}

// No helper touches a folder once it has read it, so the walk takes its
// entries without the lock, which helpers reading many small folders
// contend for; it gives the session's hold on the folders taken back a few
// dozen at a time, or as soon as helpers waiting for room may go on.
ReadAheadResult ReadAheadSession::TakeRead(const std::shared_ptr<ReadFolder>& folder) {
  ReadAheadResult result{ReadAheadResult::Kind::Served, std::move(folder->entries), folder->device, folder->inode};
  --shared_->foldersAhead;
  const bool roomAgain = shared_->Release(folder->bytes);
  taken_.push_back(folder);
  if (roomAgain || taken_.size() >= kTakenAtOnce) {
    std::lock_guard lock(shared_->mutex);
    for (const auto& taken : taken_) shared_->read_.erase(taken);
    taken_.clear();
    if (roomAgain) shared_->work.notify_all();
  }
  return result;
}
