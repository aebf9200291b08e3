// The UDP agent on loopback: what a datagram becomes, the pending datagrams
// of one run, the bound on requests with its queues, the answers it writes, its one
// socket, and the trap message with its sender.

#include "agentconfig.h"
#include "berdescribe.h"
#include "pdu.h"
#include "snmpmessage.h"
#include "trapv2.h"
#include "udpagent.h"
#include "values.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUdpSocket>
#include <QTest>
#include <QSignalSpy>
#include <QScopeGuard>

#include <memory>

using namespace dovav;

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

// A UDP port of 127.0.0.1 that was free a moment ago.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(Loopback, 0))
        return 0;
    return probe.localPort();
}

// A client socket on an ephemeral port of 127.0.0.1.
struct Client {
    QUdpSocket socket;
    Client() { socket.bind(Loopback, 0); }
    void send(const QByteArray& datagram, quint16 port) { socket.writeDatagram(datagram, Loopback, port); }
    // The next datagram, waiting without bound worth speaking of; empty when
    // none came.
    QByteArray next(int timeoutMs = 30000)
    {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(timeoutMs))
            return QByteArray();
        QByteArray datagram(int(socket.pendingDatagramSize()), Qt::Uninitialized);
        socket.readDatagram(datagram.data(), datagram.size());
        return datagram;
    }
};

// The bytes of the receive queue of the UDP socket bound to 127.0.0.1:port,
// as the kernel lists it; -1 when there is no such socket.
qint64 receiveQueue(quint16 port)
{
    QFile table("/proc/net/udp");
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields.at(1) == local)
            return fields.at(4).split(':').value(1).toLongLong(nullptr, 16);
    }
    return -1;
}

// Waits, without serving events (so that the agent reads nothing), until the
// receive queue of `port` holds more than `bytes`. The bound only ends a
// test whose datagrams never arrive.
qint64 waitForQueueAbove(quint16 port, qint64 bytes)
{
    QElapsedTimer timer;
    timer.start();
    qint64 now = receiveQueue(port);
    while (now <= bytes && timer.elapsed() < 60000) {
        QThread::msleep(5);
        now = receiveQueue(port);
    }
    return now;
}

// What the agent emitted, in order.
struct Emitted {
    struct Item {
        QHostAddress address;
        ushort port;
        RawData element;
    };
    QList<Item> items;

    explicit Emitted(UdpAgent& agent)
    {
        QObject::connect(&agent, &UdpAgent::readyRead, &agent,
                         [this](QHostAddress address, ushort port, RawData element) {
                             items.append({ address, port, element });
                         });
    }
    int count() const { return items.size(); }
    QString element(int i) const { return describe(items.at(i).element); }
};

QByteArray getRequest(int requestId)
{
    SnmpV2Message message;
    message.setCommunity("qiv");
    Pdu pdu(PduType::GetRequest);
    pdu.setRequestId(requestId);
    pdu.addVarBind(Oid("1.3.6.1.4.1.4731.1.1.1.0"));
    message.setPdu(pdu);
    return message.toRawData().toByteArray();
}

} // namespace

class TestUdpAgent : public QObject {
    Q_OBJECT
private slots:
    void datagrams_data();
    void datagrams();
    void pendingDatagramsInOneRun();
    void unknownCommunities();
    void requestersBehindOneAddress();
    void sendResponse_data();
    void sendResponse();
    void sendMessageResponse();
    void oneSocket();
    void failedBind();
    void trapMessage_data();
    void trapMessage();
    void sendTrap_data();
    void sendTrap();
};

// A datagram that does not decode into one whole element is dropped; every
// whole element is emitted for the receiver to judge.
void TestUdpAgent::datagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QString>("element");

    QTest::newRow("empty") << QByteArray() << false << "";
    QTest::newRow("high tag without its number") << QByteArray::fromHex("1f") << false << "";
    QTest::newRow("high tag cut inside") << QByteArray::fromHex("1f81") << false << "";
    // Elements with a length error: a length beyond the octets received.
    QTest::newRow("one octet 30") << QByteArray::fromHex("30") << false << "";
    QTest::newRow("length cut short") << QByteArray::fromHex("3082") << false << "";
    QTest::newRow("content cut short") << QByteArray::fromHex("300502") << false << "";
    QTest::newRow("outer length far beyond the datagram")
        << QByteArray::fromHex("3084ffffffff020100040371697630") << false << "";
    QTest::newRow("outer length one beyond") << QByteArray::fromHex("3004020105") << false << "";
    QTest::newRow("NULL") << QByteArray::fromHex("0500") << true << "U5:";
    QTest::newRow("empty OCTET STRING") << QByteArray::fromHex("0400") << true << "U4:";
    QTest::newRow("SEQUENCE of 5") << QByteArray::fromHex("3003020105") << true << "U16c{U2:05}";
    QTest::newRow("trailing octets ignored") << QByteArray::fromHex("0500ffff") << true << "U5:";
    QTest::newRow("get request") << getRequest(7) << true
                                 << "U16c{U2:01,U4:716976,C0c{U2:07,U2:00,U2:00,U16c{U16c{U6:2b06010401a47b01010100,"
                                    "U5:}}}}";
}

