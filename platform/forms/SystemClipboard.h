// SPDX-License-Identifier: GPL-3.0-or-later
// The text box's copy through the system's own clipboard, where it has one.
#pragma once

class QsciScintilla;

// Offers editor's selection on the clipboard as text, made in the form the
// system wants only when a program asks for it. Returns true when it did;
// false where the editor's own copy is to be used: on a system with no way
// of its own, for an empty selection or one that is not a plain range, or
// when the clipboard could not be had.
bool OfferSelection(QsciScintilla& editor);

// Makes the text editor offered now, as it still is: to be called before
// that text changes or goes. Does nothing when editor offers none, as when
// another program has taken the clipboard since. When memory for the text
// runs out, the clipboard is left empty.
void MakeOfferedText(QsciScintilla& editor);
