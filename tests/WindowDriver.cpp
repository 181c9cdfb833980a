// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowDriver.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>

#include <new>

// Drives the real form through simulated keys and clicks, then reads back what it shows. Search
// fills the fields, presses the button through Click and returns the memo's lines. Click runs
// inside Watching, whose timer records and dismisses a modal message box that would otherwise
// block the test.
WindowDriver::WindowDriver() : form_(std::make_unique<TformMenuPrincipal>()) {
  form_->Show();
  QApplication::processEvents();
}

WindowDriver::~WindowDriver() = default;

void WindowDriver::Type(TEdit* edit, const std::string& text) {
  // Selecting and deleting first means an empty text still clears the edit, although keyClicks
  // then types nothing.
  edit->LineEdit()->selectAll();
  QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
  QTest::keyClicks(edit->LineEdit(), QString::fromStdString(text));
}

void WindowDriver::SetCheck(TCheckBox* box, bool checked) {
  // A click toggles, so a box already in the wanted state must not get one.
  if (box->Checked() != checked) QTest::mouseClick(box->CheckBox(), Qt::LeftButton);
}

SeenBox WindowDriver::Click(TButton* button) {
  return Watching([button] { QTest::mouseClick(button->Button(), Qt::LeftButton); });
}

// A box shown by action runs its own event loop, in which the timer fires. With no box, the result
// stays as default-built; with several in turn, the last one read is returned.
SeenBox WindowDriver::Watching(const std::function<void()>& action) {
  SeenBox seen;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    try {
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      seen = {true, box->windowTitle().toStdString(), label ? label->text().toStdString() : "",
              label ? label->textFormat() : Qt::AutoText, box->icon(),
              static_cast<int>(box->buttons().size()),
              box->button(QMessageBox::Ok)->text().remove('&').toStdString(),
              label ? label->font() : QFont()};
    } catch (const std::bad_alloc&) {
      return;  // under a memory limit: looked at again at the next tick
    }
    // Closing the box ends its loop and lets action return.
    box->button(QMessageBox::Ok)->click();
  });
  watcher.start(10);
  action();
  return seen;
}

std::vector<std::string> WindowDriver::Search(const std::string& ruta, bool subcarpetas,
                                              bool ficheros, const std::string& nivel) {
  Type(form_->txtRuta, ruta);
  Type(form_->txtNivel, nivel);
  SetCheck(form_->opSubCarpetas, subcarpetas);
  SetCheck(form_->opFicheros, ficheros);
  Click(form_->bObtener);
  return MemoLines();
}

std::vector<std::string> WindowDriver::MemoLines() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < form_->mLista->LineCount(); ++i) lines.push_back(form_->mLista->Line(i));
  return lines;
}

std::string Summary(int carpetas, int ficheros) {
  return "Proceso finalizado. Nº de carpetas: " + std::to_string(carpetas) +
         ". Nº Ficheros: " + std::to_string(ficheros);
}
