// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusBar.h"

#include <QLabel>
#include <QStatusBar>

TStatusBar::TStatusBar(TWinControl* parent, const TControlDef& def)
    : TControl(def, new QStatusBar(parent->Widget())), panel_(new QLabel) {
  auto* bar = static_cast<QStatusBar*>(Widget());
  bar->setSizeGripEnabled(true);
  bar->addWidget(panel_, 1);
}

std::string TStatusBar::PanelText() const { return panel_->text().toStdString(); }
void TStatusBar::SetPanelText(const std::string& text) { panel_->setText(QString::fromStdString(text)); }
void TStatusBar::Repaint() { Widget()->repaint(); }
