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

// An advisory exclusive lock on the install folder's query.info, the file
// every PAVRESP window using the folder writes. The engine knows nothing of
// it.
class QueryFileLock {
 public:
  // Opens query.info, creating it if it is missing but never emptying it.
  // Returns the reason when it cannot be opened.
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

 private:
  explicit QueryFileLock(lock_file::Handle handle) : handle_(handle) {}
  lock_file::Handle handle_;
};

// Makes writing query.info, running the engine and reading results.out one
// critical section among all the windows that use one install folder. A
// window whose turn has not come waits, polling, for at most the engine's
// time limit, and keeps painting meanwhile.
class FolderLock : public QObject {
  Q_OBJECT

 public:
  explicit FolderLock(const FrontEndSetup& setup, QObject* parent = nullptr);

  // Waiting for the lock or holding it.
  bool busy() const { return busy_; }

  // Calls `granted` once the lock is held, or `refused` with the message
  // for the user when it cannot be had; nothing while already busy.
  // Whoever was granted the lock gives it back with release().
  void acquire(std::function<void()> granted, std::function<void(const QString&)> refused);
  void release();

 signals:
  void busy_changed(bool busy);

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
