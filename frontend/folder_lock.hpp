#pragma once

#include "front_end_setup.hpp"
#include "lock_file.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <variant>

namespace pavresp {

// An advisory exclusive lock on the working folder's query.info, the file
// every PAVRESP window using the folder writes. The engine knows nothing of
// it. query.info is replaced whole by a rename, so the lock is on the file
// the name stands for when it is taken: a lock on a file already replaced is
// given up and taken again on its successor.
class QueryFileLock {
 public:
  // Opens query.info, creating it if it is missing but never emptying it,
  // and never waiting: anything but a regular file is refused. Returns the
  // reason when it cannot be opened.
  static std::variant<QueryFileLock, QString> open(const QString& path);

  QueryFileLock(QueryFileLock&& other) noexcept;
  QueryFileLock& operator=(QueryFileLock&& other) noexcept;
  QueryFileLock(const QueryFileLock&) = delete;
  QueryFileLock& operator=(const QueryFileLock&) = delete;
  // Closing the file releases the lock.
  ~QueryFileLock();

  // True once this process holds the lock, false while another holds it;
  // the reason when the attempt itself fails.
  std::variant<bool, QString> try_lock();

  // With the lock held: makes query.info hold exactly these bytes, or, when
  // that fails, leaves it as it was. The new content is written to a new
  // file beside it, locked before it takes query.info's name, so the lock
  // is never off. A query.info the user may not write is refused, as it
  // was before it could be replaced; where the folder takes no new file, or
  // the file may not be replaced (another user's in a sticky folder), it is
  // rewritten in place. Returns the reason when it fails.
  std::optional<QString> replace(const QByteArray& bytes);

 private:
  QueryFileLock(lock_file::Handle handle, QString path) : handle_(handle), path_(std::move(path)) {}
  lock_file::Handle handle_;
  QString path_;
};

// Makes writing query.info, running the engine and reading results.out one
// critical section among all the windows that use one working folder. A
// window whose turn has not come waits, polling, for at most the engine's
// time limit, keeps painting meanwhile, and may give up the wait.
class FolderLock : public QObject {
  Q_OBJECT

 public:
  explicit FolderLock(const FrontEndSetup& setup, QObject* parent = nullptr);

  // Waiting for the lock or holding it.
  bool busy() const { return busy_; }
  // Waiting for another window to give the lock back.
  bool waiting() const { return poll_timer_.isActive(); }

  // Calls `granted` once the lock is held, or `refused` with the message
  // for the user when it cannot be had; nothing while already busy.
  // Whoever was granted the lock gives it back with release().
  void acquire(std::function<void()> granted, std::function<void(const QString&)> refused);
  void release();
  // Gives up a wait for another window: neither callback is called.
  void cancel_wait();

  // With the lock held: query.info replaced whole (QueryFileLock::replace),
  // or the message for the user when it cannot be.
  std::optional<QString> write_query(const QByteArray& bytes);

 signals:
  void busy_changed(bool busy);
  void waiting_changed(bool waiting);

 private:
  void poll();
  void set_busy(bool busy);
  void refuse(const QString& message);

  const FrontEndSetup& setup_;
  bool busy_ = false;
  std::optional<QueryFileLock> lock_;
  std::function<void()> granted_;
  std::function<void(const QString&)> refused_;
  QTimer poll_timer_;
  QElapsedTimer waited_;
};

}  // namespace pavresp
