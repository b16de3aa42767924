#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#ifdef _WIN32
#include "io/win32_file_system.hpp"
#else
#include "io/posix_file_system.hpp"
#endif

namespace pavnet::testing {

// Thrown where the engine would end its process, so a run can be watched
// from inside one test process.
struct EngineEnded {
  int status;
};

enum class CallKind { kRead, kWrite, kCut, kClose };

#ifdef _WIN32
using NativeCalls = Win32Calls;
using NativeFileSystem = Win32FileSystem;
using ErrorCode = DWORD;
#else
using NativeCalls = PosixCalls;
using NativeFileSystem = PosixFileSystem;
using ErrorCode = int;
#endif

// The real calls with faults that can be switched on, below the system
// layer's retries and its classification of error codes.
class FaultyCalls : public NativeCalls {
 public:
  // The n-th call of the kind (1 = first) fails with the error code; a
  // failing close still closes.
  CallKind failing_kind = CallKind::kWrite;
  int failing_call = 0;
  ErrorCode error = 0;
  // Each write hands over at most this many bytes.
  std::size_t write_limit = SIZE_MAX;
  // Whether the failing call was reached.
  bool fired = false;

  int calls(CallKind kind) const { return counts_[static_cast<int>(kind)]; }

#ifdef _WIN32
  BOOL read_file(HANDLE file, void* bytes, DWORD count, DWORD* got) override;
  BOOL write_file(HANDLE file, const void* bytes, DWORD count, DWORD* written) override;
  BOOL set_length(HANDLE file, LONGLONG length) override;
  BOOL close_handle(HANDLE file) override;
#else
  ssize_t read(int descriptor, void* bytes, std::size_t count) override;
  ssize_t write(int descriptor, const void* bytes, std::size_t count) override;
  int ftruncate(int descriptor, off_t length) override;
  int close(int descriptor) override;
#endif

 private:
  bool fails(CallKind kind);
  int counts_[4] = {};
};

// Wraps a file system: captures the console, turns the process end into
// EngineEnded, and releases what a real process end would. By default it
// wraps the native system over its own faulty calls.
class TestFileSystem : public FileSystem {
 public:
  TestFileSystem() : inner_(own_native_) {}
  explicit TestFileSystem(FileSystem& inner) : inner_(inner) {}

  FaultyCalls faults;
  std::string out;
  std::string err;

  FileKind kind(const char* name) override { return inner_.kind(name); }
  OpenResult open(const char* name, Access access) override;
  CallResult read(FileHandle handle, void* bytes, std::size_t count) override {
    return inner_.read(handle, bytes, count);
  }
  CallResult write(FileHandle handle, const void* bytes, std::size_t count) override {
    return inner_.write(handle, bytes, count);
  }
  Outcome truncate(FileHandle handle, std::int64_t length) override {
    return inner_.truncate(handle, length);
  }
  CallResult size(FileHandle handle) override { return inner_.size(handle); }
  CallResult same_file(FileHandle first, FileHandle second) override {
    return inner_.same_file(first, second);
  }
  Outcome lock(FileHandle handle) override { return inner_.lock(handle); }
  Outcome close(FileHandle handle) override;
  void console_write(ConsoleStream stream, const void* bytes, std::size_t count) override;
  [[noreturn]] void end_process(int status) override;

 private:
  NativeFileSystem own_native_{faults};
  FileSystem& inner_;
  std::map<std::int64_t, FileHandle> open_;
};

struct RunOutcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the whole engine in the folder, through the system given.
RunOutcome run_engine_in(const std::filesystem::path& folder, TestFileSystem& system);

// Makes the system the engine's and clears what an earlier run left; the
// destructor puts the previous system back.
class EngineSession {
 public:
  explicit EngineSession(FileSystem& system);
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

 private:
  FileSystem& previous_;
};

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
