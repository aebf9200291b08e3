// The worker manager's wiring between the card bus worker and the database
// store: the start-up tables, the levels of a card kind and a level change
// travel through the connections it makes before the store starts.

#include "cdatabase.h"
#include "dbtest.h"
#include "loopback.h"
#include "operatorclient.h"
#include "portprocess.h"
#include "sandbox.h"
#include "shippeddb.h"
#include "threadmanager.h"

#include <QTest>
#include <QSignalSpy>

// Receives the card bus worker's answers in the test thread, queued.
class AnswerRelay : public QObject {
    Q_OBJECT
signals:
    void result(qintptr sockId, QString strData, int slot, int command, QStringList lData);
};

class TestThreadManagerEvents : public QObject {
    Q_OBJECT
private slots:
    void levelsAndLevelChange();
};

void TestThreadManagerEvents::levelsAndLevelChange()
{
    Sandbox sandbox;
    const quint16 port = prepareShippedDb(sandbox, loopback::ThreadManagerEvents,
                                          "DELETE FROM Events; DELETE FROM EventLevels;"
                                          "INSERT INTO Events (id, text) VALUES (205, 'T');"
                                          "INSERT INTO EventLevels (id, type, level, mask) VALUES (205, 3, 1, 1);");
    QVERIFY(port != 0);

    ThreadManager manager(true);
    auto* store = qobject_cast<CDatabase*>(manager.workers().at(1));
    auto* worker = qobject_cast<PortProcess*>(manager.workers().at(2));
    QVERIFY(store);
    QVERIFY(worker);
    AnswerRelay relay;
    connect(worker, &PortProcess::sCommandResult, &relay, &AnswerRelay::result);
    QSignalSpy spy(&relay, &AnswerRelay::result);
    QVERIFY(spy.isValid());

    // Read code 5 asks the store; the text comes from the start-up tables.
    QMetaObject::invokeMethod(
        worker, [worker] { emit worker->sGetCardEvLev(31, "get lev", "EventLevels", 3, 10); },
        Qt::BlockingQueuedConnection);
    QVERIFY(spy.wait(30000));
    QCOMPARE(spy.count(), 1);
    QList<QVariant> args = spy.takeFirst();
    for (const QVariant& arg : args)
        QVERIFY(arg.isValid());
    QCOMPARE(args.at(0).value<qintptr>(), qintptr(31));
    QCOMPARE(args.at(2).toInt(), 10);
    QCOMPARE(args.at(3).toInt(), 5);
    QCOMPARE(args.at(4).toStringList(), QStringList { "205, T, MAJOR, MASK" });

    // The store's level change reaches the worker, which answers.
    QMetaObject::invokeMethod(
        store, [store] { store->onSetNewLevel(31, "set lev", 3, 205, 2, -1, 0); }, Qt::BlockingQueuedConnection);
    QVERIFY(spy.wait(30000));
    args = spy.takeFirst();
    QCOMPARE(args.at(2).toInt(), 18);
    QCOMPARE(args.at(3).toInt(), 109);
    QCOMPARE(args.at(4).toStringList(), QStringList { "Command complete" });
}

QTEST_GUILESS_MAIN(TestThreadManagerEvents)
#include "tst_threadmanager_events.moc"