void TestUdpAgent::datagrams()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, emitted);
    QFETCH(QString, element);

    UdpAgent agent;
    const quint16 port = freeUdpPort();
    QVERIFY(agent.bind(Loopback, port));
    Emitted spy(agent);
    Client client;
    client.send(datagram, port);
    // A marker behind it: once the marker is in, the datagram has been read.
    client.send(QByteArray::fromHex("0201ff"), port);
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() > 0 && spy.element(spy.count() - 1) == "U2:ff", 30000);
    QCOMPARE(spy.count(), emitted ? 2 : 1);
    if (emitted) {
        QCOMPARE(spy.items.first().address, Loopback);
        QCOMPARE(spy.items.first().port, client.socket.localPort());
        if (!element.isEmpty())
            QCOMPARE(spy.element(0), element);
    }
}

// Three datagrams already waiting, more than one receive call brings, are
// all read, in order, by one run.
void TestUdpAgent::pendingDatagramsInOneRun()
{
    UdpAgent agent;
    const quint16 port = freeUdpPort();
    QVERIFY(agent.bind(Loopback, port));
    Emitted spy(agent);
    const qint64 idle = receiveQueue(port);
    QCOMPARE(idle, qint64(0));
    Client client;
    client.send(QByteArray::fromHex("020101"), port);
    const qint64 one = waitForQueueAbove(port, idle);
    QVERIFY(one > 0);
    client.send(QByteArray::fromHex("020102"), port);
    const qint64 two = waitForQueueAbove(port, one);
    QVERIFY(two > one);
    client.send(QByteArray::fromHex("020103"), port);
    QVERIFY(waitForQueueAbove(port, two) > two);

    agent.readPendingDatagram();
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.element(0), QString("U2:01"));
    QCOMPARE(spy.element(1), QString("U2:02"));
    QCOMPARE(spy.element(2), QString("U2:03"));
    QCOMPARE(receiveQueue(port), qint64(0));
}

// The agent's bound on a clock the test sets: 2,000 requests a second in
// all, a tenth of a second's worth at once, shared among addresses; a
// request over it waits in its address's queue (32 at most) and is
// answered in order; past the queue it is dropped, with one trace line a
// second. A request whose community gets no answer is dropped before the
// bound and costs none of it; elements that are no community message are
// handed on at once.
namespace {

struct BoundRig {
    UdpAgent agent;
    std::shared_ptr<qint64> now = std::make_shared<qint64>(5000);
    quint16 port = 0;
    std::unique_ptr<Emitted> spy;

    bool start()
    {
        agent.setClock([n = now] { return *n; });
        agent.setCommunityCheck([](const QString& community) { return community == "qiv"; });
        port = freeUdpPort();
        if (!agent.bind(Loopback, port))
            return false;
        spy.reset(new Emitted(agent));
        return true;
    }
    // Sends the datagrams in groups of 50, each followed by a marker that
    // is no message: once it is in, the group has been read.
    bool send(QUdpSocket& socket, const QList<QByteArray>& datagrams)
    {
        for (int at = 0; at < datagrams.size(); at += 50) {
            const int before = spy->count();
            for (const QByteArray& datagram : datagrams.mid(at, 50))
                socket.writeDatagram(datagram, Loopback, port);
            socket.writeDatagram(QByteArray::fromHex("0201ff"), Loopback, port);
            const bool marked = QTest::qWaitFor(
                [this, before] {
                    for (int i = before; i < spy->count(); ++i) {
                        if (spy->element(i) == "U2:ff")
                            return true;
                    }
                    return false;
                },
                30000);
            if (!marked)
                return false;
        }
        return true;
    }
    // "port:request-id" of every request handed on, in order.
    QStringList requests() const
    {
        QStringList list;
        for (const Emitted::Item& item : spy->items) {
            const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(item.element));
            if (message)
                list << QString("%1:%2").arg(item.port).arg(message->pdu().requestId());
        }
        return list;
    }
};

