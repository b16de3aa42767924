#include "lock_file.hpp"

#include <windows.h>

#include <algorithm>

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

bool lock_last_byte(HANDLE file, DWORD* error) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockedOffset);
  at.OffsetHigh = static_cast<DWORD>(kLockedOffset >> 32);
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return true;
  *error = ::GetLastError();
  return false;
}

// Keeps only files on disk: a pipe or a device could make a read wait.
HANDLE keep_regular(HANDLE file, DWORD* error) {
  if (file == INVALID_HANDLE_VALUE) {
    *error = ::GetLastError();
    return file;
  }
  if (::GetFileType(file) == FILE_TYPE_DISK) return file;
  ::CloseHandle(file);
  *error = ERROR_BAD_FILE_TYPE;
  return INVALID_HANDLE_VALUE;
}

std::string open_reason(DWORD error) {
  return error == ERROR_BAD_FILE_TYPE ? std::string("it is not a regular file")
                                      : system_reason(error);
}

bool identity(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  return ::GetFileInformationByHandle(file, info) != 0;
}

std::string write_all(HANDLE file, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    DWORD step = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    if (!::WriteFile(file, bytes.data() + written, wanted, &step, nullptr))
      return system_reason(::GetLastError());
    written += step;
  }
  return {};
}

std::string rewrite_in_place(const std::filesystem::path& path, std::string_view bytes) {
  DWORD error = 0;
  HANDLE file = keep_regular(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                           TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                             &error);
  if (file == INVALID_HANDLE_VALUE) return open_reason(error);
  std::string failure = write_all(file, bytes);
  if (!::CloseHandle(file) && failure.empty()) failure = system_reason(::GetLastError());
  return failure;
}

}  // namespace

Opened open(const std::filesystem::path& path) {
  DWORD error = 0;
  HANDLE file = keep_regular(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                             &error);
  if (file == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
    file = keep_regular(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                        &error);
  }
  if (file == INVALID_HANDLE_VALUE) return {{}, open_reason(error)};
  return {{reinterpret_cast<std::intptr_t>(file)}, {}};
}

LockResult try_lock(Handle handle) {
  DWORD error = 0;
  if (lock_last_byte(native(handle), &error)) return {Attempt::kHeld, {}};
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
    return {Attempt::kHeldElsewhere, {}};
  return {Attempt::kFailed, system_reason(error)};
}

bool names(Handle handle, const std::filesystem::path& path) {
  HANDLE named = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION held{}, now{};
  const bool same = identity(native(handle), &held) && identity(named, &now) &&
                    held.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
                    held.nFileIndexHigh == now.nFileIndexHigh &&
                    held.nFileIndexLow == now.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

// Windows replaces no file that is open, and every window holds query.info
// open: it is rewritten in place, so a write that fails part way (a full
// disk) can leave it cut short here.
std::string replace(Handle&, const std::filesystem::path& path, std::string_view bytes) {
  return rewrite_in_place(path, bytes);
}

void close(Handle handle) { ::CloseHandle(native(handle)); }

}  // namespace pavresp::lock_file
