// SPDX-License-Identifier: GPL-3.0-or-later
// Folder enumeration on Linux: getdents64 on descriptors opened relative to
// the enclosing enumeration, so that depth never makes a path too long, and
// never more than a few dozen descriptors held however deep a walk goes.
#include "FindFiles.h"

#include "DescriptorHoldersPosix.h"
#include "DirentReaderPosix.h"
#include "EntryAttributes.h"
#include "FindEnumerationPosix.h"
#include "Finally.h"
#include "Paths.h"
#include "ReadAheadPlaces.h"
#include "ReadAheadSeam.h"
#include "SysError.h"
#include "WalkSide.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kFilteredBits = faHidden | faSysFile | faVolumeID | faDirectory;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Whether error leaves nothing to list, by the walk's policy.
bool NothingToList(int error) { return walkSide.Policy().nothingToList(error); }

// The innermost open enumeration: a walk opens each subfolder while the
// enumeration of its parent is still open, and opens it relative to it.
FindEnumeration* innermost = nullptr;

// The folder text of the innermost enumeration. That of a relative one is
// its outer's followed by its name and a delimiter, so this one text serves
// every level: a deep chain holds each name once, not each path.
std::string innermostText;

// The descriptors the open enumerations hold, within the walk's budget.
DescriptorHolders descriptors;

bool SameFolder(int fd, const FindEnumeration& e) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == e.device && st.st_ino == e.inode;
}

// The name of the direct subfolder of the innermost enumeration that folder
// names (its text followed by one name and a delimiter), or empty.
std::string_view DirectSubfolder(std::string_view folder) {
  if (!innermost || folder.size() < innermostText.size() + 2 || !folder.starts_with(innermostText) ||
      !folder.ends_with(PathDelim))
    return {};
  std::string_view name = folder.substr(innermostText.size(), folder.size() - innermostText.size() - 1);
  if (name.find(PathDelim) != std::string_view::npos || name == "." || name == "..") return {};
  return name;
}

// Turns text, the folder text of e, into that of the enumeration outside it:
// a relative one's is its outer's followed by its name and a delimiter.
void ToOuterText(std::string& text, const FindEnumeration& e) {
  if (e.relative) text.resize(e.textLength - e.name.size() - 1);
  else text = e.outerText;
}

// The folder text of e, an enumeration of the chain, found from the
// innermost text outwards.
std::string FolderText(const FindEnumeration& e) {
  std::string text = innermostText;
  for (const FindEnumeration* at = innermost; at != &e; at = at->outer) ToOuterText(text, *at);
  return text;
}

// Has a helper read the next piece of e's entries into memory while the
// walk waits. Returns 0 (e then streams the rest itself when no helper can
// read it), ECANCELED when the walk is to stop, or the error reading gave.
// Throws std::bad_alloc when memory ran out on the helper after the
// folder's position moved, or here.
int ReadNextPiece(FindEnumeration& e) {
  e.pieceStart += e.parkedEntries.Count();
  e.parkedEntries.Clear();
  e.nextParked = 0;
  e.morePieces = false;
  bool kept = false;
  Finally handOver([&] {
    if (kept) descriptors.LeaveToHelper(e);
  });
  WalkRead got = walkSide.ReadForWalk(WalkRequest{true, e.fd, {}, {}, 0, {}}, kept);
  switch (got.kind) {
    case WalkRead::Kind::Stopped:
      return ECANCELED;
    case WalkRead::Kind::Failed:
      return got.error;
    case WalkRead::Kind::OutOfMemory:
      throw std::bad_alloc();
    case WalkRead::Kind::OnItsOwn:
      e.reader = std::make_unique<DirentReader>();
      e.parked = false;
      e.streamed = e.pieceStart;
      return 0;
    case WalkRead::Kind::Read:
      break;
  }
  e.parkedEntries = std::move(got.entries);
  e.morePieces = got.more;
  if (!got.more) e.parkError = got.error;
  walkSide.QueueSubfolders(e.ahead, e.parkedEntries, e.pieceStart);
  return 0;
}

bool Matches(const FindEnumeration& e, const char* name, int attr) {
  if ((attr & kFilteredBits & ~e.attr) != 0) return false;
  return e.matchAll || fnmatch(e.mask.c_str(), name, 0) == 0;
}

