#include "io/win32_file_system.hpp"

#include <cstdint>
#include <cstring>

#include "io/termination.hpp"

namespace pavnet {
namespace {

HANDLE native(FileHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle.token));
}

FileHandle token(HANDLE file) {
  return {static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(file))};
}

DWORD rights_for(Access access) {
  switch (access) {
    case Access::kReadOnly: return GENERIC_READ;
    case Access::kWriteOnly: return GENERIC_WRITE;
    case Access::kReadWrite: break;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

// Other processes may read and write the file while the engine has it: the
// front end reads results.out and writes query.info around a run.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A name at most a path long, in the system's 8-bit code page as the
// engine's files give it. False when it has no wide form.
constexpr int kWideNameSize = 1024;
bool wide_name(const char* name, wchar_t (&wide)[kWideNameSize]) {
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, kWideNameSize) > 0;
}

CallResult failed() { return {outcome_for_error(::GetLastError()), 0}; }

// One call moves at most what a DWORD counts.
DWORD call_count(std::size_t count) {
  return count < MAXDWORD ? static_cast<DWORD>(count) : MAXDWORD;
}

}  // namespace

HANDLE Win32Calls::create_file(const wchar_t* name, DWORD access, DWORD share, DWORD disposition) {
  return ::CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
BOOL Win32Calls::read_file(HANDLE file, void* bytes, DWORD count, DWORD* got) {
  return ::ReadFile(file, bytes, count, got, nullptr);
}
BOOL Win32Calls::write_file(HANDLE file, const void* bytes, DWORD count, DWORD* written) {
  return ::WriteFile(file, bytes, count, written, nullptr);
}
BOOL Win32Calls::set_length(HANDLE file, LONGLONG length) {
  LARGE_INTEGER position{};
  LARGE_INTEGER end{};
  end.QuadPart = length;
  if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT) ||
      !::SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) {
    return FALSE;
  }
  const BOOL cut = ::SetEndOfFile(file);
  const DWORD error = ::GetLastError();
  // Back where the caller was, as a POSIX cut leaves the offset; a
  // position past the new end is kept, as there.
  ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
  ::SetLastError(error);
  return cut;
}
BOOL Win32Calls::file_size(HANDLE file, LARGE_INTEGER* size) { return ::GetFileSizeEx(file, size); }
BOOL Win32Calls::file_id(HANDLE file, FILE_ID_INFO* id) {
  return ::GetFileInformationByHandleEx(file, FileIdInfo, id, sizeof *id);
}
// Windows locks bytes, and a locked byte refuses reads and writes through
// every other handle: the lock is taken on the last byte a file could have,
// where no data ever lies, so that it keeps out other lockers only.
BOOL Win32Calls::lock_file(HANDLE file) {
  constexpr ULONGLONG kLockedOffset = 0x7FFF'FFFF'FFFF'FFFF;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockedOffset);
  at.OffsetHigh = static_cast<DWORD>(kLockedOffset >> 32);
  return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}
DWORD Win32Calls::attributes(const wchar_t* name) { return ::GetFileAttributesW(name); }
BOOL Win32Calls::close_handle(HANDLE file) { return ::CloseHandle(file); }

// Made on first use, so that a system built during static start-up finds them.
Win32Calls& real_win32_calls() {
  static Win32Calls calls;
  return calls;
}

Outcome outcome_for_error(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return Outcome::kDone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY: return Outcome::kMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PIPE_BUSY: return Outcome::kAccessRefused;
    case ERROR_TOO_MANY_OPEN_FILES: return Outcome::kTooManyOpen;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_NO_UNICODE_TRANSLATION: return Outcome::kInvalidName;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded: return Outcome::kDiskFull;
    case ERROR_LOCK_VIOLATION: return Outcome::kWriteRefused;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return Outcome::kNoReader;
    default: return Outcome::kOther;
  }
}

// Pipes reach the engine as handles its caller gives it, never by a name in
// its folder, so a name is a file or nothing the engine can read.
FileKind Win32FileSystem::kind(const char* name) {
  wchar_t wide[kWideNameSize];
  if (!wide_name(name, wide)) return FileKind::kOther;
  const DWORD attributes = calls_.attributes(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileKind::kOther;
  }
  return FileKind::kRegular;
}

