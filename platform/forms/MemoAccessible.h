// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technology sees of the text box: its role, name and text.
#pragma once

class QAccessibleInterface;
class QsciScintilla;

// Returns a new accessibility interface for editor whose every query costs
// in proportion to the line it touches, not to the caret's distance from
// the top: offsets go through the editor's per-line index of UTF-16
// positions, which the editor keeps from the first question on.
QAccessibleInterface* NewMemoAccessible(QsciScintilla* editor);
