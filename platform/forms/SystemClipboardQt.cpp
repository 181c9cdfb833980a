// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's clipboard: the editor's own copy hands it the text as UTF-8, shared
// with the copy it made, which is the form X11 and Wayland clients ask for.
#include "SystemClipboard.h"

bool OfferSelection(QsciScintilla&) { return false; }

void MakeOfferedText(QsciScintilla&) {}
