#include "lock_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pavresp::lock_file {

Opened open(const std::filesystem::path& path) {
  // flock needs no particular access: a file the user may only read or only
  // write is locked as well.
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0 && errno == EACCES) descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return {{}, std::strerror(errno)};
  return {{descriptor}, {}};
}

LockResult try_lock(Handle handle) {
  while (::flock(static_cast<int>(handle.token), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return {Attempt::kHeldElsewhere, {}};
    if (errno != EINTR) return {Attempt::kFailed, std::strerror(errno)};
  }
  return {Attempt::kHeld, {}};
}

void close(Handle handle) { ::close(static_cast<int>(handle.token)); }

}  // namespace pavresp::lock_file
