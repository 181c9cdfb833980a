// SPDX-License-Identifier: GPL-3.0-or-later
// Folder enumeration on Windows: FindFirstFileW and FindNextFileW, so that no
// name is lost to a code page, with names in UTF-8 at the boundary and long
// paths through the \\?\ prefix.
#include "FindFiles.h"

#include <windows.h>

#include <string>
#include <utility>

struct FindEnumeration {
  HANDLE handle = INVALID_HANDLE_VALUE;
  int attr = 0;
};

namespace {

constexpr int kFilteredBits = faHidden | faSysFile | faVolumeID | faDirectory;
constexpr int kPlainBits = faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive;

int descriptorBudget = 64;
int readAheadThreads = 0;

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  narrow.resize(narrow.size() - 1);
  return narrow;
}

// The pattern as the system takes it. One too long for the plain calls goes
// through the \\?\ prefix, which wants a full path with no "." or ".."
// parts: that is what GetFullPathNameW gives.
std::wstring SystemPattern(std::string_view pattern) {
  std::wstring wide = Widen(pattern);
  if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\")) return wide;
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr));
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The attribute bits of an entry as the system gives them. A reparse point
// that stands for another place (a junction, a symbolic link) also has
// faSymLink, so that a folder one is never entered; other reparse points,
// such as files kept in the cloud, are plain entries.
int AttributesOf(const WIN32_FIND_DATAW& data) {
  int attr = static_cast<int>(data.dwFileAttributes) & kPlainBits;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(data.dwReserved0))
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
    rec.Name = Narrow(data.cFileName);
    rec.Attr = attr;
    return 0;
  }
}

}  // namespace

TSearchRec::~TSearchRec() { FindClose(*this); }

int FindFirst(std::string_view pattern, int attr, TSearchRec& rec) {
  FindClose(rec);
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileW(SystemPattern(pattern).c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  rec.FindHandle = new FindEnumeration{handle, attr};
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
  ::FindClose(rec.FindHandle->handle);
  delete std::exchange(rec.FindHandle, nullptr);
}

int SetFindDescriptorBudget(int budget) { return std::exchange(descriptorBudget, budget < 1 ? 1 : budget); }

void RaiseOpenFileLimit() {}

// The system's own enumeration reads no folder ahead.
void SetFindReadAhead(const TReadAhead*) {}

int SetFindReadAheadThreads(int threads) { return std::exchange(readAheadThreads, threads < 0 ? 0 : threads); }
