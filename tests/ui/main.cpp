// One application object for every window test, on Qt's offscreen platform.

#include <gtest/gtest.h>

#include "application.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  gk::InitNumericEnvironment();
  forms::PrepareRuntimeDirectory();
  forms::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
