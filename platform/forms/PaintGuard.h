// SPDX-License-Identifier: GPL-3.0-or-later
// Paints of the windows only while there is memory for them.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Holds back every paint of a window, its widgets' and its own, while less
// than kPaintRoom (LargeBlock.h) could be had: memory running out inside a
// paint leaves Qt's painting unsound for good (a painter left active, a
// lock left held). First runs roomShort, which may let go of memory held
// back; a paint held back is made again every 50 ms until there is room.
// Installed on the application object for the life of the guard.
class PaintGuard : public QObject {
public:
  explicit PaintGuard(std::function<void()> roomShort);
  ~PaintGuard() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void PaintAgain();

  std::function<void()> roomShort_;
  QTimer again_;
};
