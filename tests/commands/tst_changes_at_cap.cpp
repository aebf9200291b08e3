// The interpreter meets a store whose queue is full of log rows behind
// another program's write lock: each change's user-log row is refused at the
// cap, its other rows wait in the queue. A network change moves the server
// (the interpreter announces the new port) once its parameter row is stored,
// with no other line after it and no restart. A change counts against the
// bounds of changes not stored until its rows are stored, so a session's
// changes past the bound are refused whole and add nothing to the queue. The
// interpreter runs in the test's thread, the store in its own, wired as the
// controller wires them, on a copy of the shipped database.

#include "cdatabase.h"
#include "commandsmanager.h"
#include "dbtest.h"

#include <QSignalSpy>
#include <QTest>
#include <QSignalSpy>

using namespace dbtest;

class TestChangesAtCap : public QObject {
    Q_OBJECT
private slots:
    void networkChangeMovesOnceStored();
    void sessionBoundHoldsAtTheCap();
    void logOnlyLineAtTheCap();
};

namespace {

// The store with a cap of 10 rows, its queue full of another worker's log
// rows behind the lock, and the interpreter wired to it.
struct FullStore {
    DbCopy db;
    CDatabase store { db.path() };
    CommandsManager cm { CommandsManager::WithoutThread {} };
    LogCapture log;
    WriteLock lock { db.path() };

    FullStore()
    {
        store.setMaxWaitingRows(10);
        store.setRetryMs(50);
        cm.onStarted();
        cm.onTableReaded({ { "admin", "admin1", 1, 0 } }, "Users");
        QObject::connect(&cm, &CommandsManager::sSaveTable, &store, &CDatabase::onSaveTable);
        QObject::connect(&cm, &CommandsManager::sSetServerParams, &store, &CDatabase::onSetServerParams);
        QObject::connect(&cm, &CommandsManager::sStoreMark, &store, &CDatabase::onStoreMark);
        QObject::connect(&store, &CDatabase::sStored, &cm, &CommandsManager::onStored);
    }

    // Starts the store and fills its queue; false when the fixture failed.
    bool fill()
    {
        if (!db.isValid() || !lock.held())
            return false;
        store.start();
        QList<QVariantList> rows;
        for (int n = 1; n <= 10; ++n)
            rows << QVariantList { qlonglong(1700000000 + n), 18, "operator", 1, "10.0.0.1", QString("cmd %1").arg(n) };
        send(store, [rows](CDatabase& s) { s.onSaveTable(rows, "UserLog"); });
        return QTest::qWaitFor([this] { return log.count("CDatabase rows kept") > 0; }, 20000);
    }
};

} // namespace

void TestChangesAtCap::networkChangeMovesOnceStored()
{
    FullStore full;
    QSignalSpy moves(&full.cm, &CommandsManager::sSendServerParams);
    QSignalSpy stored(&full.store, &CDatabase::sStored);
    QVERIFY2(full.fill(), "the store's queue was not filled behind the lock");

    full.cm.onParseData("set port 2323", 9, "admin", "10.0.0.5");
    // Its row refused, the change told not stored; the server stays.
    QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), 20000);
    QCOMPARE(stored.first().at(1).toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(full.log.count("rows refused: 1") > 0, 20000);
    QCOMPARE(moves.count(), 0);

    full.lock.release();
    QTRY_COMPARE_WITH_TIMEOUT(moves.count(), 1, 20000);
    QCOMPARE(moves.first().at(3).toInt(), 2323);
    QCOMPARE(full.db.exec("SELECT val FROM Params WHERE id = 3;"), QString("2323"));
    QCOMPARE(full.db.rows("SELECT command FROM UserLog WHERE command = 'set port 2323';"), QStringList());
}

void TestChangesAtCap::sessionBoundHoldsAtTheCap()
{
    FullStore full;
    QSignalSpy verdicts(&full.cm, &CommandsManager::sStored);
    QSignalSpy results(&full.cm, &CommandsManager::sendResult);
    QVERIFY2(full.fill(), "the store's queue was not filled behind the lock");

    // A hundred changes, in fives, each five told not stored (their log rows
    // refused) before the next come: all taken, in effect.
    for (int n = 1; n <= CommandsManager::MaxUnstoredPerSession; ++n) {
        full.cm.onParseData(QString("set channelTags 3 t%1").arg(n), 9, "admin", "10.0.0.5");
        if (n % 5 == 0)
            QTRY_COMPARE_WITH_TIMEOUT(verdicts.count(), n, 20000);
    }
    for (const QList<QVariant>& verdict : qAsConst(verdicts))
        QCOMPARE(verdict.at(1).toBool(), false);
    QCOMPARE(results.count(), 0);
    // The next is refused whole.
    full.cm.onParseData("set channelTags 3 t101", 9, "admin", "10.0.0.5");
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(1).toString(), QString("set channelTags 3 t101"));
    QCOMPARE(results.first().at(2).toString(), CommandsManager::unstoredRefusal());
    // Another session still has its own bound.
    full.cm.onParseData("set channelTags 4 other", 10, "admin", "10.0.0.6");
    QCOMPARE(results.count(), 1);

    // Once the file takes writes, the queue held the hundred tag rows and
    // the other session's, not the refused one; the session may change again.
    full.lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(full.log.count("CDatabase rows stored after") > 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(verdicts.last().at(1).toBool(), 20000);
    QCOMPARE(full.db.exec("SELECT count(*) FROM TagsChans WHERE idx = 3;"), QString::number(100));
    QCOMPARE(full.db.rows("SELECT tag FROM TagsChans WHERE tag IN ('t100', 't101', 'other') ORDER BY tag;"),
             (QStringList { "other", "t100" }));
    full.cm.onParseData("set channelTags 3 after", 9, "admin", "10.0.0.5");
    QCOMPARE(results.count(), 1);
}

// A line whose only stored effect is its user-log row, that row refused at
// the cap: its answer waits for the store's word and gets the error, not
// "Command complete"; nothing counts against the bounds of changes.
void TestChangesAtCap::logOnlyLineAtTheCap()
{
    FullStore full;
    QSignalSpy verdicts(&full.cm, &CommandsManager::sStored);
    QSignalSpy results(&full.cm, &CommandsManager::sendResult);
    QSignalSpy held(&full.cm, &CommandsManager::sendStoredResult);
    QVERIFY2(full.fill(), "the store's queue was not filled behind the lock");

    full.cm.onParseData("A18 set alarmSound ON", 9, "admin", "10.0.0.5");
    // Its answer (the reply and its closing part) held for one ticket.
    QCOMPARE(results.count(), 0);
    QVERIFY(!held.isEmpty());
    QCOMPARE(held.first().at(2).toString(), QString("A18 set alarmSound ON"));
    const qulonglong ticket = held.first().at(1).toULongLong();
    QVERIFY(ticket != 0);
    for (const QList<QVariant>& args : qAsConst(held))
        QCOMPARE(args.at(1).toULongLong(), ticket);
    QTRY_COMPARE_WITH_TIMEOUT(verdicts.count(), 1, 20000);
    QCOMPARE(verdicts.first().at(0).toULongLong(), ticket);
    QCOMPARE(verdicts.first().at(1).toBool(), false);
}

QTEST_GUILESS_MAIN(TestChangesAtCap)
#include "tst_changes_at_cap.moc"
