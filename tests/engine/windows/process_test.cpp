// The built PAVNET.exe run as a Windows process in a fresh install folder
// per case: the cases of every platform, and what only Windows has.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "process_cases.hpp"
#include "support/test_file_system.hpp"

namespace process_test {
namespace {

using pavnet::testing::TempFolder;

// What the Windows caller does around the run.
struct Surroundings {
  // Standard error not given to the program at all.
  bool no_stderr = false;
  // Done in the folder before the start; may return a handle the caller
  // keeps open through the run (closed after it).
  HANDLE (*arrange)(const std::filesystem::path& folder) = nullptr;
};

// A path that cannot be opened gives an empty string, not a failure, so a missing file and an
// empty one look alike to the caller.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The TRUE in the security attributes marks the handle inheritable. Without it the child process
// could not write through the handle, even though CreateProcessW is told to pass handles on.
HANDLE inheritable_output(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The order matters: inputs and old results are written first, then the case arranges its
// surroundings, then the engine runs, and the outputs are read back only after every handle is
// closed. The inputs are compared at the end, so each case also checks that the run left them
// alone.
Outcome run_in_surroundings(const Install& install, const Surroundings& around) {
  TempFolder folder;
  // The captured streams go to a folder of their own, so that the install folder holds no file the
  // case did not ask for.
  TempFolder console;
  for (const auto& [name, bytes] : install.inputs) folder.write(name, bytes);
  const std::filesystem::path results = folder.path() / "results.out";
  // No read-only case: under wine as root the attribute refuses nothing.
  if (install.results_mode != ResultsMode::kMissing)
    folder.write("results.out", install.old_results);
  // Comes after the files are written, because the arrangements open or link existing ones, and a
  // file held unshared could no longer be written here. INVALID_HANDLE_VALUE stands for nothing to
  // close.
  const HANDLE held =
      around.arrange != nullptr ? around.arrange(folder.path()) : INVALID_HANDLE_VALUE;
  std::filesystem::copy_file(PAVNET_PATH, folder.path() / "PAVNET.exe");

  const HANDLE out = inheritable_output(console.path() / "out");
  // Created even when the program gets no standard error; the file then stays empty and is read
  // back as "".
  const HANDLE err = inheritable_output(console.path() / "err");
  STARTUPINFOW start{};
  start.cb = sizeof start;
  // Without this flag Windows ignores the three handles set below.
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nullptr;
  start.hStdOutput = out;
  start.hStdError = around.no_stderr ? nullptr : err;
  PROCESS_INFORMATION process{};
  const std::wstring program = (folder.path() / "PAVNET.exe").wstring();
  // CreateProcessW may write into its command line, so it needs a mutable buffer and not a
  // literal.
  std::wstring command_line = L"PAVNET.exe";
  Outcome outcome;
  // The TRUE lets the child inherit the two output handles. The handle kept in held is opened
  // without security attributes, so it stays with this process alone.
  if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, folder.path().c_str(), &start, &process)) {
    // A regression must fail, not hang.
    constexpr DWORD kMillisecondsAllowed = 20000;
    // TerminateProcess returns before the process is gone, hence the second wait: after it the
    // exit code can be read and the child no longer holds files in the folder. A run stopped this
    // way reports status 255 besides the failure.
    if (::WaitForSingleObject(process.hProcess, kMillisecondsAllowed) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.hProcess, 255);
      ::WaitForSingleObject(process.hProcess, INFINITE);
      ADD_FAILURE() << "PAVNET did not end within " << kMillisecondsAllowed << " ms";
    }
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    outcome.status = static_cast<int>(status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "PAVNET.exe could not be started: error " << ::GetLastError();
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  // Has to come before the reading below: while results.out is held with no sharing, slurp could
  // not open it and would return "", and a held query.info could not be compared either.
  if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);

