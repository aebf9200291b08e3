// The built controller in emulator mode with its own loopback address in
// "Params", fed datagrams that it must not answer: malformed BER, unknown
// communities, versions and PDU types it does not serve, SNMPv3, cut and
// too deeply nested messages, and a thousand seeded random datagrams. Each
// gets no answer within a second, and the next valid Get is answered. No
// trap reaches UDP 5002 meanwhile.

#include "e2eshelf.h"
#include "pdu.h"
#include "snmpmessage.h"
#include "snmptool.h"
#include "values.h"

#include <QRandomGenerator>
#include <QUdpSocket>
#include <QTest>
#include <QSignalSpy>

#include <memory>

using namespace dovav;

namespace {

const char* const SlotPlan = R"([{"slot":"A18","cardType":"CardBM"}])";
const Oid DeviceName("1.3.6.1.4.1.4731.1.1.1.0");

QByteArray message(int version, const QString& community, quint64 type, int requestId = 1)
{
    Pdu pdu(type);
    pdu.setRequestId(requestId);
    pdu.addVarBind(DeviceName);
    if (version == 0) {
        SnmpV1Message m;
        m.setCommunity(community);
        m.setPdu(pdu);
        return m.toRawData().toByteArray();
    }
    SnmpV2Message m(version);
    m.setCommunity(community);
    m.setPdu(pdu);
    return m.toRawData().toByteArray();
}

QByteArray validGet(int requestId)
{
    return message(1, "qiv", PduType::GetRequest, requestId);
}

// `levels` SEQUENCEs, each holding the next, the innermost empty.
QByteArray nestedSequences(int levels)
{
    QByteArray bytes = QByteArray::fromHex("3000");
    for (int i = 1; i < levels; ++i)
        bytes = QByteArray(1, char(0x30)) + QByteArray(1, char(bytes.size())) + bytes;
    return bytes;
}

// An SNMPv1 Trap-PDU with community qiv: enterprise, agent address,
// generic and specific trap, time stamp, no bindings.
QByteArray v1Trap()
{
    const QByteArray pdu = QByteArray::fromHex("06062b0601040101" "40047f000001" "020100" "020100" "430100" "3000");
    const QByteArray body = QByteArray::fromHex("020100" "0403716976") + QByteArray(1, char(0xA4))
        + QByteArray(1, char(pdu.size())) + pdu;
    return QByteArray(1, char(0x30)) + QByteArray(1, char(body.size())) + body;
}

} // namespace

class TestE2eSnmpHostile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void unanswered_data();
    void unanswered();
    void snmpV3();
    void randomDatagrams();
    void nothingOnTheTrapPort();

private:
    // The next datagram within `ms`; empty when none came.
    QByteArray receive(int ms);
    // A valid Get is answered, and nothing else arrives before its answer.
    void expectGetAnswered();

    Sandbox mSandbox;
    std::unique_ptr<ZorProcess> mZor;
    QUdpSocket mClient;
    QUdpSocket mTrapListener;
    QHostAddress mAgent { QString(loopback::E2eSnmpHostile) };
    int mRequestId = 1000;
};

void TestE2eSnmpHostile::initTestCase()
{
    // The controller's trap destination and port; nothing may arrive there.
    QVERIFY2(mTrapListener.bind(QHostAddress(QHostAddress::LocalHost), 5002), qPrintable(mTrapListener.errorString()));
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(mSandbox, SlotPlan, port, loopback::E2eSnmpHostile));
    mZor.reset(new ZorProcess(mSandbox));
    QVERIFY(mZor->start({ "emul" }));
    QVERIFY(mClient.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const SnmpTool snmp(mSandbox, loopback::E2eSnmpHostile);
    QTRY_VERIFY_WITH_TIMEOUT(!snmp.get("qiv", DeviceName.toString()).isEmpty(), 60000);
}

void TestE2eSnmpHostile::cleanupTestCase()
{
    if (mZor)
        QVERIFY_STOPS(*mZor);
}

QByteArray TestE2eSnmpHostile::receive(int ms)
{
    if (!mClient.hasPendingDatagrams() && !mClient.waitForReadyRead(ms))
        return QByteArray();
    QByteArray datagram(int(mClient.pendingDatagramSize()), Qt::Uninitialized);
    mClient.readDatagram(datagram.data(), datagram.size());
    return datagram;
}

void TestE2eSnmpHostile::expectGetAnswered()
{
    const int id = ++mRequestId;
    mClient.writeDatagram(validGet(id), mAgent, 5001);
    const QByteArray answer = receive(30000);
    QVERIFY2(!answer.isEmpty(), "the valid Get got no answer");
    const std::unique_ptr<SnmpMessage> reply(SnmpMessage::fromRawData(RawData::fromByteArray(answer)));
    QVERIFY2(reply, qPrintable(answer.toHex()));
    QCOMPARE(reply->pdu().type(), PduType::Response);
    QCOMPARE(reply->pdu().requestId(), id);
    QCOMPARE(reply->pdu().varBinds().size(), 1);
    QString name;
    QVERIFY(decodeOctetString(reply->pdu().varBinds().first().value(), name));
    QCOMPARE(name, QString("SSU"));
}

