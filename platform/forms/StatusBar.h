// SPDX-License-Identifier: GPL-3.0-or-later
// A status bar at the bottom of a form, with one text panel and a size grip.
#pragma once

#include "Controls.h"

#include <string>

class QLabel;

// Keeps the system's status-bar font rather than the form's.
class TStatusBar : public TControl {
public:
  TStatusBar(TWinControl* parent, const TControlDef& def);

  bool ParentFont() const override { return false; }

  // Returns the text of the single panel, in UTF-8; setting it also names
  // the bar for screen readers.
  std::string PanelText() const;
  void SetPanelText(const std::string& text);

  // Paints the bar now, without waiting for the event loop; when memory is
  // so short that painting could fail (Qt's painting does not survive a
  // failed allocation), at the event loop's next paint instead.
  void Repaint();

private:
  QLabel* panel_;
};
