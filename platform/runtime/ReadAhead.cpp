// SPDX-License-Identifier: GPL-3.0-or-later
// Which folders are read ahead and in what order, what is held, and how the
// walk hands reads over and waits: the same on every system. How one folder
// is read is the system's (FolderSource.h).
#include "ReadAhead.h"

#include "Finally.h"
#include "HelperThreads.h"
#include "Paths.h"
#include "Pump.h"
#include "ReadAheadSeam.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Folders queued, being read or read and not yet taken: enough to keep a
// cold disk busy far ahead of the walk, few enough that their bookkeeping
// stays small beside the listing.
constexpr std::size_t kMaxFoldersAhead = 4096;
// Subfolders waiting for a place: as many as there are places. Beyond, one
// the walk will reach sooner than the latest waiting takes its place, and
// the rest are read by the walk, so that however wide the folders, what is
// kept of them stays within a few MiB.
constexpr std::size_t kMaxDeferred = kMaxFoldersAhead;
// Helpers begin a folder while at most this much is held ahead of the walk:
// thousands of ordinary folders.
constexpr std::size_t kMaxBytesAhead = 4 << 20;
// Any folder being read may take this much, some thousands of entries, more
// than nearly every folder holds.
constexpr std::size_t kMaxBytesPerFolder = 256 << 10;
// At most this many helpers; more measured no faster, warm or cold.
constexpr int kMostHelpers = 16;
// What is held ahead of the walk never passes this: helpers begin only
// within kMaxBytesAhead and each may add kMaxBytesPerFolder, and a larger
// folder may grow only while the total stays within it.
constexpr std::size_t kMaxBytesHeld = 8 << 20;
static_assert(kMaxBytesAhead + kMostHelpers * kMaxBytesPerFolder <= kMaxBytesHeld);
// Deeper than this helpers read only what the walk waits for: each opens a
// folder from the start folder, which costs a lookup per level, and a deep
// chain has nothing to read beside it.
constexpr std::size_t kMaxLevelsAhead = 64;
// A walk starts with this many helpers: enough for a warm tree, where more
// only contend.
constexpr int kFirstHelpers = 4;
// A walk that has waited this many times for a folder being read is on a
// slow disk, where one more helper, waiting on its own read, gets more done.
constexpr int kWaitsPerHelper = 4;
// The walk waits this long for a folder being read before it handles
// events: most folders are read sooner.
constexpr auto kFirstWait = 2ms;
// While it waits longer, the walk handles events this often, so that the
// window repaints and a click on "Cancelar" takes effect at once.
constexpr auto kPumpEvery = 5ms;
// The walk gives back the session's hold on folders it took this many at a
// time: often enough that places come free soon, seldom enough that it
// rarely takes the lock the helpers contend for.
constexpr std::size_t kTakenAtOnce = 64;
// About what a read from the kernel's cache takes: a thread waits this long
// without sleeping, since one put to sleep is woken later than that.
constexpr auto kSpinFor = 200us;
// The first part of that wait leaves the processor to no other thread: a
// helper reading a folder from the cache is done within it, and a yield
// would take as long again.
constexpr auto kSpinAlone = 50us;

// Tells the processor that this thread is spinning, so that it spends less
// on the loop and lets a sibling hardware thread on.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// Waits, without sleeping, up to kSpinFor for done() to hold: first on the
// processor alone, then yielding it to other threads. Returns done().
template <class Done>
bool SpinUntil(Done done) {
  const auto start = std::chrono::steady_clock::now();
  for (auto now = start; now - start < kSpinFor; now = std::chrono::steady_clock::now()) {
    if (done()) return true;
    if (now - start < kSpinAlone) SpinPause();
    else std::this_thread::yield();
  }
  return done();
}

}  // namespace

// A folder the walk will enter. Its key is its position in the walk's order:
// the index of each entry on the way from the start folder. It holds a place
// ahead of the walk while Pending, Reading or Done.
struct ReadFolder {
  enum class State { WalkReads, Deferred, Pending, Reading, Done, Taken };