// Moves e to its next matching entry and fills rec. Returns 0, ENOENT at the
// end, or the error that reading the folder gave. Entries in memory pass the
// same filter as those streamed, however they came there.
int NextMatch(FindEnumeration& e, TSearchRec& rec) {
  while (e.parked) {
    while (e.nextParked < e.parkedEntries.Count()) {
      const std::size_t at = e.nextParked++;
      const int attr = e.parkedEntries[at].attr;
      if (!Matches(e, e.parkedEntries.Name(at).data(), attr)) continue;
      rec.Name = e.parkedEntries.Name(at);
      rec.Attr = attr;
      return 0;
    }
    if (!e.morePieces) return e.parkError;
    if (const int error = ReadNextPiece(e); error != 0) return error;
  }
  int error = 0;
  while (const dirent64* entry = e.reader->Next(e.fd, error)) {
    ++e.streamed;
    const int attr = AttributesOf(e.fd, entry->d_name, entry->d_type);
    if (!Matches(e, entry->d_name, attr)) continue;
    rec.Name.assign(entry->d_name);
    rec.Attr = attr;
    return 0;
  }
  return error == 0 ? ENOENT : error;
}

// Reads what is left of e's folder from its descriptor into memory, after
// the entries there, with reader, keeping the error that ended reading, if
// any, to give after them.
void ReadLeft(FindEnumeration& e, DirentReader& reader) {
  if (const int error = ReadRest(e.fd, reader, e.parkedEntries, LinkLooks{}, [](std::size_t) { return true; }); error != 0)
    e.parkError = error;
}

// Reads the rest of e's entries into memory, unless that was done before,
// remembering which folder it was so that it can be opened again.
void ReadAll(FindEnumeration& e) {
  if (e.parked) return;
  struct stat st;
  if (fstat(e.fd, &st) == 0) {
    e.device = st.st_dev;
    e.inode = st.st_ino;
  }
  e.pieceStart = e.streamed;  // what it streamed came before what is read now
  ReadLeft(e, *e.reader);
  e.reader.reset();
  e.parked = true;
}

// Reads the rest of e's entries into memory and closes its descriptor. A
// folder that came in pieces has the pieces still to come read here, after
// the one in memory: a walk that reads ahead holds no more descriptors for
// its wide folders than one that does not.
void Park(FindEnumeration& e) {
  if (e.morePieces) {
    DirentReader reader;
    ReadLeft(e, reader);
    e.morePieces = false;
  }
  ReadAll(e);
  descriptors.Close(e);
}

// The outermost enumeration holding a descriptor but spare, which can be
// parked. Null when there is none. While reading ahead, one with pieces
// still to come keeps its descriptor: its rest is for a helper to read as
// the walk reaches it, never for the walk's thread to read here.
FindEnumeration* OldestParkable(const FindEnumeration* spare) {
  return descriptors.OldestBut(spare, static_cast<bool>(walkSide));
}

// Parks the outermost enumerations holding a descriptor while more hold one
// than allowed; called once a new folder is open, so never that one.
void ParkOutermostIfOverBudget() {
  while (descriptors.Over()) {
    FindEnumeration* outermost = OldestParkable(descriptors.Newest());
    if (!outermost) return;
    Park(*outermost);
  }
}

// Parks the outermost enumeration holding a descriptor, but the innermost,
// when the system has run out of them. Returns whether one was.
bool ParkForRoom() {
  FindEnumeration* outermost = OldestParkable(innermost);
  if (!outermost) return false;
  Park(*outermost);
  return true;
}

// Ends the walk's reading ahead, whose helpers and start folder hold
// descriptors, when the walk itself has none left: reading ahead may only
// make a walk faster, never cut it short. Returns whether there was any.
bool DropReadAhead() {
  if (!walkSide) return false;
  walkSide.End();
  return true;
}

// Runs open until it succeeds or fails for another reason than a lack of
// descriptors, parking outer enumerations, and then ending the reading
// ahead, to make room. Returns its result.
template <class Open>
int OpenMakingRoom(Open open) {
  int fd;
  while ((fd = open()) < 0 && IsOutOfDescriptors(errno) && (ParkForRoom() || DropReadAhead())) {}
  return fd;
}

void ReopenFromAncestor(FindEnumeration& e);

