// SNMP messages and the factory: version selection, the community messages,
// the SNMPv3 parts, and datagrams that trip a decoder limit.

#include "snmpmessage.h"
#include "snmpv3message.h"
#include "values.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

using namespace dovav;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, and adjacent literals join before
// the call, so the split strings in the cases below only mark element boundaries.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// One definite-length element.
QByteArray tlv(quint8 identifier, const QByteArray& content)
{
    QByteArray out = RawData(BerIdentifier(0, false, 4), new PrimitiveContent(content)).toByteArray();
    // Tag 4 fits in one identifier octet, so out[0] is the whole identifier. This holds only for
    // tags below 31; cases with higher tags spell their octets out in hex. Constructed identifiers
    // such as 0x30 work too, because the content is already encoded.
    out[0] = char(identifier);
    return out;
}

// A GetRequest PDU: the request-id, two zero INTEGERs for error-status and error-index, and an
// empty binding list. For requestId 1 the content is 3 + 3 + 3 + 2 = 11 octets, giving a0 0b.
QByteArray getRequest(int requestId = 1)
{
    RawData id;
    encodeInteger(requestId, id);
    return tlv(0xa0, id.toByteArray() + hex("0201000201003000"));
}

// A community message with an empty community. The version is passed as a complete element, so a
// case can supply one that is out of range. Version 0 messages are built here as well.
QByteArray v2Message(const char* version, const QByteArray& pdu = getRequest())
{
    return tlv(0x30, hex(version) + hex("0400") + pdu);
}

// A GetRequest whose one binding's value is `value`.
QByteArray requestWithValue(const QByteArray& value)
{
    // The binding's name is 06 02 2b 06, that is 1.3.6, which the cases expect back in their
    // bindings column.
    const QByteArray vb = tlv(0x30, hex("06022b06") + value);
    // The value sits inside four constructed elements: message, PDU, binding list and binding. A
    // value of n levels therefore makes a datagram of n + 4 levels.
    return v2Message("020101", tlv(0xa0, hex("020101020100020100") + tlv(0x30, vb)));
}

// NULL wrapped `levels - 1` times in SEQUENCEs, built without the decoder.
QByteArray nestedValue(int levels)
{
    RawData e;
    encodeNull(e);
    // Each round makes the element so far the sole child of a new one, so levels 1 gives a plain
    // NULL and levels 3 gives two SEQUENCEs around it.
    for (int i = 1; i < levels; ++i)
        e = RawData(BerIdentifier(0, true, 16), new ConstructedContent({ e }));
    return e.toByteArray();
}

// An OCTET STRING of `levels` levels of segments, the innermost empty.
QByteArray segmentedOctets(int levels)
{
    RawData e;
    encodeOctetString(QByteArray(), e);
    // As in nestedValue, but the wrappers are constructed elements with tag 4, which BER reads as
    // one OCTET STRING split into segments.
    for (int i = 1; i < levels; ++i)
        e = RawData(BerIdentifier(0, true, 4), new ConstructedContent({ e }));
    return e.toByteArray();
}

// msgID 7, msgMaxSize 65536 (01 00 00), the flags and security model 3; v3Parts checks the
// numbers. The flags come as a whole element so that a case can change their type or leave them
// empty.
QByteArray header(const char* flags = "040104")
{
    return tlv(0x30, hex("0201070203010000") + hex(flags) + hex("020103"));
}

// The security parameters are a SEQUENCE of six children carried as the content of an OCTET
// STRING, so they are decoded in a second pass. The default holds engine ID 800001, boots 2, time
// 3, user name "user" and two empty strings.
QByteArray usm(const QByteArray& inner = tlv(0x30, hex("04038000010201020201030404757365720400" "0400")))
{
    return tlv(0x04, inner);
}

// Context engine ID 800001, context name "ct" and the PDU. Request-id 42 differs from the 1 of the
// community messages, and v3Parts looks for it.
QByteArray scoped(const QByteArray& pdu = getRequest(42))
{
    return tlv(0x30, hex("040380000104026374") + pdu);
}

