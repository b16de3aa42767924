#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "io/file_system.hpp"

namespace pavnet {

// The raw calls the POSIX system is built on, each failing with -1 and errno
// as the system does; tests put faulty ones in their place.
class PosixCalls {
 public:
  virtual ~PosixCalls() = default;
  virtual int open(const char* name, int flags);
  virtual ssize_t read(int descriptor, void* bytes, std::size_t count);
  virtual ssize_t write(int descriptor, const void* bytes, std::size_t count);
  virtual int ftruncate(int descriptor, off_t length);
  virtual int fstat(int descriptor, struct stat* status);
  virtual int stat(const char* name, struct stat* status);
  virtual int flock(int descriptor, int operation);
  virtual int close(int descriptor);
};

PosixCalls& real_posix_calls();

// The one place a POSIX error code becomes an outcome.
Outcome outcome_for_error(int error);

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(PosixCalls& calls = real_posix_calls()) : calls_(calls) {}

  FileKind kind(const char* name) override;
  OpenResult open(const char* name, Access access) override;
  CallResult read(FileHandle handle, void* bytes, std::size_t count) override;
  CallResult write(FileHandle handle, const void* bytes, std::size_t count) override;
  Outcome truncate(FileHandle handle, std::int64_t length) override;
  CallResult size(FileHandle handle) override;
  CallResult same_file(FileHandle first, FileHandle second) override;
  Outcome lock(FileHandle handle) override;
  Outcome close(FileHandle handle) override;
  void console_write(ConsoleStream stream, const void* bytes, std::size_t count) override;
  [[noreturn]] void end_process(int status) override;

 private:
  PosixCalls& calls_;
};

}  // namespace pavnet
