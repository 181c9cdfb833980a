// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaintGuard.h"

#include "LargeBlock.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <new>
#include <utility>

namespace {

constexpr int kPaintAgainMs = 50;

}  // namespace

PaintGuard::PaintGuard(std::function<void()> roomShort) : roomShort_(std::move(roomShort)) {
  again_.setSingleShot(true);
  again_.setInterval(kPaintAgainMs);
  QObject::connect(&again_, &QTimer::timeout, [this] { PaintAgain(); });
  QCoreApplication::instance()->installEventFilter(this);
}

PaintGuard::~PaintGuard() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool PaintGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::UpdateRequest && event->type() != QEvent::Paint) return QObject::eventFilter(watched, event);
  if (RoomFor(kPaintRoom)) return false;
  if (roomShort_) roomShort_();
  GiveBackFreeHeap();
  if (RoomFor(kPaintRoom)) return false;
  try {
    again_.start();
  } catch (const std::bad_alloc&) {
    // Painted again at the next change instead.
  }
  return true;
}

void PaintGuard::PaintAgain() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) window->update();
}
