#include "exchange_files.hpp"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavresp {

namespace {

QString not_regular() { return QStringLiteral("it is not a regular file"); }

// All of it when no limit is given.
std::variant<QByteArray, QString> read_regular_file(const QString& path,
                                                    std::optional<qint64> most_bytes) {
  // Opened without waiting: an open for reading waits for a writer on a FIFO.
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return QString::fromLocal8Bit(std::strerror(errno));
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return not_regular();
  }
  QFile file;
  if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    return file.errorString();
  }
  QByteArray bytes = most_bytes ? file.read(*most_bytes) : file.readAll();
  if (file.error() != QFileDevice::NoError) return file.errorString();
  return bytes;
}

}  // namespace

std::variant<QByteArray, QString> read_file_start(const QString& path, qint64 most_bytes) {
  return read_regular_file(path, most_bytes);
}

std::variant<QByteArray, QString> read_whole_file(const QString& path) {
  return read_regular_file(path, std::nullopt);
}

std::optional<QString> special_file(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
    return std::nullopt;
  return not_regular();
}

}  // namespace pavresp
