#include "io/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "io/termination.hpp"

namespace pavnet {
namespace {

int descriptor(FileHandle handle) { return static_cast<int>(handle.token); }

int flags_for(Access access) {
  switch (access) {
    case Access::kReadOnly: return O_RDONLY;
    case Access::kWriteOnly: return O_WRONLY;
    case Access::kReadWrite: break;
  }
  return O_RDWR;
}

CallResult failed() { return {outcome_for_error(errno), 0}; }

void on_termination_signal(int signal_number) {
  request_termination(signal_number == SIGTERM  ? "SIGTERM"
                      : signal_number == SIGINT ? "SIGINT"
                                                : "SIGHUP");
}

}  // namespace

int PosixCalls::open(const char* name, int flags) { return ::open(name, flags); }
ssize_t PosixCalls::read(int descriptor, void* bytes, std::size_t count) {
  return ::read(descriptor, bytes, count);
}
ssize_t PosixCalls::write(int descriptor, const void* bytes, std::size_t count) {
  return ::write(descriptor, bytes, count);
}
int PosixCalls::ftruncate(int descriptor, off_t length) { return ::ftruncate(descriptor, length); }
int PosixCalls::fstat(int descriptor, struct stat* status) { return ::fstat(descriptor, status); }
int PosixCalls::stat(const char* name, struct stat* status) { return ::stat(name, status); }
int PosixCalls::flock(int descriptor, int operation) { return ::flock(descriptor, operation); }
int PosixCalls::close(int descriptor) { return ::close(descriptor); }

// Made on first use, so that a system built during static start-up finds them.
PosixCalls& real_posix_calls() {
  static PosixCalls calls;
  return calls;
}

Outcome outcome_for_error(int error) {
  switch (error) {
    case 0: return Outcome::kDone;
    case ENOENT:
    case ENOTDIR: return Outcome::kMissing;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY: return Outcome::kAccessRefused;
    case EMFILE:
    case ENFILE: return Outcome::kTooManyOpen;
    case ENAMETOOLONG:
    case EINVAL: return Outcome::kInvalidName;
    case ENOSPC:
    case EDQUOT: return Outcome::kDiskFull;
    case EBADF:
    case EAGAIN: return Outcome::kWriteRefused;
    case ENXIO:
    case EPIPE: return Outcome::kNoReader;
    default: return Outcome::kOther;
  }
}

FileKind PosixFileSystem::kind(const char* name) {
  struct stat status {};
  if (calls_.stat(name, &status) != 0) return FileKind::kOther;
  if (S_ISREG(status.st_mode)) return FileKind::kRegular;
  if (S_ISFIFO(status.st_mode)) return FileKind::kPipe;
  if (S_ISSOCK(status.st_mode)) return FileKind::kSocket;
  if (S_ISDIR(status.st_mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

OpenResult PosixFileSystem::open(const char* name, Access access) {
  // A pipe opened for writing alone would wait for a reader for ever; without
  // waiting, no reader is an error the engine can report.
  const int waiting = access == Access::kWriteOnly ? O_NONBLOCK : 0;
  int opened;
  do {
    opened = calls_.open(name, flags_for(access) | waiting | O_NOCTTY | O_CLOEXEC);
    // An open that waits (an input pipe without a writer) ends on a
    // termination request.
    if (opened < 0 && errno == EINTR) end_if_termination_requested();
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return {outcome_for_error(errno), {}};
  // Once open, writes wait for a slow reader as usual.
  if (waiting != 0) ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  return {Outcome::kDone, {opened}};
}

CallResult PosixFileSystem::read(FileHandle handle, void* bytes, std::size_t count) {
  for (;;) {
    const ssize_t got = calls_.read(descriptor(handle), bytes, count);
    if (got >= 0) return {Outcome::kDone, got};
    if (errno != EINTR) return failed();
    // A read that waits (a pipe) ends on a termination request.
    end_if_termination_requested();
  }
}

CallResult PosixFileSystem::write(FileHandle handle, const void* bytes, std::size_t count) {
  for (;;) {
    const ssize_t written = calls_.write(descriptor(handle), bytes, count);
    // A write that waits (a pipe whose reader has stopped) ends on a
    // termination request, whether the signal came before any byte went
    // or after some.
    if (written >= 0 && static_cast<std::size_t>(written) < count) end_if_termination_requested();
    if (written >= 0) return {Outcome::kDone, written};
    if (errno != EINTR) return failed();
    end_if_termination_requested();
  }
}

Outcome PosixFileSystem::truncate(FileHandle handle, std::int64_t length) {
  for (;;) {
    if (calls_.ftruncate(descriptor(handle), static_cast<off_t>(length)) == 0) {
      return Outcome::kDone;
    }
    if (errno != EINTR) return outcome_for_error(errno);
  }
}

CallResult PosixFileSystem::size(FileHandle handle) {
  struct stat status {};
  if (calls_.fstat(descriptor(handle), &status) != 0) return failed();
  return {Outcome::kDone, static_cast<std::int64_t>(status.st_size)};
}

CallResult PosixFileSystem::same_file(FileHandle first, FileHandle second) {
  struct stat one {};
  struct stat other {};
  if (calls_.fstat(descriptor(first), &one) != 0 || calls_.fstat(descriptor(second), &other) != 0) {
    return failed();
  }
  return {Outcome::kDone, one.st_dev == other.st_dev && one.st_ino == other.st_ino ? 1 : 0};
}

Outcome PosixFileSystem::lock(FileHandle handle) {
  for (;;) {
    if (calls_.flock(descriptor(handle), LOCK_EX | LOCK_NB) == 0) return Outcome::kDone;
    if (errno == EWOULDBLOCK) return Outcome::kLocked;
    if (errno != EINTR) return outcome_for_error(errno);
  }
}

Outcome PosixFileSystem::close(FileHandle handle) {
  // The descriptor is gone even when close is interrupted: a second close
  // could close a file opened since, so it is never retried.
  if (calls_.close(descriptor(handle)) == 0 || errno == EINTR) return Outcome::kDone;
  return outcome_for_error(errno);
}

void PosixFileSystem::console_write(ConsoleStream stream, const void* bytes, std::size_t count) {
  const int console = stream == ConsoleStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = calls_.write(console, next, count);
    if (written < 0 && errno == EINTR) continue;
    // A console that cannot take the text has nobody to tell.
    if (written <= 0) return;
    next += written;
    count -= static_cast<std::size_t>(written);
  }
}

void PosixFileSystem::end_process(int status) { ::_exit(status); }

void prepare_process() {
  for (int console = STDIN_FILENO; console <= STDERR_FILENO; ++console) {
    if (::fcntl(console, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as 0 to console - 1 are open.
    if (::open("/dev/null", O_RDWR | O_NOCTTY) != console) {
      // Without a null device the closed console could not be held: end
      // before any data file can take its place.
      ::_exit(1);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Without SA_RESTART, so that a call that waits returns and the request
  // is seen. A signal the caller ignores (nohup, a background job) stays
  // ignored.
  struct sigaction request {};
  request.sa_handler = on_termination_signal;
  sigemptyset(&request.sa_mask);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction inherited {};
    if (::sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal_number, &request, nullptr);
  }
}

FileSystem& native_file_system() {
  static PosixFileSystem posix_system;
  return posix_system;
}

}  // namespace pavnet
