// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include "Application.h"
#include "FindFiles.h"
#include "VersionInfo.h"

void PrepareApplication() {
  RaiseOpenFileLimit();
  Application->SetTitle(kProductName);
  Application->SetVersionInfo({kProductName, kCompanyName, kVersion});
  Application->SetIcon(":/icons/kelvorin-dunmarel.svg");
}
