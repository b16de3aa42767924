#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "io/file_system.hpp"

namespace pavnet::testing {

// A whole install folder in memory, for runs too many to make on disk: the
// console is captured and the process end thrown as EngineEnded. Reads
// hand over at most the next of read_sizes bytes in turn (a pipe's short
// reads), all that is asked when the list is empty. A file of
// appended_at_end grows by its text right after a read has found its end,
// as a file still being written would.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::size_t> read_sizes;
  std::map<std::string, std::string> appended_at_end;
  std::string out;
  std::string err;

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
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
  };
  std::map<std::int64_t, OpenFile> open_;
  std::int64_t next_token_ = 3;
  std::size_t next_read_ = 0;
};

}  // namespace pavnet::testing
