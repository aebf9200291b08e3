// The log sync thread puts the store's committed transactions into the
// database file itself within a period or two, also those that come after
// quiet periods, and once more when it stops. The file is read as the disk
// holds it: opened immutable, SQLite ignores the write-ahead log.

#include "logsync.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

class TestLogSync : public QObject {
    Q_OBJECT
private slots:
    void commitsReachTheFile();
};

void TestLogSync::commitsReachTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.db");
    {
        QSqlDatabase store = QSqlDatabase::addDatabase("QSQLITE", "store");
        store.setDatabaseName(path);
        QVERIFY(store.open());
        QSqlQuery q(store);
        // The store's own connection never checkpoints here: only the sync
        // thread moves the log into the file.
        QVERIFY(q.exec("PRAGMA journal_mode=WAL;"));
        QVERIFY(q.exec("PRAGMA wal_autocheckpoint=0;"));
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

QTEST_GUILESS_MAIN(TestLogSync)
#include "tst_logsync.moc"
