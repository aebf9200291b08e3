// A network change meets a store whose queue is full behind another
// program's write lock: the line's user-log row is refused at the cap, its
// parameter row waits. The server moves (the interpreter announces the new
// port) once that row is stored, with no other line after it and no
// restart. The interpreter runs in the test's thread, the store in its own,
// wired as the controller wires them, on a copy of the shipped database.

#include "cdatabase.h"
#include "commandsmanager.h"
#include "dbtest.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dbtest;

class TestNetworkChangeStore : public QObject {
    Q_OBJECT
private slots:
    void movesOnceItsRowIsStored();
};

void TestNetworkChangeStore::movesOnceItsRowIsStored()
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
    connect(&cm, &CommandsManager::sSetServerParams, &store, &CDatabase::onSetServerParams);
    connect(&cm, &CommandsManager::sStoreMark, &store, &CDatabase::onStoreMark);
    connect(&store, &CDatabase::sStored, &cm, &CommandsManager::onStored);
    QSignalSpy moves(&cm, &CommandsManager::sSendServerParams);
    QSignalSpy stored(&store, &CDatabase::sStored);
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

    cm.onParseData("set port 2323", 9, "admin", "10.0.0.5");
    // Its row refused, the change told not stored; the server stays.
    QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), 20000);
    QCOMPARE(stored.first().at(1).toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(log.count("rows refused: 1") > 0, 20000);
    QCOMPARE(moves.count(), 0);

    lock.release();
    QTRY_COMPARE_WITH_TIMEOUT(moves.count(), 1, 20000);
    QCOMPARE(moves.first().at(3).toInt(), 2323);
    QCOMPARE(db.exec("SELECT val FROM Params WHERE id = 3;"), QString("2323"));
    QCOMPARE(db.rows("SELECT command FROM UserLog WHERE command = 'set port 2323';"), QStringList());
}

QTEST_GUILESS_MAIN(TestNetworkChangeStore)
#include "tst_networkchange_store.moc"
