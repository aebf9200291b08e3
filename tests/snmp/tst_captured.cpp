// Requests captured from net-snmp's command-line tools decode to what the
// tool sent and encode back to the same octets.

#include "captured_datagrams.h"
#include "snmpmessage.h"
#include "snmpv3message.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

using namespace dovav;

namespace {

// What one captured datagram must decode to, found by the name it shares with the table.
struct Expected {
    const char* name;
    int version;
    // Empty for version 3, which carries no community; the test then compares it with a string
    // that was never set.
    const char* community;
    quint64 type;
    qint32 requestId;
    qint32 errorStatus; // non-repeaters for GetBulk
    qint32 errorIndex; // max-repetitions for GetBulk
    QStringList names;
    // First identifier octet of each value in hex, in the order of names: "05" for NULL, "02" for
    // INTEGER, "04" for OCTET STRING, "40" for IpAddress.
    QStringList valueIdentifiers;
};

const QString sysDescr = "1.3.6.1.2.1.1.1.0";
const QString sysUpTime = "1.3.6.1.2.1.1.3.0";
const QString mib = "1.3.6.1.4.1.4731.1";

} // namespace

class TestCaptured : public QObject {
    Q_OBJECT
private slots:
    void datagram_data();
    void datagram();
    void v3_data();
    void v3();
};

void TestCaptured::datagram_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("community");
    QTest::addColumn<quint64>("type");
    QTest::addColumn<int>("requestId");
    QTest::addColumn<int>("errorStatus");
    QTest::addColumn<int>("errorIndex");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("valueIdentifiers");

    const QVector<Expected> expected {
        { "v1 get", 0, "public", PduType::GetRequest, 0x54dc3a2a, 0, 0, { sysDescr, sysUpTime }, { "05", "05" } },
        { "v1 getnext", 0, "public", PduType::GetNextRequest, 0x257027cf, 0, 0, { mib }, { "05" } },
        { "v1 set", 0, "private", PduType::SetRequest, 0x55ea1c0f, 0, 0, { mib + ".1.0" }, { "02" } },
        { "v2c get", 1, "public", PduType::GetRequest, 0x085b6b2b, 0, 0, { sysDescr, sysUpTime }, { "05", "05" } },
        { "v2c getnext", 1, "public", PduType::GetNextRequest, 0x2f7f266a, 0, 0, { mib }, { "05" } },
        { "v2c getbulk", 1, "public", PduType::GetBulkRequest, 0x4362bd9b, 1, 10, { sysUpTime, mib },
          { "05", "05" } },
        { "v2c set", 1, "private", PduType::SetRequest, 0x66ccf483, 0, 0,
          { mib + ".1.0", mib + ".2.0", mib + ".3.0" }, { "02", "04", "40" } },
        { "v3 get", 3, "", PduType::GetRequest, 0x4cd82e77, 0, 0, { sysDescr }, { "05" } },
        { "v3 probe", 3, "", PduType::GetRequest, 0x7d194f86, 0, 0, {}, {} },
    };
    for (const CapturedDatagram& d : capturedDatagrams) {
        // Matching by name keeps the order of the two tables independent. A datagram without an
        // entry fails here, and the rows after it are not added.
        const auto it = std::find_if(expected.begin(), expected.end(),
                                     [&](const Expected& e) { return qstrcmp(e.name, d.name) == 0; });
        QVERIFY2(it != expected.end(), d.name);
        QTest::newRow(d.name) << QByteArray::fromHex(d.hex) << it->version << QString(it->community) << it->type
                              << it->requestId << it->errorStatus << it->errorIndex << it->names
                              << it->valueIdentifiers;
    }
}

