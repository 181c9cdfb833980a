// SPDX-License-Identifier: GPL-3.0-or-later
// A top-level window built from its stored layout.
#pragma once

#include "Controls.h"

#include <span>
#include <stdexcept>
#include <string>

enum class TPosition { poDesigned, poScreenCenter };

// A form's own settings, as its layout stores them.
struct TFormDef {
  const char* name;
  const char* caption;
  int clientWidth, clientHeight;
  TPosition position = TPosition::poDesigned;
  const char* fontName = "";  // the preferred family; the system's sans serif when missing
  int fontPixelHeight = 0;
  const char* activeControl = "";
};

class TForm : public TWinControl {
public:
  // Creates the window and every control of layout, in order; each control's
  // parent must come before it. Throws std::invalid_argument on a bad layout
  // (an unknown class or parent).
  TForm(const TFormDef& form, std::span<const TControlDef> layout);
  ~TForm() override;

  // Shows the window, centred on the screen when its position says so, with
  // the focus on its active control.
  void Show();

  // Asks the window to close, as its close button does.
  void Close();

  // Returns the control that has the keyboard focus, or null when none of
  // this window's has it.
  TControl* ActiveControl() const;

  // Returns the control of that name and class; throws std::invalid_argument
  // when there is none.
  template <class T>
  T* Find(const std::string& name) const {
    auto* control = dynamic_cast<T*>(FindControl(name));
    if (!control) throw std::invalid_argument("no control " + name);
    return control;
  }

protected:
  // Called when the window is asked to close; the default lets it close.
  virtual void CloseQuery(bool& canClose) { canClose = true; }

private:
  void CreateControl(const TControlDef& def);
  void LinkLabels(std::span<const TControlDef> layout);
  void ApplyTabOrder();

  TPosition position_;
  std::string activeControl_;
};
