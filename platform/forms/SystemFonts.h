// SPDX-License-Identifier: GPL-3.0-or-later
// The system's own fonts for the status bar and the failure box.
#pragma once

#include <QFont>

// The fonts the system gives its status bars and message boxes: on Windows
// the non-client metrics' status and message fonts, their faces as the
// system resolves them (Wine's "MS Shell Dlg" is Tahoma); elsewhere those
// of the desktop, as Qt's platform theme gives them.
struct SystemFonts {
  QFont statusBar;
  QFont messageBox;
};

// Returns the system's fonts. Needs the application object.
SystemFonts SystemFontsInUse();

// Makes every status bar and message box use the system's fonts.
void UseSystemFonts();
