// The bounds of changes not stored yet meet a store whose queue is full of
// log rows behind another program's write lock: each change's user-log row
// is refused at the cap, its tag row waits in the queue. The change counts
// against the bounds until that row is stored, so a session's changes past
// the bound are refused whole and add nothing to the queue. The interpreter
// runs in the test's thread, the store in its own, wired as the controller
// wires them, on a copy of the shipped database.

#include "cdatabase.h"
#include "commandsmanager.h"
#include "dbtest.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dbtest;

class TestChangesAtCap : public QObject {
    Q_OBJECT
private slots:
    void sessionBoundHoldsAtTheCap();
};

void TestChangesAtCap::sessionBoundHoldsAtTheCap()
{
    DbCopy db;
    QVERIFY(db.isValid());
    CDatabase store(db.path());
    store.setMaxWaitingRows(10);
    store.setRetryMs(50);
    CommandsManager cm { CommandsManager::WithoutThread {} };
    cm.onStarted();
    cm.onTableReaded({ { "admin", "admin1", 1, 0 } }, "Users");
    connect(&cm, &CommandsManager::sSaveTable, &store, &CDatabase::onSaveTable);
    connect(&cm, &CommandsManager::sStoreMark, &store, &CDatabase::onStoreMark);
    connect(&store, &CDatabase::sStored, &cm, &CommandsManager::onStored);
    QSignalSpy verdicts(&cm, &CommandsManager::sStored);
    QSignalSpy results(&cm, &CommandsManager::sendResult);
    store.start();
    LogCapture log;

    // The queue full of another worker's log rows behind the lock.
    WriteLock lock(db.path());
    QVERIFY(lock.held());
    QList<QVariantList> rows;
    for (int n = 1; n <= 10; ++n)
        rows << QVariantList { qlonglong(1700000000 + n), 18, "operator", 1, "10.0.0.1", QString("cmd %1").arg(n) };
    send(store, [rows](CDatabase& s) { s.onSaveTable(rows, "UserLog"); });
    QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, "the store said the rows are kept", 20000);

    // A hundred changes, in fives, each five told not stored (their log rows
    // refused) before the next come: all taken, in effect.
    for (int n = 1; n <= CommandsManager::MaxUnstoredPerSession; ++n) {
        cm.onParseData(QString("set channelTags 3 t%1").arg(n), 9, "admin", "10.0.0.5");
        if (n % 5 == 0)
            QTRY_COMPARE_WITH_TIMEOUT(verdicts.count(), n, 20000);
    }
    for (const QList<QVariant>& verdict : qAsConst(verdicts))
        QCOMPARE(verdict.at(1).toBool(), false);
    QCOMPARE(results.count(), 0);
    // The next is refused whole.
    cm.onParseData("set channelTags 3 t101", 9, "admin", "10.0.0.5");
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(1).toString(), QString("set channelTags 3 t101"));
    QCOMPARE(results.first().at(2).toString(), CommandsManager::unstoredRefusal());
    // Another session still has its own bound.
    cm.onParseData("set channelTags 4 other", 10, "admin", "10.0.0.6");
    QCOMPARE(results.count(), 1);

    // Once the file takes writes, the queue held the hundred tag rows and
    // the other session's, not the refused one; the session may change again.
    lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(log.count("CDatabase rows stored after") > 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(verdicts.last().at(1).toBool(), 20000);
    QCOMPARE(db.exec("SELECT count(*) FROM TagsChans WHERE idx = 3;"), QString::number(100));
    QCOMPARE(db.rows("SELECT tag FROM TagsChans WHERE tag IN ('t100', 't101', 'other') ORDER BY tag;"),
             (QStringList { "other", "t100" }));
    cm.onParseData("set channelTags 3 after", 9, "admin", "10.0.0.5");
    QCOMPARE(results.count(), 1);
}

QTEST_GUILESS_MAIN(TestChangesAtCap)
#include "tst_changes_at_cap.moc"
