// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include "Application.h"
#include "FindFiles.h"
#include "VersionInfo.h"

#ifdef _WIN32
#include <windows.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The C library gives each thread that allocates while others do an arena
// of its own, with 64 MiB of address space set aside: with the read-ahead's
// helpers and stat threads, some 640 MiB that an address-space limit
// counts as used. Two arenas share what the walk's helpers allocate, which
// is little: the lines themselves go to memory mapped for them.
void LimitAllocationArenas() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace

void PrepareApplication() {
  LimitAllocationArenas();
  RaiseOpenFileLimit();
  Application->SetTitle(kProductName);
  Application->SetVersionInfo({kProductName, kCompanyName, kVersion});
#ifdef _WIN32
  // The mark, held for the life of the process, by which the installer and
  // the uninstaller know that the program runs; the system drops it as the
  // process ends.
  CreateMutexW(nullptr, FALSE, L"KelvorinDunmarelRunning");
#else
  // On Windows the windows take the program file's own icon.
  Application->SetIcon(":/icons/kelvorin-dunmarel.svg");
#endif
}