// Returns the innermost enumeration's descriptor, opening its folder again
// when it was parked; -1 with errno set when that cannot be done, marking
// it gone unless there was no descriptor to be had. The error that made it
// gone is given once, unless it says only that the folder has gone; after,
// ENOENT.
int InnermostDescriptor() {
  if (innermost->fd >= 0) return innermost->fd;
  if (innermost->gone) {
    errno = ENOENT;
    return -1;
  }
  ReopenFromAncestor(*innermost);
  if (innermost->fd < 0 && !IsOutOfDescriptors(errno)) {
    innermost->gone = true;
    if (NothingToList(errno)) errno = ENOENT;
  }
  return innermost->fd;
}

// Notes in e, whose text is folder, whether it is a direct subfolder of the
// innermost enumeration, to be opened relative to it by name. Returns
// whether it is.
bool NoteRelative(std::string_view folder, FindEnumeration& e) {
  e.textLength = folder.size();
  std::string_view name = DirectSubfolder(folder);
  e.relative = !name.empty();
  e.name.assign(name);
  return e.relative;
}

// Opens the folder of e, whose text is folder: relative to the innermost
// enumeration, never through a link, when it names one of its direct
// subfolders (failing with ENOENT when that enumeration could not be
// reopened, or with EMFILE or ENFILE when it lacked a descriptor); else
// from the text. Returns the descriptor, or -1 with errno set.
int OpenFolder(std::string_view folder, FindEnumeration& e) {
  if (NoteRelative(folder, e)) {
    if (InnermostDescriptor() < 0) return -1;
    return OpenMakingRoom([&] { return openat(innermost->fd, e.name.c_str(), kFolderFlags | O_NOFOLLOW); });
  }
  std::string text(folder);
  return OpenMakingRoom([&] { return open(text.empty() ? "." : text.c_str(), kFolderFlags); });
}

// Makes e the innermost enumeration, its folder text being folder. Throws
// std::bad_alloc when memory runs out, changing nothing: all it allocates
// comes first.
void Chain(FindEnumeration& e, std::string_view folder) {
  if (e.relative) {
    innermostText.reserve(innermostText.size() + e.name.size() + 1);
    innermostText.append(e.name).push_back(PathDelim);
  } else {
    std::string text(folder);
    e.outerText = std::exchange(innermostText, std::move(text));
  }
  e.outer = innermost;
  innermost = &e;
}

// How the parked e is to be opened again: steps from the descriptor dirFd
// of owner, the nearest enumeration from e outwards that holds a way back
// to itself, or outside the parked ones, one that holds its folder's (null
// when none does, and the first step is opened by its text).
struct ReopenPlan {
  FindEnumeration* owner = nullptr;
  bool viaWayBack = false;  // dirFd is owner's way back, not its folder's
  int dirFd = AT_FDCWD;
  std::vector<ReopenStep> steps;
};

// Adds the step to the parked e by name, or by its text when first.
void AddStep(const FindEnumeration& e, bool byText, std::vector<ReopenStep>& steps) {
  ReopenStep step;
  step.name = byText ? FolderText(e) : e.name;
  if (step.name.empty()) step.name.push_back('.');
  step.noFollow = !byText;
  step.device = e.device;
  step.inode = e.inode;
  if (ReadAheadSeamInForce()) step.folder = FolderText(e);
  steps.push_back(std::move(step));
}

// Adds the steps up from e's way back to e: levelsBack times "..", only the
// last checked to be e, the folders on the way being whatever holds it now.
void AddStepsBack(const FindEnumeration& e, std::vector<ReopenStep>& steps) {
  steps.resize(steps.size() + static_cast<std::size_t>(e.levelsBack) - 1, ReopenStep{"..", true, false, 0, 0, {}});
  AddStep(e, false, steps);
  steps.back().name = "..";
}

// The plan to open the parked e again, linear in the parked folders on the
// way: the walk's way back through "..", else from the nearest ancestor open.
ReopenPlan StepsToReopen(FindEnumeration& e) {
  std::vector<FindEnumeration*> parked{&e};
  while (parked.back()->wayBack < 0 && parked.back()->relative && parked.back()->outer->fd < 0)
    parked.push_back(parked.back()->outer);
  FindEnumeration& outermost = *parked.back();
  ReopenPlan plan;
  if (outermost.wayBack >= 0) {
    plan = {&outermost, true, outermost.wayBack, {}};
    AddStepsBack(outermost, plan.steps);
    parked.pop_back();
  } else if (outermost.relative) {
    plan = {outermost.outer, false, outermost.outer->fd, {}};
  }
  for (auto it = parked.rbegin(); it != parked.rend(); ++it) AddStep(**it, plan.steps.empty() && !plan.owner, plan.steps);
  return plan;
}

