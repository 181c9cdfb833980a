// Forms and the application object: start-up, the event loop, the failure box.
#pragma once

#include "Controls.h"

#include <QApplication>

#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

// What the program file says of itself.
struct TVersionInfo {
  const char* productName;
  const char* companyName;
  const char* version;
};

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

// A top-level window built from its stored layout.
class TForm : public TWinControl {
public:
  // Creates the window and every control of layout, in order; each control's
  // parent must come before it. Throws std::invalid_argument on a bad layout.
  TForm(const TFormDef& form, std::span<const TControlDef> layout);
  ~TForm() override;

  // Shows the window, centred on the screen when its position says so, with
  // the focus on its active control.
  void Show();

  // Asks the window to close, as its close button does.
  void Close();

  // Returns the control of that name and class; throws std::invalid_argument
  // when there is none.
  template <class T>
  T* Find(const std::string& name) const {
    auto* control = dynamic_cast<T*>(FindControl(name));
    if (!control) throw std::invalid_argument("no control " + name);
    return control;
  }

  // Returns the control that has the keyboard focus, or null when none of
  // this window's has it.
  TControl* ActiveControl() const;

  const QFont& Font() const { return font_; }

protected:
  // Called when the window is asked to close; the default lets it close.
  virtual void CloseQuery(bool& canClose) { canClose = true; }

private:
  void ApplyTabOrder();

  TPosition position_;
  std::string activeControl_;
  QFont font_;
};

// The one application object: initialise, title, create the main form, run
// the loop; and the failure box for any failure that leaves an event handler.
class TApplication {
public:
  // Initialises Qt and the Spanish translations, and installs ProcessMessages
  // as the pump of long work. Of the arguments only the program's name is
  // used. Only one may exist.
  TApplication(int argc, char** argv);
  ~TApplication();

  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }

  // Sets the name, organisation and version the application reports.
  void SetVersionInfo(const TVersionInfo& info);

  // Sets the icon of every window, from a file or resource path.
  void SetIcon(const char* path);

  // Creates a form of class F; the first one created is the main form.
  template <class F>
  void CreateForm(F*& form) {
    forms_.push_back(std::make_unique<F>());
    form = static_cast<F*>(forms_.back().get());
    if (!mainForm_) mainForm_ = form;
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and handles events until the application ends;
  // returns the loop's exit code.
  int Run();

  // Handles all pending events, then returns.
  void ProcessMessages();

  // Asks the event loop to end.
  void Terminate();

  // Shows e's message in the failure box, with a full stop added when the
  // message ends in a character after "." in code order.
  void HandleException(const std::exception& e);

private:
  int qtArgc_ = 1;
  char* qtArgv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> qt_;
  std::string title_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
};

// The application object, while one exists.
extern TApplication* Application;

// Returns message with "." appended when its last character comes after "."
// in code order, as the failure box shows it.
std::string MessageForBox(const std::string& message);