  std::vector<std::uint32_t> key;
  std::string relative;  // from the start folder, "" for it, its names as the enumeration keeps them
  std::int32_t delimiters = 0;  // in its text as the walk builds it
  std::atomic<State> state = State::WalkReads;  // Done is the walk's to see without the lock
  KeptEntries entries;  // Done: what a helper read
  std::size_t bytes = 0;  // its entries', counted as held ahead of the walk
  FolderIdentity identity;
};

namespace {

// The folder name at entry index of parent, as the walk will enter it; null
// when it lies too deep or its path is too long to be read ahead.
std::shared_ptr<ReadFolder> Subfolder(const ReadFolder& parent, std::uint32_t index, std::string_view name) {
  if (parent.key.size() >= kMaxLevelsAhead || parent.relative.size() + name.size() + 1 > kLongestRelative) return nullptr;
  auto folder = std::make_shared<ReadFolder>();
  folder->relative = parent.relative;
  if (!folder->relative.empty()) folder->relative += PathDelim;
  folder->relative += name;
  folder->key = parent.key;
  folder->key.push_back(index);
  folder->delimiters = parent.delimiters + 1;
  return folder;
}

struct EarlierInWalk {
  bool operator()(const std::shared_ptr<ReadFolder>& a, const std::shared_ptr<ReadFolder>& b) const {
    return a->key < b->key;
  }
};

using Folders = std::set<std::shared_ptr<ReadFolder>, EarlierInWalk>;

// The read the walk waits for: one at a time, handed over without the lock.
// The walk fills it and posts it; a helper claims it, reads, and marks it
// done, unless the walk abandoned it meanwhile.
struct WalkJob {
  enum class State { Free, Posted, Running, Done, Abandoned };
  std::atomic<State> state = State::Free;
  WalkRequest request;  // the walk's, unless it abandons the job while a helper runs it
  WalkRead result;      // Done: for the walk
};

}  // namespace

// The session owns every folder deferred, queued, being read or read and
// not yet given back; entries only point at them, so that no chain of
// folders owns another. Every folder comes into the places ahead of the
// walk in one place (Refill) and leaves them in another (Leave).
struct ReadAheadSession::Shared {
  std::mutex mutex;
  std::condition_variable work;   // a folder to read, room to read it, or a read the walk waits for
  std::condition_variable read;   // a folder read, or the read the walk waits for done
  std::condition_variable ended;  // a helper ended
  Folders deferred;  // no place for them yet
  Folders pending;   // queued for a helper
  Folders read_;     // read, and not yet given back by the walk
  std::atomic<std::size_t> foldersAhead = 0;  // Pending, Reading or Done, not yet taken
  std::atomic<std::size_t> bytesAhead = 0;    // of the folders being read or read, not yet taken
  WalkJob walkJob;
  std::atomic<int> spinners = 0;           // helpers awake for the walk's next read, without the lock
  std::atomic<bool> walkWaits = false;     // the walk sleeps until a read is done
  std::atomic<bool> stopping = false;
  int helpers = 0;         // threads still running
  int idle = 0;            // of those, waiting for work
  std::atomic<int> readers = 0;  // of those, inside a folder read
  int mostHelpers = 0;     // how many the session may run
  int waits = 0;           // times the walk found a folder still being read
  std::shared_ptr<const StartFolder> start;  // once the walk has opened it
  std::string startText;
  TReadAhead plan{};

  // Starts one more helper; the lock is held, or no helper runs. Returns
  // whether it could; when not, no more are tried. A helper the walk needs
  // for its own read (forWalk) may start beyond the bound on threads alive.
  // A helper is counted once it runs, which it does only once the lock is
  // free again; making the function it runs may run out of memory, which is
  // a start that failed.
  bool AddHelperLocked(const std::shared_ptr<Shared>& self, bool forWalk = false) {
    bool started = false;
    try {
      started = StartDetachedThread([self] { self->Help(); }, !forWalk);
    } catch (const std::bad_alloc&) {
      started = false;
    }
    if (started) {
      mostHelpers = std::max(mostHelpers, ++helpers);
      return true;
    }
    mostHelpers = helpers;
    return false;
  }

