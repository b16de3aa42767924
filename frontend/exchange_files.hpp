#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace pavresp {

// Creates the file or empties it, then writes the bytes and closes it.
// Returns the reason when any step fails.
std::optional<QString> write_whole_file(const QString& path, const QByteArray& bytes);

// The whole content of an existing file, or the reason it cannot be read.
std::variant<QByteArray, QString> read_whole_file(const QString& path);

}  // namespace pavresp
