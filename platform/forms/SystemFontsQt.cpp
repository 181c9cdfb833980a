// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemFonts.h"

#include <QApplication>

// Qt's platform theme gives each class its desktop font already.
SystemFonts SystemFontsInUse() { return {QApplication::font("QStatusBar"), QApplication::font("QMessageBox")}; }

void UseSystemFonts() {}
