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

// Creates an empty file when nothing of that name exists; leaves anything
// that does alone. Returns the reason when it cannot be created.
std::optional<QString> create_file_if_missing(const QString& path);

// Makes `link` a symbolic link to `target`, replacing whatever file or
// link stood there; a link that points there already is left as it is.
// Returns the reason when it cannot be made.
std::optional<QString> link_file(const QString& target, const QString& link);

}  // namespace pavresp
