#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace pavresp {

// Whether the engine ended as every complete run does: status 1 after the
// single end-of-file report on query.info, and nothing on standard output.
bool is_complete_engine_run(QProcess::ExitStatus exit_status, int exit_code,
                            const QByteArray& standard_output, const QByteArray& standard_error);

// What the user is told about any other end, with the engine's own text.
QString incomplete_run_message(QProcess::ExitStatus exit_status, int exit_code,
                               const QByteArray& standard_output, const QByteArray& standard_error);

}  // namespace pavresp
