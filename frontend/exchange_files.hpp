#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace pavresp {

// The content of an existing regular file from its start, at most
// `most_bytes` of it, or the reason it cannot be read. Anything but a
// regular file (a FIFO, a device, a folder) is refused without waiting.
std::variant<QByteArray, QString> read_file_start(const QString& path, qint64 most_bytes);

// The same for the whole file.
std::variant<QByteArray, QString> read_whole_file(const QString& path);

// The reason, when something that is not a regular file (a FIFO, a device)
// stands at this path: an open of it could wait for ever.
std::optional<QString> special_file(const QString& path);

}  // namespace pavresp
