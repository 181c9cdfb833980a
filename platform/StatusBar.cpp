/*
 * Builds a status bar filled by one stretching label, which the bar owns.
 */
#include "StatusBar.h"

TStatusBar::TStatusBar(TWinControl* parent, const TControlDef& def)
    : TControl(parent, def, new QStatusBar(parent->Widget())), panel_(new QLabel) {
  auto* bar = static_cast<QStatusBar*>(Widget());
  bar->setSizeGripEnabled(true);
  bar->addWidget(panel_, 1);
}
