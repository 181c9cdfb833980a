// The plain controls: panel, label, edit box, check box and button.
#pragma once

#include "Controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

// A borderless container for other controls.
class TPanel : public TWinControl {
public:
  TPanel(TWinControl* parent, const TControlDef& def);
};

// A caption that takes no input.
class TLabel : public TControl {
public:
  TLabel(TWinControl* parent, const TControlDef& def);
  QLabel* Label() const { return static_cast<QLabel*>(Widget()); }
  std::string Caption() const { return Label()->text().toStdString(); }

  // Widens the label to fit its caption in the new font; it never narrows.
  void FontChanged() override;
};

// A one-line edit box.
class TEdit : public TControl {
public:
  TEdit(TWinControl* parent, const TControlDef& def);
  QLineEdit* LineEdit() const { return static_cast<QLineEdit*>(Widget()); }

  // Returns the text as typed, in UTF-8.
  std::string Text() const { return LineEdit()->text().toStdString(); }
  void SetText(const std::string& text) { LineEdit()->setText(QString::fromStdString(text)); }
};

// A check box with its caption.
class TCheckBox : public TControl {
public:
  TCheckBox(TWinControl* parent, const TControlDef& def);
  QCheckBox* CheckBox() const { return static_cast<QCheckBox*>(Widget()); }
  bool Checked() const { return CheckBox()->isChecked(); }
  void SetChecked(bool checked) { CheckBox()->setChecked(checked); }
};

// A push button that runs OnClick; it is never a default or cancel button.
class TButton : public TControl {
public:
  TButton(TWinControl* parent, const TControlDef& def);
  QPushButton* Button() const { return static_cast<QPushButton*>(Widget()); }

  TNotifyEvent OnClick;
};
