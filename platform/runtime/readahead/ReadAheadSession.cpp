// SPDX-License-Identifier: GPL-3.0-or-later
// One walk's helpers at work: what they read ahead of it and what it waits
// for, put together from the places ahead (ReadAheadPlaces.h), the budget
// (ReadAheadBudget.h), the walk's hand-over (WalkHandOver.h) and the
// helper pool (HelperPool.h); the same on every system. How one folder is
// read is the system's (FolderReader.h).
#include "ReadAheadSession.h"

#include "Finally.h"
#include "HelperPool.h"
#include "Paths.h"
#include "ReadAheadBudget.h"
#include "ReadAheadPlaces.h"
#include "ReadAheadSeam.h"
#include "ReadWaits.h"
#include "WaitHandlingEvents.h"
#include "ReadsLeftBehind.h"
#include "Spin.h"
#include "SysError.h"
#include "WalkHandOver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// Of the reads the walk waits for, made by itself or handed to a helper,
// one in four of those a read ahead would be is timed: each timing adds
// system calls to what the walk waits for, and it need only notice that
// reads begin to wait. On Windows, whose reads of a thread are told
// together, each is.
unsigned WalkReadTimingSpacing() { return ThreadSleepsCounted() ? 4 : 1; }
// The walk gives back the session's hold on folders it took this many at a
// time: often enough that places come free soon, seldom enough that it
// rarely takes the lock the helpers contend for.
constexpr std::size_t kTakenAtOnce = 64;

using Subfolders = std::vector<std::shared_ptr<ReadFolder>>;

// Puts into subfolders those among entries, a piece of those of folder whose
// first is its entry firstIndex, that a walk by plan will enter, each marked
// in entries. Returns false, marking none, when there are more than most.
// Throws std::bad_alloc when memory runs out.
bool FindSubfolders(const TReadAhead& plan, const ReadFolder& folder, KeptEntries& entries, std::uint32_t firstIndex,
                    std::size_t most, Subfolders& subfolders) {
  auto enters = [&](std::uint32_t i) {
    return plan.enters(entries.Name(i), entries[i].attr, folder.delimiters + 1, plan.nivel);
  };
  const auto count = static_cast<std::uint32_t>(entries.Count());
  if (most < count) {
    std::size_t entered = 0;
    for (std::uint32_t i = 0; i < count; ++i) entered += enters(i);
    if (entered > most) return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!enters(i)) continue;
    std::shared_ptr<ReadFolder> child = Subfolder(folder, firstIndex + i, entries.Name(i));
    if (!child) continue;
    subfolders.push_back(child);
    entries[i].ahead = std::move(child);
  }
  return true;
}

// Reads folder ahead of a walk by plan from the folder text startText, on a
// helper, below the start folder (from) and never through a link, within
// budget. Returns what that came to: whole, with its subfolders to queue,
// when it was read whole and holds no more subfolders than a piece; else
// the error met, if any. Throws std::bad_alloc when memory runs out.
AheadRead ReadAhead(const TReadAhead& plan, const std::string& startText, ReadAheadBudget& budget,
                    const StartFolder& from, ReadFolder& folder, HelperReader& reader, Subfolders& subfolders) {
  if (ReadAheadSeamInForce()) {
    std::string text = startText;
    text.append(folder.relative).push_back(PathDelim);
    if (!SeamLetsRead(text, false)) return {AccessDeniedCode(), false};
    if (const int error = SeamOpenError(text); error != 0) return {error, false};
  }
  auto hold = [&](std::size_t bytes) { return budget.Hold(folder, bytes); };
  AheadRead read = ReadAheadOf(from, folder.relative, reader, folder.entries, folder.identity, hold);
  // One with more subfolders than a piece is read by the walk, in pieces.
  if (read.whole) read.whole = FindSubfolders(plan, folder, folder.entries, 0, kEntriesPerPiece, subfolders);
  return read;
}

}  // namespace

// What the walk and its helpers share. Every member is used with the lock
// held, but for those that say otherwise.
struct ReadAheadSession::Shared : std::enable_shared_from_this<Shared> {
  Shared(const TReadAhead& plan, int threads)
      : places(plan.policy.foldersAhead),
        budget(plan.policy.bytesAhead, plan.policy.bytesHeld),
        pool(mutex),
        readWaits(plan.policy.waitingMicroseconds),
        plan(plan),
        mostHelpers(threads),
        processors(plan.policy.Processors(ProcessorsAvailable())) {}

