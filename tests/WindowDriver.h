// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real main window as a user would, for the window's tests.
#pragma once

#include "UnidadMenuPrincipal.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a failure box showed.
struct SeenBox {
  bool shown = false;
  std::string caption;
  std::string text;          // as its label shows it
  Qt::TextFormat textFormat = Qt::AutoText;  // how its label reads the text
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  std::string okText;  // the caption of its OK button
  QFont textFont;      // the font of its text
};

class WindowDriver {
public:
  WindowDriver();
  ~WindowDriver();

  TformMenuPrincipal& form() { return *form_; }

  // Replaces the text of an edit box as typing would.
  void Type(TEdit* edit, const std::string& text);

  // Checks or clears a check box by clicking it when it differs.
  void SetCheck(TCheckBox* box, bool checked);

  // Clicks a button with the mouse; a modal box that opens is recorded and
  // closed with its OK button.
  SeenBox Click(TButton* button);

  // Runs action; a modal box that opens meanwhile is recorded and closed
  // with its OK button.
  static SeenBox Watching(const std::function<void()>& action);

  // Runs one Search with these options and returns the text box's lines.
  std::vector<std::string> Search(const std::string& ruta, bool subcarpetas, bool ficheros,
                                  const std::string& nivel = "0");

  std::vector<std::string> MemoLines();
  std::string Status() { return form_->be->PanelText(); }

private:
  std::unique_ptr<TformMenuPrincipal> form_;
};

// Returns the summary the status bar shows after a run.
std::string Summary(int carpetas, int ficheros);
