// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt widget under every control that holds others.
#pragma once

#include <QWidget>

#include <functional>

// Reports its resizes and its close requests.
class ContainerWidget : public QWidget {
public:
  explicit ContainerWidget(QWidget* parent) : QWidget(parent) {}
  std::function<void()> onResize;
  std::function<void(QCloseEvent*)> onClose;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
