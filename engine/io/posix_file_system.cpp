#include "io/file_system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavnet {
namespace {

SystemResult from_call(std::int64_t value) {
  if (value < 0) return {0, errno};
  return {value, 0};
}

PosixFileSystem posix_system;
FileSystem* current_system = &posix_system;

}  // namespace

SystemResult PosixFileSystem::open(const char* name, Access access) {
  int flags = O_RDWR;
  if (access == Access::kReadOnly) flags = O_RDONLY;
  if (access == Access::kWriteOnly) flags = O_WRONLY;
  return from_call(::open(name, flags | O_NOCTTY | O_CLOEXEC));
}

SystemResult PosixFileSystem::read(int handle, void* bytes, std::size_t count) {
  return from_call(::read(handle, bytes, count));
}

SystemResult PosixFileSystem::write(int handle, const void* bytes, std::size_t count) {
  return from_call(::write(handle, bytes, count));
}

SystemResult PosixFileSystem::truncate(int handle, std::int64_t length) {
  return from_call(::ftruncate(handle, static_cast<off_t>(length)));
}

SystemResult PosixFileSystem::size(int handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return {0, errno};
  return {static_cast<std::int64_t>(status.st_size), 0};
}

SystemResult PosixFileSystem::close(int handle) {
  return from_call(::close(handle));
}

void PosixFileSystem::console_write(int stream, const void* bytes, std::size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = ::write(stream, next, count);
    if (written < 0 && errno == EINTR) continue;
    // A console that cannot take the text has nobody to tell.
    if (written <= 0) return;
    next += written;
    count -= static_cast<std::size_t>(written);
  }
}

void PosixFileSystem::end_process(int status) {
  ::_exit(status);
}

FileSystem& file_system() { return *current_system; }

void use_file_system(FileSystem& system) { current_system = &system; }

void end_process(int status) {
  current_system->end_process(status);
  ::_exit(status);
}

}  // namespace pavnet
