// SPDX-License-Identifier: GPL-3.0-or-later
#include "StdControls.h"

#include "ContainerWidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Each constructor creates its Qt widget under the parent's widget and passes it to the base
// class, and the typed accessors cast Widget() back to it. The casts are unchecked, so a
// constructor and its accessor must name the same Qt class. Text is UTF-8 outside and QString
// inside, converted at each crossing.
QString CaptionOf(const TControlDef& def) { return QString::fromUtf8(def.caption); }

}  // namespace

TPanel::TPanel(TWinControl* parent, const TControlDef& def)
    : TWinControl(def, new ContainerWidget(parent->Widget())) {}

TLabel::TLabel(TWinControl* parent, const TControlDef& def)
    : TControl(def, new QLabel(CaptionOf(def), parent->Widget())) {
  Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QLabel* TLabel::Label() const { return static_cast<QLabel*>(Widget()); }

void TLabel::SetFocusControl(TControl* control) { Label()->setBuddy(control ? control->Widget() : nullptr); }

// Takes the larger of hint and current size in each dimension: a hint of 80 by 15 on a label of 60
// by 20 stores 80 by 20.
void TLabel::FontChanged() {
  QSize size = Label()->sizeHint().expandedTo(Widget()->size());
  SetStoredSize(size.width(), size.height());
}

TEdit::TEdit(TWinControl* parent, const TControlDef& def)
    : TControl(def, new QLineEdit(CaptionOf(def), parent->Widget())) {}

QLineEdit* TEdit::LineEdit() const { return static_cast<QLineEdit*>(Widget()); }
std::string TEdit::Text() const { return LineEdit()->text().toStdString(); }
void TEdit::SetText(const std::string& text) { LineEdit()->setText(QString::fromStdString(text)); }

TCheckBox::TCheckBox(TWinControl* parent, const TControlDef& def)
    : TControl(def, new QCheckBox(CaptionOf(def), parent->Widget())) {
  CheckBox()->setChecked(def.checked);
}

QCheckBox* TCheckBox::CheckBox() const { return static_cast<QCheckBox*>(Widget()); }
bool TCheckBox::Checked() const { return CheckBox()->isChecked(); }
void TCheckBox::SetChecked(bool checked) { CheckBox()->setChecked(checked); }

TButton::TButton(TWinControl* parent, const TControlDef& def)
    : TControl(def, new QPushButton(CaptionOf(def), parent->Widget())) {
  // In a dialog Qt makes push buttons auto-default, which would let Enter click this one while
  // another control has the focus.
  Button()->setAutoDefault(false);
  Button()->setDefault(false);
  // OnClick is read at each click, so a handler assigned after construction still runs.
  QObject::connect(Button(), &QPushButton::clicked, [this] { Dispatch(OnClick); });
}

QPushButton* TButton::Button() const { return static_cast<QPushButton*>(Widget()); }
