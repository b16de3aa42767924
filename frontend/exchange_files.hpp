#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace pavresp {

// The start of a file: the whole file when it holds at most the bytes
// asked for, else its lines that end within them, since a line cut short
// could read as another number.
struct FileStart {
  QByteArray bytes;
  // The file goes on beyond `bytes`.
  bool cut = false;
};

// The start of an existing regular file, at most `most_bytes` of it, or the
// reason it cannot be read. Anything but a regular file (a FIFO, a device,
// a folder) is refused without waiting.
std::variant<FileStart, QString> read_file_start(const QString& path, qint64 most_bytes);

// The whole of an existing regular file that holds at most `most_bytes`, or
// the reason it cannot be read; refused without waiting as above.
std::variant<QByteArray, QString> read_whole_file(const QString& path, qint64 most_bytes);

// Writes the file anew; the reason when it cannot be written whole.
std::optional<QString> write_whole_file(const QString& path, const QByteArray& bytes);

// The reason, when something that is not a regular file (a FIFO, a device)
// stands at this path: an open of it could wait for ever.
std::optional<QString> special_file(const QString& path);

}  // namespace pavresp
