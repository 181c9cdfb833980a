// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysError.h"

#include "WideNames.h"

#include <windows.h>

// Gives GetLastError values their system text as UTF-8 and sorts them into the classes a folder
// walk asks about. FolderErrorMessage and RaiseLastOSError both get their text through the
// FormatMessageW call here; when that finds none, the message is empty.
std::string SysErrorMessage(int code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", length);
  LocalFree(text);
  // System messages usually end in a stop and a line break: "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return Narrow(message);
}

std::string FolderErrorMessage(int code, std::string_view folder) {
  const bool share = folder.starts_with("\\\\") && !folder.starts_with("\\\\?\\") && !folder.starts_with("\\\\.\\");
  const bool shareInLongForm = folder.starts_with("\\\\?\\UNC\\");
  if (code == ERROR_NOACCESS && (share || shareInLongForm)) return SysErrorMessage(ERROR_BAD_NETPATH);
  return SysErrorMessage(code);
}

void RaiseLastOSError(int code) { throw EOSError(code, SysErrorMessage(code)); }

int AccessDeniedCode() { return ERROR_ACCESS_DENIED; }

int NotAnsweringCode() { return ERROR_TIMEOUT; }

bool FoundNothing(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

bool IsOutOfDescriptors(int code) { return code == ERROR_TOO_MANY_OPEN_FILES; }

bool IsNothingToList(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_DELETE_PENDING:
    case ERROR_CANCELLED:
      return true;
    default:
      // ERROR_BAD_NETPATH and ERROR_BAD_NET_NAME land here although FoundNothing accepts them: a
      // share out of reach may still hold entries.
      return false;
  }
}
