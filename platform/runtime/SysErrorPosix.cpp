// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysError.h"

#include <cerrno>
#include <cstring>

// Puts errno codes into words through strerror, throws them as EOSError, and recognises both the
// per-process and the system-wide descriptor limit.
std::string SysErrorMessage(int code) { return std::strerror(code); }

void RaiseLastOSError(int code) { throw EOSError(code, SysErrorMessage(code)); }

bool IsOutOfDescriptors(int code) { return code == EMFILE || code == ENFILE; }
