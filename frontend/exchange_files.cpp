#include "exchange_files.hpp"

#include <QFile>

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

}  // namespace pavresp
