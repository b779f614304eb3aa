// The yardstick of gkcoord's start-up: a bare Qt 6 Widgets window with the
// caption and size of gkcoord's start window, and nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Перевод координат"));
  window.resize(219, 128);
  window.show();
  return app.exec();
}