// Each part defaults to a well-formed one, so a case replaces just the part it is about and the
// parts before it still decode.
QByteArray v3Message(const QByteArray& head = header(), const QByteArray& security = usm(),
                     const QByteArray& scopedPdu = scoped())
{
    return tlv(0x30, hex("020103") + head + security + scopedPdu);
}

// A null pointer fails each cast and gives a null QString, which compares equal to the empty kind
// in the tables. That lets factory() check rejected and accepted inputs with one comparison.
QString kindOf(const SnmpMessage* m)
{
    if (dynamic_cast<const SnmpV1Message*>(m))
        return "v1";
    if (dynamic_cast<const SnmpV2Message*>(m))
        return "v2";
    if (dynamic_cast<const SnmpV3Message*>(m))
        return "v3";
    return QString();
}

// Keeps the order of the bindings. A name without arcs shows up as an empty string, not as a
// missing entry.
QStringList names(const Pdu& pdu)
{
    QStringList list;
    for (const VarBind& vb : pdu.varBinds())
        list << vb.name().toString();
    return list;
}

} // namespace

// QTest runs the private slots in declaration order and feeds each test from the slot of the same
// name ending in _data. A new test must be declared here to run.
class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void factory_data();
    void factory();
    void versionOf_data();
    void versionOf();
    void create();
    void community();
    void v3Parts_data();
    void v3Parts();
    void v3Flags();
    void writtenAtOnce_data();
    void writtenAtOnce();
};

