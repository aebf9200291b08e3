// The store's group commit: writes that wait in the store's queue together
// are committed together, in the order they were sent, a bad row skipped
// with its error lines; a reader on another connection sees none or all of a
// group; nothing is committed while the group still waits. A commit reaches
// the file itself, not only its log, soon after. The pages of rows written
// do not pile up in the store's memory as the logs grow.

#include "cdatabase.h"
#include "dbtest.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>
#include <QSignalSpy>

#include <sqlite3.h>

#include <atomic>
#include <set>
#include <thread>

using namespace dbtest;

namespace {

QVariantList userLogRow(int n)
{
    return { qlonglong(1700000000 + n), 18, "operator", 1, "10.0.0.1", QString("cmd %1").arg(n) };
}

} // namespace

class TestDatabaseGroupCommit : public QObject {
    Q_OBJECT
private slots:
    void waitingWritesCommitTogetherInOrder();
    void readerSeesNoneOrAllOfAGroup();
    void commitsReachTheFileItself();
    void writesQueuedAtTheEndAreStored();
    void pagesOfWrittenRowsDoNotPileUp();
};

void TestDatabaseGroupCommit::waitingWritesCommitTogetherInOrder()
{
    RunningStore s;
    QVERIFY(s.isValid());
    CDatabase& store = s.store();
    QSignalSpy levels(&store, &CDatabase::sLevelChanged);
    LogCapture log;
    QStringList seenMeanwhile;
    {
        Hold hold(store);
        QStringList expected;
        for (int n = 0; n < 120; ++n) {
            if (n == 60) {
                // A row with a column too few: skipped, the rest stored.
                send(store, [](CDatabase& db) { db.onSaveTable({ { qlonglong(1), 18, "bad", 1, "x" } }, "UserLog"); });
                // The order of an account's insert, delete and insert again.
                send(store, [](CDatabase& db) { db.onSaveTable({ { "eve", "first", 0, 0 } }, "Users"); });
                send(store, [](CDatabase& db) { db.onDeleteFromTable("Users", "eve"); });
                send(store, [](CDatabase& db) { db.onSaveTable({ { "eve", "second", 1, 0 } }, "Users"); });
                send(store, [](CDatabase& db) { db.onSetNewLevel(9, "set eve", 4, 401, 1, -1, 0); });
                // Read from outside while the group is still being gathered.
                const QString path = s.db().path();
                send(store, [&seenMeanwhile, path](CDatabase&) {
                    seenMeanwhile << sqlite(path, "SELECT count(*) FROM UserLog;")
                                  << sqlite(path, "SELECT count(*) FROM Users WHERE name = 'eve';");
                });
            }
            send(store, [n](CDatabase& db) { db.onSaveTable({ userLogRow(n) }, "UserLog"); });
            expected << QString("cmd %1").arg(n);
        }
        // Two rows in one request and a tag row close the group.
        send(store, [](CDatabase& db) { db.onSaveTable({ userLogRow(120), userLogRow(121) }, "UserLog"); });
        send(store, [](CDatabase& db) { db.onSaveTable({ { 4, "West" } }, "TagsChans"); });
        expected << "cmd 120" << "cmd 121";
        QCOMPARE(levels.count(), 0);
        hold.release();
        runIn(&store, [] {});

        QCOMPARE(s.db().rows("SELECT command FROM UserLog ORDER BY rowid;"), expected);
    }
    QCOMPARE(seenMeanwhile, (QStringList { "0", "0" }));
    QCOMPARE(s.db().rows("SELECT * FROM Users WHERE name = 'eve';"), QStringList { "eve|second|1|0" });
    QCOMPARE(s.db().rows("SELECT * FROM TagsChans;"), QStringList { "4|West" });
    QCOMPARE(s.db().exec("SELECT level FROM EventLevels WHERE id = 401 AND type = 4;"), QString("1"));
    // The level change is answered once its group is committed.
    QCOMPARE(levels.count(), 1);
    QCOMPARE(levels.first().at(1).toString(), QString("set eve"));
    QCOMPARE(levels.first().at(2).toBool(), true);
    QCOMPARE(log.count("Insert error "), 1);
    QCOMPARE(log.count("Values list "), 1);
    QCOMPARE(log.count("write error"), 0);
}