  // The subfolders of folder among entries, a piece of its entries whose
  // first is entry firstIndex, that the walk will enter, each marked in
  // entries; made without the lock, since nothing else sees them.
  std::vector<std::shared_ptr<ReadFolder>> Subfolders(const ReadFolder& folder, KeptEntries& entries,
                                                      std::uint32_t firstIndex) const {
    std::vector<std::shared_ptr<ReadFolder>> subfolders;
    for (std::uint32_t i = 0; i < entries.Count(); ++i) {
      KeptEntries::Entry& entry = entries[i];
      if (!plan.enters(entries.Name(i), entry.attr, folder.delimiters + 1, plan.nivel)) continue;
      std::shared_ptr<ReadFolder> child = Subfolder(folder, firstIndex + i, entries.Name(i));
      if (!child) continue;
      subfolders.push_back(child);
      entry.ahead = std::move(child);
    }
    return subfolders;
  }

  // Takes folder, which holds a place, out of the places ahead of the walk,
  // into state to. Returns whether that brought what is held back within
  // the room in which helpers begin a folder, so that those waiting are to
  // be woken.
  bool Leave(ReadFolder& folder, ReadFolder::State to) {
    folder.state = to;
    --foldersAhead;
    const std::size_t bytes = std::exchange(folder.bytes, 0);
    const std::size_t before = bytesAhead.fetch_sub(bytes);
    return before > kMaxBytesAhead && before - bytes <= kMaxBytesAhead;
  }

  // Gives places to the deferred folders the walk will reach soonest: while
  // there is room, and, when full, in place of a pending one it will reach
  // later. Wakes a helper for each folder queued. The lock is held.
  void RefillLocked() {
    int queued = 0;
    while (!deferred.empty()) {
      if (foldersAhead >= kMaxFoldersAhead) {
        if (pending.empty() || !EarlierInWalk{}(*deferred.begin(), *pending.rbegin())) break;
        auto later = pending.extract(std::prev(pending.end()));
        later.value()->state = ReadFolder::State::Deferred;
        --foldersAhead;
        deferred.insert(std::move(later));
        --queued;
      }
      auto sooner = deferred.extract(deferred.begin());
      sooner.value()->state = ReadFolder::State::Pending;
      ++foldersAhead;
      pending.insert(std::move(sooner));
      ++queued;
    }
    for (int i = 0; i < std::min(queued, helpers); ++i) work.notify_one();
  }

  // Queues subfolders for reading ahead, as places allow, within
  // kMaxDeferred waiting. The lock is held. Throws std::bad_alloc when
  // memory runs out; those not queued are read by the walk.
  void QueueLocked(const std::vector<std::shared_ptr<ReadFolder>>& subfolders) {
    Finally refill([this] { RefillLocked(); });
    for (const auto& subfolder : subfolders) {
      if (deferred.size() >= kMaxDeferred) RefillLocked();  // places for those waiting first
      if (deferred.size() >= kMaxDeferred) {
        if (!EarlierInWalk{}(subfolder, *deferred.rbegin())) continue;
        deferred.extract(std::prev(deferred.end())).value()->state = ReadFolder::State::WalkReads;
      }
      if (deferred.insert(subfolder).second) subfolder->state = ReadFolder::State::Deferred;
    }
  }

  // Drops every folder the walk has passed, at key or before it in its
  // order: those it took, and those it will never take (the tree changed
  // under it). The lock is held, on the walk's thread.
  void PassedLocked(const std::vector<std::uint32_t>& key) {
    auto drop = [&](Folders& folders, auto leave) {
      while (!folders.empty() && (*folders.begin())->key <= key) leave(*folders.extract(folders.begin()).value());
    };
    drop(deferred, [](ReadFolder& f) { f.state = ReadFolder::State::WalkReads; });
    drop(pending, [this](ReadFolder& f) { Leave(f, ReadFolder::State::WalkReads); });
    bool roomAgain = false;
    drop(read_, [&](ReadFolder& f) {
      if (f.state == ReadFolder::State::Done) roomAgain = Leave(f, ReadFolder::State::Taken) || roomAgain;
    });
    if (roomAgain) work.notify_all();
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
    if (const ReadAheadSeam* seam = ReadAheadSeamInForce(); seam && seam->held) seam->held(bytesAhead);
    return true;
  }