void TestE2eSnmpHostile::unanswered_data()
{
    QTest::addColumn<QByteArray>("datagram");

    QByteArray cut = validGet(7);
    cut.chop(3);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("30") << QByteArray::fromHex("30");
    QTest::newRow("SEQUENCE of 5") << QByteArray::fromHex("3003020105");
    QTest::newRow("NULL") << QByteArray::fromHex("0500");
    QTest::newRow("empty OCTET STRING") << QByteArray::fromHex("0400");
    QTest::newRow("community empty") << message(1, "", PduType::GetRequest);
    QTest::newRow("community nosuch") << message(1, "nosuch", PduType::GetRequest);
    QTest::newRow("community BRIG") << message(1, "BRIG", PduType::GetRequest);
    QTest::newRow("v1 GetBulk") << message(0, "qiv", PduType::GetBulkRequest);
    QTest::newRow("v2c Response") << message(1, "qiv", PduType::Response);
    QTest::newRow("v2c InformRequest") << message(1, "qiv", PduType::InformRequest);
    QTest::newRow("v2c SNMPv2-Trap") << message(1, "qiv", PduType::SnmpV2Trap);
    QTest::newRow("v2c Report") << message(1, "qiv", PduType::Report);
    QTest::newRow("v1 Trap") << v1Trap();
    QTest::newRow("version 4") << message(4, "qiv", PduType::GetRequest);
    QTest::newRow("Get without its last three octets") << cut;
    QTest::newRow("33 nested SEQUENCEs") << nestedSequences(33);
    // A whole Get behind an outer length far beyond the datagram.
    const QByteArray get = validGet(7);
    QTest::newRow("outer length 84 FF FF FF FF") << QByteArray::fromHex("3084ffffffff") + get.mid(2);
    // Names that do not decode as object identifiers: a sub-identifier of
    // 2^32 or 2^64, 129 arcs. A walk from them would start again at the first
    // object.
    QTest::newRow("GetNext, sub-identifier 2^32") << QByteArray::fromHex(
        "30290201010403716976a11f0202123402010002010030133011060d2b06010401a47b0190808080000500");
    QTest::newRow("GetNext, sub-identifier 2^64") << QByteArray::fromHex(
        "302e0201010403716976a124020212340201000201003018301606122b06010401a47b01828080808080808080000500");
    QTest::newRow("GetNext, 129 arcs") << QByteArray::fromHex(
        "3081a10201010403716976a18196020212340201000201003081893081860681812b06010401a47b01"
        + QByteArray(121 * 2, '0').replace("00", "01") + "0500");
    QTest::newRow("GetBulk, sub-identifier 2^32") << QByteArray::fromHex(
        "30290201010403716976a51f0202123402010002010330133011060d2b06010401a47b0190808080000500");
}

void TestE2eSnmpHostile::unanswered()
{
    QFETCH(QByteArray, datagram);
    QCOMPARE(mClient.writeDatagram(datagram, mAgent, 5001), qint64(datagram.size()));
    const QByteArray answer = receive(1000);
    QVERIFY2(answer.isEmpty(), qPrintable("answered: " + answer.toHex()));
    expectGetAnswered();
}

// The engine discovery probe, and a request that skips it.
void TestE2eSnmpHostile::snmpV3()
{
    const SnmpTool snmp(mSandbox, loopback::E2eSnmpHostile);
    const QStringList v3 { "-v3", "-u", "x", "-l", "noAuthNoPriv" };
    SnmpToolResult result = snmp.run("snmpget", v3 + QStringList { "%A", DeviceName.toString() });
    QVERIFY2(result.exitCode != 0 && result.err.contains("Timeout"), qPrintable(result.all()));
    expectGetAnswered();
    result = snmp.run("snmpget", v3 + QStringList { "-e", "0x80001f8880aabbccdd", "%A", DeviceName.toString() });
    QVERIFY2(result.exitCode != 0 && result.err.contains("Timeout"), qPrintable(result.all()));
    expectGetAnswered();
}

// Twenty bursts of fifty datagrams of 1 to 1,500 random octets, each burst
// followed by a valid Get.
void TestE2eSnmpHostile::randomDatagrams()
{
    QRandomGenerator random(20240611);
    for (int burst = 0; burst < 20; ++burst) {
        for (int i = 0; i < 50; ++i) {
            QByteArray datagram(int(random.bounded(1, 1501)), Qt::Uninitialized);
            for (char& octet : datagram)
                octet = char(random.bounded(256));
            mClient.writeDatagram(datagram, mAgent, 5001);
        }
        const QByteArray answer = receive(1000);
        QVERIFY2(answer.isEmpty(), qPrintable(QString("burst %1 answered: %2").arg(burst).arg(QString(answer.toHex()))));
        expectGetAnswered();
    }
}

void TestE2eSnmpHostile::nothingOnTheTrapPort()
{
    QVERIFY(!mTrapListener.hasPendingDatagrams());
    QVERIFY(!mTrapListener.waitForReadyRead(1000));
}

QTEST_GUILESS_MAIN(TestE2eSnmpHostile)
#include "tst_e2e_snmp_hostile.moc"
