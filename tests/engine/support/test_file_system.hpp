#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "io/file_system.hpp"

namespace pavnet::testing {

// Thrown where the engine would end its process, so a run can be watched
// from inside one test process.
struct EngineEnded {
  int status;
};

// The real POSIX system with faults that can be switched on, the console
// captured, and the process end turned into EngineEnded.
class TestFileSystem : public PosixFileSystem {
 public:
  // The n-th write to a file (1 = first) fails with this error.
  int failing_write = 0;
  int write_error = 0;
  // Each write to a file hands over at most this many bytes.
  std::size_t write_limit = SIZE_MAX;
  // The first this many reads and writes are interrupted (EINTR).
  int interruptions = 0;
  int truncate_error = 0;
  int close_error = 0;
  // Reads from the file of this name fail with EIO.
  std::string failing_read_name;

  std::string out;
  std::string err;
  int writes = 0;
  int truncates = 0;

  SystemResult open(const char* name, Access access) override;
  SystemResult read(int handle, void* bytes, std::size_t count) override;
  SystemResult write(int handle, const void* bytes, std::size_t count) override;
  SystemResult truncate(int handle, std::int64_t length) override;
  SystemResult close(int handle) override;
  void console_write(int stream, const void* bytes, std::size_t count) override;
  [[noreturn]] void end_process(int status) override;

 private:
  bool interrupted();
  std::map<int, std::string> open_names_;
};

struct RunOutcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the whole engine in the folder, through the system given.
RunOutcome run_engine_in(const std::filesystem::path& folder, TestFileSystem& system);

// A fresh folder under the system's temporary folder, removed on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace pavnet::testing
