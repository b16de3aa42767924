// The built PAVNET run as a process in a fresh install folder per case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process_cases.hpp"
#include "support/test_file_system.hpp"

namespace process_test {
namespace {

using pavnet::testing::TempFolder;

// What a hostile caller can make of the engine's surroundings.
struct Surroundings {
  bool stdout_closed = false;
  bool stderr_closed = false;
  bool stderr_reader_gone = false;  // standard error a pipe whose reader has ended
  rlim_t file_size_limit = RLIM_INFINITY;
  rlim_t stack_limit = RLIM_INFINITY;
  // Another process holds the lock on results.out while the engine runs.
  bool results_locked = false;
  // Links, pipes and devices put in place of the install folder's files.
  std::function<void(const std::filesystem::path& folder)> arrange;
  // A process that writes this into the pipe query.info, then closes it.
  std::optional<std::string> query_writer;
  // The caller reads the pipe results.out while the engine runs.
  bool results_reader = false;
};

std::string slurp(const std::filesystem::path& path) {
  std::string bytes;
  const int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (handle < 0) return bytes;
  char block[4096];
  for (ssize_t got; (got = ::read(handle, block, sizeof block)) > 0;) bytes.append(block, got);
  ::close(handle);
  return bytes;
}

bool is_pipe(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Waits for the process, reading what arrives on the drain meanwhile; a
// process still running after the time allowed is killed: a regression must
// fail, not hang.
int wait_bounded(pid_t child, int drain, std::string& drained) {
  constexpr int kMillisecondsAllowed = 20000;
  int wait_status = 0;
  for (int waited = 0;; ++waited) {
    char block[65536];
    for (ssize_t got; drain >= 0 && (got = ::read(drain, block, sizeof block)) > 0;) {
      drained.append(block, got);
    }
    if (::waitpid(child, &wait_status, WNOHANG) == child) break;
    if (waited == kMillisecondsAllowed) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &wait_status, 0);
      ADD_FAILURE() << "PAVNET did not end within " << kMillisecondsAllowed << " ms";
      return -2;
    }
    ::usleep(1000);
  }
  char block[65536];
  for (ssize_t got; drain >= 0 && (got = ::read(drain, block, sizeof block)) > 0;) {
    drained.append(block, got);
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// Starts ./PAVNET in place of the process; under memcheck when
// PAVNET_MEMCHECK names a folder for its logs, a memcheck error ending the
// run with status 99.
[[noreturn]] void exec_pavnet() {
  if (const char* logs = std::getenv("PAVNET_MEMCHECK"); logs != nullptr) {
    const std::string log_file = std::string("--log-file=") + logs + "/memcheck.%p";
    ::execlp("valgrind", "valgrind", "-q", "--error-exitcode=99", log_file.c_str(), "./PAVNET",
             static_cast<char*>(nullptr));
  } else {
    ::execl("./PAVNET", "PAVNET", static_cast<char*>(nullptr));
  }
  ::_exit(126);
}

// Gives up root for nobody: a caller's files and limits are a user's, and
// root would write where the caller cannot.
bool become_nobody() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
         ::setresuid(65534, 65534, 65534) == 0;
}

// Runs PAVNET in the folder; read-only files only mean something to a user
// other than root, so the run drops to nobody when this test runs as root.
Outcome run_in_surroundings(const Install& install, const Surroundings& around) {
  TempFolder folder;
  TempFolder console;
  ::chmod(folder.path().c_str(), 0777);
  for (const auto& [name, bytes] : install.inputs) {
    folder.write(name, bytes);
    ::chmod((folder.path() / name).c_str(), 0666);
  }
  const std::filesystem::path results = folder.path() / "results.out";
  const bool read_only = install.results_mode == ResultsMode::kReadOnly;
  if (install.results_mode != ResultsMode::kMissing) {
    folder.write("results.out", install.old_results);
    ::chmod(results.c_str(), read_only ? 0444 : 0666);
  }
  if (around.arrange) around.arrange(folder.path());
  // The program sits in its install folder, where any user can reach it.
  std::filesystem::copy_file(PAVNET_PATH, folder.path() / "PAVNET");
  const std::string out_path = (console.path() / "out").string();
  const std::string err_path = (console.path() / "err").string();

  // Opened before the engine starts, so its write end finds a reader.
  const int drain =
      around.results_reader ? ::open(results.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  const int locker = around.results_locked ? ::open(results.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (around.results_locked) {
    EXPECT_EQ(::flock(locker, LOCK_EX | LOCK_NB), 0);
  }
  pid_t writer = -1;
  if (around.query_writer) {
    writer = ::fork();
    if (writer == 0) {
      const int pipe_end = ::open((folder.path() / "query.info").c_str(), O_WRONLY);
      const std::string& text = *around.query_writer;
      const bool whole = pipe_end >= 0 && ::write(pipe_end, text.data(), text.size()) ==
                                              static_cast<ssize_t>(text.size());
      ::_exit(whole ? 0 : 1);
    }
  }
  int dead_pipe[2] = {-1, -1};
  if (around.stderr_reader_gone && ::pipe(dead_pipe) == 0) ::close(dead_pipe[0]);

  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(folder.path().c_str()) != 0) {
      ::_exit(125);
    }
    if (around.stderr_reader_gone && ::dup2(dead_pipe[1], 2) < 0) ::_exit(125);
    ::close(out);
    ::close(err);
    const rlimit limit{around.file_size_limit, around.file_size_limit};
    if (around.file_size_limit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      ::_exit(125);
    }
    const rlimit stack{around.stack_limit, around.stack_limit};
    if (around.stack_limit != RLIM_INFINITY && ::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(125);
    const bool hostile = around.arrange || around.query_writer || around.results_reader ||
                         around.stdout_closed || around.stderr_closed ||
                         around.stderr_reader_gone || around.file_size_limit != RLIM_INFINITY ||
                         around.stack_limit != RLIM_INFINITY;
    if ((read_only || hostile) && !become_nobody()) ::_exit(125);
    if (around.stdout_closed) ::close(1);
    if (around.stderr_closed) ::close(2);
    exec_pavnet();
  }
  if (dead_pipe[1] >= 0) ::close(dead_pipe[1]);

  Outcome outcome;
  std::string drained;
  outcome.status = wait_bounded(child, drain, drained);
  if (writer > 0) {
    std::string ignored;
    EXPECT_EQ(wait_bounded(writer, -1, ignored), 0) << "the query writer failed";
  }
  if (drain >= 0) ::close(drain);
  if (locker >= 0) ::close(locker);
  outcome.out = slurp(out_path);
  outcome.err = slurp(err_path);
  outcome.results = is_pipe(results) ? drained : slurp(results);
  for (const auto& [name, bytes] : install.inputs) {
    EXPECT_EQ(folder.read(name), bytes) << name << " was changed";
  }
  return outcome;
}

}  // namespace

Outcome run_pavnet(const Install& install) { return run_in_surroundings(install, {}); }

namespace {

// Read-only means something here only to a user other than root: the run
// drops to nobody. (Under wine as root the attribute does not refuse.)
INSTANTIATE_TEST_SUITE_P(
    ReadOnlyResults, Pavnet,
    ::testing::Values(
        // The cut is refused: the old content stays.
        ProcessCase{"with_old_content",
                    results_mode(pass_through(kOneQuery), ResultsMode::kReadOnly, "keep me\r\n"), 1,
                    "", file_report("F6421", "WRITE", "results.out", "write refused"),
                    std::nullopt},
        // Nothing to cut; the records are refused when the close-down writes
        // them, which reports once more and keeps the status.
        ProcessCase{"empty", results_mode(pass_through(kOneQuery), ResultsMode::kReadOnly, ""), 1,
                    "", kEndOfQuery + file_report("F6421", "CLOSE", "results.out", "write refused"),
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostileCase {
  const char* name;
  Install install;
  Surroundings around;
  int status;
  std::string err;
  std::string results;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileSurroundings : public ::testing::TestWithParam<HostileCase> {};

// Nothing the caller leaves behind may put console text in a data file, kill
// the engine halfway, make it hang, or let it destroy an input or lose
// results without a report.
TEST_P(HostileSurroundings, EndWithTheseBytes) {
  const HostileCase& c = GetParam();
  const Outcome outcome = run_in_surroundings(c.install, c.around);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, c.err);
  // Results of thousands of records: the first difference says enough.
  const auto [expected, got] = std::mismatch(c.results.begin(), c.results.end(),
                                             outcome.results.begin(), outcome.results.end());
  EXPECT_TRUE(expected == c.results.end() && got == outcome.results.end())
      << "results.out holds " << outcome.results.size() << " bytes, not " << c.results.size()
      << "; they differ from byte " << (expected - c.results.begin());
}

Surroundings closed_stdout() {
  Surroundings around;
  around.stdout_closed = true;
  return around;
}

Surroundings closed_stderr() {
  Surroundings around;
  around.stderr_closed = true;
  return around;
}

Surroundings stderr_reader_gone() {
  Surroundings around;
  around.stderr_reader_gone = true;
  return around;
}

Surroundings file_size_limit(rlim_t bytes) {
  Surroundings around;
  around.file_size_limit = bytes;
  return around;
}

// results.out made another name of an input file.
Surroundings results_linked_to(const std::string& input, bool symbolic) {
  Surroundings around;
  around.arrange = [input, symbolic](const std::filesystem::path& folder) {
    std::filesystem::remove(folder / "results.out");
    if (symbolic) {
      std::filesystem::create_symlink(input, folder / "results.out");
    } else {
      std::filesystem::create_hard_link(folder / input, folder / "results.out");
    }
  };
  return around;
}

Surroundings query_pipe_written(const std::string& text) {
  Surroundings around;
  around.arrange = [](const std::filesystem::path& folder) {
    ::mkfifo((folder / "query.info").c_str(), 0666);
    ::chmod((folder / "query.info").c_str(), 0666);
  };
  around.query_writer = text;
  return around;
}

Surroundings query_from_zero_device() {
  Surroundings around;
  around.arrange = [](const std::filesystem::path& folder) {
    std::filesystem::create_symlink("/dev/zero", folder / "query.info");
  };
  return around;
}

Surroundings results_pipe(bool read) {
  Surroundings around;
  around.arrange = [](const std::filesystem::path& folder) {
    std::filesystem::remove(folder / "results.out");
    ::mkfifo((folder / "results.out").c_str(), 0666);
    ::chmod((folder / "results.out").c_str(), 0666);
  };
  around.results_reader = read;
  return around;
}

Surroundings stack_limit(rlim_t bytes) {
  Surroundings around;
  around.stack_limit = bytes;
  return around;
}

Surroundings results_locked() {
  Surroundings around;
  around.results_locked = true;
  return around;
}

// A socket bound where the file should be.
Surroundings socket_as(const std::string& name) {
  Surroundings around;
  around.arrange = [name](const std::filesystem::path& folder) {
    std::filesystem::remove(folder / name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / name).string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    const int bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(bound, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(bound);
  };
  return around;
}

// A folder where the file should be.
Surroundings folder_as(const std::string& name) {
  Surroundings around;
  around.arrange = [name](const std::filesystem::path& folder) {
    std::filesystem::remove(folder / name);
    std::filesystem::create_directory(folder / name);
  };
  return around;
}

// query.info is the caller's pipe or device: not a file to compare afterwards.
Install query_not_a_file(Install install) {
  install.inputs.erase("query.info");
  return install;
}

std::string same_file_report(const std::string& input) {
  return file_report("F6418", "OPEN", "results.out", "the same file as " + input);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileSurroundings,
    ::testing::Values(
        // The stop text goes to the null device, not into TRAINING.WEIGHTS.
        HostileCase{"stdout_closed_at_a_limit_stop", with_runs(one_neuron(), {"4", "x"}),
                    closed_stdout(), 0, "", kOldResults},
        HostileCase{"stderr_closed", one_neuron(), closed_stderr(), 1, "", records({".731"})},
        // The report is lost with its reader; the results are not.
        HostileCase{"stderr_reader_gone", pass_through(kOneQuery), stderr_reader_gone(), 1, "",
                    repeated_records(1)},
        HostileCase{
            "file_size_limit", pass_through(repeated_query(10000)), file_size_limit(10240), 1,
            file_report("F6423", "WRITE", "results.out", "the system reported a write failure"),
            repeated_records(10000).substr(0, 10240)},
        // Read through the link, results.out is the untouched input.
        HostileCase{"results_symlink_to_query", pass_through(repeated_query(10000)),
                    results_linked_to("query.info", true), 1, same_file_report("query.info"),
                    repeated_query(10000)},
        HostileCase{"results_hard_link_to_weights", one_neuron(),
                    results_linked_to("TRAINING.WEIGHTS", false), 1,
                    same_file_report("TRAINING.WEIGHTS"), lines({"0.25", "1.5"})},
        HostileCase{"results_symlink_to_runs", pass_through(kOneQuery),
                    results_linked_to("runs.info", true), 1, same_file_report("runs.info"),
                    pass_through("").inputs.at("runs.info")},
        // Read to its writer's end, not to the engine's own.
        HostileCase{"query_pipe", query_not_a_file(pass_through("")), query_pipe_written(kOneQuery),
                    1, kEndOfQuery, repeated_records(1)},
        // An endless value is refused at its 520th character.
        HostileCase{"query_endless_zeros", query_not_a_file(pass_through("")),
                    query_from_zero_device(), 1,
                    file_report("F6103", "READ", "query.info", "value longer than 519 characters"),
                    records(kDefaultPass)},
        HostileCase{
            "results_pipe_without_reader", pass_through(repeated_query(2000)), results_pipe(false),
            1, file_report("F6415", "OPEN", "results.out", "no process is reading the pipe"), ""},
        HostileCase{"results_pipe_with_reader", pass_through(repeated_query(2000)),
                    results_pipe(true), 1, kEndOfQuery, repeated_records(2000)},
        // The largest network in batches on a 32 KiB stack: nothing large
        // is built there.
        HostileCase{"small_stack", largest_network(lines(std::vector<std::string>(50 * 40, "0"))),
                    stack_limit(32 * 1024), 1, kEndOfQuery, largest_network_records(41)},
        // A second run in the folder, or anything else holding the lock,
        // is refused before anything is cut.
        HostileCase{
            "results_locked", pass_through(repeated_query(10)), results_locked(), 1,
            file_report("F6419", "OPEN", "results.out", "the file is locked by another process"),
            kOldResults},
        HostileCase{"query_socket", query_not_a_file(pass_through("")), socket_as("query.info"), 1,
                    file_report("F6413", "OPEN", "query.info", "a socket, not a file"),
                    kOldResults},
        HostileCase{"results_socket", pass_through(kOneQuery), socket_as("results.out"), 1,
                    file_report("F6413", "OPEN", "results.out", "a socket, not a file"), ""},
        // Refused before anything is written over the earlier results.
        HostileCase{"query_folder", query_not_a_file(pass_through("")), folder_as("query.info"), 1,
                    file_report("F6414", "OPEN", "query.info", "access denied"), kOldResults},
        HostileCase{"results_folder", pass_through(kOneQuery), folder_as("results.out"), 1,
                    file_report("F6414", "OPEN", "results.out", "access denied"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Starts PAVNET in the folder, its console in files of the other folder,
// with the signal ignored as nohup ignores SIGHUP.
pid_t start_pavnet(const TempFolder& folder, const TempFolder& console, int ignored_signal = 0) {
  std::filesystem::copy_file(PAVNET_PATH, folder.path() / "PAVNET",
                             std::filesystem::copy_options::skip_existing);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open((console.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((console.path() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(folder.path().c_str()) != 0) {
      ::_exit(125);
    }
    if (ignored_signal != 0) ::signal(ignored_signal, SIG_IGN);
    exec_pavnet();
  }
  return child;
}

// Whether the process has a handler of its own for the signal, from
// Linux's /proc: before it has one, the signal ends it outright.
bool catches(pid_t process, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0)
      return ((std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1) != 0;
  }
  return false;
}

// Polls for up to 20 s, as long as wait_bounded allows a run: a loaded
// machine, or a sanitized engine, starts slowly.
bool eventually(const std::function<bool()>& condition) {
  for (int waited = 0; waited < 20000; ++waited) {
    if (condition()) return true;
    ::usleep(1000);
  }
  return condition();
}

// A termination request ends the run as a failure ends it: the records of
// every vector before it, whole, a report naming it, status 1; while the
// engine computes, and while it waits for a pipe's writer.
TEST(PavnetTermination, KeepsWholeRecordsAndNamesTheSignal) {
  const Install install = pass_through("");
  for (const auto& [signal_number, name] :
       {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}, std::pair{SIGHUP, "SIGHUP"}}) {
    for (const bool waiting : {false, true}) {
      SCOPED_TRACE(std::string(name) + (waiting ? " while waiting" : " while computing"));
      TempFolder folder;
      TempFolder console;
      for (const auto& [file, bytes] : install.inputs) folder.write(file, bytes);
      folder.write("results.out", install.old_results);
      pid_t writer = -1;
      if (waiting) {
        std::filesystem::remove(folder.path() / "query.info");
        ASSERT_EQ(::mkfifo((folder.path() / "query.info").c_str(), 0600), 0);
        writer = ::fork();
        if (writer == 0) {
          const int pipe_end = ::open((folder.path() / "query.info").c_str(), O_WRONLY);
          const std::string text = repeated_query(10);
          if (pipe_end < 0 || ::write(pipe_end, text.data(), text.size()) < 0) ::_exit(1);
          ::pause();  // holds the pipe open until killed
          ::_exit(0);
        }
      } else {
        folder.write("query.info", repeated_query(1000000));
      }
      const pid_t engine = start_pavnet(folder, console);
      // Signalled once it has its handler and, computing, has written more
      // than the old results' bytes of records; waiting, once it has had
      // time to read the writer's ten vectors.
      EXPECT_TRUE(eventually([&] { return catches(engine, signal_number); }));
      if (waiting) {
        ::usleep(300000);
      } else {
        EXPECT_TRUE(eventually([&] {
          std::error_code error;
          const auto size = std::filesystem::file_size(folder.path() / "results.out", error);
          return !error && size > install.old_results.size();
        }));
      }
      ::kill(engine, signal_number);
      std::string ignored;
      const int status = wait_bounded(engine, -1, ignored);
      if (writer > 0) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
      }
      EXPECT_EQ(status, 1);
      EXPECT_EQ(slurp(console.path() / "out"), "");
      EXPECT_EQ(slurp(console.path() / "err"),
                report("F6600", "", "terminated by " + std::string(name)));
      const std::string results = folder.read("results.out");
      const std::size_t vector_bytes = records(kQueryPass).size();
      const std::size_t passes = results.size() / vector_bytes;
      ASSERT_GE(passes, 1u);
      EXPECT_EQ(results, repeated_records(static_cast<int>(passes) - 1));
      if (waiting)
        EXPECT_EQ(passes, 11u);
      else
        EXPECT_LT(passes, 1000001u);
    }
  }
}

// A results pipe whose reader has stopped reading: the engine, waiting to
// write, still ends at once on a termination request.
TEST(PavnetTermination, EndsWhileWaitingForTheResultsPipesReader) {
  const Install install = pass_through(repeated_query(1000000));
  TempFolder folder;
  TempFolder console;
  for (const auto& [file, bytes] : install.inputs) folder.write(file, bytes);
  const std::filesystem::path results = folder.path() / "results.out";
  ASSERT_EQ(::mkfifo(results.c_str(), 0600), 0);
  // The reader: this process, which holds the pipe open and never reads.
  const int reader = ::open(results.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const pid_t engine = start_pavnet(folder, console);
  EXPECT_TRUE(eventually([&] {
    int queued = 0;
    return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= 32768;
  }));
  ::usleep(200000);  // by now waiting on the full pipe
  ::kill(engine, SIGTERM);
  std::string ignored;
  EXPECT_EQ(wait_bounded(engine, -1, ignored), 1);
  ::close(reader);
  EXPECT_EQ(slurp(console.path() / "err"), report("F6600", "", "terminated by SIGTERM"));
}

// A termination signal the caller ignores stays ignored: the run goes on
// to its normal end.
TEST(PavnetTermination, LeavesAnIgnoredSignalIgnored) {
  const Install install = pass_through(repeated_query(300000));
  TempFolder folder;
  TempFolder console;
  for (const auto& [file, bytes] : install.inputs) folder.write(file, bytes);
  folder.write("results.out", install.old_results);
  const pid_t engine = start_pavnet(folder, console, SIGHUP);
  ::usleep(20000);
  ::kill(engine, SIGHUP);
  std::string ignored;
  EXPECT_EQ(wait_bounded(engine, -1, ignored), 1);
  EXPECT_EQ(slurp(console.path() / "err"), kEndOfQuery);
  EXPECT_EQ(folder.read("results.out").size(), repeated_records(300000).size());
}

// The install's files in the folder, with a pipe in place of query.info;
// false where no pipe can be made.
bool write_install_with_query_pipe(const Install& install, const TempFolder& folder) {
  for (const auto& [file, bytes] : install.inputs) folder.write(file, bytes);
  folder.write("results.out", install.old_results);
  std::filesystem::remove(folder.path() / "query.info");
  return ::mkfifo((folder.path() / "query.info").c_str(), 0600) == 0;
}

// Two runs in one folder: while the first waits for more of its query
// pipe, the second is refused before it cuts anything, and the first ends
// with every record of its own.
TEST(PavnetLock, ASecondRunInTheFolderIsRefused) {
  const Install install = pass_through("");
  TempFolder folder;
  TempFolder first_console;
  TempFolder second_console;
  ASSERT_TRUE(write_install_with_query_pipe(install, folder));
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int pipe_end = ::open((folder.path() / "query.info").c_str(), O_WRONLY);
    const std::string text = repeated_query(3);
    if (pipe_end < 0 || ::write(pipe_end, text.data(), text.size()) < 0) ::_exit(1);
    ::usleep(600000);  // the first run waits for more meanwhile
    ::_exit(0);
  }
  const pid_t first = start_pavnet(folder, first_console);
  ::usleep(200000);
  const pid_t second = start_pavnet(folder, second_console);
  std::string ignored;
  EXPECT_EQ(wait_bounded(second, -1, ignored), 1);
  EXPECT_EQ(slurp(second_console.path() / "err"),
            file_report("F6419", "OPEN", "results.out", "the file is locked by another process"));
  EXPECT_EQ(wait_bounded(first, -1, ignored), 1);
  EXPECT_EQ(wait_bounded(writer, -1, ignored), 0);
  EXPECT_EQ(slurp(first_console.path() / "err"), kEndOfQuery);
  EXPECT_EQ(folder.read("results.out"), repeated_records(3));
}

// A caller that writes vectors into a pipe and waits for their records
// before it writes on is answered as far as whole 1024-byte blocks go: the
// engine stores every vector it has read before it waits for more, a batch
// of them or not.
TEST(PavnetPipe, StoresWhatItHasReadBeforeItWaits) {
  const Install install = pass_through("");
  TempFolder folder;
  TempFolder console;
  ASSERT_TRUE(write_install_with_query_pipe(install, folder));
  const pid_t engine = start_pavnet(folder, console);
  const int pipe_end = ::open((folder.path() / "query.info").c_str(), O_WRONLY);
  ASSERT_GE(pipe_end, 0);
  const std::string hundred = repeated_query(100);
  for (const std::size_t blocks : {3u, 7u}) {
    ASSERT_EQ(::write(pipe_end, hundred.data(), hundred.size()),
              static_cast<ssize_t>(hundred.size()));
    EXPECT_TRUE(eventually([&] {
      std::error_code error;
      const auto size = std::filesystem::file_size(folder.path() / "results.out", error);
      return !error && size >= blocks * 1024;
    })) << blocks
        << " blocks";
  }
  ::close(pipe_end);
  std::string ignored;
  EXPECT_EQ(wait_bounded(engine, -1, ignored), 1);
  EXPECT_EQ(slurp(console.path() / "err"), kEndOfQuery);
  EXPECT_EQ(folder.read("results.out"), repeated_records(200));
}

}  // namespace
}  // namespace process_test
