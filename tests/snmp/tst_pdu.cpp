// PDUs and variable bindings: the PDU type, encoding, decoding with its
// lenient reading of fields, and bindings that keep their positions.

#include "pdu.h"
#include "values.h"

#include <QTest>
#include <QSignalSpy>

using namespace dovav;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typo in a table row shortens
// the octets instead of raising an error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// "name=value-hex" per binding; the name is empty for a binding without one.
QStringList bindings(const Pdu& pdu)
{
    QStringList list;
    // toByteArray gives the whole encoding with identifier and length, so a NULL value reads 0500
    // and a wrong tag shows up as well as wrong content.
    for (const VarBind& vb : pdu.varBinds())
        list << vb.name().toString() + "=" + QString::fromLatin1(vb.value().toByteArray().toHex());
    return list;
}

// Builds a PDU from strings in the form that bindings() returns, so both sides of a comparison
// share one notation. Each string needs its '=', since the part after it is read without a check.
Pdu pduOf(quint64 type, int requestId, int status, int index, const QStringList& varBinds)
{
    Pdu pdu(type);
    pdu.setRequestId(requestId);
    // setError takes the index before the status, the reverse of this function's own parameters.
    // Both are int, so swapped arguments would compile unnoticed.
    pdu.setError(index, status);
    for (const QString& vb : varBinds) {
        // split keeps empty parts, so "=0500" yields an empty name and "0500".
        const QStringList parts = vb.split('=');
        pdu.addVarBind(Oid(parts.at(0)), RawData::fromByteArray(QByteArray::fromHex(parts.at(1).toLatin1())));
    }
    return pdu;
}

} // namespace

class TestPdu : public QObject {
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void identifiers_data();
    void identifiers();
    void addVarBind();
    void varBind();
    void makeResponse();
};

// An expected PDU is a tag, a length and four children: request-id, error-status, error-index and
// the list of bindings. In the default Response the length 0b is 11: three INTEGERs of 3 octets
// and the empty list 3000.
void TestPdu::encode_data()
{
    QTest::addColumn<quint64>("type");
    QTest::addColumn<int>("requestId");
    QTest::addColumn<int>("errorStatus");
    QTest::addColumn<int>("errorIndex");
    QTest::addColumn<QStringList>("varBinds");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("default Response") << PduType::Response << 0 << 0 << 0 << QStringList()
                                      << hex("a20b0201000201000201003000");
    // 1234 is 0x04d2 and needs two content octets. In the name, 2b packs the first two arcs as 1 *
    // 40 + 3 = 43.
    QTest::newRow("GetRequest 1234") << PduType::GetRequest << 1234 << 0 << 0
                                     << QStringList { "1.3.6.1.2.1.1.3.0=0500" }
                                     << hex("a01a020204d2020100020100300e300c06082b060102010103000500");
    // Non-repeaters 1 and max-repetitions 10 travel in the slots of error-status and error-index.
    // The request-id -1 takes the single octet ff.
    QTest::newRow("GetBulk 1, 10") << PduType::GetBulkRequest << -1 << 1 << 10
                                   << QStringList { "1.3.6.1=0500", "1.3.6.2=0500" }
                                   << hex("a51d0201ff02010102010a3012300706032b06010500300706032b06020500");
    QTest::newRow("Response with error") << PduType::Response << 7 << 17 << 2
                                         << QStringList { "1.3.6=020105", "1.3.7=8100" }
                                         << hex("a21c0201070201110201023011300706022b06020105300606022b078100");
    // An empty name is written as 0400, an OCTET STRING without content. That is no OID when read
    // back, so the binding returns as "=0500"; the comparison in encode() holds because the value
    // was NULL to begin with.
    QTest::newRow("empty name") << PduType::GetRequest << 1 << 0 << 0 << QStringList { "=0500" }
                                << hex("a0110201010201000201003006300400000500");
    QTest::newRow("type outside the PDU tags") << quint64(16) << 0 << 0 << 0 << QStringList()
                                               << hex("000b0201000201000201003000");
}

