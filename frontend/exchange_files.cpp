#include "exchange_files.hpp"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace pavresp {

std::optional<QString> write_whole_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
  if (file.write(bytes) != bytes.size()) return file.errorString();
  // A failed flush at close (a full disk) must not pass as a written file.
  if (!file.flush()) return file.errorString();
  file.close();
  if (file.error() != QFileDevice::NoError) return file.errorString();
  return std::nullopt;
}

std::variant<QByteArray, QString> read_whole_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return file.errorString();
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return file.errorString();
  return bytes;
}

std::optional<QString> create_file_if_missing(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
  // Whatever stands there, even a link to nothing, is the engine's to judge.
  const QFileInfo existing(path);
  if (existing.exists() || existing.isSymLink()) return std::nullopt;
  return file.errorString();
}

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

}  // namespace pavresp
