/*
 * Serialises the use of a working folder through a lock on its query file. QueryFileLock owns the
 * open file and makes single attempts that do not wait; FolderLock repeats them from a timer until
 * one succeeds, the time limit passes or the wait is cancelled. acquire() leads to one of its two
 * callbacks unless it is ignored or cancelled, and the holder must call release(). The running
 * poll timer is itself the state "waiting", while busy_ covers both waiting and holding.
 */
#include "folder_lock.hpp"

#include <utility>

namespace pavresp {

namespace {

// Short enough that a waiting window starts within a few milliseconds of
// the other window's end; a run takes a few milliseconds itself.
constexpr std::chrono::milliseconds kPollInterval(2);

std::filesystem::path system_path(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

QString reason_text(const std::string& reason) { return QString::fromLocal8Bit(reason); }

}  // namespace

std::variant<QueryFileLock, QString> QueryFileLock::open(const QString& path) {
  const lock_file::Opened opened = lock_file::open(system_path(path));
  if (!opened.failure.empty()) return reason_text(opened.failure);
  return QueryFileLock(opened.handle, path);
}

// The source is left with a default handle, so that two objects do not close the same file.
QueryFileLock::QueryFileLock(QueryFileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, {})), path_(std::move(other.path_)) {}

// The swap leaves the old file to `other`, whose destructor closes it; in try_lock() that happens
// at the end of the loop's pass.
QueryFileLock& QueryFileLock::operator=(QueryFileLock&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(path_, other.path_);
  return *this;
}

QueryFileLock::~QueryFileLock() {
  if (handle_.token != -1) lock_file::close(handle_);
}

std::variant<bool, QString> QueryFileLock::try_lock() {
  for (;;) {
    const lock_file::LockResult result = lock_file::try_lock(handle_);
    if (result.attempt == lock_file::Attempt::kFailed) return reason_text(result.failure);
    if (result.attempt == lock_file::Attempt::kHeldElsewhere) return false;
    // Holding the lock is not enough: if the previous holder renamed a new file into place, this
    // lock is on the old one, which other windows no longer open.
    if (lock_file::names(handle_, system_path(path_))) return true;
    // Replaced while this window waited: the lock that counts is the one on
    // the file that now has the name.
    auto reopened = open(path_);
    if (const QString* reason = std::get_if<QString>(&reopened)) return *reason;
    *this = std::move(std::get<QueryFileLock>(reopened));
  }
}

std::optional<QString> QueryFileLock::replace(const QByteArray& bytes) {
  const std::string failure = lock_file::replace(
      handle_, system_path(path_), std::string_view(bytes.constData(), std::size_t(bytes.size())));
  if (failure.empty()) return std::nullopt;
  return reason_text(failure);
}

FolderLock::FolderLock(const FrontEndSetup& setup, QObject* parent)
    : QObject(parent), setup_(setup) {
  poll_timer_.setInterval(kPollInterval);
  connect(&poll_timer_, &QTimer::timeout, this, &FolderLock::poll);
}

void FolderLock::acquire(std::function<void()> granted,
                         std::function<void(const QString&)> refused) {
  // Neither callback is called in this case, so a caller has to check busy() if it relies on an
  // answer.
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
  // The first attempt is made at once, so a free lock is granted before acquire() returns.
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
    // Read before the timer stops, since waiting() is the timer's state.
    const bool waited = waiting();
    poll_timer_.stop();
    if (waited) emit waiting_changed(false);
    refused_ = nullptr;
    // granted_ is emptied before the call, so the callback may release the lock and even acquire
    // it again; nothing here touches the state afterwards.
    std::exchange(granted_, nullptr)();
    return;
  }
  if (std::chrono::milliseconds(waited_.elapsed()) >= setup_.engine_time_limit) {
    refuse(QStringLiteral("Another run has been using the files in %1 for %2 seconds; nothing "
                          "was changed. Try again when it has ended.")
               .arg(setup_.working_folder())
               .arg(std::chrono::duration<double>(setup_.engine_time_limit).count()));
    return;
  }
  // True after the first failed attempt alone, so waiting_changed(true) is sent once for each
  // wait.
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
  // Released before the callback, which therefore finds busy() false and may call acquire() again.
  release();
  refused(message);
}

// Does nothing once the lock is granted: the timer is stopped by then, and the holder keeps the
// lock.
void FolderLock::cancel_wait() {
  if (!waiting()) return;
  poll_timer_.stop();
  granted_ = nullptr;
  refused_ = nullptr;
  release();
  emit waiting_changed(false);
}

std::optional<QString> FolderLock::write_query(const QByteArray& bytes) {
  // Needs lock_ to hold a value, so it may be called from the grant until release().
  if (const auto reason = lock_->replace(bytes)) {
    return QStringLiteral("The query file cannot be created: %1\n%2")
        .arg(setup_.query_path(), *reason);
  }
  return std::nullopt;
}

void FolderLock::release() {
  // Closes the file, and so frees the lock, before busy_changed(false) is sent. A repeated
  // release() has no effect.
  lock_.reset();
  set_busy(false);
}

void FolderLock::set_busy(bool busy) {
  // Signals changes alone, so that listeners can pair their steps, as Form1 does in setting and
  // restoring the cursor.
  if (busy_ == busy) return;
  busy_ = busy;
  emit busy_changed(busy);
}

}  // namespace pavresp
