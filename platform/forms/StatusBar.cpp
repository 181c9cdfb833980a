// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusBar.h"

#include "LargeBlock.h"

#include <QLabel>
#include <QStatusBar>

#include <new>

TStatusBar::TStatusBar(TWinControl* parent, const TControlDef& def)
    : TControl(def, new QStatusBar(parent->Widget())), panel_(new QLabel) {
  auto* bar = static_cast<QStatusBar*>(Widget());
  bar->setSizeGripEnabled(true);
  bar->addWidget(panel_, 1);
}

std::string TStatusBar::PanelText() const { return panel_->text().toStdString(); }
// The bar's accessible name is its text, so that a screen reader hears of
// each change (Qt announces a change of name) without the focus moving.
void TStatusBar::SetPanelText(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  panel_->setText(shown);
  Widget()->setAccessibleName(shown);
}
void TStatusBar::Repaint() {
  try {
    RequireRoom();
  } catch (const std::bad_alloc&) {
    Widget()->update();
    return;
  }
  Widget()->repaint();
}
