// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderDialog.h"

#include "Controls.h"

#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>

std::string SelectDirectory(const TControl& owner, const std::string& caption, const std::string& start) {
  // Qt's chooser keeps its history in the user's settings as it closes.
  QTemporaryDir scratch;
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, scratch.path());
  // Qt's own chooser rather than the desktop's: it speaks the program's
  // language, Spanish, from the catalogues the program ships.
  QString chosen = QFileDialog::getExistingDirectory(owner.Widget(), QString::fromStdString(caption),
                                                     QString::fromStdString(start),
                                                     QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  return chosen.toStdString();
}
