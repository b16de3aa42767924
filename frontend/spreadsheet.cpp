#include "spreadsheet.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace pavresp {

namespace {

// Calc hands a start over to the instance that already runs on the same
// profile, and locks a workbook that it opens. A fresh profile for each
// start gives a separate instance; with locking off a second instance opens
// the same workbook without asking.
constexpr char kCalcProfileSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\""
    " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Misc\">"
    "<prop oor:name=\"UseLocking\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Misc\">"
    "<prop oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "</oor:items>\n";

std::optional<QString> make_calc_profile(QString& dir) {
  QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/pavresp-calc-XXXXXX"));
  if (!temporary.isValid()) return temporary.errorString();
  // The application outlives the front end, and its profile with it.
  temporary.setAutoRemove(false);
  dir = temporary.path();
  if (!QDir(dir).mkpath(QStringLiteral("user")))
    return QStringLiteral("cannot create %1/user").arg(dir);
  QFile settings(dir + QStringLiteral("/user/registrymodifications.xcu"));
  if (!settings.open(QIODevice::WriteOnly) || settings.write(kCalcProfileSettings) < 0 ||
      !settings.flush()) {
    return settings.errorString();
  }
  return std::nullopt;
}

}  // namespace

std::optional<OfficeProgram> find_installed_office() {
  const QString calc = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (!calc.isEmpty()) return OfficeProgram{OfficeKind::kCalc, calc};
  const QString gnumeric = QStandardPaths::findExecutable(QStringLiteral("gnumeric"));
  if (!gnumeric.isEmpty()) return OfficeProgram{OfficeKind::kGnumeric, gnumeric};
  return std::nullopt;
}

std::variant<std::unique_ptr<SpreadsheetApplication>, QString> SpreadsheetApplication::create(
    const OfficeFinder& find_office) {
  const std::optional<OfficeProgram> program = find_office();
  if (!program) return QStringLiteral("neither LibreOffice Calc nor Gnumeric is installed");
  QString profile_dir;
  if (program->kind == OfficeKind::kCalc) {
    if (const auto failure = make_calc_profile(profile_dir)) {
      if (!profile_dir.isEmpty()) QDir(profile_dir).removeRecursively();
      return *failure;
    }
  }
  return std::unique_ptr<SpreadsheetApplication>(new SpreadsheetApplication(*program, profile_dir));
}

SpreadsheetApplication::SpreadsheetApplication(OfficeProgram program, QString profile_dir)
    : program_(std::move(program)), profile_dir_(std::move(profile_dir)) {}

SpreadsheetApplication::~SpreadsheetApplication() {
  // A profile that no started process uses is only litter.
  if (process_id_ == 0 && !profile_dir_.isEmpty()) QDir(profile_dir_).removeRecursively();
}

std::optional<QString> Workbooks::open(const QString& file_name) {
  return application_.start(file_name);
}

std::optional<QString> SpreadsheetApplication::start(const QString& file_name) {
  // Both applications report a missing file only in a box of their own.
  const QFileInfo workbook(file_name);
  if (!workbook.isFile()) return QStringLiteral("%1 does not exist").arg(file_name);

  QStringList arguments;
  if (program_.kind == OfficeKind::kCalc) {
    arguments << QStringLiteral("-env:UserInstallation=") +
                     QUrl::fromLocalFile(profile_dir_).toString()
              << QStringLiteral("--norestore") << QStringLiteral("--nologo");
    if (!visible_) arguments << QStringLiteral("--invisible");
    arguments << QStringLiteral("--calc");
  }
  arguments << workbook.absoluteFilePath();

  QProcess process;
  process.setProgram(program_.path);
  process.setArguments(arguments);
  // Detached with its own null streams, so that it holds no pipe of ours open.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    return QStringLiteral("%1 cannot be started: %2").arg(program_.path, process.errorString());
  }
  process_id_ = pid;
  return std::nullopt;
}

}  // namespace pavresp
