// The lock on query.info while query.info is replaced by a rename: a
// window that opened the file before the rename and one that opens it
// after must both wait until the holder gives the lock back.
#include "folder_lock.hpp"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using pavresp::QueryFileLock;

namespace {

QueryFileLock opened(const QString& path) {
  auto lock = QueryFileLock::open(path);
  if (const QString* reason = std::get_if<QString>(&lock))
    qFatal("query.info cannot be opened: %s", qPrintable(*reason));
  return std::move(std::get<QueryFileLock>(lock));
}

bool locked(QueryFileLock& lock) {
  const auto attempt = lock.try_lock();
  if (const QString* reason = std::get_if<QString>(&attempt))
    qFatal("lock failed: %s", qPrintable(*reason));
  return std::get<bool>(attempt);
}

QByteArray content(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

class TestFolderLock : public QObject {
  Q_OBJECT

 private slots:
  void exclusive_across_replacement() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("query.info"));
    QueryFileLock holder = opened(path);
    QVERIFY(locked(holder));
    QueryFileLock before = opened(path);
    QVERIFY(!locked(before));

    QCOMPARE(holder.replace("1\r\n"), std::nullopt);
    QCOMPARE(content(path), QByteArray("1\r\n"));
    QueryFileLock after = opened(path);
    QVERIFY(!locked(after));
    QVERIFY(!locked(before));
    QCOMPARE(holder.replace("2\r\n"), std::nullopt);
    QVERIFY(!locked(before));
    QVERIFY(!locked(after));

    // Given back: exactly one of the waiting windows has it next.
    { QueryFileLock gone = std::move(holder); }
    QVERIFY(locked(before));
    QVERIFY(!locked(after));
    QCOMPARE(before.replace("3\r\n"), std::nullopt);
    QCOMPARE(content(path), QByteArray("3\r\n"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("query.info")});
  }

  // The replaced file keeps the permissions of the one it replaces.
  void keeps_the_file_mode() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("query.info"));
    QueryFileLock holder = opened(path);
    QVERIFY(locked(holder));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    QCOMPARE(holder.replace("1\r\n"), std::nullopt);
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, 0640u);
  }

  // A folder all users share (sticky, writable by all) with a query.info of
  // another user's that all may write: no other user may rename over that
  // file, so it is rewritten in place, as it always was. ctest runs this as
  // an unprivileged user in such a folder, made by root.
  void another_users_file_in_a_shared_folder() {
    const QString folder = qEnvironmentVariable("PAVRESP_SHARED_FOLDER");
    if (folder.isEmpty()) QSKIP("needs a shared folder made by another user");
    const QString path = folder + QStringLiteral("/query.info");
    QueryFileLock holder = opened(path);
    QVERIFY(locked(holder));
    QCOMPARE(holder.replace("1\r\n"), std::nullopt);
    QCOMPARE(content(path), QByteArray("1\r\n"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("query.info")});
  }
};

QTEST_GUILESS_MAIN(TestFolderLock)
#include "folder_lock_test.moc"
