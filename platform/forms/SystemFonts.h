// SPDX-License-Identifier: GPL-3.0-or-later
// The system's own fonts for the status bar and the failure box.
#pragma once

// Makes every status bar and message box use the fonts the system gives
// its own: on Windows the non-client metrics' status and message fonts,
// their faces as the system resolves them (Wine's "MS Shell Dlg" is the face
// Wine draws it in); elsewhere Qt's platform theme gives the desktop's
// already, and nothing is done. Needs the application object.
void UseSystemFonts();
