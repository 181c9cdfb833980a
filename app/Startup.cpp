// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include "Application.h"
#include "FindFiles.h"
#include "VersionInfo.h"

void PrepareApplication() {
  RaiseOpenFileLimit();
  Application->SetTitle(kProductName);
  Application->SetVersionInfo({kProductName, kCompanyName, kVersion});
#ifndef _WIN32
  // On Windows the windows take the program file's own icon.
  Application->SetIcon(":/icons/kelvorin-dunmarel.svg");
#endif
}
