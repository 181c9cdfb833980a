// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form.h"

#include "Application.h"
#include "ContainerWidget.h"
#include "Memo.h"
#include "StatusBar.h"
#include "StdControls.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QScreen>

#include <map>
#include <memory>

namespace {

// Turns a stored layout into a live window. The constructor makes the window, then the controls
// one by one through a map from class name to factory, and then links labels, hands out the font
// and sets the tab order, steps that need the controls to exist already. Controls refer to each
// other by name, and those names are resolved through FindControl. Show places the window and sets
// the focus afterwards, while Close runs through the close handler that asks CloseQuery.
TControlDef FormControlDef(const TFormDef& form) {
  return {.className = "TForm", .name = form.name, .parent = "",
          .width = form.clientWidth, .height = form.clientHeight, .tabOrder = -1};
}

using Factory = std::unique_ptr<TControl> (*)(TWinControl*, const TControlDef&);

// Gives each control class the same signature, so that the map can hold plain function pointers; T
// needs a constructor taking the parent and the definition.
template <class T>
std::unique_ptr<TControl> Make(TWinControl* parent, const TControlDef& def) {
  return std::make_unique<T>(parent, def);
}

// The classes a layout may name.
const std::map<std::string, Factory>& ControlClasses() {
  static const std::map<std::string, Factory> classes = {
      {"TPanel", Make<TPanel>},       {"TLabel", Make<TLabel>},   {"TEdit", Make<TEdit>},
      {"TCheckBox", Make<TCheckBox>}, {"TButton", Make<TButton>}, {"TMemo", Make<TMemo>},
      {"TStatusBar", Make<TStatusBar>},
  };
  return classes;
}

// The preferred family where it exists; else one with the same metrics as
// the classic dialog fonts; else the system's sans serif.
QFont ChooseFont(const char* family, int pixelHeight) {
  for (const char* candidate : {family, "Arial", "Liberation Sans"}) {
    QFont font(QString::fromUtf8(candidate));
    if (pixelHeight > 0) font.setPixelSize(pixelHeight);
    // Qt silently substitutes another font for a missing family, so only a match between the
    // resolved and the requested name shows that the family exists.
    if (QFontInfo(font).family() == font.family()) return font;
  }
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  // The default family depends on the style hint, so the hint has to be set first.
  font.setFamily(font.defaultFamily());
  if (pixelHeight > 0) font.setPixelSize(pixelHeight);
  return font;
}

// Screen readers announce a form as a window, named by its caption.
QAccessibleInterface* FormAccessibleFactory(const QString&, QObject* object) {
  auto* widget = dynamic_cast<ContainerWidget*>(object);
  // Null leaves the object to the other factories; a container inside a window is no window
  // itself.
  if (!widget || !widget->isWindow()) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Window);
}

void InstallFormAccessibility() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(FormAccessibleFactory);
  installed = true;
}

}  // namespace

TForm::TForm(const TFormDef& form, std::span<const TControlDef> layout)
    : TWinControl(FormControlDef(form), new ContainerWidget(nullptr)),
      position_(form.position), activeControl_(form.activeControl) {
  InstallFormAccessibility();
  Widget()->setWindowTitle(QString::fromUtf8(form.caption));
  Container()->onClose = [this](QCloseEvent* event) {
    bool canClose = true;
    CloseQuery(canClose);
    event->setAccepted(canClose);
    if (canClose && Application && Application->MainForm() == this) Application->Terminate();
  };
  for (const TControlDef& def : layout) CreateControl(def);
  LinkLabels(layout);
  // Each control takes the form's font unless it keeps its own; setting it on
  // the window itself would hand it down to those too.
  ApplyFont(ChooseFont(form.fontName, form.fontPixelHeight));
  ApplyTabOrder();
  if (Application) Application->FormMade(this);
}

TForm::~TForm() {
  if (Application) Application->FormGone(this);
  delete Widget();
}

void TForm::CreateControl(const TControlDef& def) {
  TWinControl* parent = this;
  // An empty parent name means the form itself. A name that is missing and one that is no
  // container both give null here, and so throw below.
  if (*def.parent) parent = dynamic_cast<TWinControl*>(FindControl(def.parent));
  if (!parent) throw std::invalid_argument(std::string("no container ") + def.parent);
  auto found = ControlClasses().find(def.className);
  if (found == ControlClasses().end())
    throw std::invalid_argument(std::string("unknown control class ") + def.className);
  parent->Adopt(found->second(parent, def));
}

void TForm::LinkLabels(std::span<const TControlDef> layout) {
  for (const TControlDef& def : layout) {
    if (!*def.focusControl) continue;
    auto* label = dynamic_cast<TLabel*>(FindControl(def.name));
    TControl* target = FindControl(def.focusControl);
    if (!label || !target) throw std::invalid_argument(std::string("bad focus control of ") + def.name);
    label->SetFocusControl(target);
  }
}

void TForm::ApplyTabOrder() {
  std::vector<QWidget*> chain;
  CollectTabOrder(chain);
  // Goes front to back, as each call puts the second widget right behind the first: a, b, c gives
  // a-b, then b-c. Fewer than two widgets need no call.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TForm::Show() {
  QWidget* w = Widget();
  if (position_ == TPosition::poScreenCenter) {
    if (QScreen* screen = w->screen()) {
      QRect area = screen->availableGeometry();
      // On an area of 1920 x 1040 at the origin the centre is (959, 519), so a 400 x 300 window
      // moves to (759, 369).
      w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
  }
  w->show();
  if (TControl* active = FindControl(activeControl_)) active->SetFocus();
  w->activateWindow();
}

void TForm::Close() { Widget()->close(); }

TControl* TForm::ActiveControl() const {
  QWidget* focused = QApplication::focusWidget();
  // Relies on a widget's object name being its control's name.
  return focused ? FindControl(focused->objectName().toStdString()) : nullptr;
}
