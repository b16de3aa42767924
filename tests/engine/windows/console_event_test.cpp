// The console's events through the handler the engine installs for them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "io/win32_file_system.hpp"
#include "support/install_grammar.hpp"
#include "support/whole_run.hpp"

namespace pavnet {
namespace {

using testing::InstallFiles;
using testing::WholeRun;

InstallFiles typical_queries() {
  InstallFiles files = testing::shipped_install();
  for (int v = 0; v < 100; ++v) files.query += "40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n";
  return files;
}

std::string terminated_by(const std::string& name) {
  return "\r\nrun-time error F6600\r\n- terminated by " + name + "\r\n";
}

// Ctrl+C and Ctrl+Break are taken (the system's default would end the
// engine within a record) and end the run as a termination signal does,
// between vectors and with a report naming the event; other events are
// left to the system.
TEST(ConsoleEvents, EndTheRunWithAReportNamingThem) {
  const InstallFiles files = typical_queries();
  for (const auto& [event, name] :
       {std::pair{CTRL_C_EVENT, "CTRL_C_EVENT"}, std::pair{CTRL_BREAK_EVENT, "CTRL_BREAK_EVENT"}}) {
    for (const Evaluation evaluation : {Evaluation::kBatches, Evaluation::kPassByPass}) {
      EXPECT_TRUE(on_console_event(event));
      const WholeRun run = testing::run_in_memory(files, evaluation);
      EXPECT_EQ(run.status, 1) << name;
      EXPECT_EQ(run.err, terminated_by(name));
      // Asked before the first vector: results.out is left as it was.
      EXPECT_EQ(run.results, "old\r\n") << name;
    }
  }
  EXPECT_FALSE(on_console_event(99));
  const WholeRun run = testing::run_in_memory(files, Evaluation::kBatches);
  EXPECT_EQ(run.err, "\r\nrun-time error F6501: READ(query.info)\r\n- end of file encountered\r\n");
  EXPECT_EQ(run.results.size(), 101u * 36);
}

// The system ends the process as soon as the handler of a closing console
// returns, so it does not return: the run ends itself first, with its
// report.
TEST(ConsoleEvents, TheConsoleClosingWaitsForTheRunToEnd) {
  std::atomic<bool> returned{false};
  std::thread([&returned] {
    on_console_event(CTRL_CLOSE_EVENT);
    returned = true;
  }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const WholeRun run = testing::run_in_memory(typical_queries(), Evaluation::kBatches);
  EXPECT_EQ(run.err, terminated_by("CTRL_CLOSE_EVENT"));
  EXPECT_FALSE(returned);
}

}  // namespace
}  // namespace pavnet