  ~Shared() {
    if (leftBehind != 0) ForgetReadsLeftBehind(leftBehind);
  }

  std::mutex mutex;
  std::condition_variable read;  // a folder read, the walk's read done, or a helper ended
  ReadAheadPlaces places;
  ReadAheadBudget budget;
  WalkHandOver handOver;
  HelperPool pool;
  int walkWaited = 0;  // times the walk found a folder still being read
  ReadWaits readWaits;
  std::shared_ptr<const StartFolder> start;  // once the walk has opened it
  std::string startText;
  const TReadAhead plan;
  const int mostHelpers;
  const int processors;  // as the policy counts them
  bool readsHang = false;         // reads left behind on the start folder's volume hang
  std::uint64_t leftBehind = 0;   // the note of the reads this session left behind, if any

  // Starts a helper, as one of those bounded by the threads alive, or
  // (forWalk) for a read the walk waits for, bounded by more.
  bool AddHelper(bool forWalk = false) {
    const WalkPolicy& policy = plan.policy;
    return pool.Add([self = shared_from_this()] { self->Help(); },
                    forWalk ? policy.mostThreadsForTheWalk : policy.mostThreadsAlive);
  }

  // Returns whether another helper may be added: up to the policy's most.
  bool MayAdd() const { return pool.Running() < mostHelpers && !pool.Stopping(); }

  // Returns whether one more helper may be added as the walk waits: fewer
  // while reads wait for nothing.
  bool MayAddForWalk() const {
    return MayAdd() && (readWaits.Wait() || pool.Running() < plan.policy.MostHelpersWhileFast(processors));
  }

  // While reads wait, adds helpers until as many are free as folders
  // are queued, so that as many reads wait at once as there is work for.
  void GrowForQueued() {
    if (!readWaits.Wait()) return;
    for (std::size_t free = pool.Free(); free < places.Queued() && MayAdd() && AddHelper(); ++free) {
    }
  }

  // Whether the walk reads alone: on one processor, while reads wait for
  // nothing, a helper could only take turns with it, at a cost per folder.
  // Only where the system tells a read that waited from one queued for the
  // processor: elsewhere a read could never be seen to wait.
  bool WalkReadsAlone() const {
    return ThreadSleepsCounted() && !readsHang && plan.policy.WalkReadsAlone(processors, readWaits.Wait());
  }

  // Whether a helper may begin a folder queued.
  bool MayBeginQueued() const { return places.HasQueued() && budget.MayBegin() && !WalkReadsAlone(); }

  // Queues subfolders and wakes helpers for them. Throws std::bad_alloc
  // when memory runs out; those not queued are read by the walk.
  void Queue(const Subfolders& subfolders) {
    try {
      pool.Wake(places.Queue(subfolders));
    } catch (const std::bad_alloc&) {
      pool.WakeAll();
      throw;
    }
    GrowForQueued();
  }

  void Refill() { pool.Wake(places.Refill()); }

  // Takes folder out of the places ahead of the walk, into to. Returns
  // whether that let helpers begin again. Safe without the lock.
  bool Leave(ReadFolder& folder, ReadFolder::State to) {
    places.Leave(folder, to);
    return budget.GiveBack(folder);
  }

  // Drops every folder the walk has passed, at key or before it, and gives
  // the places they held to folders waiting for one.
  void Passed(const ReadAheadPlaces::Key& key) {
    bool roomAgain = false;
    const int queued = places.Passed(key, [&](ReadFolder& folder) { roomAgain = budget.GiveBack(folder) || roomAgain; });
    if (roomAgain) pool.WakeAll();
    else pool.Wake(queued);
  }

  // Runs the reads the walk posts, one after another, as long as the next
  // comes within a spin of the last: a walk reading on its own posts them
  // back to back. Claims and hands them over without the lock, which the
  // walk would otherwise wait for. The lock is held on entry and on return.
  void RunWalkReads(std::unique_lock<std::mutex>& lock, HelperReader& reader) {
    ++handOver.spinners;  // until it waits for work again, the walk need not wake it
    lock.unlock();
    do {
      ReadWaits::Start began{};
      if (!handOver.RunPosted(reader, [&] {
            pool.EnterRead();
            began = ReadWaits::Begin(WalkReadTimingSpacing());
          }))
        continue;
      readWaits.End(began);
      pool.LeaveRead();
      if (handOver.walkWaits) {
        std::lock_guard wake(mutex);
        read.notify_all();
      }
    } while (SpinUntil([&] { return handOver.Posted() || pool.Stopping(); }) && !pool.Stopping());
    // Under the lock, so that the walk, holding it, finds every helper
    // waiting for work, spinning for its read, or busy elsewhere.
    lock.lock();
    --handOver.spinners;
  }

