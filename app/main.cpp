// gkcoord: the start window and its three companions, on one thread.

#include <QApplication>
#include <QIcon>

#include "InverseForm.hpp"
#include "Start.hpp"
#include "Unit1.hpp"
#include "Unit2.hpp"
#include "application.hpp"
#include "fpu.hpp"
#include "numtext.hpp"

int main(int argc, char** argv) {
  gk::InitNumericEnvironment();
  gk::LoadDecimalSeparator();
  forms::TApplication app(argc, argv);
  // The desktop entry and icon that the package installs.
  QGuiApplication::setDesktopFileName("gkcoord");
  QApplication::setWindowIcon(QIcon::fromTheme("gkcoord"));
  // The first form created is the main form. The application deletes them.
  new TForm4;
  new TForm1;
  new TForm3;
  new TForm2;
  return app.Run();
}