OpenResult Win32FileSystem::open(const char* name, Access access) {
  wchar_t wide[kWideNameSize];
  if (!wide_name(name, wide)) return {Outcome::kInvalidName, {}};
  // A folder is refused here (access denied): without backup semantics it
  // cannot be opened as a file.
  const HANDLE opened =
      calls_.create_file(wide, rights_for(access), kShareReadWrite, OPEN_EXISTING);
  if (opened == INVALID_HANDLE_VALUE) return {outcome_for_error(::GetLastError()), {}};
  return {Outcome::kDone, token(opened)};
}

CallResult Win32FileSystem::read(FileHandle handle, void* bytes, std::size_t count) {
  DWORD got = 0;
  if (calls_.read_file(native(handle), bytes, call_count(count), &got))
    return {Outcome::kDone, got};
  // A pipe whose writer has gone has ended.
  if (::GetLastError() == ERROR_BROKEN_PIPE) return {Outcome::kDone, 0};
  return failed();
}

CallResult Win32FileSystem::write(FileHandle handle, const void* bytes, std::size_t count) {
  DWORD written = 0;
  if (calls_.write_file(native(handle), bytes, call_count(count), &written)) {
    return {Outcome::kDone, written};
  }
  return failed();
}

Outcome Win32FileSystem::truncate(FileHandle handle, std::int64_t length) {
  if (calls_.set_length(native(handle), length)) return Outcome::kDone;
  return outcome_for_error(::GetLastError());
}

CallResult Win32FileSystem::size(FileHandle handle) {
  LARGE_INTEGER size{};
  if (!calls_.file_size(native(handle), &size)) return failed();
  return {Outcome::kDone, size.QuadPart};
}

// The volume and the 128-bit file ID name one file whatever the path, hard
// links and symbolic links included.
CallResult Win32FileSystem::same_file(FileHandle first, FileHandle second) {
  FILE_ID_INFO one{};
  FILE_ID_INFO other{};
  if (!calls_.file_id(native(first), &one) || !calls_.file_id(native(second), &other))
    return failed();
  const bool same = one.VolumeSerialNumber == other.VolumeSerialNumber &&
                    std::memcmp(&one.FileId, &other.FileId, sizeof one.FileId) == 0;
  return {Outcome::kDone, same ? 1 : 0};
}

Outcome Win32FileSystem::lock(FileHandle handle) {
  if (calls_.lock_file(native(handle))) return Outcome::kDone;
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Outcome::kLocked;
  return outcome_for_error(error);
}

Outcome Win32FileSystem::close(FileHandle handle) {
  if (calls_.close_handle(native(handle))) return Outcome::kDone;
  return outcome_for_error(::GetLastError());
}

void Win32FileSystem::console_write(ConsoleStream stream, const void* bytes, std::size_t count) {
  const HANDLE console =
      ::GetStdHandle(stream == ConsoleStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  // A program started without a console has no one to tell.
  if (console == nullptr || console == INVALID_HANDLE_VALUE) return;
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    DWORD written = 0;
    if (!calls_.write_file(console, next, call_count(count), &written) || written == 0) return;
    next += written;
    count -= written;
  }
}

void Win32FileSystem::end_process(int status) { ::ExitProcess(static_cast<UINT>(status)); }

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: request_termination("CTRL_C_EVENT"); return TRUE;
    case CTRL_BREAK_EVENT: request_termination("CTRL_BREAK_EVENT"); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      request_termination(event == CTRL_CLOSE_EVENT    ? "CTRL_CLOSE_EVENT"
                          : event == CTRL_LOGOFF_EVENT ? "CTRL_LOGOFF_EVENT"
                                                       : "CTRL_SHUTDOWN_EVENT");
      // The system ends the process as soon as this returns: wait here
      // until the run ends itself after its current vector (the system's
      // own time limit ends it should it not).
      ::Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}

void prepare_process() {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // A Ctrl+C that the caller set the process to ignore is not passed on.
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

FileSystem& native_file_system() {
  static Win32FileSystem win32_system;
  return win32_system;
}

}  // namespace pavnet