// Opens the parked e again, on the walk's thread, from its nearest ancestor
// that still holds a descriptor (or from the text of the outermost), one
// name at a time and never through a link, checking that every parked
// folder on the way is the one it was, and parking outer ones to make room.
// Leaves e without a descriptor, and errno set, when one has gone or no
// descriptor could be had.
void ReopenFromAncestor(FindEnumeration& e) {
  for (;;) {
    ReopenPlan plan;
    const int fd = OpenMakingRoom([&] {
      plan = StepsToReopen(e);  // made anew each time: making room may park its start
      return OpenAgain(plan.dirFd, plan.steps, {});
    });
    if (fd >= 0) return descriptors.Adopt(e, fd);
    if (!plan.viaWayBack || IsOutOfDescriptors(errno)) return;
    descriptors.DropWayBack(*plan.owner);  // its folder moved: the way back leads elsewhere now
  }
}

// Opens outer's parked folder again: through the ".." of its subfolder's
// descriptor when that is still the same folder, else from its ancestors.
void Reopen(FindEnumeration& outer, int subfolderFd) {
  int fd = openat(subfolderFd, "..", kFolderFlags);
  if (fd >= 0 && SameFolder(fd, outer)) {
    descriptors.Adopt(outer, fd);
    return;
  }
  if (fd >= 0) close(fd);
  ReopenFromAncestor(outer);
}

// Ends the innermost enumeration, opening its outer again when parked.
void EndInnermost() {
  FindEnumeration* e = innermost;
  innermost = e->outer;
  ToOuterText(innermostText, *e);
  // With helpers, a parked folder is opened again only when a subfolder of
  // it is to be read, and then by a helper (ReadThroughHelper), from the
  // way back it keeps meanwhile.
  if (innermost && innermost->fd < 0 && !innermost->ended) {
    if (walkSide) {
      descriptors.PassWayBack(*e, *innermost);
    } else if (e->fd >= 0) {
      Reopen(*innermost, e->fd);
      innermost->gone = innermost->fd < 0 && NothingToList(errno);  // else tried again when needed
    }
  }
  descriptors.Close(*e);
  delete e;
  if (!innermost) walkSide.End();
}

// The entry of the innermost enumeration that folder names, when the walk
// is entering the subfolder it has just been given; else null.
KeptEntries::Entry* CurrentEntry(std::string_view folder) {
  if (!innermost || !innermost->parked || innermost->nextParked == 0) return nullptr;
  const std::size_t current = innermost->nextParked - 1;
  return DirectSubfolder(folder) == innermost->parkedEntries.Name(current) ? &innermost->parkedEntries[current]
                                                                            : nullptr;
}

// Makes e, whose folder text is folder, the innermost enumeration and puts
// its first matching entry into rec.
int Begin(std::unique_ptr<FindEnumeration> e, std::string_view folder, TSearchRec& rec) {
  try {
    Chain(*e, folder);
  } catch (...) {
    descriptors.Close(*e);
    throw;
  }
  rec.FindHandle = e.release();
  int result = NextMatch(*rec.FindHandle, rec);
  if (result != 0) FindClose(rec);
  return result;
}

// Tells FindFirst that the folder is for the walk to read itself.
constexpr int kOnItsOwn = -1;

