// Baseline of the monitor's idle benchmark: the smallest Qt Widgets program with one window of the
// monitor's size, always on top, doing nothing.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
  w.setWindowTitle(QStringLiteral("Minimal"));
  w.setFixedSize(204, 31);
  w.show();
  return app.exec();
}
