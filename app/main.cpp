// gkcoord: the start window and its three companions, on one thread.

#include <QApplication>
#include <QIcon>
#include <QSize>
#include <string_view>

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
  // How the start window is asked to show: --maximized, --minimized, or a
  // place of the user's with Qt's -qwindowgeometry (read by Qt itself).
  auto start = forms::TApplication::StartState::Normal;
  bool placed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--maximized") start = forms::TApplication::StartState::Maximized;
    if (arg == "--minimized") start = forms::TApplication::StartState::Minimized;
    if (arg == "-qwindowgeometry" || arg == "--qwindowgeometry") placed = true;
  }
  forms::PrepareRuntimeDirectory();
  forms::PreferX11(argc, argv);
  forms::TApplication app(argc, argv);
  app.StartAs = start;
  // The desktop entry that the package installs.
  QGuiApplication::setDesktopFileName("gkcoord");
  // The first form created is the main form. The application deletes them.
  (new TForm4)->CentreOnFirstShow = !placed;
  // The hidden forms and the icon are made while the start window goes to
  // the screen; no event, and so no click, is handled before they exist.
  return app.Run([] {
    new TForm1;
    new TForm3;
    new TForm2;
    // The PNGs built in, one per size, each read when a window needs it.
    QIcon icon;
    for (const int size : {GK_ICON_SIZES})
      icon.addFile(QStringLiteral(":/icons/gkcoord-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
  });
}