void TestMessages::factory_data()
{
    QTest::addColumn<QByteArray>("input");
    // "v1", "v2", "v3", or empty for no message.
    QTest::addColumn<QString>("kind");
    // For rows of an empty kind the version, community and bindings are fillers: factory() returns
    // before it reads them.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("community");
    QTest::addColumn<QStringList>("bindings");
    // The re-encoding; empty when it equals the input.
    QTest::addColumn<QByteArray>("canonical");

    // Version 1, empty community, GetRequest with request-id 1. Several rows below are variants of
    // these octets and must re-encode to exactly this.
    const QByteArray base = hex("30120201010400a00b0201010201000201003000");
    QTest::newRow("version 1") << base << "v2" << 1 << "" << QStringList() << QByteArray();
    QTest::newRow("version 0") << v2Message("020100") << "v1" << 0 << "" << QStringList() << QByteArray();
    QTest::newRow("version 2") << v2Message("020102") << "v2" << 2 << "" << QStringList() << QByteArray();
    // Version 3 is a known version, but these three children do not have the SNMPv3 layout of
    // four, so no message results.
    QTest::newRow("version 3") << v2Message("020103") << "" << 0 << "" << QStringList() << QByteArray();
    QTest::newRow("version 4") << v2Message("020104") << "" << 0 << "" << QStringList() << QByteArray();
    QTest::newRow("version -1") << v2Message("0201ff") << "" << 0 << "" << QStringList() << QByteArray();
    // The content is 2^31, one above the Integer32 maximum. The leading zero octet keeps it from
    // reading as negative.
    QTest::newRow("version beyond Integer32") << v2Message("02050080000000") << "" << 0 << "" << QStringList()
                                              << QByteArray();
    QTest::newRow("NULL") << hex("0500") << "" << 0 << "" << QStringList() << QByteArray();
    // versionOf() gives 0 for these same octets, which is also the SNMPv1 version, so the version
    // alone must not be enough to make a message.
    QTest::newRow("primitive") << hex("0400") << "" << 0 << "" << QStringList() << QByteArray();
    QTest::newRow("no children") << hex("3000") << "" << 0 << "" << QStringList() << QByteArray();
    QTest::newRow("first child no integer") << hex("30023000") << "" << 0 << "" << QStringList() << QByteArray();
    QTest::newRow("two children") << hex("3006020101040161") << "" << 0 << "" << QStringList() << QByteArray();
    QTest::newRow("community no OCTET STRING") << hex("3012020101020100a00b0201010201000201003000") << "" << 0
                                               << "" << QStringList() << QByteArray();
    // The version and community are valid; the PDU is what prevents a message. It has identifier
    // a4 and starts with an OID where a request-id would be.
    QTest::newRow("SNMPv1 Trap")
        << hex("302302010004067075626c6963a41606032b060140047f000001020100020100430100" "3000") << "" << 0 << ""
        << QStringList() << QByteArray();
    // The community ends at the zero octet: 61 00 62 is read as "a", so the re-encoding is shorter
    // than the input.
    QTest::newRow("community 61 00 62") << tlv(0x30, hex("020101" "0403610062") + getRequest()) << "v2" << 1 << "a"
                                        << QStringList() << tlv(0x30, hex("020101" "040161") + getRequest());
    // c3 a9 is the UTF-8 form of U+00E9. It is written back as Latin-1, the single octet e9.
    QTest::newRow("community in UTF-8") << tlv(0x30, hex("020100" "0402c3a9") + getRequest()) << "v1" << 0
                                        << QString(QChar(0xE9)) << QStringList()
                                        << tlv(0x30, hex("020100" "0401e9") + getRequest());
    // 0x31 in place of 0x30 is accepted, and the encoder writes 0x30 again.
    QTest::newRow("outer identifier not examined") << hex("31120201010400a00b0201010201000201003000") << "v2" << 1
                                                   << "" << QStringList() << base;
    // 81 12 is the long form of length 18, and comes back as the single octet 12.
    QTest::newRow("81 12 outer length") << hex("3081120201010400a00b0201010201000201003000") << "v2" << 1 << ""
                                        << QStringList() << base;
    // The message and the PDU each end with 00 00 in place of a length. Both get definite lengths
    // when written.
    QTest::newRow("indefinite lengths") << hex("30800201010400a0800201010201000201003000" "0000" "0000") << "v2"
                                        << 1 << "" << QStringList() << base;
    QTest::newRow("trailing octets") << base + hex("ffff") << "v2" << 1 << "" << QStringList() << base;

    // 28 levels plus the four around the value make 32, the deepest nesting the decoder takes.
    QTest::newRow("value of 32 levels") << requestWithValue(nestedValue(28)) << "v2" << 1 << ""
                                        << QStringList { "1.3.6" } << QByteArray();
    // One level more, 29 + 4 = 33, and the whole datagram gives no message, not just the one
    // binding.
    QTest::newRow("value of 33 levels") << requestWithValue(nestedValue(29)) << "" << 0 << "" << QStringList()
                                        << QByteArray();
    // After 1f the tag comes in groups of seven bits: 0f, then four groups of 7f, which is 4 + 28
    // = 32 one bits. The value is kept and re-encoded unchanged.
    QTest::newRow("value tag 2^32-1") << requestWithValue(hex("1f8fffffff7f00")) << "v2" << 1 << ""
                                      << QStringList { "1.3.6" } << QByteArray();
    // The first group is 10 (hex) and the other four are zero, so the tag is 16 * 2^28 = 2^32, one
    // past what is accepted.
    QTest::newRow("value tag 2^32") << requestWithValue(hex("1f908080800000")) << "" << 0 << "" << QStringList()
                                    << QByteArray();
    QTest::newRow("request-id beyond Integer32")
        << v2Message("020101", tlv(0xa0, hex("02050100000000020100020100" "3000"))) << "" << 0 << ""
        << QStringList() << QByteArray();
    // The octet 2b holds the two arcs 1.3, and the 127 octets of 01 add one arc each: 129.
    const QByteArray name129 = tlv(0x06, hex("2b") + QByteArray(127, '\x01'));
    // The overlong name does not cost the message. It becomes an empty name, written as 00 00 in
    // the expected octets, while its value and the following binding survive.
    QTest::newRow("binding name of 129 arcs")
        << v2Message("020101", tlv(0xa0, hex("020101020100020100")
                                             + tlv(0x30, tlv(0x30, name129 + hex("0500"))
                                                             + tlv(0x30, hex("06022b060500")))))
        << "v2" << 1 << "" << QStringList { "", "1.3.6" }
        << v2Message("020101", tlv(0xa0, hex("020101020100020100")
                                             + tlv(0x30, hex("300400000500") + tlv(0x30, hex("06022b060500")))));
}

