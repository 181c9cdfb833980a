// SPDX-License-Identifier: GPL-3.0-or-later
// The system's error codes: their messages, and the failure that carries one.
#pragma once

#include "Exceptions.h"

#include <string>
#include <string_view>

// A failure of the system, with its code; what() is the system's message.
class EOSError : public Exception {
public:
  EOSError(int code, const std::string& message) : Exception(message), ErrorCode(code) {}
  int ErrorCode;
};

// Returns the system's message for code (an errno value on Linux, a
// GetLastError value on Windows), in the user's language where the system
// has it, without a trailing full stop or line break.
std::string SysErrorMessage(int code);

// Returns the system's message for code, met opening or reading the folder
// with the text folder: SysErrorMessage's, but on Windows for a folder of a
// share that reading failed with ERROR_NOACCESS ("Invalid access to memory
// location", which Wine gives for a share that has gone, and which reads
// as a fault of the program), the message of ERROR_BAD_NETPATH: the share
// cannot be reached.
std::string FolderErrorMessage(int code, std::string_view folder);

// Throws EOSError for code, with its message.
[[noreturn]] void RaiseLastOSError(int code);

// Returns the system's code for a folder this user may not read: EACCES,
// or ERROR_ACCESS_DENIED on Windows.
int AccessDeniedCode();

// Returns the system's code for a folder that does not answer: ETIMEDOUT,
// or ERROR_TIMEOUT on Windows.
int NotAnsweringCode();

// Returns whether code, from beginning a folder's enumeration, says that it
// found nothing: no folder there (or no longer), or no entry in it, as a
// share that dropped out may make its folders read: ENOENT or ENOTDIR; on
// Windows ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_NO_MORE_FILES,
// ERROR_DIRECTORY, ERROR_BAD_NETPATH or ERROR_BAD_NET_NAME.
bool FoundNothing(int code);

// Returns whether code says the process, or the system, has no descriptor
// (or handle) left to open one more file or folder with.
bool IsOutOfDescriptors(int code);

// Returns whether code, from opening or reading a folder, says only that
// there is nothing there for this user to list: the end of its entries, no
// such folder (or no longer), not a folder, no right to read it, a link
// where a folder was (links are never followed into), a path too long, or
// a read given up because the walk was cancelled. Any other code (an I/O
// error, a share whose connection was lost, a stale handle) says that
// the folder holds entries that could not be read.
bool IsNothingToList(int code);
