// Kelvorin Dunmarel: lists what a folder tree holds.
#include "Forms.h"
#include "UnidadMenuPrincipal.h"
#include "VersionInfo.h"

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  Application->SetTitle("Kelvorin Dunmarel");
  Application->SetVersionInfo(kVersionInfo);
  Application->SetIcon(":/icons/kelvorin-dunmarel.svg");
  Application->CreateForm(formMenuPrincipal);
  return Application->Run();
}