void TestPdu::encode()
{
    QFETCH(quint64, type);
    QFETCH(int, requestId);
    QFETCH(int, errorStatus);
    QFETCH(int, errorIndex);
    QFETCH(QStringList, varBinds);
    QFETCH(QByteArray, expected);

    const Pdu pdu = pduOf(type, requestId, errorStatus, errorIndex, varBinds);
    RawData e;
    QVERIFY(encodePdu(pdu, e));
    QCOMPARE(e.toByteArray().toHex(), expected.toHex());

    // A type without a PDU identifier gets a primitive 00 tag, which decodePdu refuses, so the way
    // back is tested for the others alone.
    if (Pdu::identifierFromType(type).constructed) {
        // No row uses Report, so the type comparison fails if decodePdu leaves the type alone.
        Pdu back(PduType::Report);
        QVERIFY(decodePdu(RawData::fromByteArray(expected), back));
        QCOMPARE(back.type(), type);
        QCOMPARE(back.requestId(), requestId);
        QCOMPARE(back.errorStatus(), errorStatus);
        QCOMPARE(back.errorIndex(), errorIndex);
        QCOMPARE(bindings(back), bindings(pdu));
    }
}

// The columns hold the state after decodePdu, also where it returns false: the number that fails
// and those after it read 0, while the fields before it keep what was decoded. Request-id 7 thus
// survives a bad error-status.
void TestPdu::decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint64>("type");
    QTest::addColumn<int>("requestId");
    QTest::addColumn<int>("errorStatus");
    QTest::addColumn<int>("errorIndex");
    QTest::addColumn<QStringList>("varBinds");

    // With a wrong number of children, or none, the type and numbers preset in decode() remain,
    // yet the preset binding is gone: the list is emptied in these cases too.
    const quint64 stale = PduType::Report;
    QTest::newRow("GetBulk") << hex("a50b02010502010002010a3000") << true << PduType::GetBulkRequest << 5 << 0
                             << 10 << QStringList();
    QTest::newRow("three children") << hex("a009020101020100020100") << false << stale << 9 << 9 << 9
                                    << QStringList();
    QTest::newRow("five children") << hex("a00d02010102010002010030000500") << false << stale << 9 << 9 << 9
                                   << QStringList();
    QTest::newRow("primitive") << hex("0400") << false << stale << 9 << 9 << 9 << QStringList();
    // The type comes straight from the tag, here universal 16, without a check that it belongs to
    // a PDU.
    QTest::newRow("universal SEQUENCE") << hex("300b0201010201000201003000") << true << quint64(16) << 1 << 0
                                        << 0 << QStringList();
    // A number may carry the wrong tag: the content 04d2 still reads 1234. The empty OCTET STRING
    // in the error-status row below has no content to read and fails.
    QTest::newRow("request-id as OCTET STRING") << hex("a00c040204d20201000201003000") << true
                                                << PduType::GetRequest << 1234 << 0 << 0 << QStringList();
    // 0080000000 is 2^31, one above the largest Integer32, 2147483647.
    QTest::newRow("request-id beyond Integer32") << hex("a00f020500800000000201000201003000") << false
                                                 << PduType::GetRequest << 0 << 0 << 0 << QStringList();
    QTest::newRow("error-status no integer") << hex("a00a02010704000201003000") << false << PduType::GetRequest
                                             << 7 << 0 << 0 << QStringList();
    QTest::newRow("bindings no SEQUENCE") << hex("a00b0201070201020201033100") << false << PduType::GetRequest
                                          << 7 << 2 << 3 << QStringList();
    // An element that is no binding still fills its position, so the bindings after it keep the
    // numbers that error-index counts by.
    QTest::newRow("INTEGER among the bindings")
        << hex("a0210201010201000201003016300706032b06010500020105300806032b0602020107")
        << true << PduType::GetRequest << 1 << 0 << 0
        << QStringList { "1.3.6.1=0500", "=0500", "1.3.6.2=020107" };
    QTest::newRow("binding of three children")
        << hex("a0140201010201000201003009300706012b05000500") << true << PduType::GetRequest << 1 << 0 << 0
        << QStringList { "=0500" };
    // The value 020101 is dropped along with the unreadable name and reads 0500.
    QTest::newRow("binding name no OID") << hex("a0130201010201000201003008300604012b020101") << true
                                         << PduType::GetRequest << 1 << 0 << 0 << QStringList { "=0500" };
    QTest::newRow("binding value kept as it is") << hex("a0130201010201000201003008300606012b440100") << true
                                                 << PduType::GetRequest << 1 << 0 << 0
                                                 << QStringList { "1.3=440100" };

    // 128 arcs pass, 129 leave the binding without a name.
    for (int arcs : { 128, 129 }) {
        // 2b holds the first two arcs and each 01 one more. At 129 arcs the content is 128 octets,
        // beyond the 127 of the short length form, so the lengths are left to RawData here.
        const QByteArray name = RawData(BerIdentifier(0, false, 6),
                                        new PrimitiveContent(hex("2b") + QByteArray(arcs - 2, '\x01')))
                                    .toByteArray();
        const QByteArray vb = RawData(BerIdentifier(0, true, 16),
                                      new ConstructedContent({ RawData::fromByteArray(name), RawData() }))
                                  .toByteArray();
        // The plain second binding shows that decoding goes on after a refused name.
        const QByteArray list = RawData(BerIdentifier(0, true, 16),
                                        new ConstructedContent({ RawData::fromByteArray(vb),
                                                                 RawData::fromByteArray(hex("300506012b0500")) }))
                                    .toByteArray();
        QVector<RawData> children { RawData::fromByteArray(hex("020101")), RawData::fromByteArray(hex("020100")),
                                    RawData::fromByteArray(hex("020100")), RawData::fromByteArray(list) };
        const QByteArray pdu = RawData(BerIdentifier(2, true, 0), new ConstructedContent(children)).toByteArray();
        const QString first = arcs == 128 ? "1.3" + QString(".1").repeated(126) + "=0500" : "=0500";
        QTest::newRow(qPrintable(QString("binding name of %1 arcs").arg(arcs)))
            << pdu << true << PduType::GetRequest << 1 << 0 << 0 << QStringList { first, "1.3=0500" };
    }
}