void TestMessages::factory()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, kind);
    QFETCH(QByteArray, canonical);

    // The factory hands over ownership, hence the unique_ptr. No error pointer is passed to
    // fromByteArray, so input that trips a decoder limit still goes on to the factory, which must
    // return null for it.
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(RawData::fromByteArray(input)));
    QCOMPARE(kindOf(message.get()), kind);
    // A null message is the expected result here, since the kind has just been compared.
    if (!message)
        return;
    QString community;
    int version;
    if (auto* v1 = dynamic_cast<SnmpV1Message*>(message.get())) {
        community = v1->community();
        version = v1->version();
    } else {
        // The static cast relies on the kind check above: no row expects "v3", and QCOMPARE leaves
        // the function on a mismatch, so whatever is not v1 is v2 here.
        auto* v2 = static_cast<SnmpV2Message*>(message.get());
        community = v2->community();
        version = v2->version();
    }
    QTEST(version, "version");
    QTEST(community, "community");
    QCOMPARE(message->pdu().type(), PduType::GetRequest);
    // Every row that yields a message uses request-id 1; a new row must do so too.
    QCOMPARE(message->pdu().requestId(), 1);
    QTEST(names(message->pdu()), "bindings");

    bool ok = false;
    const RawData element = message->toRawData(&ok);
    QVERIFY(ok);
    // An empty canonical column means the input must come back octet for octet. Hex keeps a
    // failure readable.
    QCOMPARE(element.toByteArray().toHex(), (canonical.isEmpty() ? input : canonical).toHex());
}

void TestMessages::versionOf_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("version");

    // A primitive gives 0, while a constructed element without a usable first child gives -1.
    QTest::newRow("primitive") << hex("0400") << 0;
    QTest::newRow("no children") << hex("3000") << -1;
    QTest::newRow("first child constructed") << hex("30023000") << -1;
    QTest::newRow("first child of no octets") << hex("30020400") << -1;
    // The first child's type is not checked, only that it is primitive and has content: "a" is
    // octet 0x61, read as 97.
    QTest::newRow("OCTET STRING read as integer") << hex("3003040161") << 97;
    QTest::newRow("INTEGER 7") << hex("3003020107") << 7;
    QTest::newRow("Counter32 2") << hex("3003410102") << 2;
    QTest::newRow("any constructed identifier") << hex("a403020103") << 3;
}

void TestMessages::versionOf()
{
    QFETCH(QByteArray, input);
    QTEST(SnmpMessage::versionOf(RawData::fromByteArray(input)), "version");
}

void TestMessages::create()
{
    // Values on both sides of the range 0 to 3 give a null pointer.
    for (int version : { -1, 4, 100 })
        QVERIFY(!SnmpMessage::create(version));
    const std::unique_ptr<SnmpMessage> v1(SnmpMessage::create(0));
    // One class serves versions 1 and 2, so the version number must be stored in the message and
    // not implied by its type.
    const std::unique_ptr<SnmpMessage> v2(SnmpMessage::create(2));
    const std::unique_ptr<SnmpMessage> v3(SnmpMessage::create(3));
    QCOMPARE(kindOf(v1.get()), QString("v1"));
    QCOMPARE(static_cast<SnmpV2Message*>(v2.get())->version(), 2);
    QCOMPARE(static_cast<SnmpV3Message*>(v3.get())->version(), 3);
    // A new message holds a Response until a PDU is decoded into it or set.
    QCOMPARE(v1->pdu().type(), PduType::Response);
    QVERIFY(!v1->process(nullptr, nullptr));
    QVERIFY(!v2->process(nullptr, nullptr));
    QVERIFY(!v3->process(nullptr, nullptr));

    // A failed decode reports through the pointer and keeps what came before.
    SnmpV2Message message;
    // Starts as true so that the check below proves decode() wrote false.
    bool ok = true;
    // The third child is an INTEGER where the PDU should be. By then version 2 and community "a"
    // are stored, and the PDU keeps its initial Response type.
    QVERIFY(!message.decode(RawData::fromByteArray(hex("3009020102040161020100")), &ok));
    QVERIFY(!ok);
    QCOMPARE(message.version(), 2);
    QCOMPARE(message.community(), QString("a"));
    QCOMPARE(message.pdu().type(), PduType::Response);
}

