#pragma once

#include <cstddef>
#include <cstdint>

namespace pavnet {

// How a file ended up being opened; open_existing tries the three in turn.
enum class Access : std::uint8_t { kReadWrite, kReadOnly, kWriteOnly };

// Result of one operating-system call: a count or handle when error is 0,
// otherwise the system's error code (errno).
struct SystemResult {
  std::int64_t value = 0;
  int error = 0;
};

// The narrow door to the operating system. The engine reaches files and the
// console only through this, so that tests can put a faulty system in its
// place. Calls are thin: no retry, no looping, no classification here.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file without creating or truncating it.
  virtual SystemResult open(const char* name, Access access) = 0;
  virtual SystemResult read(int handle, void* bytes, std::size_t count) = 0;
  virtual SystemResult write(int handle, const void* bytes, std::size_t count) = 0;
  virtual SystemResult truncate(int handle, std::int64_t length) = 0;
  virtual SystemResult size(int handle) = 0;
  virtual SystemResult close(int handle) = 0;
  // stream 1 is standard output, 2 standard error.
  virtual void console_write(int stream, const void* bytes, std::size_t count) = 0;
  [[noreturn]] virtual void end_process(int status) = 0;
};

class PosixFileSystem : public FileSystem {
 public:
  SystemResult open(const char* name, Access access) override;
  SystemResult read(int handle, void* bytes, std::size_t count) override;
  SystemResult write(int handle, const void* bytes, std::size_t count) override;
  SystemResult truncate(int handle, std::int64_t length) override;
  SystemResult size(int handle) override;
  SystemResult close(int handle) override;
  void console_write(int stream, const void* bytes, std::size_t count) override;
  [[noreturn]] void end_process(int status) override;
};

// The system the engine uses; the POSIX one unless a test installs another.
FileSystem& file_system();
void use_file_system(FileSystem& system);

// Ends the process through the current system; should that system return,
// the process still ends here with the status.
[[noreturn]] void end_process(int status);

}  // namespace pavnet
