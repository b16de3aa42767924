#include "lock_file.hpp"

#include <windows.h>

namespace pavresp::lock_file {
namespace {

HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(handle.token); }

std::string system_reason(DWORD error) {
  char text[512];
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
  while (length > 0 &&
         (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
    --length;
  if (length == 0) return "system error " + std::to_string(error);
  return std::string(text, length);
}

// Others may read, write, rename and replace the file while it is held: the
// lock, not the open, is what keeps windows apart.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows locks bytes, and a locked byte refuses reads and writes through
// every other handle: the lock is taken on the last byte a file could
// have, where no data ever lies.
constexpr ULONGLONG kLockedOffset = 0x7FFF'FFFF'FFFF'FFFF;

}  // namespace

Opened open(const std::filesystem::path& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    file = ::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return {{}, system_reason(::GetLastError())};
  return {{reinterpret_cast<std::intptr_t>(file)}, {}};
}

LockResult try_lock(Handle handle) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockedOffset);
  at.OffsetHigh = static_cast<DWORD>(kLockedOffset >> 32);
  if (::LockFileEx(native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at)) {
    return {Attempt::kHeld, {}};
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
    return {Attempt::kHeldElsewhere, {}};
  return {Attempt::kFailed, system_reason(error)};
}

void close(Handle handle) { ::CloseHandle(native(handle)); }

}  // namespace pavresp::lock_file
