#include "folder_lock.hpp"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavresp {

namespace {

QString system_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// An open that never waits (one for reading would wait for a writer on a
// FIFO) and keeps only regular files. -1 with errno set on failure, errno
// 0 for a file that is not regular.
int open_regular(const QByteArray& name, int flags, mode_t mode = 0) {
  const int descriptor = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (descriptor < 0) return -1;
  struct stat status {};
  const bool examined = ::fstat(descriptor, &status) == 0;
  if (examined && S_ISREG(status.st_mode)) return descriptor;
  const int error = examined ? 0 : errno;
  ::close(descriptor);
  errno = error;
  return -1;
}

QString open_reason(int error) {
  return error == 0 ? QStringLiteral("it is not a regular file") : system_reason(error);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The bytes written whole, or the reason they could not be.
std::optional<QString> write_all(int descriptor, const QByteArray& bytes) {
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t step = ::write(descriptor, bytes.constData() + written,
                                 static_cast<size_t>(bytes.size() - written));
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return system_reason(errno);
    written += step;
  }
  return std::nullopt;
}

std::optional<QString> rewrite_in_place(const QByteArray& name, const QByteArray& bytes) {
  const int descriptor = open_regular(name, O_WRONLY | O_TRUNC);
  if (descriptor < 0) return open_reason(errno);
  std::optional<QString> failure = write_all(descriptor, bytes);
  if (::close(descriptor) != 0 && !failure) failure = system_reason(errno);
  return failure;
}

// Short enough that a waiting window starts within a few milliseconds of
// the other window's end; a run takes a few milliseconds itself.
constexpr std::chrono::milliseconds kPollInterval(2);

}  // namespace

std::variant<QueryFileLock, QString> QueryFileLock::open(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // flock needs no particular access: a file the user may only read or only
  // write is locked as well.
  int descriptor = open_regular(name, O_RDONLY | O_CREAT, 0666);
  if (descriptor < 0 && errno == EACCES) descriptor = open_regular(name, O_WRONLY);
  if (descriptor < 0) return open_reason(errno);
  return QueryFileLock(descriptor, path);
}

QueryFileLock::QueryFileLock(QueryFileLock&& other) noexcept
    : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
  other.descriptor_ = -1;
}

QueryFileLock& QueryFileLock::operator=(QueryFileLock&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  std::swap(path_, other.path_);
  return *this;
}

QueryFileLock::~QueryFileLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::variant<bool, QString> QueryFileLock::try_lock() {
  const QByteArray name = QFile::encodeName(path_);
  for (;;) {
    while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      if (errno != EINTR) return system_reason(errno);
    }
    struct stat held {
    }, named{};
    if (::fstat(descriptor_, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
        same_file(held, named)) {
      return true;
    }
    // Replaced while this window waited: the lock that counts is the one on
    // the file that now has the name.
    auto reopened = open(path_);
    if (const QString* reason = std::get_if<QString>(&reopened)) return *reason;
    *this = std::move(std::get<QueryFileLock>(reopened));
  }
}

std::optional<QString> QueryFileLock::replace(const QByteArray& bytes) {
  const QByteArray name = QFile::encodeName(path_);
  if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0) return system_reason(errno);
  QByteArray temporary = name + ".XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == EACCES || errno == EPERM) return rewrite_in_place(name, bytes);
    return system_reason(errno);
  }
  const auto discard = [&] {
    ::unlink(temporary.constData());
    ::close(descriptor);
  };
  const auto give_up = [&](const QString& reason) {
    discard();
    return reason;
  };
  struct stat held {};
  if (::fstat(descriptor_, &held) != 0 || ::fchmod(descriptor, held.st_mode & 07777) != 0)
    return give_up(system_reason(errno));
  // Nobody else knows the new file yet: the lock is had at once.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return give_up(system_reason(errno));
  if (const auto failure = write_all(descriptor, bytes)) return give_up(*failure);
  if (::rename(temporary.constData(), name.constData()) != 0) {
    // Another user's file in a shared (sticky) folder may be written but
    // not replaced.
    const int error = errno;
    if (error == EPERM || error == EACCES) {
      discard();
      return rewrite_in_place(name, bytes);
    }
    return give_up(system_reason(error));
  }
  ::close(std::exchange(descriptor_, descriptor));
  return std::nullopt;
}

FolderLock::FolderLock(const FrontEndSetup& setup, QObject* parent)
    : QObject(parent), setup_(setup) {
  poll_timer_.setInterval(kPollInterval);
  connect(&poll_timer_, &QTimer::timeout, this, &FolderLock::poll);
}

void FolderLock::acquire(std::function<void()> granted,
                         std::function<void(const QString&)> refused) {
  if (busy_) return;
  if (const auto message = setup_.make_working_folder()) {
    refused(*message);
    return;
  }
  auto opened = QueryFileLock::open(setup_.query_path());
  if (const QString* reason = std::get_if<QString>(&opened)) {
    refused(QStringLiteral("The query file cannot be created: %1\n%2")
                .arg(setup_.query_path(), *reason));
    return;
  }
  lock_.emplace(std::move(std::get<QueryFileLock>(opened)));
  granted_ = std::move(granted);
  refused_ = std::move(refused);
  set_busy(true);
  waited_.start();
  poll();
}

void FolderLock::poll() {
  const auto attempt = lock_->try_lock();
  if (const QString* reason = std::get_if<QString>(&attempt)) {
    refuse(QStringLiteral("The query file cannot be locked: %1\n%2")
               .arg(setup_.query_path(), *reason));
    return;
  }
  if (std::get<bool>(attempt)) {
    const bool waited = waiting();
    poll_timer_.stop();
    if (waited) emit waiting_changed(false);
    refused_ = nullptr;
    std::exchange(granted_, nullptr)();
    return;
  }
  if (std::chrono::milliseconds(waited_.elapsed()) >= setup_.engine_time_limit) {
    refuse(QStringLiteral(
               "Another PAVRESP window has been using the files in %1 for %2 seconds; nothing was "
               "changed. Try again when its run has ended.")
               .arg(setup_.working_folder())
               .arg(std::chrono::duration<double>(setup_.engine_time_limit).count()));
    return;
  }
  if (!poll_timer_.isActive()) {
    poll_timer_.start();
    emit waiting_changed(true);
  }
}

void FolderLock::refuse(const QString& message) {
  const bool waited = waiting();
  poll_timer_.stop();
  if (waited) emit waiting_changed(false);
  granted_ = nullptr;
  const auto refused = std::exchange(refused_, nullptr);
  release();
  refused(message);
}

void FolderLock::cancel_wait() {
  if (!waiting()) return;
  poll_timer_.stop();
  granted_ = nullptr;
  refused_ = nullptr;
  release();
  emit waiting_changed(false);
}

std::optional<QString> FolderLock::write_query(const QByteArray& bytes) {
  if (const auto reason = lock_->replace(bytes)) {
    return QStringLiteral("The query file cannot be created: %1\n%2")
        .arg(setup_.query_path(), *reason);
  }
  return std::nullopt;
}

void FolderLock::release() {
  lock_.reset();
  set_busy(false);
}

void FolderLock::set_busy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busy_changed(busy);
}

}  // namespace pavresp