  // Reads folder ahead of the walk, on a helper, below the start folder and
  // never through a link. Returns whether it could, with its subfolders to
  // queue; throws std::bad_alloc when memory runs out.
  bool ReadAhead(const StartFolder& from, ReadFolder& folder, HelperReader& reader,
                 std::vector<std::shared_ptr<ReadFolder>>& subfolders) {
    if (ReadAheadSeamInForce()) {
      std::string text = startText;
      text.append(folder.relative).push_back(PathDelim);
      if (!SeamLetsRead(text, false) || SeamOpenError(text) != 0) return false;
    }
    auto hold = [&](std::size_t bytes) { return Hold(folder, bytes); };
    if (!ReadAheadOf(from, folder.relative, reader, folder.entries, folder.identity, hold)) return false;
    if (SubfoldersEntered(folder, folder.entries) > kEntriesPerPiece) return false;  // the walk reads it in pieces
    subfolders = Subfolders(folder, folder.entries, 0);
    return true;
  }

  // Returns how many of entries, those of folder, the walk will enter.
  std::size_t SubfoldersEntered(const ReadFolder& folder, const KeptEntries& entries) const {
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < entries.Count(); ++i)
      count += plan.enters(entries.Name(i), entries[i].attr, folder.delimiters + 1, plan.nivel);
    return count;
  }

  // Runs the reads the walk posts, one after another, as long as the next
  // comes within kSpinFor of the last: a walk reading on its own posts them
  // back to back. Claims and hands them over without the lock, which the
  // walk would otherwise wait for. The lock is held on entry and on return.
  void RunWalkJobsLocked(std::unique_lock<std::mutex>& lock, HelperReader& reader) {
    using State = WalkJob::State;
    ++spinners;  // until it waits for work again, the walk need not wake it
    lock.unlock();
    do {
      State posted = State::Posted;
      if (!walkJob.state.compare_exchange_strong(posted, State::Running)) continue;
      ++readers;
      // A session ending meanwhile may be waiting for every helper to end
      // or to be inside a read: it is told, under the lock, or it sees
      // readers counted already.
      if (stopping) {
        std::lock_guard wake(mutex);
        ended.notify_all();
      }
      walkJob.result = ReadRequest(walkJob.request, reader);
      State running = State::Running;
      if (!walkJob.state.compare_exchange_strong(running, State::Done)) {
        DiscardAbandoned(walkJob.request);
        Discard(walkJob.result);
        walkJob.state = State::Free;
      }
      --readers;
      if (walkWaits) {
        std::lock_guard wake(mutex);
        read.notify_all();
      }
    } while (SpinUntil([&] { return walkJob.state == State::Posted || stopping; }) && !stopping);
    --spinners;
    lock.lock();
  }

  // Reads the earliest pending folder ahead of the walk. The lock is held.
  void ReadPendingLocked(std::unique_lock<std::mutex>& lock, HelperReader& reader) {
    std::shared_ptr<ReadFolder> folder = *pending.begin();
    pending.erase(pending.begin());
    folder->state = ReadFolder::State::Reading;
    ++readers;
    const std::shared_ptr<const StartFolder> from = start;
    lock.unlock();
    std::vector<std::shared_ptr<ReadFolder>> subfolders;
    bool ok = false;
    try {
      ok = ReadAhead(*from, *folder, reader, subfolders);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    lock.lock();
    --readers;
    if (stopping) return;
    try {
      if (ok) read_.insert(folder);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (ok) {
      folder->state = ReadFolder::State::Done;
      try {
        QueueLocked(subfolders);
      } catch (const std::bad_alloc&) {
        // The subfolders left out are read by the walk.
      }
    } else {
      folder->entries.Clear();
      if (Leave(*folder, ReadFolder::State::WalkReads)) work.notify_all();
      RefillLocked();
    }
    if (walkWaits) read.notify_all();
  }

  // A helper: does the read the walk waits for first, else reads the
  // earliest pending folder while there is room, until the session ends.
  void Help() {
    std::unique_ptr<HelperReader> reader;
    try {
      const ReadAheadSeam* seam = ReadAheadSeamInForce();
      if (seam && seam->readBuffer && !seam->readBuffer()) throw std::bad_alloc();
      reader = std::make_unique<HelperReader>();
    } catch (const std::bad_alloc&) {
      // Without memory for its buffer the helper ends at once.
    }
    std::unique_lock lock(mutex);
    while (reader && !stopping) {
      ++idle;
      work.wait(lock, [&] {
        return stopping || walkJob.state == WalkJob::State::Posted ||
               (!pending.empty() && bytesAhead <= kMaxBytesAhead);
      });
      --idle;
      if (stopping) break;
      // What woke it may be gone already: another helper claimed the walk's read.
      if (walkJob.state == WalkJob::State::Posted) RunWalkJobsLocked(lock, *reader);
      else if (!pending.empty() && bytesAhead <= kMaxBytesAhead) ReadPendingLocked(lock, *reader);
    }
    --helpers;
    ended.notify_all();
    read.notify_all();  // the walk, waiting for its read, may have no helper left
  }

  // Waits until done() holds, the lock held, handling events every few
  // milliseconds. Returns false as soon as the walk is to stop.
  template <class Done>
  bool WaitForWalkLocked(std::unique_lock<std::mutex>& lock, Done done) {
    for (auto wait = std::chrono::steady_clock::duration(kFirstWait); !done(); wait = kPumpEvery) {
      walkWaits = true;
      const bool ready = read.wait_for(lock, wait, done);
      walkWaits = false;
      if (ready) break;
      lock.unlock();
      bool stopped = plan.stop && plan.stop();
      if (!stopped) ProcessMessages();
      stopped = stopped || (plan.stop && plan.stop());
      lock.lock();
      if (stopped) return false;
    }
    return true;
  }
};

ReadAheadSession::ReadAheadSession(std::string_view startText, std::int32_t startDelimiters, const TReadAhead& plan,
                                   int threads)
    : shared_(std::make_shared<Shared>()), start_(std::make_shared<ReadFolder>()) {
  shared_->startText = startText;
  shared_->plan = plan;
  start_->delimiters = startDelimiters;
  std::lock_guard lock(shared_->mutex);
  shared_->mostHelpers = std::min(threads, kMostHelpers);
  for (int i = 0; i < std::min(threads, kFirstHelpers); ++i) {
    if (!shared_->AddHelperLocked(shared_)) break;
  }
  // With as many threads alive as allowed, left behind in reads that never
  // returned, one more still reads what the walk waits for.
  if (threads > 0 && shared_->helpers == 0) shared_->AddHelperLocked(shared_, true);
}

std::unique_ptr<ReadAheadSession> ReadAheadSession::ForWalk(std::string_view startText, const TReadAhead& plan,
                                                            int threads) {
  if (threads == 0) return nullptr;
  const auto delimiters = static_cast<std::int32_t>(std::count(startText.begin(), startText.end(), PathDelim));
  auto session = std::make_unique<ReadAheadSession>(startText, delimiters, plan, threads);
  if (!session->Helps()) session.reset();
  return session;
}

// Waits for the helpers that are not reading, which end at once; one still
// inside a system call ends on its own later, and the start folder's
// descriptor, on Linux, is closed when the last one has.
ReadAheadSession::~ReadAheadSession() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->deferred.clear();
  shared_->pending.clear();
  shared_->work.notify_all();
  shared_->ended.wait(lock, [&] { return shared_->helpers == shared_->readers; });
  shared_->read_.clear();
  shared_->start.reset();
}