// Opens and reads e's folder, whose text is folder, on a helper of the
// session while the walk waits. Returns 0, an error code, ECANCELED when the
// walk is to stop, or kOnItsOwn when no helper or descriptor can be had.
// Stopping with the helper still reading, the parent's descriptor it reads
// from is left to the helper, so that its number cannot come to name
// another folder under it.
int ReadThroughHelper(std::string_view folder, FindEnumeration& e) {
  ReopenPlan plan;  // dirFd, and the enumeration it belongs to
  std::string target;
  int flags = kFolderFlags;
  if (!NoteRelative(folder, e)) {
    target = folder.empty() ? std::string_view(".") : folder;
  } else {
    target = e.name;
    flags |= O_NOFOLLOW;
    if (innermost->fd < 0 && innermost->gone) return ENOENT;
    // A parked innermost is opened again by the helper too, so that no open
    // on the way blocks the walk's thread.
    if (innermost->fd < 0) plan = StepsToReopen(*innermost);
    else plan = {innermost, false, innermost->fd, {}};
  }
  WalkRequest request{false, plan.dirFd, std::move(plan.steps), std::move(target), flags, {}};
  // Only a test's seam is told the folder's text, which a deep walk makes long.
  if (ReadAheadSeamInForce()) request.folder = folder;
  bool kept = false;
  Finally handOver([&] {
    if (kept && plan.owner) plan.viaWayBack ? descriptors.Forget(*plan.owner, plan.owner->wayBack) : descriptors.LeaveToHelper(*plan.owner);
  });
  WalkRead got = walkSide.ReadForWalk(std::move(request), kept);
  switch (got.kind) {
    case WalkRead::Kind::Stopped:
      return ECANCELED;
    case WalkRead::Kind::OnItsOwn:
    case WalkRead::Kind::OutOfMemory:  // nothing was read: no piece came before
      return kOnItsOwn;
    case WalkRead::Kind::Failed:
      if (got.reopenFailed && plan.viaWayBack) {
        // A folder inside was moved, so that its ".." leads elsewhere: the
        // way from the ancestors is tried instead.
        descriptors.DropWayBack(*plan.owner);
        return ReadThroughHelper(folder, e);
      }
      if (got.reopenFailed) {
        innermost->gone = true;
        if (NothingToList(got.error)) return ENOENT;
      }
      return got.error == EMFILE || got.error == ENFILE ? kOnItsOwn : got.error;
    case WalkRead::Kind::Read:
      break;
  }
  if (got.reopenedFd >= 0) descriptors.Adopt(*innermost, got.reopenedFd);
  descriptors.Adopt(e, got.fd);
  e.parked = true;
  e.morePieces = got.more;
  if (!got.more) e.parkError = got.error;
  e.parkedEntries = std::move(got.entries);
  e.device = got.identity.device;
  e.inode = got.identity.inode;
  return 0;
}

// Opens e's folder, whose text is folder, on this thread, to stream its
// entries. Returns 0 or an error code.
int ReadOnItsOwn(std::string_view folder, FindEnumeration& e) {
  const ReadWaits::Start began = walkSide.BeginWalkRead();
  SeamSeesPlainRead(folder);
  if (const int error = SeamOpenError(folder); error != 0) return error;
  const int fd = OpenFolder(folder, e);
  const int error = errno;
  if (walkSide) walkSide.CountWalkRead(began);
  if (fd < 0) return error;
  descriptors.Adopt(e, fd);
  return 0;
}

// The index in its folder of the entry e gave last.
std::uint32_t LastIndex(const FindEnumeration& e) {
  return e.parked ? IndexOfLast(e.pieceStart, e.nextParked) : static_cast<std::uint32_t>(e.streamed - 1);
}

// The position in the walk's order of the subfolder the innermost
// enumeration gave last: the index of the entry each enumeration gave last,
// from the start folder in. Empty when it lies more than most levels deep
// (found in as many steps, however deep the walk), or the chain is not one
// of subfolders opened each in the last.
std::vector<std::uint32_t> KeyOfCurrentSubfolder(std::size_t most) {
  std::vector<std::uint32_t> key;
  for (const FindEnumeration* at = innermost; at; at = at->outer) {
    if ((at->outer && !at->relative) || key.size() == most) return {};
    key.push_back(LastIndex(*at));
  }
  std::reverse(key.begin(), key.end());
  return key;
}

// With reading ahead, each folder the walk reads itself is read whole, so
// that helpers can read its subfolders ahead while the walk lists it; ahead
// is e's folder among those read ahead, when the walk was to read it itself.
// While the walk reads alone, nothing is: a folder read then has no place,
// and a subfolder of it read once reads wait again takes one of its own.
// Nor is one the walk opened on its own thread for want of a helper
// (onItsOwn): it streams, as in the plain walk, events handled between its
// entries, rather than be read whole here with none.
void QueueForReadAhead(FindEnumeration& e, std::string_view folder, const KeptEntries::Entry* entry,
                       std::shared_ptr<ReadFolder> ahead, bool onItsOwn) {
  const bool alone = walkSide.ReadsAlone() || onItsOwn;
  if (!innermost) {
    auto start = std::make_shared<const StartFolder>(e.fd);
    if (alone) return walkSide.SetStart(std::move(start));
    e.ahead = walkSide.PlaceOfStart(std::move(start));
  } else if (alone) {
    return;
  } else if (entry && innermost->ahead) {
    e.ahead = walkSide.PlaceOfSubfolder(innermost->ahead, LastIndex(*innermost), e.name, std::move(ahead));
  } else if (!innermost->ahead && e.relative) {
    if (std::vector<std::uint32_t> key = KeyOfCurrentSubfolder(kMaxLevelsAhead); !key.empty())
      e.ahead = walkSide.PlaceOf(folder, std::move(key));
  }
  if (!e.ahead) return;
  ReadAll(e);
  walkSide.QueueSubfolders(e.ahead, e.parkedEntries, 0);
}

