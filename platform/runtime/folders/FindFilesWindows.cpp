// SPDX-License-Identifier: GPL-3.0-or-later
// Folder enumeration on Windows: FindFirstFileExW and FindNextFileW, so that
// no name is lost to a code page, with names in UTF-8 at the boundary and
// every folder opened through the \\?\ prefix with its names as the system
// gave them. With a plan, helpers read the folders whole, and an
// enumeration yields them from memory.
#include "FindFiles.h"

#include "EntryAttributes.h"
#include "Finally.h"
#include "Paths.h"
#include "ReadAheadSeam.h"
#include "SysError.h"
#include "WalkSide.h"
#include "WideNames.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct FindEnumeration {
  HANDLE handle = INVALID_HANDLE_VALUE;  // while its entries stream from the system
  int attr = 0;
  bool matchAll = false;     // its pattern matches every name
  bool ended = false;        // its caller ended it
  std::string folder;        // the pattern's folder part, as given
  std::wstring systemFolder; // the same folder as the system is asked for it
  std::wstring lastName;     // streamed: the last entry's name, exactly as the system gave it
  bool inMemory = false;     // a helper read its entries whole
  KeptEntries entries;       // in memory: their names as SystemBytes
  std::size_t next = 0;      // in memory: the entry after the last one given
  int endError = ERROR_NO_MORE_FILES;  // in memory: what ended its entries
  HANDLE rest = nullptr;     // in memory: the find handle its next piece is read from, when more may follow
  std::size_t pieceStart = 0;  // in memory: the index in its folder of the piece's first entry
  std::shared_ptr<ReadFolder> ahead;   // this folder among those read ahead of the walk

  FindEnumeration() = default;
  FindEnumeration(const FindEnumeration&) = delete;
  FindEnumeration& operator=(const FindEnumeration&) = delete;
  ~FindEnumeration() {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
    if (rest) ::FindClose(rest);
  }
};

