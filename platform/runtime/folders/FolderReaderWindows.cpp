// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one folder on a helper (Windows): FindFirstFileExW on the folder's
// \\?\ form, with basic information and large fetches as the enumeration's
// own, names kept exactly as the system gave them.
#include "FolderReader.h"

#include "EntryAttributes.h"
#include "Finally.h"
#include "ReadAheadSeam.h"
#include "WideNames.h"

#include <windows.h>

#include <new>
#include <utility>

namespace {

// Adds data's entry, unless it is "." or "..", to entries. Returns 0, or
// the code a test's seam makes the listing fail with there.
DWORD Keep(const WIN32_FIND_DATAW& data, KeptEntries& entries) {
  const std::wstring_view name(data.cFileName);
  if (name == L"." || name == L"..") return 0;
  std::string bytes = SystemBytes(name);
  if (ReadAheadSeamInForce()) {
    if (const int seamError = SeamEntryError(TextOfSystemBytes(bytes)); seamError != 0) return seamError;
  }
  entries.Add(bytes, AttributesOf(data.dwFileAttributes, data.dwReserved0));
  return 0;
}

// Reads the entries of handle that follow into entries, while mayHold
// allows, up to mostEntries. Returns 0, with more set when that many were
// read and more may follow and else endError set to the code that ended the
// entries; ERROR_FILE_TOO_LARGE when mayHold said no. Throws std::bad_alloc
// when memory runs out.
DWORD ReadOn(HANDLE handle, KeptEntries& entries, const std::function<bool(std::size_t)>& mayHold,
             std::size_t mostEntries, bool& more, DWORD& endError) {
  WIN32_FIND_DATAW data;
  more = false;
  while (FindNextFileW(handle, &data)) {
    if (const DWORD seamError = Keep(data, entries); seamError != 0) {
      endError = seamError;
      return 0;
    }
    if (!entries.MayGrow(mayHold)) return ERROR_FILE_TOO_LARGE;
    if (entries.Count() >= mostEntries) {
      more = true;
      return 0;
    }
  }
  endError = GetLastError();
  return mayHold(entries.Bytes()) ? 0 : ERROR_FILE_TOO_LARGE;
}

// Opens pattern and reads its first piece as ReadOn does. Returns 0, with
// the handle open in rest when more may follow, or the code that opening
// gave.
DWORD ReadFirst(const std::wstring& pattern, KeptEntries& entries, const std::function<bool(std::size_t)>& mayHold,
                std::size_t mostEntries, HANDLE& rest, bool& more, DWORD& endError) {
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  bool keep = false;
  Finally close([&] {
    if (!keep) ::FindClose(handle);
  });
  const DWORD seamError = Keep(data, entries);
  if (seamError != 0) endError = seamError;
  const DWORD error = seamError != 0 ? 0 : ReadOn(handle, entries, mayHold, mostEntries, more, endError);
  keep = error == 0 && more;
  if (keep) rest = handle;
  return error;
}

}  // namespace

AheadRead ReadAheadOf(const StartFolder& start, const std::string& relative, HelperReader&, KeptEntries& entries,
                      FolderIdentity&, const std::function<bool(std::size_t bytes)>& mayHold) {
  std::wstring pattern = start.SystemFolder() + WideOfSystemBytes(relative) + L"\\*";
  HANDLE rest = nullptr;
  bool more = false;
  DWORD endError = 0;
  const DWORD error = ReadFirst(pattern, entries, mayHold, kMostEntriesAhead, rest, more, endError);
  if (rest) ::FindClose(rest);
  if (error == ERROR_FILE_TOO_LARGE || more) return {0, false};  // no room given, or too many entries
  if (error != 0) return {static_cast<int>(error), false};
  if (endError != ERROR_NO_MORE_FILES) return {static_cast<int>(endError), false};
  return {0, true};
}

WalkRead ReadRequest(const WalkRequest& request, HelperReader&) {
  WalkRead result;
  try {
    result.kind = WalkRead::Kind::Failed;
    if (!request.rest && !SeamLetsRead(request.folder, true)) {
      result.error = ERROR_ACCESS_DENIED;
      return result;
    }
    if (const int seamError = request.rest ? 0 : SeamOpenError(request.folder); seamError != 0) {
      result.error = seamError;
      return result;
    }
    if (request.rest) SeamSeesLaterPiece();
    auto all = [](std::size_t) { return true; };
    DWORD endError = ERROR_NO_MORE_FILES;
    HANDLE rest = nullptr;
    const DWORD error =
        request.rest ? ReadOn(request.rest, result.entries, all, kEntriesPerPiece, result.more, endError)
                     : ReadFirst(request.pattern, result.entries, all, kEntriesPerPiece, rest, result.more, endError);
    result.rest = rest;
    if (error != 0) {
      result.error = static_cast<int>(error);
      result.entries.Clear();
      return result;
    }
    result.kind = WalkRead::Kind::Read;
    result.error = static_cast<int>(endError);
  } catch (const std::bad_alloc&) {
    // A later piece has moved the find handle past what it read.
    result = {};
    if (request.rest) result.kind = WalkRead::Kind::OutOfMemory;
  }
  return result;
}

void Discard(WalkRead& read) {
  if (read.rest) ::FindClose(read.rest);
  read = {};
}

void DiscardAbandoned(WalkRequest& request) {
  if (request.rest) ::FindClose(std::exchange(request.rest, nullptr));
}