// Makes ready what a walk from folder needs: its descriptor budget, and,
// with a plan, helpers to read for it, one descriptor each.
void BeginWalk(std::string_view folder) {
  const int budget = descriptors.BeginWalk(walkSide.Policy().descriptorBudget);
  walkSide.Begin(folder, std::max(1, budget - 1));
}

// Opens e, whose folder text is folder, as the innermost enumeration and
// puts its first matching entry into rec: from a helper's read ahead, from
// one made while the walk waits, or read here. Returns 0 or an error code.
int Open(std::unique_ptr<FindEnumeration> e, std::string_view folder, TSearchRec& rec) {
  KeptEntries::Entry* entry = CurrentEntry(folder);
  std::shared_ptr<ReadFolder> ahead;
  ReadAheadResult got = walkSide.TakeAhead(entry, ahead);
  if (got.kind == ReadAheadResult::Kind::Stopped) return ECANCELED;
  if (got.kind == ReadAheadResult::Kind::Served) {
    NoteRelative(folder, *e);
    e->parked = true;
    e->parkedEntries = std::move(got.entries);
    e->device = got.identity.device;
    e->inode = got.identity.inode;
    e->ahead = std::move(ahead);
    return Begin(std::move(e), folder, rec);
  }
  const bool handOver = walkSide && !walkSide.ReadsAlone();
  int error = handOver ? ReadThroughHelper(folder, *e) : kOnItsOwn;
  const bool helperFailed = handOver && error == kOnItsOwn;
  if (error == kOnItsOwn) error = walkSide.ReadHangs(folder) ? NotAnsweringCode() : ReadOnItsOwn(folder, *e);
  if (error != 0) return error;
  try {
    ParkOutermostIfOverBudget();
    if (!e->parked) e->reader = std::make_unique<DirentReader>();
    if (walkSide) QueueForReadAhead(*e, folder, entry, std::move(ahead), helperFailed);
  } catch (...) {
    descriptors.Close(*e);
    throw;
  }
  return Begin(std::move(e), folder, rec);
}

}  // namespace

TSearchRec::~TSearchRec() { FindClose(*this); }

int FindFirst(std::string_view pattern, int attr, TSearchRec& rec) {
  FindClose(rec);
  auto e = std::make_unique<FindEnumeration>();
  std::size_t slash = pattern.rfind(PathDelim);
  std::size_t maskStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view folder = pattern.substr(0, maskStart);
  e->mask.assign(pattern.substr(maskStart));
  e->matchAll = e->mask == "*" || e->mask == "*.*";
  e->attr = attr;
  if (innermost) return Open(std::move(e), folder, rec);
  // A walk begins; its helpers go as soon as it has ended, or failed to.
  BeginWalk(folder);
  Finally endWalk([] {
    if (!innermost) walkSide.End();
  });
  return Open(std::move(e), folder, rec);
}

int FindNext(TSearchRec& rec) {
  if (!rec.FindHandle) return EBADF;
  return NextMatch(*rec.FindHandle, rec);
}

// An enumeration ended while others inside it are open stays in the chain,
// its entries dropped, until those have ended too.
void FindClose(TSearchRec& rec) {
  FindEnumeration* e = rec.FindHandle;
  if (!e) return;
  rec.FindHandle = nullptr;
  e->ended = true;
  e->reader.reset();
  e->parkedEntries.Clear();
  e->parked = true;  // nothing left to read, should it be parked meanwhile
  e->morePieces = false;
  while (innermost && innermost->ended) EndInnermost();
}

int CheckFolder(std::string_view folder) {
  return walkSide.Check(folder, [text = std::string(folder)] {
    if (const int error = SeamOpenError(text); error != 0) return error;
    const int fd = open(text.c_str(), kFolderFlags);
    if (fd < 0) return errno;
    int error = 0;
    try {
      DirentReader reader;
      if (!reader.Next(fd, error) && error == 0) error = ENOENT;  // no entry now
    } catch (const std::bad_alloc&) {
      error = 0;  // without a buffer, nothing is learnt
    }
    close(fd);
    return error;
  });
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}
