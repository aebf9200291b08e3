// The store's database snapshot, read back with the sqlite3 shell: a sound
// copy holding every row written before the request, made in the store's
// thread so that rows sent while it is made are queued, never lost; an old
// file at the target is replaced; a target that cannot be written answers
// false and leaves no file.

#include "cdatabase.h"
#include "dbtest.h"

#include <QSignalSpy>
#include <QTest>
#include <QSignalSpy>

using namespace dbtest;

namespace {

QVariantList userLogRow(int n)
{
    return { qlonglong(1700000000 + n), 18, "operator", 1, "127.0.0.1", QString("row %1").arg(n) };
}

} // namespace

class TestDatabaseSnapshot : public QObject {
    Q_OBJECT
private slots:
    void snapshotHoldsRowsWrittenBefore();
    void rowsSentMeanwhileAreKept();
    void oldFileAtTheTargetIsReplaced();
    void unwritableTargetAnswersFalse();
};

void TestDatabaseSnapshot::snapshotHoldsRowsWrittenBefore()
{
    // 200,000 log rows in the live file.
    RunningStore s("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200000) "
                   "INSERT INTO EventLog SELECT x, x, 2, 1, 10, -1, 'fixture ' || x FROM n;");
    QVERIFY(s.isValid());
    QSignalSpy ready(&s.store(), &CDatabase::sDbSnapshotReady);
    const QString snapshot = s.db().dir() + "/ssu.db.snapshot.1";
    s.call([](CDatabase& db) { db.onSaveTable({ userLogRow(1), userLogRow(2) }, "UserLog"); });
    s.call([&](CDatabase& db) { db.onMakeDbSnapshot(7, snapshot); });

    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().at(0).value<qintptr>(), qintptr(7));
    QCOMPARE(ready.first().at(1).toString(), snapshot);
    QCOMPARE(ready.first().at(2).toBool(), true);
    QCOMPARE(sqlite(snapshot, "PRAGMA integrity_check;"), QString("ok"));
    // A file of its own: in rollback-journal mode, whatever the live file's
    // journal, so it needs no log beside it wherever it is put.
    QFile copy(snapshot);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.read(20).mid(18).toHex(), QByteArray("0101"));
    copy.close();
    QCOMPARE(sqlite(snapshot, "SELECT count(*) FROM EventLog;"), QString("200000"));
    QCOMPARE(sqliteRows(snapshot, "SELECT command FROM UserLog ORDER BY rowid;"),
             (QStringList { "row 1", "row 2" }));
    // Every table, every row: the copy equals the live file.
    const QString dump = sqlite(s.db().path(), ".dump");
    QVERIFY(!dump.isEmpty());
    QVERIFY(sqlite(snapshot, ".dump") == dump);
}

void TestDatabaseSnapshot::rowsSentMeanwhileAreKept()
{
    RunningStore s("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200000) "
                   "INSERT INTO EventLog SELECT x, x, 2, 1, 10, -1, 'fixture ' || x FROM n;");
    QVERIFY(s.isValid());
    QSignalSpy ready(&s.store(), &CDatabase::sDbSnapshotReady);
    const QString snapshot = s.db().dir() + "/ssu.db.snapshot.2";
    CDatabase* store = &s.store();

    // Rows queued behind the request, as the other workers send them while
    // the copy is being made.
    const int before = 50;
    const int after = 500;
    for (int n = 0; n < before; ++n)
        QMetaObject::invokeMethod(store, [store, n] { store->onSaveTable({ userLogRow(n) }, "UserLog"); });
    QMetaObject::invokeMethod(store, [store, snapshot] { store->onMakeDbSnapshot(1, snapshot); });
    for (int n = before; n < before + after; ++n)
        QMetaObject::invokeMethod(store, [store, n] { store->onSaveTable({ userLogRow(n) }, "UserLog"); });
    runIn(store, [] {});

    QCOMPARE(ready.count(), 1);
    QVERIFY(ready.first().at(2).toBool());
    QCOMPARE(sqlite(snapshot, "SELECT count(*) FROM UserLog;"), QString::number(before));
    QCOMPARE(sqlite(s.db().path(), "SELECT count(*) FROM UserLog;"), QString::number(before + after));
    QCOMPARE(sqlite(s.db().path(), "SELECT count(DISTINCT command) FROM UserLog;"), QString::number(before + after));
    QCOMPARE(sqlite(s.db().path(), "PRAGMA integrity_check;"), QString("ok"));
}

void TestDatabaseSnapshot::oldFileAtTheTargetIsReplaced()
{
    RunningStore s;
    QVERIFY(s.isValid());
    QSignalSpy ready(&s.store(), &CDatabase::sDbSnapshotReady);
    const QString snapshot = s.db().dir() + "/ssu.db.snapshot.3";
    {
        QFile old(snapshot);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("left from an earlier run");
    }
    s.call([&](CDatabase& db) { db.onMakeDbSnapshot(2, snapshot); });
    QCOMPARE(ready.count(), 1);
    QVERIFY(ready.first().at(2).toBool());
    QCOMPARE(sqlite(snapshot, "PRAGMA integrity_check;"), QString("ok"));
    QCOMPARE(sqlite(snapshot, "SELECT count(*) FROM Users;"), sqlite(s.db().path(), "SELECT count(*) FROM Users;"));
}

void TestDatabaseSnapshot::unwritableTargetAnswersFalse()
{
    RunningStore s;
    QVERIFY(s.isValid());
    LogCapture log;
    QSignalSpy ready(&s.store(), &CDatabase::sDbSnapshotReady);
    const QString target = s.db().dir() + "/no such folder/ssu.db.snapshot.4";
    s.call([&](CDatabase& db) { db.onMakeDbSnapshot(3, target); });
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().at(2).toBool(), false);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(log.count("DB snapshot error"), 1);

    // The store goes on: its next write is stored.
    s.call([](CDatabase& db) { db.onSaveTable({ userLogRow(9) }, "UserLog"); });
    QCOMPARE(s.db().rows("SELECT command FROM UserLog;"), QStringList { "row 9" });
}

QTEST_GUILESS_MAIN(TestDatabaseSnapshot)
#include "tst_database_snapshot.moc"