void TestDatabaseGroupCommit::readerSeesNoneOrAllOfAGroup()
{
    RunningStore s;
    QVERIFY(s.isValid());
    CDatabase& store = s.store();
    constexpr int kGroups = 5;
    constexpr int kRows = 400;

    // A reader on a connection of its own, as the sqlite3 shell is, counts
    // the rows as fast as it can while the groups are committed.
    std::atomic<bool> reading { true };
    std::set<int> counts;
    int errors = 0;
    const QString path = s.db().path();
    std::thread reader([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
            db.setDatabaseName(path);
            if (!db.open()) {
                ++errors;
                return;
            }
            QSqlQuery q(db);
            while (reading) {
                if (q.exec("SELECT count(*) FROM UserLog;") && q.next())
                    counts.insert(q.value(0).toInt());
                else
                    ++errors;
                q.finish();
            }
        }
        QSqlDatabase::removeDatabase("reader");
    });

    for (int g = 0; g < kGroups; ++g) {
        Hold hold(store);
        for (int n = 0; n < kRows; ++n)
            send(store, [g, n](CDatabase& db) { db.onSaveTable({ userLogRow(g * kRows + n) }, "UserLog"); });
        hold.release();
        runIn(&store, [] {});
    }
    reading = false;
    reader.join();

    QCOMPARE(errors, 0);
    for (int count : counts)
        QVERIFY2(count % kRows == 0, qPrintable(QString("a reader saw %1 rows").arg(count)));
    QCOMPARE(s.db().exec("SELECT count(*) FROM UserLog;"), QString::number(kGroups * kRows));
}

void TestDatabaseGroupCommit::commitsReachTheFileItself()
{
    // A commit lies in the log first; the store's log sync moves it into the
    // file itself soon after, without waiting for the log to fill.
    RunningStore s;
    QVERIFY(s.isValid());
    s.call([](CDatabase& db) { db.onSaveTable({ userLogRow(7) }, "UserLog"); });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString alone = dir.path() + "/alone.db";
    // The file copied without its log, as a power loss would leave it.
    const auto fileAlone = [&] {
        QFile::remove(alone);
        QFile::remove(alone + "-wal");
        QFile::remove(alone + "-shm");
        if (!QFile::copy(s.db().path(), alone))
            return QString("no copy");
        return sqlite(alone, "SELECT command FROM UserLog;");
    };
    QTRY_COMPARE_WITH_TIMEOUT(fileAlone(), QString("cmd 7"), 10000);
    QCOMPARE(sqlite(alone, "PRAGMA integrity_check;"), QString("ok"));
}

void TestDatabaseGroupCommit::writesQueuedAtTheEndAreStored()
{
    // The controller stops while rows are still on their way to the store:
    // the calls queued when its thread is told to stop are served first.
    DbCopy db;
    QVERIFY(db.isValid());
    {
        CDatabase store(db.path());
        store.start();
        runIn(&store, [] {});
        for (int n = 0; n < 2000; ++n)
            send(store, [n](CDatabase& s) { s.onSaveTable({ userLogRow(n) }, "UserLog"); });
    }
    QCOMPARE(db.exec("SELECT count(*), min(command), max(sectime) - min(sectime) FROM UserLog;"),
             QString("2000|cmd 0|1999"));
    QVERIFY(!QFile::exists(db.path() + "-wal"));
}

void TestDatabaseGroupCommit::pagesOfWrittenRowsDoNotPileUp()
{
    RunningStore s;
    QVERIFY(s.isValid());
    CDatabase& store = s.store();
    // About 2.5 MB of user-log rows, as sessions coming and going leave
    // them, in groups of 250.
    const QString text(200, 'x');
    for (int group = 0; group < 48; ++group) {
        QList<QVariantList> rows;
        for (int n = 0; n < 250; ++n)
            rows << QVariantList { qlonglong(1700000000 + group), 18, "operator", 1, "10.0.0.1",
                                   QString("Login success %1 %2").arg(group * 250 + n).arg(text) };
        send(store, [rows](CDatabase& db) { db.onSaveTable(rows, "UserLog"); });
    }
    int cacheUsed = -1;
    const QString connection = s.db().path();
    runIn(&store, [&cacheUsed, connection] {
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        const QVariant handle = db.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return;
        int highWater = 0;
        sqlite3_db_status(*static_cast<sqlite3* const*>(handle.data()), SQLITE_DBSTATUS_CACHE_USED, &cacheUsed,
                          &highWater, 0);
    });
    QCOMPARE(s.db().rows("SELECT count(*) FROM UserLog WHERE command LIKE 'Login success %';"), QStringList { "12000" });
    QVERIFY2(cacheUsed >= 0, "the store's connection not found");
    // Whatever the logs hold, the store's own memory stays well under 1 MB.
    QVERIFY2(cacheUsed < 1024 * 1024, qPrintable(QString("page cache %1 bytes").arg(cacheUsed)));
}

QTEST_GUILESS_MAIN(TestDatabaseGroupCommit)
#include "tst_database_groupcommit.moc"
