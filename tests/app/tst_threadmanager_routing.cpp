// The worker manager's wiring as the workers use it: alarm lines of the card
// bus worker reach the TCP sessions and no console; an operator's network
// change (the interpreter's parameters) reaches the TCP server and the card
// bus worker but not the consoles, which keep the device name the TCP
// server gave them at start. Real workers in-process: a TCP session and the
// first console (a pseudo-terminal) side by side.

#include "commandsmanager.h"
#include "consoleterminal.h"
#include "dbtest.h"
#include "helptext.h"
#include "logcapture.h"
#include "loopback.h"
#include "operatorclient.h"
#include "portprocess.h"
#include "sandbox.h"
#include "shippeddb.h"
#include "tcpprocess.h"
#include "threadmanager.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// How many connections a worker's signal has: QObject keeps the count to
// itself, a class of its own may ask.
struct Receivers : QObject {
    static int of(const QObject* sender, const char* signal)
    {
        using Count = int (QObject::*)(const char*) const;
        const Count count = &Receivers::receivers;
        return (sender->*count)(signal);
    }
};

// The reply to `line` up to `prompt`, asked again until `done` holds (the
// change under test travels through queued signals).
template <typename Done>
QByteArray askUntil(OperatorClient& op, const QByteArray& line, const QByteArray& prompt, Done done)
{
    QDeadlineTimer deadline(30000);
    QByteArray reply;
    do {
        op.sendLine(line);
        reply = op.readUntil(prompt, 5000);
        if (done(reply))
            return reply;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return reply;
}

} // namespace

class TestThreadManagerRouting : public QObject {
    Q_OBJECT
private slots:
    void alarmLinesAndNetworkChanges();
};

void TestThreadManagerRouting::alarmLinesAndNetworkChanges()
{
    Sandbox sandbox;
    const quint16 port = prepareShippedDb(sandbox, loopback::ThreadManagerRouting);
    QVERIFY(port != 0);
    ConsoleTerminal console(sandbox, "ttymxc0");
    QVERIFY(console.plugIn());
    LogCapture log(false);

    ThreadManager manager(true);
    auto* tcp = qobject_cast<TCPprocess*>(manager.workers().at(0));
    auto* worker = qobject_cast<PortProcess*>(manager.workers().at(2));
    auto* cm = qobject_cast<CommandsManager*>(manager.workers().at(5));
    QVERIFY(tcp && worker && cm);

    // Who listens: alarm lines and the configuration notice go to the TCP
    // server alone; the interpreter's network parameters to the TCP server
    // and the card bus worker; the TCP server's to the card bus worker and
    // both consoles.
    QCOMPARE(Receivers::of(worker, SIGNAL(sTcpAlrmMessages(QStringList))), 1);
    QCOMPARE(Receivers::of(worker, SIGNAL(sConfigSended())), 1);
    QCOMPARE(Receivers::of(cm, SIGNAL(sSendServerParams(QString, QString, QString, int, int, QString))), 2);
    QCOMPARE(Receivers::of(tcp, SIGNAL(sSendServerParams(QString, QString, QString, int, int, QString))), 3);

    QVERIFY(log.waitFor("Server started!", 15000));
    QVERIFY(log.waitFor("Port ttymxc0 opened!", 15000));
    OperatorClient op;
    QVERIFY(op.connectTo(port));
    QVERIFY(!op.readUntil("Login: ").isEmpty());
    op.sendLine("operator");
    QVERIFY(!op.readUntil("Password: ").isEmpty());
    op.sendLine("operator1");
    QVERIFY(!op.readUntil("operator@SSU-> ").isEmpty());
    QVERIFY(console.logIn("operator", "operator1"));
    const QByteArray help = "help\r\n" + QByteArray(console::MaskedHeader) + helpText(0).toUtf8() + "\r\n"
        + console::prompt("operator");

    // An alarm line: the TCP session shows it; the console answers its next
    // line with nothing before the reply.
    QMetaObject::invokeMethod(
        worker, [worker] { emit worker->sTcpAlrmMessages({ "Routing check alarm line" }); },
        Qt::BlockingQueuedConnection);
    QVERIFY(op.readUntil("Routing check alarm line", 15000).endsWith("Routing check alarm line"));
    QCOMPARE(console.ask("help", "operator"), help);

    // A new device name from the interpreter: the TCP server's header and
    // prompt and the management block's listing take it.
    QMetaObject::invokeMethod(
        cm, [cm] { emit cm->sSendServerParams("rack9", QString(), QString(), -1, -1, QString()); },
        Qt::BlockingQueuedConnection);
    const QByteArray listing = askUntil(op, "get prm", "operator@rack9-> ", [](const QByteArray& reply) {
        return reply.contains(", ZOR-003, rack9\r\n") && reply.contains("\r\nname, rack9\r\n");
    });
    QVERIFY2(listing.contains(", ZOR-003, rack9\r\n") && listing.contains("\r\nname, rack9\r\n"),
             listing.constData());
    // The console, whose copy would have arrived before these replies, keeps
    // the name it had.
    QCOMPARE(console.ask("help", "operator"), help);
    op.close();
}

QTEST_GUILESS_MAIN(TestThreadManagerRouting)
#include "tst_threadmanager_routing.moc"
