// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysError.h"

#include <cerrno>
#include <cstring>

// Turns errno values into messages and exceptions and sorts them into the classes a folder walk
// asks about, by plain comparison and without state.
std::string SysErrorMessage(int code) { return std::strerror(code); }

std::string FolderErrorMessage(int code, std::string_view) { return SysErrorMessage(code); }

void RaiseLastOSError(int code) { throw EOSError(code, SysErrorMessage(code)); }

int AccessDeniedCode() { return EACCES; }

int NotAnsweringCode() { return ETIMEDOUT; }

bool FoundNothing(int code) { return code == ENOENT || code == ENOTDIR; }

bool IsOutOfDescriptors(int code) { return code == EMFILE || code == ENFILE; }

bool IsNothingToList(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case ECANCELED:
      return true;
    default:
      // ETIMEDOUT, which NotAnsweringCode returns, ends up here, as does EIO: such a folder counts
      // as holding unread entries.
      return false;
  }
}