WalkRead ReadAheadSession::ReadForWalk(WalkRequest request) {
  using State = WalkJob::State;
  WalkJob& job = shared_->walkJob;
  if (job.state != State::Free) return {};  // an abandoned one still runs
  job.request = std::move(request);
  // A helper awake for it claims it at once, without the lock; else one is
  // woken, or added when none is free.
  job.state = State::Posted;
  if (shared_->spinners == 0) {
    std::lock_guard lock(shared_->mutex);
    State posted = State::Posted;
    if (shared_->helpers == 0 && job.state.compare_exchange_strong(posted, State::Free)) return {};
    if (shared_->idle == 0 && shared_->helpers < shared_->mostHelpers) shared_->AddHelperLocked(shared_, true);
    shared_->work.notify_one();
  }
  auto done = [&] { return job.state == State::Done; };
  if (!SpinUntil(done)) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->WaitForWalkLocked(lock, [&] { return done() || shared_->helpers == 0; })) {
      WalkRead stopped;
      stopped.kind = WalkRead::Kind::Stopped;
      State posted = State::Posted;
      if (job.state.compare_exchange_strong(posted, State::Free)) return stopped;
      State running = State::Running;
      if (job.state.compare_exchange_strong(running, State::Abandoned)) {
        stopped.requestKept = true;
        return stopped;
      }
      Discard(job.result);
      job.state = State::Free;
      return stopped;
    }
    // The last helper ended before any claimed the read: the walk reads
    // the folder itself.
    State posted = State::Posted;
    if (!done() && job.state.compare_exchange_strong(posted, State::Free)) return {};
  }
  WalkRead result = std::move(job.result);
  job.result = {};
  job.state = State::Free;
  return result;
}

