// SPDX-License-Identifier: GPL-3.0-or-later
// Kelvorin Dunmarel: lists what a folder tree holds.
#include "Application.h"
#include "Startup.h"
#include "UnidadMenuPrincipal.h"

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  PrepareApplication();
  Application->CreateForm(formMenuPrincipal);
  return Application->Run();
}
