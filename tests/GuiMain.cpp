// Test entry for the window's suites: one application object, offscreen.
#include "Forms.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application(argc, argv);
  Application->SetTitle("Kelvorin Dunmarel");
  return RUN_ALL_TESTS();
}
