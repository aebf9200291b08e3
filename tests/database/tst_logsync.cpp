// The log sync thread puts the store's committed transactions into the
// database file itself within a period or two, also those that come after
// quiet periods, and once more when it stops. The file is read as the disk
// holds it: opened immutable, SQLite ignores the write-ahead log. A
// checkpoint that fails says so on the debug channel, at most once a minute.
// A file put in place of the store's own as the thread opens its connection
// is left as it is.

#include "dbfile.h"
#include "logcapture.h"
#include "logsync.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int PeriodMs = 50;

// Rows of table t in the database file alone, -1 when it cannot be read.
int rowsInFile(const QString& path)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "immutable");
        db.setConnectOptions("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY");
        db.setDatabaseName("file:" + path + "?immutable=1");
        if (db.open()) {
            QSqlQuery count(db);
            if (count.exec("SELECT count(*) FROM t;") && count.next())
                rows = count.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("immutable");
    return rows;
}

// The store's connection to `path`: a write-ahead log that this connection
// never checkpoints itself, so that only the sync thread moves the log into
// the file. Not open when that failed.
QSqlDatabase openStore(const QString& path)
{
    QSqlDatabase store = QSqlDatabase::addDatabase("QSQLITE", "store");
    store.setDatabaseName(path);
    if (store.open()) {
        QSqlQuery q(store);
        if (!q.exec("PRAGMA journal_mode=WAL;") || !q.exec("PRAGMA wal_autocheckpoint=0;"))
            store.close();
    }
    return store;
}

} // namespace

class TestLogSync : public QObject {
    Q_OBJECT
private slots:
    void commitsReachTheFile();
    void failureReports_data();
    void failureReports();
    void failingCheckpointSaysSo();
    void fileReplacedAsItOpens();
};

void TestLogSync::commitsReachTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.db");
    {
        QSqlDatabase store = openStore(path);
        QVERIFY(store.isOpen());
        QSqlQuery q(store);
        QVERIFY(q.exec("PRAGMA synchronous=NORMAL;"));
        QVERIFY(q.exec("CREATE TABLE t(v INTEGER);"));
        QVERIFY(q.exec("INSERT INTO t VALUES (1);"));
        QCOMPARE(rowsInFile(path), -1); // the table is in the log alone

        LogSync sync(path, PeriodMs);
        sync.start();
        QTRY_COMPARE_WITH_TIMEOUT(rowsInFile(path), 1, 5000);

        // Quiet periods, then a commit: it reaches the file all the same.
        QTest::qWait(5 * PeriodMs);
        QVERIFY(q.exec("INSERT INTO t VALUES (2);"));
        QTRY_COMPARE_WITH_TIMEOUT(rowsInFile(path), 2, 5000);

        // A commit just before the stop goes to the file with the stop.
        QVERIFY(q.exec("INSERT INTO t VALUES (3);"));
        sync.stop();
        QCOMPARE(rowsInFile(path), 3);
        q.finish();
        store.close();
    }
    QSqlDatabase::removeDatabase("store");
}

void TestLogSync::failureReports_data()
{
    QTest::addColumn<QList<qint64>>("failures"); // times in ms; -1: a success
    QTest::addColumn<QList<int>>("reported");    // per failure, the count reported

    QTest::newRow("first at once, then once a minute")
        << QList<qint64> { 1000, 1050, 30000, 60999, 61000, 61050, 121000 } << QList<int> { 1, 0, 0, 0, 4, 0, 2 };
    QTest::newRow("a success: the next failure at once")
        << QList<qint64> { 1000, 1050, -1, 2000, 2050 } << QList<int> { 1, 0, 1, 0 };
    QTest::newRow("failures a minute apart") << QList<qint64> { 0, 60000, 120000 } << QList<int> { 1, 1, 1 };
}

void TestLogSync::failureReports()
{
    QFETCH(QList<qint64>, failures);
    QFETCH(QList<int>, reported);

    FailureReports reports;
    QList<int> got;
    for (const qint64 at : failures) {
        if (at < 0)
            reports.succeeded();
        else
            got << reports.failed(at);
    }
    QCOMPARE(got, reported);
}

void TestLogSync::failingCheckpointSaysSo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.db");
    LogCapture log(false);
    {
        QSqlDatabase store = openStore(path);
        QVERIFY(store.isOpen());
        QSqlQuery q(store);
        QVERIFY(q.exec("CREATE TABLE t(v BLOB);"));
        for (int i = 0; i < 50; ++i)
            QVERIFY(q.exec("INSERT INTO t VALUES (zeroblob(4000));"));

        // The file may grow no further, as on a full disk: the log cannot go
        // into it.
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = rlim_t(QFileInfo(path).size());
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        LogSync sync(path, PeriodMs);
        sync.start();
        const bool said = log.waitFor("Log sync checkpoint failed 1 time: ", 10000);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY2(said, "no line for the failing checkpoint");
        QVERIFY2(log.lines().filter("Log sync checkpoint failed").first().endsWith(path), qPrintable(log.lines().join('\n')));

        // Room again: the rows reach the file, and the failures of the
        // periods meanwhile wrote no further line.
        QTRY_COMPARE_WITH_TIMEOUT(rowsInFile(path), 50, 10000);
        QCOMPARE(log.count("Log sync checkpoint failed"), 1);
        sync.stop();
        q.finish();
        store.close();
    }
    QSqlDatabase::removeDatabase("store");
}

void TestLogSync::fileReplacedAsItOpens()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.db");
    // The new file: seven rows, in rollback-journal mode, no log of its own.
    const QString fresh = dir.filePath("fresh.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fresh");
        db.setDatabaseName(fresh);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE t(v INTEGER);"));
        for (int i = 0; i < 7; ++i)
            QVERIFY(q.exec("INSERT INTO t VALUES (7);"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("fresh");
    QFile freshFile(fresh);
    QVERIFY(freshFile.open(QIODevice::ReadOnly));
    const QByteArray freshBytes = freshFile.readAll();
    freshFile.close();
    {
        // The store's file, with its rows in its log alone.
        QSqlDatabase store = openStore(path);
        QVERIFY(store.isOpen());
        QSqlQuery q(store);
        QVERIFY(q.exec("CREATE TABLE t(v INTEGER);"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(q.exec("INSERT INTO t VALUES (3);"));

        LogSync sync(path, PeriodMs, dbfile::fileId(path));
        std::atomic<bool> replaced { false };
        sync.setBeforeOpen([&] {
            if (!replaced)
                replaced = std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
        });
        sync.start();
        QTRY_VERIFY_WITH_TIMEOUT(replaced, 5000);
        sync.stop();

        // The old file's log still lies beside the new file: the thread
        // never took it for the new file's.
        QVERIFY(QFileInfo::exists(path + "-wal"));
        QFile now(path);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QVERIFY2(now.readAll() == freshBytes, "the new file was written to");
        QCOMPARE(rowsInFile(path), 7);
        q.finish();
        store.close();
    }
    QSqlDatabase::removeDatabase("store");
}

QTEST_GUILESS_MAIN(TestLogSync)
#include "tst_logsync.moc"
