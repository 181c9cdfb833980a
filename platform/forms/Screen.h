// SPDX-License-Identifier: GPL-3.0-or-later
// The screen the program's windows are on: the pointer's shape over all of them.
#pragma once

// Pointer shapes.
enum class TCursor {
  crDefault,   // each control's own
  crAppStart,  // the system's "working in the background": an arrow with a busy sign, which still clicks
};

class TScreen {
public:
  // Sets the pointer's shape over every window of the program. Never
  // throws: when memory runs out the shape may stay as it was, but the
  // screen counts it as set, so that crDefault always undoes crAppStart.
  void SetCursor(TCursor cursor);

  TCursor Cursor() const { return cursor_; }

private:
  TCursor cursor_ = TCursor::crDefault;
};

// The one screen.
extern TScreen* Screen;
