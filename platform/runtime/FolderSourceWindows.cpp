// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one folder on a helper (Windows): FindFirstFileExW on the folder's
// \\?\ form, with basic information and large fetches as the enumeration's
// own, names kept exactly as the system gave them.
#include "FolderSource.h"

#include "EntryAttributes.h"
#include "Finally.h"
#include "ReadAheadSeam.h"
#include "WideNames.h"

#include <windows.h>

#include <new>

namespace {

// How often the memory a folder's entries take is weighed while it is read.
constexpr std::size_t kEntriesPerWeighing = 64;

// Reads every entry of pattern but "." and ".." into entries while
// mayHold allows. Returns 0, with endError set to the code that ended the
// entries, or the code that opening them gave; ERROR_FILE_TOO_LARGE when
// mayHold said no. Throws std::bad_alloc when memory runs out.
DWORD ReadAll(const std::wstring& pattern, KeptEntries& entries, const std::function<bool(std::size_t)>& mayHold,
              DWORD& endError) {
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  Finally close([handle] { ::FindClose(handle); });
  do {
    const std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    entries.Add(SystemBytes(name), AttributesOf(data.dwFileAttributes, data.dwReserved0));
    if (entries.Count() % kEntriesPerWeighing == 0 && !mayHold(entries.Bytes())) return ERROR_FILE_TOO_LARGE;
  } while (FindNextFileW(handle, &data));
  endError = GetLastError();
  return mayHold(entries.Bytes()) ? 0 : ERROR_FILE_TOO_LARGE;
}

}  // namespace

bool StartFolder::Valid() const { return !systemFolder_.empty(); }

HelperReader::HelperReader() = default;

bool ReadAheadOf(const StartFolder& start, const std::string& relative, HelperReader&, KeptEntries& entries,
                 FolderIdentity&, const std::function<bool(std::size_t bytes)>& mayHold) {
  std::wstring pattern = start.SystemFolder() + WideOfSystemBytes(relative) + L"\\*";
  DWORD endError = 0;
  return ReadAll(pattern, entries, mayHold, endError) == 0 && endError == ERROR_NO_MORE_FILES;
}

WalkRead ReadRequest(const WalkRequest& request, HelperReader&) {
  WalkRead result;
  try {
    result.kind = WalkRead::Kind::Failed;
    if (!SeamLetsRead(request.folder, true)) {
      result.error = ERROR_ACCESS_DENIED;
      return result;
    }
    DWORD endError = ERROR_NO_MORE_FILES;
    const DWORD error = ReadAll(request.pattern, result.entries, [](std::size_t) { return true; }, endError);
    if (error != 0) {
      result.error = static_cast<int>(error);
      result.entries.Clear();
      return result;
    }
    result.kind = WalkRead::Kind::Read;
    result.error = static_cast<int>(endError);
  } catch (const std::bad_alloc&) {
    result = {};
  }
  return result;
}

void Discard(WalkRead& read) { read = {}; }

void DiscardAbandoned(WalkRequest&) {}
