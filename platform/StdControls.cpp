/*
 * Makes each plain control by creating its Qt widget inside the parent's widget and passing that
 * to the base constructor; a button's clicks then go through Dispatch to OnClick.
 */
#include "StdControls.h"

namespace {

QWidget* ParentWidget(TWinControl* parent) { return parent->Widget(); }

QString CaptionOf(const TControlDef& def) { return QString::fromUtf8(def.caption); }

}  // namespace

TPanel::TPanel(TWinControl* parent, const TControlDef& def)
    : TWinControl(parent, def, new ContainerWidget(ParentWidget(parent))) {}

TLabel::TLabel(TWinControl* parent, const TControlDef& def)
    : TControl(parent, def, new QLabel(CaptionOf(def), ParentWidget(parent))) {
  Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The stored size grows too, so later anchoring keeps it: a label 40 wide whose text needs 55
// becomes 55, one of 80 stays 80.
void TLabel::FontChanged() { SetStoredSize(Label()->sizeHint().expandedTo(Widget()->size())); }

TEdit::TEdit(TWinControl* parent, const TControlDef& def)
    : TControl(parent, def, new QLineEdit(CaptionOf(def), ParentWidget(parent))) {}

TCheckBox::TCheckBox(TWinControl* parent, const TControlDef& def)
    : TControl(parent, def, new QCheckBox(CaptionOf(def), ParentWidget(parent))) {
  CheckBox()->setChecked(def.checked);
}

TButton::TButton(TWinControl* parent, const TControlDef& def)
    : TControl(parent, def, new QPushButton(CaptionOf(def), ParentWidget(parent))) {
  Button()->setAutoDefault(false);
  Button()->setDefault(false);
  // OnClick is read at each click, so it may be set after construction.
  QObject::connect(Button(), &QPushButton::clicked, [this] { Dispatch(OnClick); });
}