void TestMessages::community()
{
    SnmpV2Message message;
    // The text has é, which Latin-1 holds as e9, and the euro sign, which it lacks and which
    // becomes 3f, a question mark. The community is thus six octets: 63 61 66 e9 2d 3f.
    message.setCommunity(QString::fromUtf8("caf\xc3\xa9-\xe2\x82\xac"));
    message.pduRef().setRequestId(5);
    // The version was not set, so this also fixes the defaults: 1 for SnmpV2Message and, below, 0
    // for SnmpV1Message with request-id 0.
    QCOMPARE(message.toRawData().toByteArray().toHex(),
             QByteArray("30180201010406636166e92d3f" "a20b020105020100020100" "3000"));
    SnmpV1Message v1;
    v1.setCommunity("public");
    QCOMPARE(v1.toRawData().toByteArray().toHex(),
             QByteArray("301802010004067075626c6963" "a20b020100020100020100" "3000"));

    // Read as UTF-8, written as Latin-1: a community outside ASCII changes
    // from one round to the next (found by the message fuzzer, whose
    // round-trip check now leaves such communities out).
    std::unique_ptr<SnmpMessage> first(SnmpMessage::fromRawData(RawData::fromByteArray(
        tlv(0x30, hex("020101" "0402c2a7") + getRequest()))));
    QVERIFY(first);
    const QByteArray once = first->toRawData().toByteArray();
    // c2 a7 was read as the one character U+00A7, which goes out as the octet a7.
    QVERIFY(once.contains(hex("0401a7")));
    std::unique_ptr<SnmpMessage> second(SnmpMessage::fromRawData(RawData::fromByteArray(once)));
    QVERIFY(second);
    // A lone a7 is not valid UTF-8, so it is read as the replacement character. Latin-1 has no
    // such character and writes 3f.
    QVERIFY(second->toRawData().toByteArray().contains(hex("04013f")));
}

void TestMessages::v3Parts_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    // The parts that replaced those of the message.
    QTest::addColumn<QString>("replaced");

    // The names follow the order of decoding. A failure stops it, so each failing row lists the
    // parts that come before the bad one.
    QTest::newRow("well formed") << v3Message() << true << "version,header,usm,scoped";
    // The version itself is fine but is not stored: the number of children is checked before any
    // part is replaced.
    QTest::newRow("three children") << tlv(0x30, hex("020103") + header() + usm()) << false << "";
    QTest::newRow("version no integer") << tlv(0x30, hex("0400") + header() + usm() + scoped()) << false << "";
    QTest::newRow("header of three children") << v3Message(tlv(0x30, hex("0201070203010000040104")))
                                              << false << "version";
    QTest::newRow("header as SET") << v3Message(tlv(0x31, hex("0201070203010000040104020103"))) << false
                                   << "version";
    QTest::newRow("header msgFlags no OCTET STRING") << v3Message(header("020104")) << false << "version";
    QTest::newRow("security parameters not six children")
        << v3Message(header(), usm(tlv(0x30, hex("0403800001020102020103040475736572" "0400"))))
        << false << "version,header";
    // An empty string, a lone ff that is no complete element and, below, a SEQUENCE not wrapped in
    // an OCTET STRING all fail at the same stage.
    QTest::newRow("security parameters of no octets") << v3Message(header(), hex("0400")) << false
                                                      << "version,header";
    QTest::newRow("security parameters not an element") << v3Message(header(), hex("0401ff")) << false
                                                        << "version,header";
    QTest::newRow("security parameters as SEQUENCE")
        << v3Message(header(), tlv(0x30, hex("04038000010201020201030404757365720400" "0400"))) << false
        << "version,header";
    // The SEQUENCE is one level and the segmented string 32, so 33 in all. Depth is counted afresh
    // for the content of the OCTET STRING, without the levels of the message around it.
    QTest::newRow("security parameters 33 levels deep")
        << v3Message(header(), usm(tlv(0x30, hex("0403800001020102020103040475736572" "0400")
                                                 + segmentedOctets(32))))
        << false << "version,header";
    // 1 + 31 = 32 levels still decode, the same limit as for a whole datagram.
    QTest::newRow("security parameters 32 levels deep")
        << v3Message(header(), usm(tlv(0x30, hex("0403800001020102020103040475736572" "0400")
                                                 + segmentedOctets(31))))
        << true << "version,header,usm,scoped";
    // An encrypted scoped PDU travels as an OCTET STRING. It is not decoded here, but the three
    // parts before it are kept.
    QTest::newRow("encrypted scoped PDU") << v3Message(header(), usm(), tlv(0x04, hex("a1b2c3d4"))) << false
                                          << "version,header,usm";
    QTest::newRow("scoped PDU of two children") << v3Message(header(), usm(), tlv(0x30, hex("04000400")))
                                                << false << "version,header,usm";
    QTest::newRow("scoped PDU with a Trap")
        << v3Message(header(), usm(),
                     tlv(0x30, hex("04000400" "a41606032b060140047f000001020100020100430100" "3000")))
        << false << "version,header,usm";
}

