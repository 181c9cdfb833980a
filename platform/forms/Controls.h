// SPDX-License-Identifier: GPL-3.0-or-later
// The base of every control: geometry, alignment, anchors, state and focus.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ContainerWidget;
class QFont;
class QWidget;
class TWinControl;

// What sends an event to its handler.
class TObject {
public:
  virtual ~TObject() = default;
};

// A click or similar event handler: it takes the control that sent it.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Where a failure that leaves an event handler goes.
using TFailureHook = std::function<void(const std::exception&)>;

// Installs the routine that failures leaving a handler go to (the
// application object installs its failure box); an empty one drops them.
// Returns the routine installed before.
TFailureHook SetFailureHook(TFailureHook hook);

// Hands e to the installed failure routine; drops it when none is installed.
void ReportFailure(const std::exception& e);

// Installs what runs each time the outermost event handler has returned,
// its failure, if any, reported; an empty one for nothing. Returns the one
// installed before.
std::function<void()> SetHandlersDoneHook(std::function<void()> hook);

// Returns whether an event handler is running (one may have others run
// inside it, from the events it handles).
bool HandlerRunning();

enum class TAlign { alNone, alTop, alBottom, alClient };

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

// A control's stored settings, as a form's layout lists them.
struct TControlDef {
  const char* className;  // "TPanel", "TMemo", ...: the classes a form's layout knows
  const char* name;
  const char* parent;     // empty for the form itself
  int left = 0, top = 0, width = 0, height = 0;
  const char* caption = "";  // caption, or the text of an edit box
  TAlign align = TAlign::alNone;
  TAnchors anchors = akLeft | akTop;
  int tabOrder = -1;         // -1: takes no focus
  const char* hint = "";     // also what a screen reader gives as the control's description
  bool showHint = false;
  const char* focusControl = "";    // a label: the control it names for screen readers
  const char* accessibleName = "";  // what a screen reader calls the control, when not its caption
  bool checked = false;
  bool enabled = true;
};

// A control over one Qt widget. The control owns nothing of Qt's: its widget
// belongs to the parent's widget, and both live as long as the form.
class TControl : public TObject {
public:
  TControl(const TControlDef& def, QWidget* widget);

  const std::string& Name() const { return name_; }
  QWidget* Widget() const { return widget_; }

  // The current geometry, within the parent's client area.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  TAlign Align() const { return align_; }
  int TabOrder() const { return tabOrder_; }

  bool Enabled() const;
  void SetEnabled(bool enabled);

  // Gives the control the keyboard focus.
  void SetFocus();

  // Whether the control takes the form's font or keeps its own.
  virtual bool ParentFont() const { return true; }

  // Called after the control has taken a new font.
  virtual void FontChanged() {}

  // Places the control for a parent whose client area is now width x height:
  // aligned controls are placed by their parent; anchored ones keep their
  // stored distance to each anchored side, stretch between two, or keep
  // their centre at the same fraction of the parent when anchored to neither.
  void Anchor(int parentWidth, int parentHeight, int designWidth, int designHeight);

protected:
  // Changes the stored size, from which the control is placed, and the current one.
  void SetStoredSize(int width, int height);

  // Runs handler for this control; a failure that leaves it goes to the
  // failure hook.
  void Dispatch(const TNotifyEvent& handler);

private:
  std::string name_;
  QWidget* widget_;
  TAlign align_;
  TAnchors anchors_;
  int tabOrder_;
  int storedLeft_, storedTop_, storedWidth_, storedHeight_;
};

// A control that holds others and lays them out when it is resized.
class TWinControl : public TControl {
public:
  TWinControl(const TControlDef& def, ContainerWidget* widget);
  ~TWinControl() override;

  ContainerWidget* Container() const;

  // Takes child, a control whose widget lies within this one's, for the
  // life of this control, and returns it.
  TControl* Adopt(std::unique_ptr<TControl> child);

  // Returns the control of that name within this one, at any depth, or null.
  TControl* FindControl(const std::string& name) const;

  // Lays out the children for the current client size: alTop from the top,
  // alBottom from the bottom, alClient in what is left, the rest by anchors.
  void AlignControls();

  // Appends the controls that take focus, in tab order, descending into
  // containers at their own place in the order.
  void CollectTabOrder(std::vector<QWidget*>& chain) const;

  // Applies font to every control within that takes the form's font.
  void ApplyFont(const QFont& font);

private:
  std::vector<std::unique_ptr<TControl>> children_;
  int designWidth_, designHeight_;
};