  outcome.out = slurp(console.path() / "out");
  outcome.err = slurp(console.path() / "err");
  outcome.results = slurp(results);
  // Read under the name each input was written with, so the renamed inputs of names_in_other_cases
  // are checked as well.
  for (const auto& [name, bytes] : install.inputs) {
    EXPECT_EQ(folder.read(name), bytes) << name << " was changed";
  }
  return outcome;
}

}  // namespace

// The empty braces give the defaults: standard error is passed on and nothing is arranged.
Outcome run_pavnet(const Install& install) { return run_in_surroundings(install, {}); }

namespace {

// One row of the table: what the folder holds, what is arranged around the run, and the expected
// ending. Standard output has no field because the test expects it to be empty in every row.
struct WindowsCase {
  const char* name;
  Install install;
  Surroundings around;
  int status;
  std::string err;
  std::optional<std::string> results;  // empty: the old content is kept
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const WindowsCase& c, std::ostream* os) { *os << c.name; }

class WindowsSurroundings : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsSurroundings, EndWithTheseBytes) {
  const WindowsCase& c = GetParam();
  const Outcome outcome = run_in_surroundings(c.install, c.around);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, c.err);
  // An empty optional and an empty string differ here: results_locked has no value and so expects
  // the old content, while folder_as_results expects "", which is what slurp gives for a folder.
  EXPECT_EQ(outcome.results, c.results.value_or(c.install.old_results));
}