void TestMessages::v3Parts()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(QString, replaced);
    const RawData element = RawData::fromByteArray(input);

    SnmpV3Message message;
    // These marker values occur in no input of the table, so a part that differs from its marker
    // afterwards must have been replaced by the decoder. A new row must avoid them.
    message.setVersion(9);
    message.headerDataRef().setMsgID(-5);
    message.securityParametersRef().setUserName("old");
    message.scopedPduRef().setContextName("old");
    QCOMPARE(decodeV3Message(element, message), ok);

    QStringList parts;
    if (message.version() != 9)
        parts << "version";
    if (message.headerData().msgID() != -5)
        parts << "header";
    if (message.securityParameters().userName() != "old")
        parts << "usm";
    if (message.scopedPdu().contextName() != "old")
        parts << "scoped";
    QCOMPARE(parts.join(','), replaced);

    const std::unique_ptr<SnmpMessage> made(SnmpMessage::fromRawData(element));
    // decodeV3Message may leave a message half replaced; the factory returns a message only if
    // every part decoded.
    QCOMPARE(made != nullptr, ok);
    if (!ok)
        return;
    auto* v3 = static_cast<SnmpV3Message*>(made.get());
    QCOMPARE(v3->version(), 3);
    QCOMPARE(v3->headerData().msgID(), 7);
    QCOMPARE(v3->headerData().msgMaxSize(), 65536);
    QCOMPARE(v3->headerData().msgSecurityModel(), 3);
    QCOMPARE(v3->securityParameters().engineID(), hex("800001"));
    QCOMPARE(v3->securityParameters().engineBoots(), 2);
    QCOMPARE(v3->securityParameters().engineTime(), 3);
    QCOMPARE(v3->securityParameters().userName(), QByteArray("user"));
    QCOMPARE(v3->scopedPdu().contextEngineID(), hex("800001"));
    QCOMPARE(v3->scopedPdu().contextName(), QByteArray("ct"));
    QCOMPARE(v3->pdu().requestId(), 42);
    // pduRef() must reach the PDU inside the scoped PDU, not a separate one.
    QCOMPARE(v3->pduRef().type(), v3->scopedPdu().pdu().type());
    bool encoded = false;
    const RawData back = v3->toRawData(&encoded);
    QVERIFY(encoded);
    // The security parameters come back in their canonical form.
    const std::unique_ptr<SnmpMessage> again(SnmpMessage::fromRawData(back));
    QVERIFY(again);
    QCOMPARE(again->toRawData().toByteArray(), back.toByteArray());
}