namespace {

constexpr int kFilteredBits = faHidden | faSysFile | faVolumeID | faDirectory;

// The open enumerations, outermost first. One that has ended stays, with no
// handle and no entries, until those inside it have ended too.
std::vector<std::unique_ptr<FindEnumeration>> chain;

// The folder part of pattern: up to and including its last delimiter.
std::string_view FolderOf(std::string_view pattern) {
  std::size_t delimiter = pattern.find_last_of(PathDelim);
  return delimiter == std::string_view::npos ? std::string_view{} : pattern.substr(0, delimiter + 1);
}

// The last entry e gave, exactly as the system gave it; empty before the first.
std::wstring LastName(const FindEnumeration& e) {
  if (!e.inMemory) return e.lastName;
  return e.next == 0 ? std::wstring() : WideOfSystemBytes(e.entries.Name(e.next - 1));
}

// folder as the system is to be asked for it. A direct subfolder of the
// innermost open enumeration is that enumeration's system folder with the
// name appended as the system returned it, so that a name that is not valid
// Unicode (a lone surrogate) still opens the folder it names; any other
// folder is made full from its text.
std::wstring SystemFolder(std::string_view folder) {
  if (!chain.empty()) {
    const FindEnumeration& innermost = *chain.back();
    std::wstring subfolder = SubfolderSystemFolder(folder, innermost.folder, innermost.systemFolder, LastName(innermost));
    if (!subfolder.empty()) return subfolder;
  }
  return FullSystemFolder(folder);
}

// Whether e's attribute filter lets an entry with the bits attr through.
bool Admits(const FindEnumeration& e, int attr) { return (attr & kFilteredBits & ~e.attr) == 0; }

// Moves to the next wanted entry, data holding the one just read, and fills
// rec. Returns 0, or the system's error code at the end or on failure.
int NextWanted(FindEnumeration& e, WIN32_FIND_DATAW& data, bool haveData, TSearchRec& rec) {
  for (;;) {
    if (!haveData && !FindNextFileW(e.handle, &data)) return static_cast<int>(GetLastError());
    haveData = false;
    int attr = AttributesOf(data.dwFileAttributes, data.dwReserved0);
    const std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    if (ReadAheadSeamInForce()) {
      if (const int seamError = SeamEntryError(Narrow(name)); seamError != 0) return seamError;
    }
    if (!Admits(e, attr)) continue;
    e.lastName = data.cFileName;
    rec.Name = Narrow(e.lastName);
    rec.Attr = attr;
    return 0;
  }
}

// Has a helper read the next piece of e's entries into memory while the
// walk waits. Returns 0 (e then streams the rest itself when no helper can
// read it), ERROR_CANCELLED when the walk is to stop, or the code reading
// gave. Throws std::bad_alloc when memory ran out on the helper after the
// find handle moved, or here.
int ReadNextPiece(FindEnumeration& e) {
  e.pieceStart += e.entries.Count();
  e.entries.Clear();
  e.next = 0;
  bool kept = false;
  Finally handOver([&] {
    if (kept) e.rest = nullptr;  // the helper still reading closes it
  });
  WalkRead got = walkSide.ReadForWalk(WalkRequest{{}, e.rest, {}}, kept);
  switch (got.kind) {
    case WalkRead::Kind::Stopped:
      return ERROR_CANCELLED;
    case WalkRead::Kind::Failed:
      return got.error;
    case WalkRead::Kind::OutOfMemory:
      throw std::bad_alloc();
    case WalkRead::Kind::OnItsOwn:
      e.inMemory = false;
      e.handle = std::exchange(e.rest, nullptr);
      return 0;
    case WalkRead::Kind::Read:
      break;
  }
  e.entries = std::move(got.entries);
  e.endError = got.error;
  if (!got.more) ::FindClose(std::exchange(e.rest, nullptr));
  walkSide.QueueSubfolders(e.ahead, e.entries, e.pieceStart);
  return 0;
}

// Moves the enumeration of rec to its next wanted entry. Returns 0 or the
// system's error code.
int Next(TSearchRec& rec) {
  FindEnumeration& e = *rec.FindHandle;
  WIN32_FIND_DATAW data;
  while (e.inMemory) {
    while (e.next < e.entries.Count()) {
      const std::size_t at = e.next++;
      const int attr = e.entries[at].attr;
      if (!Admits(e, attr)) continue;
      rec.Name = TextOfSystemBytes(e.entries.Name(at));
      rec.Attr = attr;
      return 0;
    }
    if (!e.rest) return e.endError;
    if (const int error = ReadNextPiece(e); error != 0) return error;
  }
  return NextWanted(e, data, false, rec);
}

// The entry of the innermost enumeration that folder names, at index, when
// the walk is entering the subfolder it has just been given from memory;
// else null.
KeptEntries::Entry* CurrentEntry(std::string_view folder, std::size_t& index) {
  if (chain.empty() || !chain.back()->inMemory || chain.back()->next == 0) return nullptr;
  FindEnumeration& innermost = *chain.back();
  index = innermost.next - 1;
  const std::string name = TextOfSystemBytes(innermost.entries.Name(index));
  const std::string_view parent = innermost.folder;
  if (folder.size() != parent.size() + name.size() + 1 || !folder.starts_with(parent) ||
      folder.substr(parent.size(), name.size()) != name || folder.back() != PathDelim)
    return nullptr;
  return &innermost.entries[index];
}

// Makes e, already filled, the innermost enumeration and puts its first
// wanted entry into rec. The chain has room for it.
int Begin(std::unique_ptr<FindEnumeration> e, TSearchRec& rec) {
  chain.push_back(std::move(e));
  rec.FindHandle = chain.back().get();
  const int result = Next(rec);
  if (result != 0) FindClose(rec);
  return result;
}

// Keeps in e the first piece of its entries, and the handle of the rest.
void KeepInMemory(FindEnumeration& e, KeptEntries entries, int endError, HANDLE rest) {
  e.inMemory = true;
  e.entries = std::move(entries);
  e.endError = endError;
  e.rest = rest;
}

// Queues for reading ahead the subfolders of e, read whole, that the walk
// will enter: for the start folder, and for a subfolder entered from memory
// (entry, at index of the innermost enumeration; ahead is its place among
// those read ahead, when the walk was to read it itself).
void QueueForReadAhead(FindEnumeration& e, const KeptEntries::Entry* entry, std::size_t index,
                       std::shared_ptr<ReadFolder> ahead) {
  if (!e.matchAll) return;
  if (chain.empty()) {
    e.ahead = walkSide.PlaceOfStart(std::make_shared<const StartFolder>(e.systemFolder));
  } else if (entry && chain.back()->ahead) {
    const FindEnumeration& parent = *chain.back();
    e.ahead = walkSide.PlaceOfSubfolder(parent.ahead, IndexOfLast(parent.pieceStart, parent.next),
                                         parent.entries.Name(index), std::move(ahead));
  }
  walkSide.QueueSubfolders(e.ahead, e.entries, 0);
}

// Opens e, whose pattern the system takes as systemPattern, and puts its
// first wanted entry into rec: from a helper's read ahead, from one made
// while the walk waits, or streamed here. Returns 0 or an error code,
// ERROR_CANCELLED when the walk is to stop while it waits.
int Open(std::unique_ptr<FindEnumeration> e, const std::wstring& systemPattern, TSearchRec& rec) {
  std::size_t index = 0;
  KeptEntries::Entry* entry = CurrentEntry(e->folder, index);
  std::shared_ptr<ReadFolder> ahead;
  // Entries in memory pass the attribute filter alone: one read ahead serves only a pattern that matches all.
  ReadAheadResult served = walkSide.TakeAhead(e->matchAll ? entry : nullptr, ahead);
  if (served.kind == ReadAheadResult::Kind::Stopped) return ERROR_CANCELLED;
  if (served.kind == ReadAheadResult::Kind::Served) {
    KeepInMemory(*e, std::move(served.entries), ERROR_NO_MORE_FILES, nullptr);
    e->ahead = std::move(ahead);
    return Begin(std::move(e), rec);
  }
  if (walkSide) {
    WalkRequest request{systemPattern, nullptr, {}};
    if (ReadAheadSeamInForce()) request.folder = e->folder;
    bool kept = false;  // the request holds nothing of the walk's
    WalkRead got = walkSide.ReadForWalk(std::move(request), kept);
    switch (got.kind) {
      case WalkRead::Kind::Stopped:
        return ERROR_CANCELLED;
      case WalkRead::Kind::Failed:
        return got.error;
      case WalkRead::Kind::Read:
        KeepInMemory(*e, std::move(got.entries), got.error, got.rest);
        QueueForReadAhead(*e, entry, index, std::move(ahead));
        return Begin(std::move(e), rec);
      case WalkRead::Kind::OnItsOwn:
      case WalkRead::Kind::OutOfMemory:  // nothing was read: no piece came before
        break;
    }
  }
  if (walkSide.ReadHangs(e->folder)) return NotAnsweringCode();
  SeamSeesPlainRead(e->folder);
  if (const int error = SeamOpenError(e->folder); error != 0) return error;
  WIN32_FIND_DATAW data;
  const ReadWaits::Start began = walkSide.BeginWalkRead();
  // Basic information: no short names to read; large fetches: fewer calls.
  e->handle = FindFirstFileExW(systemPattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                               FIND_FIRST_EX_LARGE_FETCH);
  const DWORD error = GetLastError();
  walkSide.CountWalkRead(began);
  if (e->handle == INVALID_HANDLE_VALUE) return static_cast<int>(error);
  chain.push_back(std::move(e));
  rec.FindHandle = chain.back().get();
  const int result = NextWanted(*rec.FindHandle, data, true, rec);
  if (result != 0) FindClose(rec);
  return result;
}

}  // namespace

