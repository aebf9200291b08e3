// The threshold-alarm ban through the worker manager's wiring: the real
// interpreter and the real TCP sessions ask, the card bus worker on a
// pseudo-terminal bus sends the ban to every present output card (slots 10
// and 11 announce themselves), or only writes its line when nothing is to be
// sent.

#include "busframes.h"
#include "commandsmanager.h"
#include "dbtest.h"
#include "loopback.h"
#include "logcapture.h"
#include "operatorclient.h"
#include "portprocess.h"
#include "ptybus.h"
#include "sandbox.h"
#include "shippeddb.h"
#include "tcpprocess.h"
#include "threadmanager.h"

#include <QTest>
#include <QSignalSpy>

// Receives the card bus worker's presence changes in the test thread, queued.
class PresenceRelay : public QObject {
    Q_OBJECT
signals:
    void changed(int slot, bool isActive);
};

class TestThreadManagerBanThrs : public QObject {
    Q_OBJECT
private slots:
    void banReachesOutputCards();
};

void TestThreadManagerBanThrs::banReachesOutputCards()
{
    Sandbox sandbox;
    const quint16 port = prepareShippedDb(sandbox, loopback::ThreadManagerBanThrs);
    QVERIFY(port != 0);
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    BusFrames frames(bus);
    LogCapture log(false);

    ThreadManager manager(false);
    auto* tcp = qobject_cast<TCPprocess*>(manager.workers().at(0));
    auto* worker = qobject_cast<PortProcess*>(manager.workers().at(2));
    auto* cm = qobject_cast<CommandsManager*>(manager.workers().at(5));
    QVERIFY(tcp && worker && cm);
    PresenceRelay relay;
    connect(worker, &PortProcess::sCardsActualChanged, &relay, &PresenceRelay::changed);
    QSignalSpy presence(&relay, &PresenceRelay::changed);
    QVERIFY(presence.isValid());
    QVERIFY(log.waitFor("Port ttymxc1 opened!", 15000));

    QVERIFY(bus.write(QByteArray::fromHex("77043F0A04D7")));
    QVERIFY(bus.write(QByteArray::fromHex("77043F0B04C2")));
    QTRY_COMPARE_WITH_TIMEOUT(presence.count(), 2, 15000);
    QCOMPARE(presence.at(1).at(0).toInt(), 11);

    QMetaObject::invokeMethod(cm, [cm] { emit cm->sBanThrs(true, true); }, Qt::BlockingQueuedConnection);
    const QStringList banned = frames.readUntil("77 05 08 0B 0B 00 2A");
    QVERIFY2(banned.endsWith("77 05 08 0B 0B 00 2A") && banned.contains("77 05 08 0A 0B 00 41"),
             qPrintable(banned.join(" | ")));
    QVERIFY(log.contains("onBanThrs, ban is true"));

    // Not to be sent: the line only. The sessions' enable goes out after it.
    QMetaObject::invokeMethod(cm, [cm] { emit cm->sBanThrs(true, false); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(tcp, [tcp] { emit tcp->sBanThrs(false, true); }, Qt::BlockingQueuedConnection);
    const QStringList enabled = frames.readUntil("77 05 08 0B 0B 01 2D");
    QVERIFY2(enabled.endsWith("77 05 08 0B 0B 01 2D") && enabled.contains("77 05 08 0A 0B 01 46"),
             qPrintable(enabled.join(" | ")));
    QCOMPARE(log.count("onBanThrs, ban is true"), 2);
    QCOMPARE(log.count("onBanThrs, ban is false"), 1);
    QCOMPARE(frames.countSeen("77 05 08 0A 0B 00 41"), 1);
    QCOMPARE(frames.countSeen("77 05 08 0B 0B 00 2A"), 1);
}

QTEST_GUILESS_MAIN(TestThreadManagerBanThrs)
#include "tst_threadmanager_banthrs.moc"
