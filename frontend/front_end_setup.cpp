#include "front_end_setup.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace pavresp {

namespace {

// The files of the install that the engine reads beside the exchange files.
constexpr const char* kNetworkFiles[] = {"runs.info", "TRAINING.WEIGHTS"};

// Creates an empty file when nothing of that name exists; leaves anything
// that does alone. The reason when it cannot be created.
std::optional<QString> create_file_if_missing(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
  // Whatever stands there, even a link to nothing, is the engine's to judge.
  const QFileInfo existing(path);
  if (existing.exists() || existing.isSymLink()) return std::nullopt;
  return file.errorString();
}

// Makes `link` a symbolic link to `target`, replacing whatever file or link
// stood there; a link that points there already is left as it is. The
// reason when it cannot be made.
std::optional<QString> link_file(const QString& target, const QString& link) {
  namespace fs = std::filesystem;
  const fs::path target_path(target.toStdU16String());
  const fs::path link_path(link.toStdU16String());
  std::error_code error;
  if (fs::is_symlink(link_path, error) && fs::read_symlink(link_path, error) == target_path)
    return std::nullopt;
  // Made beside it and renamed over it, so that the name never stands for
  // nothing or for a half-made file.
  fs::path fresh = link_path;
  fresh += ".new";
  fs::remove(fresh, error);
  fs::create_symlink(target_path, fresh, error);
  if (!error) fs::rename(fresh, link_path, error);
  if (!error) return std::nullopt;
  std::error_code ignored;
  fs::remove(fresh, ignored);
  return QString::fromStdString(error.message());
}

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
