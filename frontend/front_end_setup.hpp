#pragma once

#include "spreadsheet.hpp"

#include <QString>

#include <chrono>

namespace pavresp {

// Where the front end finds its files and programs, and its limits.
struct FrontEndSetup {
  // Absolute; normally the folder that holds the PAVRESP program.
  QString install_dir;
  // An engine still running after this long is ended and reported; a run
  // waits no longer than this for another window's run to end.
  std::chrono::milliseconds engine_time_limit = std::chrono::seconds(60);
  OfficeFinder find_office = find_installed_office;

  // The installed program's own setup: its files lie beside it, wherever it
  // is started from.
  static FrontEndSetup beside_program();

  QString path_of(const char* file_name) const { return install_dir + QLatin1Char('/') + QLatin1String(file_name); }
  QString query_path() const { return path_of("query.info"); }
  QString results_path() const { return path_of("results.out"); }
  QString run_description_path() const { return path_of("runs.info"); }
  QString workbook_path() const { return path_of("Sample.xls"); }
  QString slab_model_path() const {
#ifdef Q_OS_WIN
    return path_of("slabfe.exe");
#else
    return path_of("slabfe");
#endif
  }
  QString engine_path() const {
#ifdef Q_OS_WIN
    return path_of("PAVNET.exe");
#else
    return path_of("PAVNET");
#endif
  }
};

}  // namespace pavresp
