#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace pavresp {

enum class OfficeKind { kCalc, kGnumeric };

struct OfficeProgram {
  OfficeKind kind;
  QString path;
};

// Finds the spreadsheet program to start; nothing when none is installed.
using OfficeFinder = std::function<std::optional<OfficeProgram>()>;

// LibreOffice Calc ("soffice") if it is on PATH, else Gnumeric.
std::optional<OfficeProgram> find_installed_office();

class SpreadsheetApplication;

// The open workbooks of one application.
class Workbooks {
 public:
  // Opens the workbook in the application's own new process. Returns the
  // reason when it cannot be opened.
  std::optional<QString> open(const QString& file_name);

 private:
  friend class SpreadsheetApplication;
  explicit Workbooks(SpreadsheetApplication& application) : application_(application) {}
  SpreadsheetApplication& application_;
};

// One new, separate spreadsheet application. Releasing it leaves the
// application and its workbook open: the user closes them.
class SpreadsheetApplication {
 public:
  // Returns the reason when no application can be created.
  static std::variant<std::unique_ptr<SpreadsheetApplication>, QString> create(
      const OfficeFinder& find_office);

  ~SpreadsheetApplication();
  SpreadsheetApplication(const SpreadsheetApplication&) = delete;
  SpreadsheetApplication& operator=(const SpreadsheetApplication&) = delete;

  void set_visible(bool visible) { visible_ = visible; }
  Workbooks& workbooks() { return workbooks_; }

  // The started process, 0 until a workbook has been opened.
  qint64 process_id() const { return process_id_; }
  // Calc's own profile folder, empty for Gnumeric.
  const QString& profile_dir() const { return profile_dir_; }

 private:
  friend class Workbooks;
  SpreadsheetApplication(OfficeProgram program, QString profile_dir);
  std::optional<QString> start(const QString& file_name);

  OfficeProgram program_;
  QString profile_dir_;
  bool visible_ = false;
  qint64 process_id_ = 0;
  Workbooks workbooks_{*this};
};

}  // namespace pavresp
