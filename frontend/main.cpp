#include "form1.hpp"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The same look on every desktop, themed or not.
  QApplication::setStyle(QStringLiteral("Fusion"));

  pavresp::Form1 form;
  form.show();
  // Without a window manager nothing else activates the window and gives
  // "Run ANN" its first focus.
  form.activateWindow();
  return application.exec();
}
