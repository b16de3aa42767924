// The engine run in this process over a file layer that fails on purpose.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/test_file_system.hpp"

namespace pavnet {
namespace {

using testing::RunOutcome;
using testing::TempFolder;
using testing::TestFileSystem;

// No computing layer: three records per pass, each its input passed through.
const char kRuns[] =
    "0\r\n3\r\n0\r\n1\r\n1\r\n0 0 1\r\n0 0 1\r\n30 0 100\r\n0 1\r\n0 1\r\n0 100\r\n";
const char kVector[] = "234.855\r\n265.625\r\n42\r\n";
const char kDefaultRecords[] = "      .217\r\n      .115\r\n    30.000\r\n";
const char kQueryRecords[] = "     1.000\r\n     1.000\r\n    42.000\r\n";

std::string all_records(int vectors) {
  std::string text = kDefaultRecords;
  for (int i = 0; i < vectors; ++i) text += kQueryRecords;
  return text;
}

std::string file_report(const std::string& number, const std::string& operation,
                        const std::string& message) {
  return "\r\nrun-time error " + number + ": " + operation + "(results.out)\r\n- " + message +
         "\r\n";
}

const std::string kEndOfQuery = "\r\nrun-time error F6501: READ(query.info)\r\n- end of file encountered\r\n";

struct Faults {
  int failing_write = 0;
  int write_error = 0;
  int truncate_error = 0;
  int close_error = 0;
};

struct FaultCase {
  const char* name;
  int vectors;  // 30 vectors give 93 records: one full block, then the rest at close-down
  Faults faults;
  std::string err;
  std::size_t kept;  // bytes of the records on disk afterwards
};

class FileLayerFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FileLayerFaults, AreReportedAndLeaveWhatWasWritten) {
  const FaultCase& c = GetParam();
  TempFolder folder;
  folder.write("TRAINING.WEIGHTS", "");
  folder.write("runs.info", kRuns);
  std::string query;
  for (int i = 0; i < c.vectors; ++i) query += kVector;
  folder.write("query.info", query);
  folder.write("results.out", "old\r\n");

  TestFileSystem system;
  system.failing_write = c.faults.failing_write;
  system.write_error = c.faults.write_error;
  system.truncate_error = c.faults.truncate_error;
  system.close_error = c.faults.close_error;
  const RunOutcome outcome = run_engine_in(folder.path(), system);

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, c.err);
  const std::string expected =
      c.faults.truncate_error != 0 ? "old\r\n" : all_records(c.vectors).substr(0, c.kept);
  EXPECT_EQ(folder.read("results.out"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FileLayerFaults,
    ::testing::Values(
        FaultCase{"disk_full_at_a_full_block", 30, {1, ENOSPC}, file_report("F6422", "WRITE", "disk full"), 0},
        FaultCase{"quota_at_a_full_block", 30, {1, EDQUOT}, file_report("F6422", "WRITE", "disk full"), 0},
        FaultCase{"refused_at_a_full_block", 30, {1, EACCES}, file_report("F6421", "WRITE", "write refused"), 0},
        FaultCase{"lock_at_a_full_block", 30, {1, EAGAIN}, file_report("F6421", "WRITE", "write refused"), 0},
        FaultCase{"other_failure_at_a_full_block", 30, {1, EIO},
                  file_report("F6423", "WRITE", "the system reported a write failure"), 0},
        // A failure in the close-down is reported after the end-of-file
        // report, starts no second close-down and keeps status 1.
        FaultCase{"disk_full_at_close_down", 30, {2, ENOSPC},
                  kEndOfQuery + file_report("F6422", "CLOSE", "disk full"), 1024},
        FaultCase{"refused_at_close_down", 1, {1, EBADF},
                  kEndOfQuery + file_report("F6421", "CLOSE", "write refused"), 0},
        FaultCase{"other_failure_at_close_down", 1, {1, EFBIG},
                  kEndOfQuery + file_report("F6423", "CLOSE", "the system reported a write failure"), 0},
        FaultCase{"failing_close", 1, {0, 0, 0, EIO},
                  kEndOfQuery + file_report("F6423", "CLOSE", "the system reported a write failure"), 72},
        FaultCase{"refused_cut", 1, {0, 0, EACCES}, file_report("F6421", "WRITE", "write refused"), 0},
        FaultCase{"cut_on_a_full_disk", 1, {0, 0, ENOSPC}, file_report("F6422", "WRITE", "disk full"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileLayer, InterruptedAndShortWritesLoseNothing) {
  TempFolder folder;
  folder.write("TRAINING.WEIGHTS", "");
  folder.write("runs.info", kRuns);
  std::string query;
  for (int i = 0; i < 30; ++i) query += kVector;
  folder.write("query.info", query);
  folder.write("results.out", "");

  TestFileSystem system;
  system.interruptions = 7;
  system.write_limit = 100;
  const RunOutcome outcome = run_engine_in(folder.path(), system);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, kEndOfQuery);
  EXPECT_EQ(folder.read("results.out"), all_records(30));
}

TEST(FileLayer, EmptyResultsFileIsNotCut) {
  TempFolder folder;
  folder.write("TRAINING.WEIGHTS", "");
  folder.write("runs.info", kRuns);
  folder.write("query.info", "");
  folder.write("results.out", "");

  TestFileSystem system;
  system.truncate_error = EACCES;
  const RunOutcome outcome = run_engine_in(folder.path(), system);
  EXPECT_EQ(outcome.err, kEndOfQuery);
  EXPECT_EQ(system.truncates, 0);
  EXPECT_EQ(folder.read("results.out"), all_records(0));
}

}  // namespace
}  // namespace pavnet
