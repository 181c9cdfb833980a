// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchWindow.h"

#include "Application.h"

#include <QApplication>

TformMenuPrincipal& ShowWindowReadyToSearch(const std::string& folder, bool folders) {
  Application->CreateForm(formMenuPrincipal);
  TformMenuPrincipal& f = *formMenuPrincipal;
  f.Show();
  // Handles the window's first show and paint events now, so that callers that start timing after
  // the return don't count them.
  QApplication::processEvents();
  f.txtRuta->SetText(folder);
  // Zero means no depth limit, so every level is listed.
  f.txtNivel->SetText("0");
  f.opSubCarpetas->SetChecked(true);
  f.opFicheros->SetChecked(!folders);
  return f;
}
