#pragma once

#include <windows.h>

#include "io/file_system.hpp"

namespace pavnet {

// The raw calls the Win32 system is built on, each failing as the system
// does (a false result or an invalid handle, the cause in GetLastError);
// tests put faulty ones in their place.
class Win32Calls {
 public:
  virtual ~Win32Calls() = default;
  virtual HANDLE create_file(const wchar_t* name, DWORD access, DWORD share, DWORD disposition);
  virtual BOOL read_file(HANDLE file, void* bytes, DWORD count, DWORD* got);
  virtual BOOL write_file(HANDLE file, const void* bytes, DWORD count, DWORD* written);
  // Moves the end of the file to the length; the file pointer stays.
  virtual BOOL set_length(HANDLE file, LONGLONG length);
  virtual BOOL file_size(HANDLE file, LARGE_INTEGER* size);
  virtual BOOL file_id(HANDLE file, FILE_ID_INFO* id);
  // The exclusive lock FileSystem::lock takes, without waiting.
  virtual BOOL lock_file(HANDLE file);
  virtual DWORD attributes(const wchar_t* name);
  virtual BOOL close_handle(HANDLE file);
};

Win32Calls& real_win32_calls();

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
inline constexpr DWORD kErrorDiskQuotaExceeded = 1295;

// The console's events (Ctrl+C, Ctrl+Break, its closing, the user's
// logoff, shutdown) turned into a request the run ends on between query
// vectors, with a report naming the event; prepare_process installs it.
BOOL WINAPI on_console_event(DWORD event);

// The one place a Win32 error code becomes an outcome.
Outcome outcome_for_error(DWORD error);

class Win32FileSystem : public FileSystem {
 public:
  explicit Win32FileSystem(Win32Calls& calls = real_win32_calls()) : calls_(calls) {}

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
  Win32Calls& calls_;
};

}  // namespace pavnet
