/*
 * Builds controls from their definitions and lays them out inside their containers. A container
 * creates each child by class name and keeps it; every resize of the container's widget then runs
 * AlignControls, which docks the aligned children and places the unaligned ones by their anchors.
 * Anchoring starts from the stored geometry and the container's design size, not from what is on
 * screen. Name search, tab order and fonts go down the same tree of children by recursion.
 */
#include "Controls.h"

#include "Forms.h"
#include "Memo.h"
#include "StatusBar.h"
#include "StdControls.h"

#include <QResizeEvent>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

// One axis of the anchor rules, on the stored position and size.
void AnchorAxis(int& position, int& size, int designExtent, int extent, bool low, bool high) {
  // With position 10, size 80 and an extent grown from 200 to 300, both anchors give size 180,
  // high alone gives position 110, and neither moves the centre from 50 to 75, so position 35. Low
  // alone changes nothing.
  if (low && high) size += extent - designExtent;
  else if (high) position += extent - designExtent;
  else if (!low && designExtent > 0) position = (position + size / 2) * extent / designExtent - size / 2;
}

using Factory = TControl* (*)(TWinControl*, const TControlDef&);

template <class T>
TControl* Make(TWinControl* parent, const TControlDef& def) {
  return new T(parent, def);
}

const std::map<std::string, Factory>& ControlClasses() {
  static const std::map<std::string, Factory> classes = {
      {"TPanel", Make<TPanel>},     {"TLabel", Make<TLabel>},   {"TEdit", Make<TEdit>},
      {"TCheckBox", Make<TCheckBox>}, {"TButton", Make<TButton>}, {"TMemo", Make<TMemo>},
      {"TStatusBar", Make<TStatusBar>},
  };
  return classes;
}

}  // namespace

void ContainerWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize) onResize();
}

void ContainerWidget::closeEvent(QCloseEvent* event) {
  // A set onClose replaces the base handler, so it must accept or ignore the event itself.
  if (onClose) onClose(event);
  else QWidget::closeEvent(event);
}

TControl::TControl(TWinControl* parent, const TControlDef& def, QWidget* widget)
    : name_(def.name), parent_(parent), widget_(widget), align_(def.align),
      anchors_(def.anchors), tabOrder_(def.tabOrder),
      stored_(def.left, def.top, def.width, def.height) {
  widget_->setObjectName(QString::fromUtf8(def.name));
  widget_->setGeometry(stored_);
  widget_->setEnabled(def.enabled);
  if (def.showHint) widget_->setToolTip(QString::fromUtf8(def.hint));
  if (def.tabOrder < 0) widget_->setFocusPolicy(Qt::NoFocus);
}

void TControl::Anchor(int parentWidth, int parentHeight, int designWidth, int designHeight) {
  // Starting from the stored geometry keeps rounding and earlier resizes from adding up.
  int left = stored_.left(), top = stored_.top(), width = stored_.width(), height = stored_.height();
  AnchorAxis(left, width, designWidth, parentWidth, anchors_ & akLeft, anchors_ & akRight);
  AnchorAxis(top, height, designHeight, parentHeight, anchors_ & akTop, anchors_ & akBottom);
  widget_->setGeometry(left, top, width, height);
}

void TControl::SetStoredSize(QSize size) {
  stored_.setSize(size);
  widget_->resize(size);
}

void TControl::Dispatch(const TNotifyEvent& handler) {
  if (!handler) return;
  // A standard exception from a handler ends here in the failure box instead of unwinding into the
  // caller.
  try {
    handler(this);
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}

TWinControl::TWinControl(TWinControl* parent, const TControlDef& def, ContainerWidget* widget)
    : TControl(parent, def, widget), design_(def.width, def.height) {
  widget->onResize = [this] { AlignControls(); };
}

TWinControl::~TWinControl() = default;

TControl* TWinControl::CreateChild(const TControlDef& def) {
  auto found = ControlClasses().find(def.className);
  if (found == ControlClasses().end())
    throw std::invalid_argument(std::string("unknown control class ") + def.className);
  // The child list owns the control; the pointer returned is only a view of it.
  children_.emplace_back(found->second(this, def));
  return children_.back().get();
}

// Searches depth first in creation order, so the first of two equal names wins; null when none
// matches.
TControl* TWinControl::FindControl(const std::string& name) const {
  for (const auto& child : children_) {
    if (child->Name() == name) return child.get();
    if (auto* container = dynamic_cast<TWinControl*>(child.get()))
      if (TControl* inner = container->FindControl(name)) return inner;
  }
  return nullptr;
}

void TWinControl::AlignControls() {
  const int width = Widget()->width();
  int top = 0, bottom = Widget()->height();
  // The order of passes matters: the client area is what the docked edges leave. In a height of
  // 300, a top child of 40 and a bottom one of 20 leave it 240 from y 40. Later bottom children
  // stack above earlier ones.
  for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alClient}) {
    for (const auto& child : children_) {
      if (child->Align() != pass) continue;
      QWidget* w = child->Widget();
      if (pass == TAlign::alTop) {
        w->setGeometry(0, top, width, w->height());
        top += w->height();
      } else if (pass == TAlign::alBottom) {
        bottom -= w->height();
        w->setGeometry(0, bottom, width, w->height());
      } else {
        w->setGeometry(0, top, width, std::max(0, bottom - top));
      }
    }
  }
  for (const auto& child : children_)
    if (child->Align() == TAlign::alNone)
      child->Anchor(width, Widget()->height(), design_.width(), design_.height());
}

void TWinControl::CollectTabOrder(std::vector<QWidget*>& chain) const {
  std::vector<TControl*> ordered;
  for (const auto& child : children_)
    if (child->TabOrder() >= 0) ordered.push_back(child.get());
  // The stable sort keeps creation order between equal tab orders. A container adds its children
  // in its place, not itself; a negative order leaves out its whole subtree.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (TControl* child : ordered) {
    if (auto* container = dynamic_cast<TWinControl*>(child)) container->CollectTabOrder(chain);
    else chain.push_back(child->Widget());
  }
}

void TWinControl::ApplyFont(const QFont& font) {
  for (const auto& child : children_) {
    // A child with its own font also shields everything inside it from the new one.
    if (!child->ParentFont()) continue;
    child->Widget()->setFont(font);
    child->FontChanged();
    if (auto* container = dynamic_cast<TWinControl*>(child.get())) container->ApplyFont(font);
  }
}
