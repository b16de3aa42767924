// The engine run in this process over a file layer that fails on purpose.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "io/text_unit.hpp"
#include "support/test_file_system.hpp"

namespace pavnet {
namespace {

using testing::CallKind;
using testing::RunOutcome;
using testing::TempFolder;
using testing::TestFileSystem;

// One row of the tables below: a system error code and the outcome that outcome_for_error must
// give for it.
struct ErrorCase {
  testing::ErrorCode error;
  Outcome outcome;
};

class ErrorCodes : public ::testing::TestWithParam<ErrorCase> {};

// The code is printed on a mismatch, since the rows of the table have no names of their own.
TEST_P(ErrorCodes, BecomeTheirOutcome) {
  EXPECT_EQ(outcome_for_error(GetParam().error), GetParam().outcome) << GetParam().error;
}

#ifdef _WIN32
// A sharing violation, met when a file is opened, counts as refused access, while a lock violation
// counts as a refused write. The last four rows hold codes that have no outcome of their own and
// must end as kOther.
INSTANTIATE_TEST_SUITE_P(
    Win32, ErrorCodes,
    ::testing::Values(ErrorCase{ERROR_SUCCESS, Outcome::kDone},
                      ErrorCase{ERROR_FILE_NOT_FOUND, Outcome::kMissing},
                      ErrorCase{ERROR_PATH_NOT_FOUND, Outcome::kMissing},
                      ErrorCase{ERROR_INVALID_DRIVE, Outcome::kMissing},
                      ErrorCase{ERROR_BAD_NETPATH, Outcome::kMissing},
                      ErrorCase{ERROR_BAD_NET_NAME, Outcome::kMissing},
                      ErrorCase{ERROR_NOT_READY, Outcome::kMissing},
                      ErrorCase{ERROR_ACCESS_DENIED, Outcome::kAccessRefused},
                      ErrorCase{ERROR_SHARING_VIOLATION, Outcome::kAccessRefused},
                      ErrorCase{ERROR_WRITE_PROTECT, Outcome::kAccessRefused},
                      ErrorCase{ERROR_NETWORK_ACCESS_DENIED, Outcome::kAccessRefused},
                      ErrorCase{ERROR_PIPE_BUSY, Outcome::kAccessRefused},
                      ErrorCase{ERROR_TOO_MANY_OPEN_FILES, Outcome::kTooManyOpen},
                      ErrorCase{ERROR_INVALID_NAME, Outcome::kInvalidName},
                      ErrorCase{ERROR_BAD_PATHNAME, Outcome::kInvalidName},
                      ErrorCase{ERROR_FILENAME_EXCED_RANGE, Outcome::kInvalidName},
                      ErrorCase{ERROR_DIRECTORY, Outcome::kInvalidName},
                      ErrorCase{ERROR_NO_UNICODE_TRANSLATION, Outcome::kInvalidName},
                      ErrorCase{ERROR_DISK_FULL, Outcome::kDiskFull},
                      ErrorCase{ERROR_HANDLE_DISK_FULL, Outcome::kDiskFull},
                      ErrorCase{kErrorDiskQuotaExceeded, Outcome::kDiskFull},
                      ErrorCase{ERROR_LOCK_VIOLATION, Outcome::kWriteRefused},
                      ErrorCase{ERROR_BROKEN_PIPE, Outcome::kNoReader},
                      ErrorCase{ERROR_NO_DATA, Outcome::kNoReader},
                      ErrorCase{ERROR_PIPE_NOT_CONNECTED, Outcome::kNoReader},
                      ErrorCase{ERROR_CRC, Outcome::kOther},
                      ErrorCase{ERROR_IO_DEVICE, Outcome::kOther},
                      ErrorCase{ERROR_NOT_ENOUGH_MEMORY, Outcome::kOther},
                      ErrorCase{ERROR_INVALID_HANDLE, Outcome::kOther}));

// The system's codes for the three kinds of failed write.
constexpr testing::ErrorCode kNoSpace = ERROR_DISK_FULL;
constexpr testing::ErrorCode kRefused = ERROR_ACCESS_DENIED;
constexpr testing::ErrorCode kIoError = ERROR_IO_DEVICE;
#else
// The errno counterpart of the table above. EINTR has no row: the sweep below expects an
// interrupted call to be retried, not reported.
INSTANTIATE_TEST_SUITE_P(
    Posix, ErrorCodes,
    ::testing::Values(
        ErrorCase{0, Outcome::kDone}, ErrorCase{ENOENT, Outcome::kMissing},
        ErrorCase{ENOTDIR, Outcome::kMissing}, ErrorCase{EACCES, Outcome::kAccessRefused},
        ErrorCase{EPERM, Outcome::kAccessRefused}, ErrorCase{EROFS, Outcome::kAccessRefused},
        ErrorCase{EBUSY, Outcome::kAccessRefused}, ErrorCase{ETXTBSY, Outcome::kAccessRefused},
        ErrorCase{EMFILE, Outcome::kTooManyOpen}, ErrorCase{ENFILE, Outcome::kTooManyOpen},
        ErrorCase{ENAMETOOLONG, Outcome::kInvalidName}, ErrorCase{EINVAL, Outcome::kInvalidName},
        ErrorCase{ENOSPC, Outcome::kDiskFull}, ErrorCase{EDQUOT, Outcome::kDiskFull},
        ErrorCase{EBADF, Outcome::kWriteRefused}, ErrorCase{EAGAIN, Outcome::kWriteRefused},
        ErrorCase{ENXIO, Outcome::kNoReader}, ErrorCase{EPIPE, Outcome::kNoReader},
        ErrorCase{EIO, Outcome::kOther}, ErrorCase{EFBIG, Outcome::kOther},
        ErrorCase{ELOOP, Outcome::kOther}, ErrorCase{ENOMEM, Outcome::kOther},
        ErrorCase{EISDIR, Outcome::kOther}));

// The same three names as on Windows, so that the reports and the sweep cases below are written
// once for both systems.
constexpr testing::ErrorCode kNoSpace = ENOSPC;
constexpr testing::ErrorCode kRefused = EACCES;
constexpr testing::ErrorCode kIoError = EIO;
#endif

// No computing layer: three records per pass, each its input passed through.
const char kRuns[] =
    "0\r\n3\r\n0\r\n1\r\n1\r\n0 0 1\r\n0 0 1\r\n30 0 100\r\n0 1\r\n0 1\r\n0 100\r\n";
// One query vector. The first two values lie above their range of 0 to 1 and come out as 1.000; 42
// lies within 0 to 100 and comes out as it is.
const char kVector[] = "234.855\r\n265.625\r\n42\r\n";
// The records that precede those of the first query vector; a run with an empty query writes these
// alone. Each record is ten characters and a line end, 12 bytes.
const char kDefaultRecords[] = "      .217\r\n      .115\r\n    30.000\r\n";
const char kQueryRecords[] = "     1.000\r\n     1.000\r\n    42.000\r\n";
const char kOldResults[] = "old\r\n";

// The whole results.out of an undisturbed run: all_records(2) is 3 + 2 * 3 = 9 records, 108 bytes.
std::string all_records(int vectors) {
  std::string text = kDefaultRecords;
  for (int i = 0; i < vectors; ++i) text += kQueryRecords;
  return text;
}

// Even an undisturbed run ends with this report and status 1, because the engine reads vectors
// until the query has no more.
const std::string kEndOfQuery =
    "\r\nrun-time error F6501: READ(query.info)\r\n- end of file encountered\r\n";

// The report of a failed write, cut or close of results.out. The number and message depend on the
// error alone; any error other than kNoSpace and kRefused gets the general F6423.
std::string results_report(const std::string& operation, testing::ErrorCode error) {
  std::string number = "F6423";
  std::string message = "the system reported a write failure";
  if (error == kNoSpace) {
    number = "F6422";
    message = "disk full";
  } else if (error == kRefused) {
    number = "F6421";
    message = "write refused";
  }
  return "\r\nrun-time error " + number + ": " + operation + "(results.out)\r\n- " + message +
         "\r\n";
}

// A fresh folder with all the engine's files and a query of the given number of vectors. The query
// text is kept so that the file can be compared with it after the run.
struct Install {
  TempFolder folder;
  std::string query;

