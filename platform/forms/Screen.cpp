// SPDX-License-Identifier: GPL-3.0-or-later
#include "Screen.h"

#include <QCursor>
#include <QGuiApplication>

#include <new>

namespace {
TScreen theScreen;
}

TScreen* Screen = &theScreen;

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  try {
    if (cursor == TCursor::crAppStart) QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else QGuiApplication::restoreOverrideCursor();
  } catch (const std::bad_alloc&) {
    // Qt has pushed or popped the shape before showing it; the next change shows it.
  }
}
