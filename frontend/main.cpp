#include "form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The same look on every desktop, themed or not.
  QApplication::setStyle(QStringLiteral("Fusion"));

  pavresp::FrontEndSetup setup;
  // The install folder is where the program lies, wherever it is started from.
  setup.install_dir = QCoreApplication::applicationDirPath();
  pavresp::Form1 form(std::move(setup));
  form.show();
  // Without a window manager nothing else activates the window and gives
  // "Run ANN" its first focus.
  form.activateWindow();
  return application.exec();
}