void TestMessages::v3Flags()
{
    // Flags 03 set the authentication bit 01 and the privacy bit 02. The scoped PDU is plain all
    // the same, and the message still decodes: its form counts, not the flag.
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(
        RawData::fromByteArray(v3Message(header("040103")))));
    QVERIFY(message);
    const HeaderData h = static_cast<SnmpV3Message*>(message.get())->headerData();
    QVERIFY(h.authFlag());
    QVERIFY(h.privFlag());
    QVERIFY(!h.reportableFlag());

    // An empty flags string is accepted and reads as no flag set.
    const std::unique_ptr<SnmpMessage> empty(SnmpMessage::fromRawData(
        RawData::fromByteArray(v3Message(header("0400")))));
    QVERIFY(empty);
    const HeaderData none = static_cast<SnmpV3Message*>(empty.get())->headerData();
    QVERIFY(none.msgFlags().isEmpty());
    QVERIFY(!none.authFlag() && !none.privFlag() && !none.reportableFlag());

    HeaderData built;
    built.setMsgFlags(char(0x04));
    QCOMPARE(built.msgFlags(), hex("04"));
    QVERIFY(built.reportableFlag() && !built.authFlag() && !built.privFlag());
    // Only the first octet carries flags: 02 sets privacy, and the 01 in the second octet does not
    // set authentication.
    built.setMsgFlags(hex("0201"));
    QVERIFY(built.privFlag() && !built.authFlag());
}

// A community message written straight into one buffer gives the octets it
// was decoded from, and those of the element encoder.
void TestMessages::writtenAtOnce_data()
{
    // There is no canonical column, so each row must already be in the form the encoder writes. A
    // length given in a longer form than needed would fail the comparison.
    QTest::addColumn<QByteArray>("octets");

    // Response: INTEGER 5, OCTET STRING "ab", NULL, noSuchInstance, an OID
    // value; arcs of one to five octets.
    QTest::newRow("v2c response")
        << hex("30630201010403716976a2590204435a0c01020100020100304b300f060a2b06010401a47b0101000201053010060a2b"
               "067f8100ff7f81800004026162300e060a2b8fffffff7f818080000500300606022b068100300e06032b060106072b"
               "06010401a47b");
    QTest::newRow("v1 response, integers at their bounds")
        << hex("304402010004067075626c6963a2370201ff020100020100302c300a06022b06020480000000300a06022b0702047fff"
               "ffff300806022b080202ff7f300806022b0902020080");
    // A segmented OCTET STRING, as an error answer echoes it; a value with a
    // high tag number.
    QTest::newRow("constructed and high-tag values")
        << hex("302e0201010400a227020102020111020101301c300c06022b062406040161040162300c06032b06029f810003010203");
    // A 438-octet value: long-form lengths on it, its binding, the list, the
    // PDU and the message.
    QTest::newRow("long lengths")
        << hex("308201e3020101040b6c6f6e672d6c656e677468a28201cf020101020100020100308201c2308201be06022b06048201b6")
            + QByteArray(438, 'x');
}

void TestMessages::writtenAtOnce()
{
    QFETCH(QByteArray, octets);
    // The decoder's error is checked first, so bad test octets are told apart from a factory that
    // refuses a good element.
    quint8 error = BerOk;
    const RawData element = RawData::fromByteArray(octets, &error);
    QCOMPARE(error, quint8(BerOk));
    const std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(element));
    QVERIFY2(message, "the test's octets do not make a community message");
    // Stays empty if the message is of neither community class, and the comparisons below then
    // fail.
    QByteArray written;
    // encodeCommunityMessage takes the community as octets, so it is converted to Latin-1 here, as
    // toRawData() writes it.
    if (const auto* v1 = dynamic_cast<const SnmpV1Message*>(message.get()))
        written = encodeCommunityMessage(v1->version(), v1->community().toLatin1(), v1->pdu());
    else if (const auto* v2 = dynamic_cast<const SnmpV2Message*>(message.get()))
        written = encodeCommunityMessage(v2->version(), v2->community().toLatin1(), v2->pdu());
    // The first comparison ties the direct writer to the input, the second ties it to the element
    // encoder, so the two ways of writing cannot drift apart.
    QCOMPARE(written.toHex(), octets.toHex());
    QCOMPARE(written.toHex(), message->toRawData().toByteArray().toHex());
}

// Makes a main() without an application object; nothing here needs an event loop. The include
// after it brings in the moc output, needed because the Q_OBJECT class is declared in this source
// file.
QTEST_APPLESS_MAIN(TestMessages)
#include "tst_messages.moc"