bool ReadAheadSession::Helps() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->helpers > 0;
}

void ReadAheadSession::SetStartFolder(std::shared_ptr<const StartFolder> start) {
  if (!start || !start->Valid()) return;
  std::lock_guard lock(shared_->mutex);
  if (!shared_->start) shared_->start = std::move(start);
}

std::shared_ptr<ReadFolder> ReadAheadSession::WalkReads(const std::shared_ptr<ReadFolder>& parent,
                                                        std::uint32_t index, std::string_view name) {
  return Subfolder(*parent, index, name);
}

void ReadAheadSession::QueueSubfolders(const std::shared_ptr<ReadFolder>& folder, KeptEntries& entries,
                                       std::uint32_t firstIndex) {
  std::vector<std::shared_ptr<ReadFolder>> subfolders = shared_->Subfolders(*folder, entries, firstIndex);
  std::lock_guard lock(shared_->mutex);
  if (shared_->start) shared_->QueueLocked(subfolders);
}

ReadAheadResult ReadAheadSession::Take(const std::shared_ptr<ReadFolder>& folder) {
  using State = ReadFolder::State;
  if (folder->state == State::Done) return TakeRead(folder);
  const bool beingRead = folder->state == State::Reading && !SpinUntil([&] { return folder->state != State::Reading; });
  std::unique_lock lock(shared_->mutex);
  if (folder->state == State::Pending) {
    shared_->pending.erase(folder);
    shared_->Leave(*folder, State::WalkReads);
  } else if (folder->state == State::Deferred) {
    shared_->deferred.erase(folder);
    folder->state = State::WalkReads;
  }
  if (beingRead && ++shared_->waits % kWaitsPerHelper == 0 && shared_->helpers < shared_->mostHelpers &&
      !shared_->stopping)
    shared_->AddHelperLocked(shared_);
  if (!shared_->WaitForWalkLocked(lock, [&] { return folder->state != State::Reading; }))
    return {ReadAheadResult::Kind::Stopped, {}, {}};
  if (folder->state == State::Done) {
    lock.unlock();
    return TakeRead(folder);
  }
  shared_->PassedLocked(folder->key);
  shared_->RefillLocked();
  return {};
}

// No helper touches a folder once it has read it, so the walk takes its
// entries without the lock, which helpers reading many small folders
// contend for; it gives the session's hold on the folders it passed back a
// few dozen at a time, or as soon as helpers waiting for room may go on.
ReadAheadResult ReadAheadSession::TakeRead(const std::shared_ptr<ReadFolder>& folder) {
  ReadAheadResult result{ReadAheadResult::Kind::Served, std::move(folder->entries), folder->identity};
  const bool roomAgain = shared_->Leave(*folder, ReadFolder::State::Taken);
  if (roomAgain || ++takenSinceGiveBack_ >= kTakenAtOnce) {
    takenSinceGiveBack_ = 0;
    std::lock_guard lock(shared_->mutex);
    shared_->PassedLocked(folder->key);
    shared_->RefillLocked();
    if (roomAgain) shared_->work.notify_all();
  }
  return result;
}
