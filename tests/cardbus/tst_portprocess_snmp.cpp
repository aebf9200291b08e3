// The SNMP bridge of the card bus worker: the real worker in emulator mode
// in a sandbox, its network parameters handed in queued as the sessions
// do, and net-snmp's snmpget on loopback. No agent before the first
// parameters; the first address kept for the run; a bind that fails is
// logged once and never retried, and the worker still stops.

#include "agentconfig.h"
#include "controllerconfig.h"
#include "logcapture.h"
#include "loopback.h"
#include "portprocess.h"
#include "sandbox.h"
#include "snmptool.h"

#include <QUdpSocket>
#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

const QString Name = "1.3.6.1.4.1.4731.1.1.1.0";
const QString Address = "1.3.6.1.4.1.4731.1.1.5.1.0";
const QString BlockKind = "1.3.6.1.4.1.4731.1.2.1.2.19";

void sendServerParams(PortProcess* worker, const QString& name, const QString& addr)
{
    QMetaObject::invokeMethod(
        worker, [=] { worker->onSendServerParams(name, addr, "255.0.0.0", 5000, 0, "127.0.0.1"); },
        Qt::QueuedConnection);
}

// Nothing holds UDP 5001 at `address`: a socket of the test can take it.
bool portFree(const char* address)
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(address), 5001, QAbstractSocket::DontShareAddress);
}

} // namespace

class TestPortProcessSnmp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void noAgentBeforeTheParameters();
    void firstAddressKept();
    void heldAddress();
    void textThatIsNoAddress();

private:
    // A worker whose start is complete.
    PortProcess* startWorker();

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    LogCapture* mLog = nullptr;
    PortProcess* mWorker = nullptr;
};

PortProcess* TestPortProcessSnmp::startWorker()
{
    mLog->clear();
    auto* worker = new PortProcess("ttymxc1", &mConfig, true, 100);
    if (!mLog->waitFor("mRequestInterval onStarted", 30000)) {
        delete worker;
        return nullptr;
    }
    return worker;
}

void TestPortProcessSnmp::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    fillControllerConfig(mConfig);
    mLog = new LogCapture(false);
    mWorker = startWorker();
    QVERIFY(mWorker);
}

void TestPortProcessSnmp::cleanupTestCase()
{
    delete mWorker;
    delete mLog;
}

void TestPortProcessSnmp::noAgentBeforeTheParameters()
{
    QVERIFY(portFree(loopback::PortProcessSnmpA));
    const SnmpTool snmp(mSandbox, loopback::PortProcessSnmpA);
    const SnmpToolResult result = snmp.run("snmpget", { "-v2c", "-c", "qiv", "%A", Name });
    QVERIFY2(result.exitCode != 0 && result.err.contains("Timeout"), qPrintable(result.all()));
}

// The first call binds A:5001; a second with B changes the record, which
// the agent on A reads back, and binds nothing at B.
void TestPortProcessSnmp::firstAddressKept()
{
    const SnmpTool atA(mSandbox, loopback::PortProcessSnmpA);
    sendServerParams(mWorker, "first", loopback::PortProcessSnmpA);
    QTRY_COMPARE_WITH_TIMEOUT(atA.get("qiv", Name), QString("STRING: \"first\""), 60000);
    QCOMPARE(atA.get("qiv", Address), QString("IpAddress: %1").arg(loopback::PortProcessSnmpA));
    // The inventory row of the management block, answered to the asking
    // tool's own address and port.
    QCOMPARE(atA.get("brig", BlockKind), QString("INTEGER: 5"));
    // Arbitrary octets: no answer, and the next request is answered.
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress(QHostAddress::LocalHost), 0));
    client.writeDatagram(QByteArray::fromHex("3003020105ff00"), QHostAddress(loopback::PortProcessSnmpA), 5001);
    QVERIFY(!client.waitForReadyRead(1000));
    QCOMPARE(atA.get("qiv", Name), QString("STRING: \"first\""));

    sendServerParams(mWorker, "second", loopback::PortProcessSnmpB);
    QTRY_COMPARE_WITH_TIMEOUT(atA.get("qiv", Address), QString("IpAddress: %1").arg(loopback::PortProcessSnmpB),
                              60000);
    QCOMPARE(atA.get("qiv", Name), QString("STRING: \"second\""));
    QVERIFY(portFree(loopback::PortProcessSnmpB));
    const SnmpTool atB(mSandbox, loopback::PortProcessSnmpB);
    const SnmpToolResult result = atB.run("snmpget", { "-v2c", "-c", "qiv", "%A", Name });
    QVERIFY2(result.exitCode != 0 && result.err.contains("Timeout"), qPrintable(result.all()));
    QVERIFY(!portFree(loopback::PortProcessSnmpA));
    QCOMPARE(mLog->count("SNMP agent bind error"), 0);
}

// A:5001 taken by another socket: one line, no agent on A, no second try at
// the next parameters, and the worker stops as usual.
void TestPortProcessSnmp::heldAddress()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(loopback::PortProcessSnmpHeld), 5001, QAbstractSocket::DontShareAddress));
    std::unique_ptr<PortProcess> worker(startWorker());
    QVERIFY(worker);
    sendServerParams(worker.get(), "held", loopback::PortProcessSnmpHeld);
    QVERIFY(mLog->waitFor("SNMP agent bind error", 30000));
    const QStringList lines = mLog->lines().filter("SNMP agent bind error");
    QCOMPARE(lines, QStringList { QString("SNMP agent bind error  %1 5001 The bound address is already in use")
                                      .arg(loopback::PortProcessSnmpHeld) });

    // The request reaches the holder; nobody answers it.
    const SnmpTool snmp(mSandbox, loopback::PortProcessSnmpHeld);
    const SnmpToolResult result = snmp.run("snmpget", { "-v2c", "-c", "qiv", "%A", Name });
    QVERIFY2(result.exitCode != 0 && result.err.contains("Timeout"), qPrintable(result.all()));
    QVERIFY(holder.hasPendingDatagrams());

    // The next parameters bind nothing, even with the port free.
    holder.close();
    sendServerParams(worker.get(), "again", loopback::PortProcessSnmpHeld);
    QMetaObject::invokeMethod(worker.get(), [] {}, Qt::BlockingQueuedConnection);
    QCOMPARE(mLog->count("SNMP agent bind error"), 1);
    QVERIFY(portFree(loopback::PortProcessSnmpHeld));

    worker.reset();
    QVERIFY(mLog->contains("PortProcess destructor end"));
    QCOMPARE(mLog->count("thread still running"), 0);
}

// A text that is no address binds nothing: the socket would have taken it
// as every address of the machine.
void TestPortProcessSnmp::textThatIsNoAddress()
{
    std::unique_ptr<PortProcess> worker(startWorker());
    QVERIFY(worker);
    sendServerParams(worker.get(), "none", "not-an-address");
    QVERIFY(mLog->waitFor("SNMP agent bind error", 30000));
    QCOMPARE(mLog->lines().filter("SNMP agent bind error"),
             QStringList { "SNMP agent bind error  not-an-address 5001 not an address" });
    worker.reset();
    QCOMPARE(mLog->count("thread still running"), 0);
}

QTEST_GUILESS_MAIN(TestPortProcessSnmp)
#include "tst_portprocess_snmp.moc"