QByteArray getRequest(const QString& community, int requestId)
{
    SnmpV2Message message;
    message.setCommunity(community);
    Pdu pdu(PduType::GetRequest);
    pdu.setRequestId(requestId);
    pdu.addVarBind(Oid("1.3.6.1.4.1.4731.1.1.1.0"));
    message.setPdu(pdu);
    return message.toRawData().toByteArray();
}

QList<QByteArray> getRequests(const QString& community, int first, int count)
{
    QList<QByteArray> list;
    for (int id = first; id < first + count; ++id)
        list << getRequest(community, id);
    return list;
}

} // namespace

// Unknown and empty communities by the hundred take no token: the tenth of
// a second's worth of known requests behind them is answered at once.
void TestUdpAgent::unknownCommunities()
{
    BoundRig rig;
    QVERIFY(rig.start());
    Client client;
    QVERIFY(rig.send(client.socket, getRequests("nosuch", 1, 150) + getRequests("", 151, 50)
                                        + getRequests("QIV", 201, 50)));
    QVERIFY(rig.requests().isEmpty());
    QVERIFY(rig.send(client.socket, getRequests("qiv", 1001, 200)));
    QCOMPARE(rig.requests().size(), 200);
    QCOMPARE(rig.agent.droppedRequests(), qint64(0));
}

// With the tokens used up, two requesters behind one address both wait and
// are answered in the order they asked once tokens come back; past the
// queue of 32 the rest are dropped, with one counted trace line.
void TestUdpAgent::requestersBehindOneAddress()
{
    static QStringList traces;
    traces.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.startsWith("SNMP requests dropped:"))
            traces << text;
    });
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    BoundRig rig;
    QVERIFY(rig.start());
    Client first;
    QVERIFY(rig.send(first.socket, getRequests("qiv", 1, 200)));
    QCOMPARE(rig.requests().size(), 200);

    Client second;
    QStringList expected;
    for (int id = 301; id <= 304; ++id) {
        Client& requester = id % 2 ? first : second;
        QVERIFY(rig.send(requester.socket, { getRequest("qiv", id) }));
        expected << QString("%1:%2").arg(requester.socket.localPort()).arg(id);
    }
    QCOMPARE(rig.requests().size(), 200);
    // Two tokens a millisecond.
    *rig.now += 2;
    QTRY_COMPARE_WITH_TIMEOUT(rig.requests().mid(200), expected, 30000);

    // 40 more at once: 32 wait, 8 are dropped; the first drop is traced at
    // once, the others within the same second are not.
    QVERIFY(rig.send(second.socket, getRequests("qiv", 401, 40)));
    QCOMPARE(rig.agent.droppedRequests(), qint64(8));
    QCOMPARE(traces.size(), 1);
    QCOMPARE(traces.first(), QString("SNMP requests dropped: 1 past the queue of 32 requests or 1000 ms from one "
                                     "address, at 2000 a second in all"));
    *rig.now += 16;
    QTRY_COMPARE_WITH_TIMEOUT(rig.requests().size(), 236, 30000);
    QCOMPARE(rig.requests().last(), QString("%1:432").arg(second.socket.localPort()));

    // A second later, the next drop is traced with the count since the
    // last line.
    *rig.now += 1000;
    QVERIFY(rig.send(second.socket, getRequests("qiv", 501, 200 + 33)));
    QCOMPARE(rig.agent.droppedRequests(), qint64(9));
    QCOMPARE(traces.size(), 2);
    QVERIFY2(traces.last().startsWith("SNMP requests dropped: 8 past"), qPrintable(traces.last()));
}

void TestUdpAgent::sendResponse_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("nullAddress");
    QTest::addColumn<bool>("sent");

    QTest::newRow("bound") << true << false << true;
    QTest::newRow("null address") << true << true << false;
    QTest::newRow("unbound") << false << false << false;
}

