#include "lock_file.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavresp::lock_file {

namespace {

std::string system_reason(int error) { return std::strerror(error); }

// An open that never waits (one for reading would wait for a writer on a
// FIFO) and keeps only regular files. -1 with errno set on failure, errno
// 0 for a file that is not regular.
int open_regular(const char* name, int flags, mode_t mode = 0) {
  const int descriptor = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (descriptor < 0) return -1;
  struct stat status {};
  const bool examined = ::fstat(descriptor, &status) == 0;
  if (examined && S_ISREG(status.st_mode)) return descriptor;
  const int error = examined ? 0 : errno;
  ::close(descriptor);
  errno = error;
  return -1;
}

std::string open_reason(int error) {
  return error == 0 ? std::string("it is not a regular file") : system_reason(error);
}

// The bytes written whole, or the reason they could not be.
std::string write_all(int descriptor, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return system_reason(errno);
    written += static_cast<std::size_t>(step);
  }
  return {};
}

std::string rewrite_in_place(const char* name, std::string_view bytes) {
  const int descriptor = open_regular(name, O_WRONLY | O_TRUNC);
  if (descriptor < 0) return open_reason(errno);
  std::string failure = write_all(descriptor, bytes);
  if (::close(descriptor) != 0 && failure.empty()) failure = system_reason(errno);
  return failure;
}

}  // namespace

Opened open(const std::filesystem::path& path) {
  // flock needs no particular access: a file the user may only read or only
  // write is locked as well.
  int descriptor = open_regular(path.c_str(), O_RDONLY | O_CREAT, 0666);
  if (descriptor < 0 && errno == EACCES) descriptor = open_regular(path.c_str(), O_WRONLY);
  if (descriptor < 0) return {{}, open_reason(errno)};
  return {{descriptor}, {}};
}

LockResult try_lock(Handle handle) {
  while (::flock(static_cast<int>(handle.token), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return {Attempt::kHeldElsewhere, {}};
    if (errno != EINTR) return {Attempt::kFailed, system_reason(errno)};
  }
  return {Attempt::kHeld, {}};
}

bool names(Handle handle, const std::filesystem::path& path) {
  struct stat held {
  }, named{};
  return ::fstat(static_cast<int>(handle.token), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::string replace(Handle& handle, const std::filesystem::path& path, std::string_view bytes) {
  const char* name = path.c_str();
  if (::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) return system_reason(errno);
  std::string temporary = path.string() + ".XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == EACCES || errno == EPERM) return rewrite_in_place(name, bytes);
    return system_reason(errno);
  }
  const auto discard = [&] {
    ::unlink(temporary.c_str());
    ::close(descriptor);
  };
  const auto give_up = [&](std::string reason) {
    discard();
    return reason;
  };
  struct stat held {};
  if (::fstat(static_cast<int>(handle.token), &held) != 0 ||
      ::fchmod(descriptor, held.st_mode & 07777) != 0)
    return give_up(system_reason(errno));
  // Nobody else knows the new file yet: the lock is had at once.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return give_up(system_reason(errno));
  if (std::string failure = write_all(descriptor, bytes); !failure.empty()) return give_up(failure);
  if (::rename(temporary.c_str(), name) != 0) {
    // Another user's file in a shared (sticky) folder may be written but
    // not replaced.
    const int error = errno;
    if (error == EPERM || error == EACCES) {
      discard();
      return rewrite_in_place(name, bytes);
    }
    return give_up(system_reason(error));
  }
  ::close(static_cast<int>(std::exchange(handle.token, descriptor)));
  return {};
}

void close(Handle handle) { ::close(static_cast<int>(handle.token)); }

}  // namespace pavresp::lock_file
