// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for the window's suites: one application object, offscreen.
#include "Application.h"
#include "Startup.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  // Options Qt obeys when it is handed them; the program must not.
  char reverse[] = "-reverse", geometry[] = "-geometry", size[] = "300x200+10+10";
  char* withQtOptions[] = {argv[0], reverse, geometry, size, nullptr};
  TApplication application(4, withQtOptions);
  PrepareApplication();
  return RUN_ALL_TESTS();
}
