// One application object for every window test, on Qt's offscreen platform.

#include <gtest/gtest.h>

#include "application.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own dialogs, which the tests answer as widgets: a desktop's native
  // save dialog (a platform theme's, a portal's) is no widget and would
  // wait for a user.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  testing::InitGoogleTest(&argc, argv);
  gk::InitNumericEnvironment();
  forms::PrepareRuntimeDirectory();
  forms::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
