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

struct ErrorCase {
  int error;
  Outcome outcome;
};

class ErrorCodes : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorCodes, BecomeTheirOutcome) {
  EXPECT_EQ(outcome_for_error(GetParam().error), GetParam().outcome) << GetParam().error;
}

INSTANTIATE_TEST_SUITE_P(
    Posix, ErrorCodes,
    ::testing::Values(ErrorCase{0, Outcome::kDone}, ErrorCase{ENOENT, Outcome::kMissing},
                      ErrorCase{ENOTDIR, Outcome::kMissing},
                      ErrorCase{EACCES, Outcome::kAccessRefused},
                      ErrorCase{EPERM, Outcome::kAccessRefused},
                      ErrorCase{EROFS, Outcome::kAccessRefused},
                      ErrorCase{EBUSY, Outcome::kAccessRefused},
                      ErrorCase{ETXTBSY, Outcome::kAccessRefused},
                      ErrorCase{EMFILE, Outcome::kTooManyOpen},
                      ErrorCase{ENFILE, Outcome::kTooManyOpen},
                      ErrorCase{ENAMETOOLONG, Outcome::kInvalidName},
                      ErrorCase{EINVAL, Outcome::kInvalidName},
                      ErrorCase{ENOSPC, Outcome::kDiskFull}, ErrorCase{EDQUOT, Outcome::kDiskFull},
                      ErrorCase{EBADF, Outcome::kWriteRefused},
                      ErrorCase{EAGAIN, Outcome::kWriteRefused},
                      ErrorCase{ENXIO, Outcome::kNoReader}, ErrorCase{EPIPE, Outcome::kNoReader},
                      ErrorCase{EIO, Outcome::kOther}, ErrorCase{EFBIG, Outcome::kOther},
                      ErrorCase{ELOOP, Outcome::kOther}, ErrorCase{ENOMEM, Outcome::kOther},
                      ErrorCase{EISDIR, Outcome::kOther}));

// No computing layer: three records per pass, each its input passed through.
const char kRuns[] =
    "0\r\n3\r\n0\r\n1\r\n1\r\n0 0 1\r\n0 0 1\r\n30 0 100\r\n0 1\r\n0 1\r\n0 100\r\n";
const char kVector[] = "234.855\r\n265.625\r\n42\r\n";
const char kDefaultRecords[] = "      .217\r\n      .115\r\n    30.000\r\n";
const char kQueryRecords[] = "     1.000\r\n     1.000\r\n    42.000\r\n";
const char kOldResults[] = "old\r\n";

std::string all_records(int vectors) {
  std::string text = kDefaultRecords;
  for (int i = 0; i < vectors; ++i) text += kQueryRecords;
  return text;
}

const std::string kEndOfQuery =
    "\r\nrun-time error F6501: READ(query.info)\r\n- end of file encountered\r\n";

std::string results_report(const std::string& operation, int error) {
  std::string number = "F6423";
  std::string message = "the system reported a write failure";
  if (error == ENOSPC) {
    number = "F6422";
    message = "disk full";
  } else if (error == EACCES) {
    number = "F6421";
    message = "write refused";
  }
  return "\r\nrun-time error " + number + ": " + operation + "(results.out)\r\n- " + message +
         "\r\n";
}

struct Install {
  TempFolder folder;
  std::string query;

  explicit Install(int vectors) {
    folder.write("TRAINING.WEIGHTS", "");
    folder.write("runs.info", kRuns);
    for (int i = 0; i < vectors; ++i) query += kVector;
    folder.write("query.info", query);
    folder.write("results.out", kOldResults);
  }
  void expect_inputs_unchanged() const {
    EXPECT_EQ(folder.read("TRAINING.WEIGHTS"), "");
    EXPECT_EQ(folder.read("runs.info"), kRuns);
    EXPECT_EQ(folder.read("query.info"), query);
  }
};

struct SweepCase {
  const char* name;
  CallKind kind;
  int error;
};

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

// Fails the first, second, ... call of the kind until a run goes by in which
// no call fails. 100 vectors give 303 records, 3,636 bytes: three full blocks
// written during the run and the rest at the close-down.
TEST_P(FaultSweep, EveryFailureEndsInItsReportWithWhatItImplies) {
  const SweepCase& c = GetParam();
  constexpr int kVectors = 100;
  const std::string records = all_records(kVectors);
  const int writes_during_run = static_cast<int>((records.size() - 1) / kOutputBufferSize);
  constexpr int kResultsClose = 4;  // the close-down closes the units in the order opened

  bool fired = true;
  int call = 1;
  for (; fired; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    Install install(kVectors);
    TestFileSystem system;
    system.faults.failing_kind = c.kind;
    system.faults.failing_call = call;
    system.faults.error = c.error;
    const RunOutcome outcome = run_engine_in(install.folder.path(), system);
    fired = system.faults.fired;

    std::string err = kEndOfQuery;
    std::string results = records;
    if (fired && c.error != EINTR) {
      if (c.kind == CallKind::kCut) {
        err = results_report("WRITE", c.error);
        results = kOldResults;
      } else if (c.kind == CallKind::kWrite && call <= writes_during_run) {
        err = results_report("WRITE", c.error);
        results = records.substr(0, (call - 1) * kOutputBufferSize);
      } else if (c.kind == CallKind::kWrite) {
        err += results_report("CLOSE", c.error);
        results = records.substr(0, writes_during_run * kOutputBufferSize);
      } else if (call == kResultsClose) {
        err += results_report("CLOSE", c.error);
      }
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(install.folder.read("results.out"), results);
    install.expect_inputs_unchanged();
  }
  EXPECT_GT(call, 2) << "no call of the kind was ever made";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FaultSweep,
    ::testing::Values(SweepCase{"write_no_space", CallKind::kWrite, ENOSPC},
                      SweepCase{"write_refused", CallKind::kWrite, EACCES},
                      SweepCase{"write_io_error", CallKind::kWrite, EIO},
                      SweepCase{"write_interrupted", CallKind::kWrite, EINTR},
                      SweepCase{"cut_no_space", CallKind::kCut, ENOSPC},
                      SweepCase{"cut_refused", CallKind::kCut, EACCES},
                      SweepCase{"cut_io_error", CallKind::kCut, EIO},
                      SweepCase{"cut_interrupted", CallKind::kCut, EINTR},
                      SweepCase{"close_no_space", CallKind::kClose, ENOSPC},
                      SweepCase{"close_refused", CallKind::kClose, EACCES},
                      SweepCase{"close_io_error", CallKind::kClose, EIO},
                      SweepCase{"close_interrupted", CallKind::kClose, EINTR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileLayer, ShortWritesLoseNothing) {
  Install install(30);
  TestFileSystem system;
  system.faults.write_limit = 100;
  const RunOutcome outcome = run_engine_in(install.folder.path(), system);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, kEndOfQuery);
  EXPECT_EQ(install.folder.read("results.out"), all_records(30));
}

TEST(FileLayer, EmptyResultsFileIsNotCut) {
  Install install(0);
  install.folder.write("results.out", "");
  TestFileSystem system;
  system.faults.failing_kind = CallKind::kCut;
  system.faults.failing_call = 1;
  system.faults.error = EACCES;
  const RunOutcome outcome = run_engine_in(install.folder.path(), system);
  EXPECT_EQ(outcome.err, kEndOfQuery);
  EXPECT_EQ(system.faults.calls(CallKind::kCut), 0);
  EXPECT_EQ(install.folder.read("results.out"), all_records(0));
}

}  // namespace
}  // namespace pavnet
