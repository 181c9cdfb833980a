// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: start-up, the event loop, the failure box.
#pragma once

#include "Form.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

class PaintGuard;
class QApplication;

// What the program file says of itself.
struct TVersionInfo {
  const char* productName;
  const char* companyName;
  const char* version;
};

// The one application object: initialise, title, create the main form, run
// the loop; and the failure box for any failure that leaves an event handler.
class TApplication {
public:
  // Readies the runtime (PrepareRuntime), then initialises Qt and the
  // Spanish translations, and installs ProcessMessages as the pump of long
  // work and the failure box as the failure hook. Of the arguments only the
  // program's name is used. Only one may exist.
  TApplication(int argc, char** argv);
  ~TApplication();

  void SetTitle(const std::string& title);

  // Sets the name, organisation and version the application reports.
  void SetVersionInfo(const TVersionInfo& info);

  // Sets the icon of every window, from a file or resource path.
  void SetIcon(const char* path);

  // Creates a form of class F, owned by the application; the first form
  // made while there is no main form is the main form (FormMade).
  template <class F>
  void CreateForm(F*& form) {
    forms_.push_back(std::make_unique<F>());
    form = static_cast<F*>(forms_.back().get());
  }

  // A form tells of itself as it is made and as it goes: the first made
  // while there is none is the main form, whose closing ends the program.
  void FormMade(TForm* form);
  void FormGone(TForm* form);

  // Shows the main form and handles events until the application ends;
  // returns the loop's exit code.
  int Run();

  // Handles all pending events, then returns.
  void ProcessMessages();

  // Returns the main form, once created.
  TForm* MainForm() const { return mainForm_; }

  // Ends the event loop once no event handler runs: at once, or when the
  // outermost handler has returned, a box it shows meanwhile (the failure
  // box of a Search the closing window cancelled, say) staying up until it
  // is closed. Only a loop that runs can end: without one, nothing is done.
  void Terminate();

  // Shows e's message as plain text in the failure box ("Out of memory" for
  // a failed allocation), with a full stop added when the message ends in a
  // character after "." in code order. For a failed allocation it first
  // lets go of memory held back for the box; when even so the box cannot
  // be built, one without an icon is tried, and then the error stream. A
  // failure while a box is up shows no second box: its message goes to the
  // error stream.
  void HandleException(const std::exception& e);

private:
  void TakeBoxReserve();
  void ReleaseBoxReserve();
  void ShowFailureBox(const char* message, int icon);

  void* boxReserve_ = nullptr;
  bool boxShown_ = false;
  bool terminated_ = false;
  int qtArgc_ = 1;
  char* qtArgv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<PaintGuard> paintGuard_;
  std::string title_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
};

// The application object, while one exists.
extern TApplication* Application;

// Returns message with "." appended when its last character comes after "."
// in code order, as the failure box shows it.
std::string MessageForBox(const std::string& message);
