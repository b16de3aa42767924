#include "folder_lock.hpp"

namespace pavresp {

namespace {

// Short enough that a waiting window starts within a few milliseconds of
// the other window's end; a run takes a few milliseconds itself.
constexpr std::chrono::milliseconds kPollInterval(2);

}  // namespace

std::variant<QueryFileLock, QString> QueryFileLock::open(const QString& path) {
  const lock_file::Opened opened = lock_file::open(std::filesystem::path(path.toStdU16String()));
  if (!opened.failure.empty()) return QString::fromLocal8Bit(opened.failure);
  return QueryFileLock(opened.handle);
}

QueryFileLock::QueryFileLock(QueryFileLock&& other) noexcept : handle_(other.handle_) {
  other.handle_ = {};
}

QueryFileLock& QueryFileLock::operator=(QueryFileLock&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

QueryFileLock::~QueryFileLock() {
  if (handle_.token != -1) lock_file::close(handle_);
}

std::variant<bool, QString> QueryFileLock::try_lock() {
  const lock_file::LockResult result = lock_file::try_lock(handle_);
  if (result.attempt == lock_file::Attempt::kFailed) return QString::fromLocal8Bit(result.failure);
  return result.attempt == lock_file::Attempt::kHeld;
}

FolderLock::FolderLock(const FrontEndSetup& setup, QObject* parent) : QObject(parent), setup_(setup) {
  poll_timer_.setInterval(kPollInterval);
  connect(&poll_timer_, &QTimer::timeout, this, &FolderLock::poll);
}

void FolderLock::acquire(std::function<void()> granted, std::function<void(const QString&)> refused) {
  if (busy_) return;
  auto opened = QueryFileLock::open(setup_.query_path());
  if (const QString* reason = std::get_if<QString>(&opened)) {
    refused(QStringLiteral("The query file cannot be created: %1\n%2").arg(setup_.query_path(), *reason));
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
    refuse(QStringLiteral("The query file cannot be locked: %1\n%2").arg(setup_.query_path(), *reason));
    return;
  }
  if (std::get<bool>(attempt)) {
    poll_timer_.stop();
    refused_ = nullptr;
    std::exchange(granted_, nullptr)();
    return;
  }
  if (std::chrono::milliseconds(waited_.elapsed()) >= setup_.engine_time_limit) {
    refuse(QStringLiteral("Another PAVRESP window has been using the files in %1 for %2 seconds; nothing was "
                          "changed. Try again when its run has ended.")
               .arg(setup_.install_dir)
               .arg(std::chrono::duration<double>(setup_.engine_time_limit).count()));
    return;
  }
  if (!poll_timer_.isActive()) poll_timer_.start();
}

void FolderLock::refuse(const QString& message) {
  poll_timer_.stop();
  granted_ = nullptr;
  const auto refused = std::exchange(refused_, nullptr);
  release();
  refused(message);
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
