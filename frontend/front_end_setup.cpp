#include "front_end_setup.hpp"

#include "exchange_files.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace pavresp {

namespace {

// The files of the install that the engine reads beside the exchange files.
constexpr const char* kNetworkFiles[] = {"runs.info", "TRAINING.WEIGHTS"};

}  // namespace

FrontEndSetup FrontEndSetup::beside_program() {
  return for_install(QCoreApplication::applicationDirPath());
}

FrontEndSetup FrontEndSetup::for_install(const QString& install_dir) {
  FrontEndSetup setup;
  setup.install_dir = install_dir;
  // A system-wide install, owned by root, or a read-only medium.
  if (!QFileInfo(install_dir).isWritable()) setup.working_dir = per_user_working_folder();
  return setup;
}

QString FrontEndSetup::per_user_working_folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/pavresp");
}

std::optional<QString> FrontEndSetup::make_working_folder() const {
  if (!has_own_working_folder() || QDir().mkpath(working_dir)) return std::nullopt;
  return QStringLiteral("The working folder cannot be created: %1").arg(working_dir);
}

std::optional<QString> FrontEndSetup::prepare_engine_files() const {
  if (has_own_working_folder()) {
    for (const char* name : kNetworkFiles) {
      if (const auto reason = link_file(path_of(name), working_path_of(name))) {
        return QStringLiteral("The network file cannot be linked into the working folder: %1\n%2")
            .arg(working_path_of(name), *reason);
      }
    }
  }
  if (const auto reason = create_file_if_missing(results_path())) {
    return QStringLiteral("The results file cannot be created: %1\n%2")
        .arg(results_path(), *reason);
  }
  return std::nullopt;
}

}  // namespace pavresp
