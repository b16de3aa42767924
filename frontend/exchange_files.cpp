/*
 * Reads files up to a size limit and writes them whole, returning the reason as text when
 * something fails. read_whole_file() builds on read_file_start() and turns a file that was cut
 * into a failure. special_file() makes the regular-file check by path, for callers about to open
 * it by other means.
 */
#include "exchange_files.hpp"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavresp {

namespace {

QString not_regular() { return QStringLiteral("it is not a regular file"); }

}  // namespace

std::variant<FileStart, QString> read_file_start(const QString& path, qint64 most_bytes) {
  // Opened without waiting: an open for reading waits for a writer on a FIFO.
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return QString::fromLocal8Bit(std::strerror(errno));
  struct stat status {};
  // Asked of the open descriptor, not of the path, so that the file checked is the one read even
  // if the name changes hands.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return not_regular();
  }
  QFile file;
  if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    return file.errorString();
  }
  // One byte more tells whether the file goes on.
  FileStart start{file.read(most_bytes + 1)};
  if (file.error() != QFileDevice::NoError) return file.errorString();
  start.cut = start.bytes.size() > most_bytes;
  // With a limit of 8, "12\n345\n678" is read as 9 bytes and cut after the line end at index 6,
  // leaving "12\n345\n". Without a line end within the limit, -1 + 1 leaves no bytes.
  if (start.cut) start.bytes.truncate(start.bytes.lastIndexOf('\n', most_bytes - 1) + 1);
  return start;
}

std::variant<QByteArray, QString> read_whole_file(const QString& path, qint64 most_bytes) {
  auto start = read_file_start(path, most_bytes);
  if (const QString* reason = std::get_if<QString>(&start)) return *reason;
  FileStart& whole = std::get<FileStart>(start);
  if (whole.cut) return QStringLiteral("it holds more than %1 bytes").arg(most_bytes);
  return std::move(whole.bytes);
}

// Truncates in place, so a failure can leave the file empty or partly written.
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

std::optional<QString> special_file(const QString& path) {
  struct stat status {};
  // A path that cannot be examined, such as one that does not exist yet, gives no reason here;
  // opening it tells.
  if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
    return std::nullopt;
  return not_regular();
}

}  // namespace pavresp