  explicit Install(int vectors) {
    // Empty is enough: a network without a computing layer has no weights to read.
    folder.write("TRAINING.WEIGHTS", "");
    folder.write("runs.info", kRuns);
    for (int i = 0; i < vectors; ++i) query += kVector;
    folder.write("query.info", query);
    // Old content shows whether a run got as far as cutting the file: it survives only if the cut
    // never took place.
    folder.write("results.out", kOldResults);
  }
  void expect_inputs_unchanged() const {
    EXPECT_EQ(folder.read("TRAINING.WEIGHTS"), "");
    EXPECT_EQ(folder.read("runs.info"), kRuns);
    EXPECT_EQ(folder.read("query.info"), query);
  }
};

// One kind of call made to fail with one error. Which call fails is not part of the case, since
// the test walks through them all; the name becomes the last part of the test's name.
struct SweepCase {
  const char* name;
  CallKind kind;
  testing::ErrorCode error;
  // An interrupted call is retried inside (POSIX only): nothing fails.
  bool retried = false;
};

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

// Fails the first, second, ... call of the kind until a run goes by in which
// no call fails. 100 vectors give 303 records, 3,636 bytes: three full blocks
// written during the run and the rest at the close-down.
TEST_P(FaultSweep, EveryFailureEndsInItsReportWithWhatItImplies) {
  const SweepCase& c = GetParam();
  constexpr int kVectors = 100;
  const std::string records = all_records(kVectors);
  // The last block is left to the close-down even when it is exactly full, hence the 1 taken off:
  // records of exactly two blocks would give one write during the run, not two.
  const int writes_during_run = static_cast<int>((records.size() - 1) / kOutputBufferSize);
  constexpr int kResultsClose = 4;  // the close-down closes the units in the order opened

  bool fired = true;
  int call = 1;
  for (; fired; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    // Every round needs a new folder, as the run before it has already replaced the old results.
    Install install(kVectors);
    TestFileSystem system;
    system.faults.failing_kind = c.kind;
    system.faults.failing_call = call;
    system.faults.error = c.error;
    const RunOutcome outcome = run_engine_in(install.folder.path(), system);
    fired = system.faults.fired;

    // What a run without a failure leaves behind. It holds for the last round, for retried calls
    // and for closes of units other than results.out; the branches below change it for the rest.
    std::string err = kEndOfQuery;
    std::string results = records;
    if (fired && !c.retried) {
      // The cut comes before any record is written, so its failure is reported as a failed WRITE
      // and the old results stay whole.
      if (c.kind == CallKind::kCut) {
        err = results_report("WRITE", c.error);
        results = kOldResults;
      } else if (c.kind == CallKind::kWrite && call <= writes_during_run) {
        // A write failing during the run stops it before the end of the query is reached, so this
        // report replaces the usual one. The blocks before it remain: a failure of call 3 leaves
        // two.
        err = results_report("WRITE", c.error);
        results = records.substr(0, (call - 1) * kOutputBufferSize);
      } else if (c.kind == CallKind::kWrite) {
        // Here the query has already run out, so the close-down's report follows the usual one,
        // and only the last, partly filled block is missing.
        err += results_report("CLOSE", c.error);
        results = records.substr(0, writes_during_run * kOutputBufferSize);
      } else if (call == kResultsClose) {
        // All records are written by now, so a failed close adds its report but costs no data.
        // Failed closes of the other units go unreported.
        err += results_report("CLOSE", c.error);
      }
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(install.folder.read("results.out"), results);
    install.expect_inputs_unchanged();
  }
  // If not even the first call fired, the loop ends after one round with call at 2; a single
  // failure brings it to at least 3. Without this check a sweep that tested nothing would pass.
  EXPECT_GT(call, 2) << "no call of the kind was ever made";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FaultSweep,
    ::testing::Values(SweepCase{"write_no_space", CallKind::kWrite, kNoSpace},
                      SweepCase{"write_refused", CallKind::kWrite, kRefused},
                      SweepCase{"write_io_error", CallKind::kWrite, kIoError},
                      SweepCase{"cut_no_space", CallKind::kCut, kNoSpace},
                      SweepCase{"cut_refused", CallKind::kCut, kRefused},
                      SweepCase{"cut_io_error", CallKind::kCut, kIoError},
                      SweepCase{"close_no_space", CallKind::kClose, kNoSpace},
                      SweepCase{"close_refused", CallKind::kClose, kRefused},
                      SweepCase{"close_io_error", CallKind::kClose, kIoError}
#ifndef _WIN32
                      ,
                      SweepCase{"write_interrupted", CallKind::kWrite, EINTR, true},
                      SweepCase{"cut_interrupted", CallKind::kCut, EINTR, true},
                      SweepCase{"close_interrupted", CallKind::kClose, EINTR, true}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

// The 30 vectors give 93 records, 1,116 bytes, so a limit of 100 bytes per write takes at least 12
// writes. Each rest must be written on from where the last write stopped.
TEST(FileLayer, ShortWritesLoseNothing) {
  Install install(30);
  TestFileSystem system;
  system.faults.write_limit = 100;
  const RunOutcome outcome = run_engine_in(install.folder.path(), system);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, kEndOfQuery);
  EXPECT_EQ(install.folder.read("results.out"), all_records(30));
}

// The first cut is set to fail, so a needless one would show both in the count of calls and as a
// refused write in the report.
TEST(FileLayer, EmptyResultsFileIsNotCut) {
  Install install(0);
  install.folder.write("results.out", "");
  TestFileSystem system;
  system.faults.failing_kind = CallKind::kCut;
  system.faults.failing_call = 1;
  system.faults.error = kRefused;
  const RunOutcome outcome = run_engine_in(install.folder.path(), system);
  EXPECT_EQ(outcome.err, kEndOfQuery);
  EXPECT_EQ(system.faults.calls(CallKind::kCut), 0);
  EXPECT_EQ(install.folder.read("results.out"), all_records(0));
}

}  // namespace
}  // namespace pavnet