void TestCaptured::datagram()
{
    QFETCH(QByteArray, input);
    QFETCH(int, version);
    QFETCH(quint64, type);
    QFETCH(QStringList, valueIdentifiers);

    quint8 error = 0xFF;
    const RawData element = RawData::fromByteArray(input, &error);
    QCOMPARE(int(error), 0);
    // The unique_ptr owns the message, so it is freed even when a failed check leaves the function
    // early.
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(element));
    QVERIFY(message);

    QString community;
    // -1 matches no row, so a message of none of the three types below fails the version check.
    int decodedVersion = -1;
    if (auto* v1 = dynamic_cast<SnmpV1Message*>(message.get())) {
        decodedVersion = v1->version();
        community = v1->community();
    } else if (auto* v2 = dynamic_cast<SnmpV2Message*>(message.get())) {
        decodedVersion = v2->version();
        community = v2->community();
    } else if (auto* v3 = dynamic_cast<SnmpV3Message*>(message.get())) {
        decodedVersion = v3->version();
    }
    QCOMPARE(decodedVersion, version);
    QTEST(community, "community");

    const Pdu pdu = message->pdu();
    QCOMPARE(pdu.type(), type);
    QTEST(pdu.requestId(), "requestId");
    QTEST(pdu.errorStatus(), "errorStatus");
    QTEST(pdu.errorIndex(), "errorIndex");
    // GetBulk uses the places of errorStatus and errorIndex for its own two numbers: 02 01 01 02
    // 01 0a in the capture, from -Cn1 and -Cr10, reads as 1 and 10.
    if (type == PduType::GetBulkRequest) {
        QCOMPARE(pdu.nonRepeaters(), 1);
        QCOMPARE(pdu.maxRepetitions(), 10);
    }
    QStringList names, identifiers;
    for (const VarBind& vb : pdu.varBinds()) {
        names << vb.name().toString();
        // An element with the value's identifier and no content encodes as the identifier and a
        // zero length; for IpAddress that is 40 00, and its first octet is kept.
        identifiers << QString::fromLatin1(RawData(vb.value().identifier()).toByteArray().left(1).toHex());
    }
    QTEST(names, "names");
    QCOMPARE(identifiers, valueIdentifiers);

    bool ok = false;
    const RawData back = message->toRawData(&ok);
    QVERIFY(ok);
    quint8 encodeError = 0xFF;
    // The octets must match exactly, so a length or integer written in another valid form would
    // fail too.
    QCOMPARE(back.toByteArray(&encodeError).toHex(), input.toHex());
    QCOMPARE(int(encodeError), 0);
}

void TestCaptured::v3_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("msgID");
    QTest::addColumn<QByteArray>("engineID");
    QTest::addColumn<QByteArray>("userName");

    // Only the two version 3 captures become rows: one made with a given engine ID, the other
    // without, so its engine ID and user name are empty.
    for (const CapturedDatagram& d : capturedDatagrams) {
        const QByteArray input = QByteArray::fromHex(d.hex);
        if (qstrcmp(d.name, "v3 get") == 0)
            QTest::newRow(d.name) << input << 0x3907ec33 << QByteArray::fromHex("80001f8880aabbccdd")
                                  << QByteArray("zoruser");
        else if (qstrcmp(d.name, "v3 probe") == 0)
            QTest::newRow(d.name) << input << 0x142b5565 << QByteArray() << QByteArray();
    }
}

void TestCaptured::v3()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, engineID);
    // The result is not checked for null first: dynamic_cast turns a null pointer into null, so
    // QVERIFY(v3) catches a failed decode and a wrong type alike. The message keeps ownership of
    // v3.
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(RawData::fromByteArray(input)));
    auto* v3 = dynamic_cast<SnmpV3Message*>(message.get());
    QVERIFY(v3);

    const HeaderData header = v3->headerData();
    QTEST(header.msgID(), "msgID");
    // Sent as 02 03 00 ff e3; the leading 00 keeps the integer positive, and ff e3 is 65507.
    QCOMPARE(header.msgMaxSize(), 65507);
    // 04 is the reportable bit alone. The bits for authentication (01) and privacy (02) are clear,
    // which fits -l noAuthNoPriv.
    QCOMPARE(header.msgFlags(), QByteArray(1, '\x04'));
    QVERIFY(header.reportableFlag());
    QVERIFY(!header.authFlag());
    QVERIFY(!header.privFlag());
    QCOMPARE(header.msgSecurityModel(), 3);

    const UsmSecurityParameters usm = v3->securityParameters();
    QCOMPARE(usm.engineID(), engineID);
    QCOMPARE(usm.engineBoots(), 0);
    QCOMPARE(usm.engineTime(), 0);
    QTEST(usm.userName(), "userName");
    QVERIFY(usm.authenticationParameters().isEmpty());
    QVERIFY(usm.privacyParameters().isEmpty());

    // With -e the tool uses the engine as the context engine too.
    const ScopedPdu scoped = v3->scopedPdu();
    // In the probe both are empty, since the command gave no engine.
    QCOMPARE(scoped.contextEngineID(), engineID);
    QVERIFY(scoped.contextName().isEmpty());
}

QTEST_APPLESS_MAIN(TestCaptured)
#include "tst_captured.moc"
