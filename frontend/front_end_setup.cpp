#include "front_end_setup.hpp"

#include <QCoreApplication>

namespace pavresp {

FrontEndSetup FrontEndSetup::beside_program() {
  FrontEndSetup setup;
  setup.install_dir = QCoreApplication::applicationDirPath();
  return setup;
}

}  // namespace pavresp