void TestPdu::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    // Starting from 0xFF proves that fromByteArray wrote the 0. The inputs are well-formed BER, so
    // a refusal comes from decodePdu.
    quint8 error = 0xFF;
    const RawData e = RawData::fromByteArray(input, &error);
    QCOMPARE(int(error), 0);

    // The nines, the Report type and the binding 1.9 make a field that decodePdu leaves untouched
    // visible; a fresh PDU could hide a missing assignment.
    Pdu pdu(PduType::Report);
    pdu.setRequestId(9);
    pdu.setError(9, 9);
    pdu.addVarBind(Oid("1.9"));
    QCOMPARE(decodePdu(e, pdu), ok);
    QTEST(pdu.type(), "type");
    QTEST(pdu.requestId(), "requestId");
    QTEST(pdu.errorStatus(), "errorStatus");
    QTEST(pdu.errorIndex(), "errorIndex");
    QTEST(bindings(pdu), "varBinds");
    if (ok && input.at(0) != 0x30) {
        QCOMPARE(pdu.nonRepeaters(), pdu.errorStatus());
        QCOMPARE(pdu.maxRepetitions(), pdu.errorIndex());
        // A binding that does not decode has no name and a NULL value without content.
        for (const VarBind& vb : pdu.varBinds()) {
            if (vb.name().isEmpty())
                QVERIFY(vb.isNullValue() && vb.value().isNull());
        }
    }
}

// A type holds the tag class in its top two bits and the tag number below: application 2 is 1 <<
// 62 | 2, universal 16 is plain 16. The rows that are no PDU type expect the identifier 00.
void TestPdu::identifiers_data()
{
    QTest::addColumn<quint64>("type");
    QTest::addColumn<QByteArray>("identifier");

    QTest::newRow("GetRequest") << PduType::GetRequest << hex("a0");
    QTest::newRow("GetNextRequest") << PduType::GetNextRequest << hex("a1");
    QTest::newRow("Response") << PduType::Response << hex("a2");
    QTest::newRow("SetRequest") << PduType::SetRequest << hex("a3");
    QTest::newRow("Trap") << PduType::Trap << hex("a4");
    QTest::newRow("GetBulkRequest") << PduType::GetBulkRequest << hex("a5");
    QTest::newRow("InformRequest") << PduType::InformRequest << hex("a6");
    QTest::newRow("SNMPv2-Trap") << PduType::SnmpV2Trap << hex("a7");
    QTest::newRow("Report") << PduType::Report << hex("a8");
    QTest::newRow("context tag 9") << (PduType::ContextSpecific | 9) << hex("00");
    QTest::newRow("universal 16") << quint64(16) << hex("00");
    QTest::newRow("application 2") << (quint64(1) << 62 | 2) << hex("00");
}

