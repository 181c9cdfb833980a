// SPDX-License-Identifier: GPL-3.0-or-later
// Folder enumeration on Windows: FindFirstFileExW and FindNextFileW, so that
// no name is lost to a code page, with names in UTF-8 at the boundary and
// every folder opened through the \\?\ prefix with its names as the system
// gave them.
#include "FindFiles.h"

#include "Paths.h"
#include "WideNames.h"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct FindEnumeration {
  HANDLE handle = INVALID_HANDLE_VALUE;
  int attr = 0;
  std::string folder;        // the pattern's folder part, as given
  std::wstring systemFolder; // the same folder as the system is asked for it
  std::wstring lastName;     // the last entry's name, exactly as the system gave it
};

namespace {

constexpr int kFilteredBits = faHidden | faSysFile | faVolumeID | faDirectory;
constexpr int kPlainBits = faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive;

int descriptorBudget = 64;
int readAheadThreads = 0;

// The open enumerations, outermost first. One that has ended stays, with no
// handle, until those inside it have ended too.
std::vector<std::unique_ptr<FindEnumeration>> chain;

// The folder part of pattern: up to and including its last delimiter.
std::string_view FolderOf(std::string_view pattern) {
  std::size_t delimiter = pattern.find_last_of(PathDelim);
  return delimiter == std::string_view::npos ? std::string_view{} : pattern.substr(0, delimiter + 1);
}

// The \\?\ form of folder, a full path ending in a delimiter. The system
// takes a path in that form at any length and as it stands: no "." or ".."
// parts, and no trailing dots or spaces stripped from its names. The folder
// as given is made full once with GetFullPathNameW, as every plain call would.
std::wstring FullSystemFolder(std::string_view folder) {
  std::wstring wide = Widen(folder.empty() ? std::string_view(".") : folder);
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return Widen(folder);
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr));
  if (!full.ends_with(L'\\')) full += L'\\';
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// folder as the system is to be asked for it. A direct subfolder of the
// innermost open enumeration is that enumeration's system folder with the
// name appended as the system returned it, so that a name that is not valid
// Unicode (a lone surrogate) still opens the folder it names; any other
// folder is made full from its text.
std::wstring SystemFolder(std::string_view folder) {
  if (!chain.empty()) {
    const FindEnumeration& innermost = *chain.back();
    std::wstring subfolder = SubfolderSystemFolder(folder, innermost.folder, innermost.systemFolder, innermost.lastName);
    if (!subfolder.empty()) return subfolder;
  }
  return FullSystemFolder(folder);
}

// Whether a reparse point with this tag is known to stand for no other place:
// files kept elsewhere by a storage service, deduplicated or compressed. Any
// other tag, 0 included (as Wine reports links), is taken for a link.
bool StandsForNoOtherPlace(DWORD tag) {
  switch (tag & 0xFFFF0FFF) {  // the cloud tags carry a sub-kind in bits 12-15
    case IO_REPARSE_TAG_CLOUD:
    case IO_REPARSE_TAG_DEDUP:
    case IO_REPARSE_TAG_HSM:
    case IO_REPARSE_TAG_HSM2:
    case IO_REPARSE_TAG_SIS:
    case IO_REPARSE_TAG_WIM:
    case IO_REPARSE_TAG_WOF:
    case IO_REPARSE_TAG_ONEDRIVE:
    case IO_REPARSE_TAG_STORAGE_SYNC:
      return true;
    default:
      return false;
  }
}

// The attribute bits of an entry as the system gives them. A reparse point
// that may stand for another place (a junction, a symbolic link, a tag not
// known) also has faSymLink, so that a folder one is never entered; those
// known to stand for none, such as files kept in the cloud, are plain entries.
int AttributesOf(const WIN32_FIND_DATAW& data) {
  int attr = static_cast<int>(data.dwFileAttributes) & kPlainBits;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !StandsForNoOtherPlace(data.dwReserved0))
    attr |= faSymLink;
  return attr;
}

bool Wanted(const FindEnumeration& e, const WIN32_FIND_DATAW& data, int attr) {
  std::wstring_view name(data.cFileName);
  return name != L"." && name != L".." && (attr & kFilteredBits & ~e.attr) == 0;
}

// Moves to the next wanted entry, data holding the one just read, and fills
// rec. Returns 0, or the system's error code at the end or on failure.
int NextWanted(FindEnumeration& e, WIN32_FIND_DATAW& data, bool haveData, TSearchRec& rec) {
  for (;;) {
    if (!haveData && !FindNextFileW(e.handle, &data)) return static_cast<int>(GetLastError());
    haveData = false;
    int attr = AttributesOf(data);
    if (!Wanted(e, data, attr)) continue;
    e.lastName = data.cFileName;
    rec.Name = Narrow(e.lastName);
    rec.Attr = attr;
    return 0;
  }
}

}  // namespace

TSearchRec::~TSearchRec() { FindClose(*this); }

int FindFirst(std::string_view pattern, int attr, TSearchRec& rec) {
  FindClose(rec);
  std::string_view folder = FolderOf(pattern);
  std::wstring systemFolder = SystemFolder(folder);
  std::wstring systemPattern = systemFolder + Widen(pattern.substr(folder.size()));
  // Everything that may run out of memory comes before the handle is open,
  // so that nothing can lose it.
  auto e = std::make_unique<FindEnumeration>(
      FindEnumeration{INVALID_HANDLE_VALUE, attr, std::string(folder), std::move(systemFolder), {}});
  chain.reserve(chain.size() + 1);
  WIN32_FIND_DATAW data;
  // Basic information: no short names to read; large fetches: fewer calls.
  e->handle = FindFirstFileExW(systemPattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                               FIND_FIRST_EX_LARGE_FETCH);
  if (e->handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  chain.push_back(std::move(e));
  rec.FindHandle = chain.back().get();
  int result = NextWanted(*rec.FindHandle, data, true, rec);
  if (result != 0) FindClose(rec);
  return result;
}

int FindNext(TSearchRec& rec) {
  if (!rec.FindHandle) return ERROR_INVALID_HANDLE;
  WIN32_FIND_DATAW data;
  return NextWanted(*rec.FindHandle, data, false, rec);
}

void FindClose(TSearchRec& rec) {
  if (!rec.FindHandle) return;
  FindEnumeration& ended = *std::exchange(rec.FindHandle, nullptr);
  ::FindClose(std::exchange(ended.handle, INVALID_HANDLE_VALUE));
  while (!chain.empty() && chain.back()->handle == INVALID_HANDLE_VALUE) chain.pop_back();
}

int SetFindDescriptorBudget(int budget) { return std::exchange(descriptorBudget, budget < 1 ? 1 : budget); }

void RaiseOpenFileLimit() {}

// The system's own enumeration reads no folder ahead.
void SetFindReadAhead(const TReadAhead*) {}

int SetFindReadAheadThreads(int threads) { return std::exchange(readAheadThreads, threads < 0 ? 0 : threads); }