  // Reads the queued folder the walk will reach soonest.
  void ReadQueued(std::unique_lock<std::mutex>& lock, HelperReader& reader) {
    std::shared_ptr<ReadFolder> folder = places.Soonest();
    if (!budget.Begin(*folder)) return;  // folders growing meanwhile took the room
    places.BeginSoonest();
    pool.EnterReadLocked();
    const std::shared_ptr<const StartFolder> from = start;
    lock.unlock();
    Subfolders subfolders;
    bool ok = false;
    const ReadWaits::Start began = ReadWaits::Begin();
    try {
      // Whatever kept it from being read whole, the walk reads it itself,
      // in the plain way, and meets the same.
      ok = ReadAhead(plan, startText, budget, *from, *folder, reader, subfolders).whole;
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    readWaits.End(began);
    lock.lock();
    pool.LeaveRead();
    if (pool.Stopping()) return;
    if (ok && budget.Settle(*folder, folder->entries.Bytes())) pool.WakeAll();
    try {
      if (ok) places.KeepRead(folder);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (ok) {
      try {
        Queue(subfolders);
      } catch (const std::bad_alloc&) {
        // The subfolders left out are read by the walk.
      }
    } else {
      folder->entries.Clear();
      if (Leave(*folder, ReadFolder::State::WalkReads)) pool.WakeAll();
      Refill();
    }
    if (handOver.walkWaits) read.notify_all();
  }

  // A helper: does the read the walk waits for first, else reads the queued
  // folder it will reach soonest while there is room, until the session ends.
  void Help() {
    std::unique_ptr<HelperReader> reader;
    try {
      const ReadAheadSeam* seam = ReadAheadSeamInForce();
      if (seam && seam->readBuffer && !seam->readBuffer()) throw std::bad_alloc();
      reader = std::make_unique<HelperReader>(plan.policy);
    } catch (const std::bad_alloc&) {
      // Without memory for its buffer the helper ends at once.
    }
    std::unique_lock lock(mutex);
    pool.Began();
    while (reader && pool.WaitForWork(lock, [&] { return handOver.Posted() || MayBeginQueued(); })) {
      // What woke it may be gone already: another helper claimed the walk's read.
      if (handOver.Posted()) RunWalkReads(lock, *reader);
      else if (MayBeginQueued()) ReadQueued(lock, *reader);
    }
    pool.Ended();
    read.notify_all();  // the walk, waiting for its read, may have no helper left
  }

};

ReadAheadSession::ReadAheadSession(std::string_view startText, const TReadAhead& plan, int threads)
    : shared_(std::make_shared<Shared>(plan, threads)), start_(std::make_shared<ReadFolder>()) {
  shared_->startText = startText;
  start_->delimiters = static_cast<std::int32_t>(std::count(startText.begin(), startText.end(), PathDelim));
  shared_->readsHang = ReadsLeftBehindOver(startText, std::chrono::milliseconds(plan.policy.hangingMilliseconds));
  std::lock_guard lock(shared_->mutex);
  for (int i = 0; i < std::min(threads, plan.policy.FirstHelpers(shared_->processors)) && shared_->MayAdd(); ++i) {
    if (!shared_->AddHelper()) break;
  }
  // With as many threads alive as allowed, left behind in reads that never
  // returned, one more still reads what the walk waits for.
  if (threads > 0 && shared_->pool.Running() == 0) shared_->AddHelper(true);
}

std::unique_ptr<ReadAheadSession> ReadAheadSession::ForWalk(std::string_view startText, const TReadAhead& plan,
                                                            int mostThreads) {
  const int threads = std::min({mostThreads, plan.policy.helpers, plan.policy.mostThreadsAlive});
  if (threads <= 0) return nullptr;
  auto session = std::make_unique<ReadAheadSession>(startText, plan, threads);
  if (!session->Helps()) session.reset();
  return session;
}

// Waits for the helpers that are not reading, which end at once; one still
// inside a system call ends on its own later, and the start folder's
// descriptor, on Linux, is closed when the last one has.
ReadAheadSession::~ReadAheadSession() {
  std::unique_lock lock(shared_->mutex);
  shared_->pool.Stop(lock);
  shared_->places.Clear();
  shared_->start.reset();
  // Helpers still inside reads are left behind: until the last has
  // returned, reads on the volume may hang.
  if (shared_->pool.Running() > 0) shared_->leftBehind = NoteReadsLeftBehind(shared_->startText);
}

WalkRead ReadAheadSession::ReadForWalk(WalkRequest request, bool& kept) {
  kept = false;
  Shared& s = *shared_;
  if (s.WalkReadsAlone()) return {};
  if (!s.handOver.Post(std::move(request))) return {};  // an abandoned read still runs
  bool handedBack = false;  // its result taken, or the read taken back
  Finally abandon([&] {
    if (!handedBack) kept = s.handOver.Abandon();
  });
  auto takeBack = [&] {
    handedBack = s.handOver.Unpost();
    return handedBack;
  };
  // A helper awake for it claims it at once, without the lock; else one is
  // woken, or added when none is free. With none free and none to be
  // added (every helper busy, perhaps in reads that never return), the
  // walk reads the folder itself rather than wait for them.
  if (s.handOver.spinners == 0) {
    std::lock_guard lock(s.mutex);
    if (s.pool.Running() == 0 && takeBack()) return {};
    if (s.pool.Free() == 0 && s.handOver.spinners == 0 && !(s.MayAddForWalk() && s.AddHelper(true)) && takeBack())
      return {};
    s.pool.Wake(1);
  }
  if (!SpinUntil([&] { return s.handOver.Done(); })) {
    std::unique_lock lock(s.mutex);
    if (!WaitHandlingEvents(lock, s.read, s.plan.wait, &s.handOver.walkWaits,
                     [&] { return s.handOver.Done() || s.pool.Running() == 0; })) {
      WalkRead stopped;
      stopped.kind = WalkRead::Kind::Stopped;
      return stopped;
    }
    // The last helper ended before any claimed the read: the walk reads
    // the folder itself.
    if (!s.handOver.Done() && takeBack()) return {};
  }
  handedBack = true;
  return s.handOver.TakeResult();
}

ReadWaits::Start ReadAheadSession::BeginWalkRead() const { return ReadWaits::Begin(WalkReadTimingSpacing()); }

void ReadAheadSession::CountWalkRead(const ReadWaits::Start& began) {
  Shared& s = *shared_;
  const bool waited = s.readWaits.Wait();
  s.readWaits.End(began);
  if (waited || !s.readWaits.Wait()) return;
  std::lock_guard lock(s.mutex);
  s.pool.WakeAll();  // reads wait now: helpers may read ahead again
  s.GrowForQueued();
}

bool ReadAheadSession::WalkReadsAlone() const { return shared_->WalkReadsAlone(); }

std::shared_ptr<ReadFolder> ReadAheadSession::PlaceOf(std::string_view folder, std::vector<std::uint32_t> key) {
  const std::string& startText = shared_->startText;
  if (!folder.starts_with(startText) || folder.size() <= startText.size() || !folder.ends_with(PathDelim))
    return nullptr;
  const std::string_view relative = folder.substr(startText.size(), folder.size() - startText.size() - 1);
  return FolderAt(std::move(key), relative, static_cast<std::int32_t>(std::count(folder.begin(), folder.end(), PathDelim)));
}

bool ReadAheadSession::Helps() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->pool.Running() > 0;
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
  Subfolders subfolders;
  FindSubfolders(shared_->plan, *folder, entries, firstIndex, std::numeric_limits<std::size_t>::max(), subfolders);
  std::lock_guard lock(shared_->mutex);
  if (shared_->start) shared_->Queue(subfolders);
}

ReadAheadResult ReadAheadSession::Take(const std::shared_ptr<ReadFolder>& folder) {
  using State = ReadFolder::State;
  Shared& s = *shared_;
  if (folder->state == State::Done) return TakeRead(folder);
  const bool beingRead = folder->state == State::Reading && !SpinUntil([&] { return folder->state != State::Reading; });
  std::unique_lock lock(s.mutex);
  s.places.Withdraw(folder);
  if (beingRead && s.plan.policy.AddsHelperAfter(++s.walkWaited) && s.MayAddForWalk()) s.AddHelper();
  if (!WaitHandlingEvents(lock, s.read, s.plan.wait, &s.handOver.walkWaits,
                          [&] { return folder->state != State::Reading; }))
    return {ReadAheadResult::Kind::Stopped, {}, {}};
  if (folder->state == State::Done) {
    lock.unlock();
    return TakeRead(folder);
  }
  s.Passed(folder->key);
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
    shared_->Passed(folder->key);
    if (roomAgain) shared_->pool.WakeAll();
  }
  return result;
}