// Nothing is written unless the answer is sent; a marker sent behind it
// from a socket of the test shows what arrived first.
void TestUdpAgent::sendResponse()
{
    QFETCH(bool, bound);
    QFETCH(bool, nullAddress);
    QFETCH(bool, sent);

    UdpAgent agent;
    if (bound)
        QVERIFY(agent.bind(Loopback, freeUdpPort()));
    Client receiver;
    RawData element;
    encodeOctetString(QByteArray("answer"), element);
    const QHostAddress to = nullAddress ? QHostAddress() : Loopback;
    QCOMPARE(agent.sendResponse(to, receiver.socket.localPort(), element), sent);
    if (sent) {
        QCOMPARE(receiver.next(), QByteArray::fromHex("0406616e73776572"));
    } else {
        Client marker;
        marker.send("marker", receiver.socket.localPort());
        QCOMPARE(receiver.next(), QByteArray("marker"));
    }
}

void TestUdpAgent::sendMessageResponse()
{
    UdpAgent agent;
    Client receiver;
    SnmpV2Message message;
    message.setCommunity("qiv");
    QVERIFY(!agent.sendMessageResponse(Loopback, receiver.socket.localPort(), &message));
    QVERIFY(agent.bind(Loopback, freeUdpPort()));
    QVERIFY(!agent.sendMessageResponse(Loopback, receiver.socket.localPort(), nullptr));
    QVERIFY(!agent.sendMessageResponse(QHostAddress(), receiver.socket.localPort(), &message));
    QVERIFY(agent.sendMessageResponse(Loopback, receiver.socket.localPort(), &message));
    QCOMPARE(receiver.next(), message.toRawData().toByteArray());
}

// A second bind answers false and keeps the first socket; close unbinds.
void TestUdpAgent::oneSocket()
{
    UdpAgent agent;
    const quint16 first = freeUdpPort();
    const quint16 second = freeUdpPort();
    QVERIFY(agent.bind(Loopback, first));
    QVERIFY(agent.isBound());
    QVERIFY(!agent.bind(Loopback, second));
    QVERIFY(agent.isBound());

    QUdpSocket other;
    QVERIFY2(other.bind(Loopback, second, QAbstractSocket::DontShareAddress), "the second port was taken");
    other.close();
    Emitted spy(agent);
    Client client;
    client.send(QByteArray::fromHex("020105"), first);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);

    agent.close();
    QVERIFY(!agent.isBound());
    QVERIFY(other.bind(Loopback, first, QAbstractSocket::DontShareAddress));
}

// The held port: false, no socket, the socket's error text kept.
void TestUdpAgent::failedBind()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(Loopback, 0, QAbstractSocket::DontShareAddress));
    UdpAgent agent;
    QVERIFY(agent.bindErrorString().isEmpty());
    QVERIFY(!agent.bind(Loopback, holder.localPort()));
    QVERIFY(!agent.isBound());
    QCOMPARE(agent.bindErrorString(), QString("The bound address is already in use"));
    RawData element;
    QVERIFY(!agent.sendResponse(Loopback, holder.localPort(), element));
    // Not bound, it may bind again elsewhere.
    QVERIFY(agent.bind(Loopback, freeUdpPort()));
}

void TestUdpAgent::trapMessage_data()
{
    QTest::addColumn<int>("constructor");
    QTest::addColumn<int>("generic");
    QTest::addColumn<QString>("uptime");
    QTest::addColumn<QString>("trapOid");

    // 0 (community, uptime 12345, OID); 1 (community, generic); 2
    // (community, OID); 3 (community, uptime 0, generic). An uptime of "now"
    // is uptimeTicks.
    QTest::newRow("uptime and OID") << 0 << 0 << "A3:3039" << "U6:2b0601040101";
    QTest::newRow("cold start") << 1 << int(ColdStart) << "now" << "U6:2b0601060301010501";
    QTest::newRow("OID") << 2 << 0 << "now" << "U6:2b0601040101";
    QTest::newRow("uptime, link up") << 3 << int(LinkUp) << "A3:00" << "U6:2b0601060301010504";
    QTest::newRow("uptime, egpNeighborLoss") << 3 << int(EgpNeighborLoss) << "A3:00" << "U6:2b0601060301010506";
    QTest::newRow("no such generic trap") << 3 << 6 << "A3:00" << "U5-";
}