void TestPdu::identifiers()
{
    QFETCH(quint64, type);
    QFETCH(QByteArray, identifier);
    const BerIdentifier id = Pdu::identifierFromType(type);
    // RawData(id) is encoded with a length after the identifier, so the first octet alone is
    // compared.
    QCOMPARE(RawData(id).toByteArray().left(1).toHex(), identifier.toHex());
    if (id.constructed)
        QCOMPARE(Pdu::typeFromIdentifier(id), type);
    else
        QCOMPARE(id, BerIdentifier(0, false, 0));
    // The way back has no such limit: class and number are joined as they are, and a tag number of
    // 32 bits stays clear of the class bits.
    QCOMPARE(Pdu::typeFromIdentifier(BerIdentifier(3, true, 0xFFFFFFFFu)), quint64(3) << 62 | 0xFFFFFFFFu);
}

void TestPdu::addVarBind()
{
    Pdu pdu;
    pdu.addVarBind(Oid("1.1"));
    // 200 is 0xc8, whose top bit would make the INTEGER negative, so a leading 00 is written.
    pdu.addVarBind(Oid("1.2"), quint8(200));
    pdu.addVarBind(Oid("1.3"), -1);
    // Strings are written as Latin-1: the accented e becomes e9, while the euro sign does not
    // exist there and becomes '?', 3f.
    pdu.addVarBind(Oid("1.4"), QString::fromUtf8("\xc3\xa9\xe2\x82\xac"));
    // The explicit length keeps the leading zero octet, which would end a C string.
    pdu.addVarBind(Oid("1.5"), QByteArray("\x00\xff", 2));
    pdu.addVarBind(Oid("1.6"), RawData::fromByteArray(hex("4004c0a8010a")));
    pdu.addVarBind(VarBind(Oid("1.7")));
    pdu.addVarBinds({ VarBind(Oid("1.8")), VarBind(Oid("1.9")) });
    QCOMPARE(bindings(pdu), (QStringList { "1.1=0500", "1.2=020200c8", "1.3=0201ff", "1.4=0402e93f",
                                           "1.5=040200ff", "1.6=4004c0a8010a", "1.7=0500", "1.8=0500",
                                           "1.9=0500" }));
    pdu.clearVarBinds();
    QVERIFY(pdu.varBinds().isEmpty());
}

void TestPdu::varBind()
{
    VarBind vb(Oid("1.3.6"), RawData::fromByteArray(hex("020105")));
    QVERIFY(!vb.isNullValue());
    QVERIFY(!vb.isException());
    // a200 is context tag 2 with the constructed bit set and still counts as an exception.
    for (const char* exception : { "8000", "8100", "a200" }) {
        vb.setValue(RawData::fromByteArray(hex(exception)));
        QVERIFY(vb.isException());
    }
    vb.setValue(RawData::fromByteArray(hex("8300")));
    QVERIFY(!vb.isException());
    vb.setValue(RawData::fromByteArray(hex("040100")));
    // clear() empties the content but leaves the identifier of the old value, here OCTET STRING.
    // isNull() therefore tells that content is missing, not that the tag is NULL.
    vb.clear();
    QVERIFY(vb.name().isEmpty());
    QVERIFY(vb.value().isNull());
    QCOMPARE(vb.value().identifier(), BerIdentifier(0, false, 4));

    VarBind source(Oid("1.3"), RawData::fromByteArray(hex("020101")));
    VarBind taken(std::move(source));
    QVERIFY(source.name().isEmpty());
    QVERIFY(source.value().isNull());
    QCOMPARE(taken.value().toByteArray().toHex(), QByteArray("020101"));
    QVERIFY(VarBind().isNullValue());
}

void TestPdu::makeResponse()
{
    // The request's 1 and 10 are bulk counts and must not reach the response as an error. The
    // response starts with an error and a binding of its own, which have to go as well.
    Pdu request = pduOf(PduType::GetBulkRequest, 77, 1, 10, { "1.3=0500" });
    Pdu response(PduType::SetRequest);
    response.setError(3, 4);
    response.addVarBind(Oid("1.4"));
    response.makeResponse(request);
    QCOMPARE(response.type(), PduType::Response);
    QCOMPARE(response.requestId(), 77);
    QCOMPARE(response.errorStatus(), 0);
    QCOMPARE(response.errorIndex(), 0);
    QVERIFY(response.varBinds().isEmpty());
    // With the PDU as its own argument, the request-id must survive the reset of the object it is
    // read from.
    request.makeResponse(request);
    QCOMPARE(request.requestId(), 77);
    QCOMPARE(request.type(), PduType::Response);
}

QTEST_APPLESS_MAIN(TestPdu)
#include "tst_pdu.moc"
