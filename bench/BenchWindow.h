// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the benchmarks drive it.
#pragma once

#include "UnidadMenuPrincipal.h"

#include <string>

// Creates and shows the main window (the application object must exist),
// with a Search of folder filled in: every level, full paths, files or
// folders. Returns it ready for a click on "Buscar".
TformMenuPrincipal& ShowWindowReadyToSearch(const std::string& folder, bool folders);