// Version 1 (SNMPv2c), PDU A7 with a request-id from 10 to 65535, then
// sysUpTime.0 and snmpTrapOID.0.
void TestUdpAgent::trapMessage()
{
    QFETCH(int, constructor);
    QFETCH(int, generic);
    QFETCH(QString, uptime);
    QFETCH(QString, trapOid);

    const Oid oid("1.3.6.1.4.1.1");
    std::unique_ptr<TrapV2> trap;
    if (constructor == 0)
        trap.reset(new TrapV2("vorlen", 12345, oid));
    else if (constructor == 1)
        trap.reset(new TrapV2("vorlen", GenericTrap(generic)));
    else if (constructor == 2)
        trap.reset(new TrapV2("vorlen", oid));
    else
        trap.reset(new TrapV2("vorlen", 0, GenericTrap(generic)));
    const QByteArray octets = trap->toRawData().toByteArray();
    const RawData element = RawData::fromByteArray(octets);
    const QVector<RawData>& parts = *element.children();
    QCOMPARE(describe(parts.at(0)), QString("U2:01"));
    QCOMPARE(describe(parts.at(1)), QString("U4:766f726c656e"));
    QCOMPARE(quint8(octets.at(octets.indexOf(QByteArray::fromHex("766f726c656e")) + 6)), quint8(0xA7));

    const Pdu pdu = trap->pdu();
    QCOMPARE(pdu.type(), PduType::SnmpV2Trap);
    QVERIFY2(pdu.requestId() >= 10 && pdu.requestId() <= 65535, qPrintable(QString::number(pdu.requestId())));
    QCOMPARE(pdu.varBinds().size(), 2);
    QCOMPARE(pdu.varBinds().at(0).name(), Oid(OidSysUpTime0));
    QCOMPARE(pdu.varBinds().at(1).name(), Oid(OidSnmpTrapOid0));
    const RawData ticks = pdu.varBinds().at(0).value();
    if (uptime == "now") {
        quint64 value = 0;
        QVERIFY(ticks.identifier().is(BerApplication, BerTag::TimeTicks) && decodeTimeTicks(ticks, value));
    } else {
        QCOMPARE(describe(ticks), uptime);
    }
    QCOMPARE(describe(pdu.varBinds().at(1).value()), trapOid);

    // Further bindings follow the two.
    trap->addVarBind(Oid("1.3.6.1.4.1.4731.1.1.1.0"), QString("rack"));
    trap->addVarBind(Oid("1.3.6.1.4.1.4731.1.1.2.0"), 1);
    QCOMPARE(trap->pdu().varBinds().size(), 4);
    QCOMPARE(describe(trap->pdu().varBinds().at(2).value()), QString("U4:7261636b"));
}

void TestUdpAgent::sendTrap_data()
{
    QTest::addColumn<bool>("withConfig");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("community");
    QTest::addColumn<int>("copies");

    QTest::newRow("no configuration of its own") << false << true << "vorlen" << 0;
    QTest::newRow("enabled") << true << true << "vorlen" << 1;
    QTest::newRow("disabled") << true << false << "vorlen" << 0;
    QTest::newRow("empty community") << true << true << "" << 0;
}

// To each destination at the trap port, with the trap's own community; the
// controller's agent has no configuration of its own and sends nothing.
void TestUdpAgent::sendTrap()
{
    QFETCH(bool, withConfig);
    QFETCH(bool, enabled);
    QFETCH(QString, community);
    QFETCH(int, copies);

    Client receiver;
    UdpAgent agent;
    QVERIFY(agent.bind(Loopback, freeUdpPort()));
    if (withConfig) {
        auto* config = new AgentConfig;
        TrapSettings traps;
        traps.setEnabled(enabled);
        traps.setCommunity(community);
        traps.setPort(receiver.socket.localPort());
        // Listed once: the second is the same address.
        traps.addDestination(Loopback);
        traps.addDestination(QHostAddress("127.0.0.1"));
        config->setTrapSettings(traps);
        agent.setAgentConfig(config);
    }
    TrapV2 trap("brig", ColdStart);
    agent.sendTrap(trap);
    const QByteArray octets = trap.toRawData().toByteArray();
    for (int i = 0; i < copies; ++i)
        QCOMPARE(receiver.next(), octets);
    // The agent's own marker arrives behind whatever it sent.
    RawData marker;
    encodeNull(marker);
    QVERIFY(agent.sendResponse(Loopback, receiver.socket.localPort(), marker));
    QCOMPARE(receiver.next(), QByteArray::fromHex("0500"));
}

QTEST_GUILESS_MAIN(TestUdpAgent)
#include "tst_udpagent.moc"
