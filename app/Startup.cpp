// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include "Application.h"
#include "VersionInfo.h"

#ifdef _WIN32
#include <windows.h>
#endif

void PrepareApplication() {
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
