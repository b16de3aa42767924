#pragma once

#include "conversions.hpp"
#include "spreadsheet.hpp"

#include <QString>

#include <array>
#include <chrono>
#include <cstddef>

namespace pavresp {

// The six inputs in the engine's order, named as their lists' tooltips name them.
inline constexpr std::array<const char*, kInputCount> kInputNames{
    "x-distance",
    "y-distance",
    "modulus of subgrade",
    "slab thickness",
    "load transfer efficiency in the x-direction",
    "load transfer efficiency in the y-direction",
};

inline constexpr std::size_t kResultCount = 3;

// Where the front end finds its files and programs, and its limits.
struct FrontEndSetup {
  // Absolute; normally the folder that holds the PAVRESP program.
  QString install_dir;
  // An engine still running after this long is ended and reported.
  std::chrono::milliseconds engine_time_limit = std::chrono::seconds(60);
  OfficeFinder find_office = find_installed_office;

  // The installed program's own setup: its files lie beside it, wherever it
  // is started from.
  static FrontEndSetup beside_program();

  QString path_of(const char* file_name) const { return install_dir + QLatin1Char('/') + QLatin1String(file_name); }
  QString query_path() const { return path_of("query.info"); }
  QString results_path() const { return path_of("results.out"); }
  QString workbook_path() const { return path_of("Sample.xls"); }
  QString engine_path() const {
#ifdef Q_OS_WIN
    return path_of("PAVNET.exe");
#else
    return path_of("PAVNET");
#endif
  }
};

// What the actions read and change on the window: the texts of the six
// input lists and of the three result boxes, and the modal failure message.
class FormControls {
 public:
  virtual QString input_text(std::size_t index) const = 0;
  virtual void set_input_text(std::size_t index, const QString& text) = 0;
  virtual void set_result_text(std::size_t index, const QString& text) = 0;
  virtual void show_failure(const QString& message) = 0;

 protected:
  ~FormControls() = default;
};

}  // namespace pavresp
