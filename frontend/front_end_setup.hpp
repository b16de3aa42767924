#pragma once

#include "spreadsheet.hpp"

#include <QString>

#include <chrono>
#include <optional>

namespace pavresp {

// Where the front end finds its files and programs, and its limits.
struct FrontEndSetup {
  // Absolute; normally the folder that holds the PAVRESP program. The
  // engine, the network and the workbook are read from here.
  QString install_dir;
  // Where the engine runs, with query.info, results.out and the lock: the
  // install folder itself (left empty), or, when the user cannot write to
  // it, a folder of the user's own with the install's network linked in.
  QString working_dir;
  // An engine still running after this long is ended and reported; a run
  // waits no longer than this for another window's run to end.
  std::chrono::milliseconds engine_time_limit = std::chrono::seconds(60);
  OfficeFinder find_office = find_installed_office;

  // The installed program's own setup: its files lie beside it, wherever it
  // is started from.
  static FrontEndSetup beside_program();
  // Works in the install folder when the user may write to it, else in
  // per_user_working_folder().
  static FrontEndSetup for_install(const QString& install_dir);
  // PAVRESP under the user's XDG data home ($XDG_DATA_HOME, else
  // ~/.local/share).
  static QString per_user_working_folder();

  QString working_folder() const { return working_dir.isEmpty() ? install_dir : working_dir; }
  bool has_own_working_folder() const { return working_folder() != install_dir; }

  QString path_of(const char* file_name) const {
    return install_dir + QLatin1Char('/') + QLatin1String(file_name);
  }
  QString working_path_of(const char* file_name) const {
    return working_folder() + QLatin1Char('/') + QLatin1String(file_name);
  }
  QString query_path() const { return working_path_of("query.info"); }
  QString results_path() const { return working_path_of("results.out"); }
  // The run description the engine reads.
  QString run_description_path() const { return working_path_of("runs.info"); }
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

  // Creates a working folder of the user's own if it is missing; the
  // message for the user when it cannot be made.
  std::optional<QString> make_working_folder() const;
  // Readies the working folder for an engine run, which opens its four
  // files by bare name there: in a folder of the user's own, runs.info and
  // TRAINING.WEIGHTS become links to the install's, whatever stood there
  // (so an upgraded install is never run with an old network); and an
  // empty results.out is created when it is missing, since the engine never
  // creates it. The message for the user when a step fails.
  std::optional<QString> prepare_engine_files() const;
};

}  // namespace pavresp
