// The yardstick of gkcoord's start-up: a bare Qt 6 Widgets window with the
// caption and size of gkcoord's start window, and nothing else. With
// --label it also draws one line of text (the caption again, in a QLabel):
// what the fonts and the text shaping add, which any window with words in
// it pays.

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Перевод координат"));
  window.resize(219, 128);
  if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
    (new QLabel(window.windowTitle(), &window))->move(8, 8);
  window.show();
  return app.exec();
}
