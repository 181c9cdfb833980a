// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controls.h"

#include "ContainerWidget.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace {

TFailureHook failureHook;
std::function<void()> handlersDoneHook;
int handlersRunning = 0;

// One axis of the anchor rules, on the stored position and size.
void AnchorAxis(int& position, int& size, int designExtent, int extent, bool low, bool high) {
  // Anchored to the low side alone, nothing changes. With neither side, the centre is scaled:
  // position 40 and size 20 in a design extent of 100 put it at 50, so an extent of 200 gives 50 *
  // 200 / 100 - 10 = 90. The designExtent test keeps out a division by zero.
  if (low && high) size += extent - designExtent;
  else if (high) position += extent - designExtent;
  else if (!low && designExtent > 0) position = (position + size / 2) * extent / designExtent - size / 2;
}

}  // namespace

TFailureHook SetFailureHook(TFailureHook hook) { return std::exchange(failureHook, std::move(hook)); }

void ReportFailure(const std::exception& e) {
  if (failureHook) failureHook(e);
}

std::function<void()> SetHandlersDoneHook(std::function<void()> hook) {
  return std::exchange(handlersDoneHook, std::move(hook));
}

bool HandlerRunning() { return handlersRunning > 0; }

void ContainerWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize) onResize();
}

void ContainerWidget::closeEvent(QCloseEvent* event) {
  // An installed handler decides alone, by accepting or ignoring the event.
  if (onClose) onClose(event);
  else QWidget::closeEvent(event);
}

TControl::TControl(const TControlDef& def, QWidget* widget)
    : name_(def.name), widget_(widget), align_(def.align), anchors_(def.anchors), tabOrder_(def.tabOrder),
      storedLeft_(def.left), storedTop_(def.top), storedWidth_(def.width), storedHeight_(def.height) {
  widget_->setObjectName(QString::fromUtf8(def.name));
  widget_->setGeometry(def.left, def.top, def.width, def.height);
  widget_->setEnabled(def.enabled);
  if (def.showHint) {
    widget_->setToolTip(QString::fromUtf8(def.hint));
    widget_->setAccessibleDescription(QString::fromUtf8(def.hint));
  }
  if (*def.accessibleName) widget_->setAccessibleName(QString::fromUtf8(def.accessibleName));
  // NoFocus refuses focus by mouse click as well as by Tab.
  if (def.tabOrder < 0) widget_->setFocusPolicy(Qt::NoFocus);
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
bool TControl::Enabled() const { return widget_->isEnabled(); }
void TControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }
void TControl::SetFocus() { widget_->setFocus(); }

void TControl::Anchor(int parentWidth, int parentHeight, int designWidth, int designHeight) {
  // Each placement starts from the stored geometry, not the current one, so rounding does not add
  // up over many resizes.
  int left = storedLeft_, top = storedTop_, width = storedWidth_, height = storedHeight_;
  AnchorAxis(left, width, designWidth, parentWidth, anchors_ & akLeft, anchors_ & akRight);
  AnchorAxis(top, height, designHeight, parentHeight, anchors_ & akTop, anchors_ & akBottom);
  widget_->setGeometry(left, top, width, height);
}

void TControl::SetStoredSize(int width, int height) {
  // Were only the widget resized, the next Anchor would bring back the old size.
  storedWidth_ = width;
  storedHeight_ = height;
  widget_->resize(width, height);
}

// Qt lets no exception cross a signal connection, so a failure is caught
// here, next to the handler it leaves, and nowhere else.
void TControl::Dispatch(const TNotifyEvent& handler) {
  if (!handler) return;
  ++handlersRunning;
  try {
    handler(this);
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
  if (--handlersRunning == 0 && handlersDoneHook) handlersDoneHook();
}

// The layout's size stays the design extent from which the children's anchors are measured,
// whatever size the widget takes later.
TWinControl::TWinControl(const TControlDef& def, ContainerWidget* widget)
    : TControl(def, widget), designWidth_(def.width), designHeight_(def.height) {
  widget->onResize = [this] { AlignControls(); };
}

TWinControl::~TWinControl() = default;

ContainerWidget* TWinControl::Container() const { return static_cast<ContainerWidget*>(Widget()); }

TControl* TWinControl::Adopt(std::unique_ptr<TControl> child) {
  children_.push_back(std::move(child));
  return children_.back().get();
}

TControl* TWinControl::FindControl(const std::string& name) const {
  for (const auto& child : children_) {
    if (child->Name() == name) return child.get();
    // A container's contents are searched before its next sibling, so of two controls with the
    // same name the first in this order is returned.
    if (auto* container = dynamic_cast<TWinControl*>(child.get()))
      if (TControl* inner = container->FindControl(name)) return inner;
  }
  return nullptr;
}

void TWinControl::AlignControls() {
  const int width = Widget()->width();
  int top = 0, bottom = Widget()->height();
  // One pass for each alignment lets an alClient child listed first still get only what the others
  // leave: in a height of 300, with 40 taken at the top and 20 at the bottom, it gets top 40 and
  // height 240.
  for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alClient}) {
    for (const auto& child : children_) {
      if (child->Align() != pass) continue;
      QWidget* w = child->Widget();
      if (pass == TAlign::alTop) {
        w->setGeometry(0, top, width, w->height());
        top += w->height();
      } else if (pass == TAlign::alBottom) {
        // The first alBottom child listed lies lowest; later ones stack above it.
        bottom -= w->height();
        w->setGeometry(0, bottom, width, w->height());
      } else {
        w->setGeometry(0, top, width, std::max(0, bottom - top));
      }
    }
  }
  // Anchored children are measured against the whole client area, not the part left by aligned
  // ones.
  for (const auto& child : children_)
    if (child->Align() == TAlign::alNone) child->Anchor(width, Widget()->height(), designWidth_, designHeight_);
}

void TWinControl::CollectTabOrder(std::vector<QWidget*>& chain) const {
  std::vector<TControl*> ordered;
  for (const auto& child : children_)
    if (child->TabOrder() >= 0) ordered.push_back(child.get());
  // The stable sort keeps layout order between equal tab orders.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (TControl* child : ordered) {
    // A container adds its contents but not its own widget; one with a negative tab order was left
    // out above, contents included.
    if (auto* container = dynamic_cast<TWinControl*>(child)) container->CollectTabOrder(chain);
    else chain.push_back(child->Widget());
  }
}

void TWinControl::ApplyFont(const QFont& font) {
  for (const auto& child : children_) {
    // A container that keeps its own font also keeps the new one from everything inside it.
    if (!child->ParentFont()) continue;
    child->Widget()->setFont(font);
    child->FontChanged();
    if (auto* container = dynamic_cast<TWinControl*>(child.get())) container->ApplyFont(font);
  }
}