TSearchRec::~TSearchRec() { FindClose(*this); }

int FindFirst(std::string_view pattern, int attr, TSearchRec& rec) {
  FindClose(rec);
  std::string_view folder = FolderOf(pattern);
  std::string_view mask = pattern.substr(folder.size());
  // Everything that may run out of memory comes before a handle is open,
  // so that nothing can lose it.
  auto e = std::make_unique<FindEnumeration>();
  e->attr = attr;
  e->matchAll = mask == "*" || mask == "*.*";
  e->folder = folder;
  e->systemFolder = SystemFolder(folder);
  const std::wstring systemPattern = e->systemFolder + Widen(mask);
  chain.reserve(chain.size() + 1);
  if (!chain.empty()) return Open(std::move(e), systemPattern, rec);
  // A walk begins; its helpers go as soon as it has ended, or failed to.
  walkSide.Begin(folder);
  Finally endWalk([] {
    if (chain.empty()) walkSide.End();
  });
  return Open(std::move(e), systemPattern, rec);
}

int FindNext(TSearchRec& rec) {
  if (!rec.FindHandle) return ERROR_INVALID_HANDLE;
  return Next(rec);
}

void FindClose(TSearchRec& rec) {
  if (!rec.FindHandle) return;
  FindEnumeration& ended = *std::exchange(rec.FindHandle, nullptr);
  if (ended.handle != INVALID_HANDLE_VALUE) ::FindClose(std::exchange(ended.handle, INVALID_HANDLE_VALUE));
  if (ended.rest) ::FindClose(std::exchange(ended.rest, nullptr));
  ended.ended = true;
  ended.entries.Clear();
  while (!chain.empty() && chain.back()->ended) chain.pop_back();
  if (chain.empty()) walkSide.End();
}

int CheckFolder(std::string_view folder) {
  return walkSide.Check(folder, [text = std::string(folder), pattern = FullSystemFolder(folder) + L"*"] {
    if (const int error = SeamOpenError(text); error != 0) return error;
    WIN32_FIND_DATAW data;
    const HANDLE handle = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    auto dots = [&] { return std::wstring_view(data.cFileName) == L"." || std::wstring_view(data.cFileName) == L".."; };
    DWORD error = ERROR_SUCCESS;
    while (error == ERROR_SUCCESS && dots())
      if (!FindNextFileW(handle, &data)) error = GetLastError();
    ::FindClose(handle);
    // No entry but "." and "..", now: what a listing that failed may give.
    return static_cast<int>(error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : error);
  });
}

void RaiseOpenFileLimit() {}