// Another process holds the file open without sharing it, as an editor or
// a spreadsheet may.
HANDLE hold_unshared(const std::filesystem::path& path) {
  // Share mode 0 makes Windows refuse other attempts to open the file for reading or writing until
  // this handle is closed, so the engine's own open fails and is reported as access denied.
  return ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Held locked as another run of the engine in the folder holds it.
HANDLE hold_locked(const std::filesystem::path& path) {
  // Opened with sharing so that the engine's open gets through and the lock alone stands in its
  // way. With share mode 0 the report would be F6414, not the F6419 this case expects.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An expectation and not an assertion: the handle is returned even if locking fails, so the
  // caller still closes it.
  EXPECT_TRUE(pavnet::real_win32_calls().lock_file(file));
  return file;
}

// The same files under names in other cases: Windows names are
// case-insensitive, and the report still shows the name the engine asked for.
Install renamed_in_other_cases(Install install) {
  // Each input is added under its new name before the old entry is erased. Both entries must not
  // remain, since in a case-insensitive folder they would be written to the same file.
  install.inputs["training.weights"] = install.inputs.at("TRAINING.WEIGHTS");
  install.inputs["RUNS.INFO"] = install.inputs.at("runs.info");
  install.inputs["Query.Info"] = install.inputs.at("query.info");
  install.inputs.erase("TRAINING.WEIGHTS");
  install.inputs.erase("runs.info");
  install.inputs.erase("query.info");
  // Keeps results.out from being written beforehand. The case creates Results.OUT itself, and
  // opening an existing results.out under that name would leave the old spelling in place.
  install.results_mode = ResultsMode::kMissing;
  return install;
}

// The input is named as the engine asks for it, for example "the same file as TRAINING.WEIGHTS".
std::string same_file_report(const std::string& input) {
  return file_report("F6418", "OPEN", "results.out", "the same file as " + input);
}

// Every row expects status 1, including those whose records are written, because such a run ends
// at the end of query.info. Only the report and results.out tell a refusal from a completed run.
INSTANTIATE_TEST_SUITE_P(Table, WindowsSurroundings,
                         ::testing::Values(WindowsCase{"folder_as_results",
                                                       results_mode(pass_through(kOneQuery),
                                                                    ResultsMode::kMissing, ""),
                                                       {false,
                                                        [](const std::filesystem::path& folder) {
                                                          // Works only because the row says kMissing: a
                                                          // results.out file written earlier would occupy the
                                                          // name.
                                                          std::filesystem::create_directory(
                                                              folder / "results.out");
                                                          return INVALID_HANDLE_VALUE;
                                                        }},
                                                       1,
                                                       file_report("F6414", "OPEN", "results.out",
                                                                   "access denied"),
                                                       ""},
                                           WindowsCase{"results_held_unshared",
                                                       pass_through(kOneQuery),
                                                       {false,
                                                        [](const std::filesystem::path& folder) {
                                                          // The row has no expected results, so the old
                                                          // content must still be there once the hold is
                                                          // released.
                                                          return hold_unshared(folder /
                                                                               "results.out");
                                                        }},
                                                       1,
                                                       file_report("F6414", "OPEN", "results.out",
                                                                   "access denied"),
                                                       std::nullopt},
                                           WindowsCase{"query_held_unshared",
                                                       pass_through(kOneQuery),
                                                       {false,
                                                        [](const std::filesystem::path& folder) {
                                                          // Here an input is refused, yet the old results are
                                                          // expected, so results.out must not have been cut by
                                                          // then.
                                                          return hold_unshared(folder /
                                                                               "query.info");
                                                        }},
                                                       1,
                                                       file_report("F6414", "OPEN", "query.info",
                                                                   "access denied"),
                                                       std::nullopt},
                                           // A second run in the folder is refused before anything
                                           // is cut.
                                           WindowsCase{
                                               "results_locked",
                                               pass_through(repeated_query(10)),
                                               {false,
                                                [](const std::filesystem::path& folder) {
                                                  // Ten queries would give ten records; the expected
                                                  // old content shows that none was written.
                                                  return hold_locked(folder / "results.out");
                                                }},
                                               1,
                                               file_report("F6419", "OPEN", "results.out",
                                                           "the file is locked by another process"),
                                               std::nullopt},
                                           // Opened with sharing, as the engine opens its own
                                           // files: no refusal.
                                           WindowsCase{"results_held_shared",
                                                       pass_through(kOneQuery),
                                                       {false,
                                                        [](const std::filesystem::path& folder) {
                                                          // The same open as in hold_locked but without the
                                                          // lock, which shows that an open handle alone does
                                                          // not stop the run.
                                                          return ::CreateFileW(
                                                              (folder / "results.out").c_str(),
                                                              GENERIC_READ,
                                                              FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                              nullptr, OPEN_EXISTING,
                                                              FILE_ATTRIBUTE_NORMAL, nullptr);
                                                        }},
                                                       1,
                                                       kEndOfQuery,
                                                       repeated_records(1)},
                                           WindowsCase{
                                               "names_in_other_cases",
                                               renamed_in_other_cases(pass_through(kOneQuery)),
                                               {false,
                                                [](const std::filesystem::path& folder) {
                                                  // The temporary stream closes at the end of this
                                                  // statement, so the file is complete and free before
                                                  // the engine starts. The results are later read as
                                                  // results.out, which names the same file.
                                                  std::ofstream(folder / "Results.OUT",
                                                                std::ios::binary)
                                                      << "old results\r\n";
                                                  return INVALID_HANDLE_VALUE;
                                                }},
                                               1,
                                               kEndOfQuery,
                                               repeated_records(1)},
                                           WindowsCase{"results_hard_link_to_weights",
                                                       results_mode(one_neuron(),
                                                                    ResultsMode::kMissing, ""),
                                                       {false,
                                                        [](const std::filesystem::path& folder) {
                                                          ::CreateHardLinkW(
                                                              (folder / "results.out").c_str(),
                                                              (folder / "TRAINING.WEIGHTS").c_str(),
                                                              nullptr);
                                                          // No handle is needed, as the link lasts by itself.
                                                          // The expected results are the weights' own two
                                                          // lines, read through the second name: cutting
                                                          // results.out would have emptied the weights too.
                                                          return INVALID_HANDLE_VALUE;
                                                        }},
                                                       1,
                                                       same_file_report("TRAINING.WEIGHTS"),
                                                       lines({"0.25", "1.5"})},
                                           // Nobody to tell: the report is lost, the results are
                                           // not.
                                           WindowsCase{"no_stderr",
                                                       pass_through(kOneQuery),
                                                       {true, nullptr},
                                                       1,
                                                       "",
                                                       repeated_records(1)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace process_test
