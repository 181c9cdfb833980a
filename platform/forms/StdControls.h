// SPDX-License-Identifier: GPL-3.0-or-later
// The plain controls: panel, label, edit box, check box and button.
#pragma once

#include "Controls.h"

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A borderless container for other controls.
class TPanel : public TWinControl {
public:
  TPanel(TWinControl* parent, const TControlDef& def);
};

// A caption that takes no input.
class TLabel : public TControl {
public:
  TLabel(TWinControl* parent, const TControlDef& def);
  QLabel* Label() const;

  // Makes the label name control for screen readers, as its label.
  void SetFocusControl(TControl* control);

  // Widens the label to fit its caption in the new font; it never narrows.
  void FontChanged() override;
};

// A one-line edit box.
class TEdit : public TControl {
public:
  TEdit(TWinControl* parent, const TControlDef& def);
  QLineEdit* LineEdit() const;

  // Returns the text as typed, in UTF-8.
  std::string Text() const;
  void SetText(const std::string& text);
};

// A check box with its caption.
class TCheckBox : public TControl {
public:
  TCheckBox(TWinControl* parent, const TControlDef& def);
  QCheckBox* CheckBox() const;
  bool Checked() const;
  void SetChecked(bool checked);
};

// A push button that runs OnClick; it is never a default or cancel button.
class TButton : public TControl {
public:
  TButton(TWinControl* parent, const TControlDef& def);
  QPushButton* Button() const;

  TNotifyEvent OnClick;
};
