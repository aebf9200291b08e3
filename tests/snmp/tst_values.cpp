// SNMP value codecs: INTEGER, the unsigned types, OCTET STRING, IpAddress,
// BIT STRING, NULL and the exceptions, and the uptime in TimeTicks.

#include "platform.h"
#include "values.h"

#include <QTest>
#include <QSignalSpy>

#include <climits>

using namespace dovav;

namespace {

// Takes a C string, so a QByteArray of hex digits, such as the expected column of a row, also
// passes through its implicit conversion. That lets one literal serve as both the encoder's
// expected output and the decoder's input.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Serializes the whole element, identifier and length included, not just its content. toHex()
// writes lowercase digits without separators, so expected strings must be written the same way.
QByteArray bytes(const RawData& e)
{
    return e.toByteArray().toHex();
}

// An OCTET STRING nested `levels` deep in segments, the innermost "a".
RawData segmented(int levels)
{
    RawData e(BerIdentifier(0, false, 4), new PrimitiveContent(QByteArray("a")));
    // Starts at 1 because the primitive is already level one: segmented(1) is the bare primitive,
    // and segmented(32) wraps it in 31 constructed elements.
    for (int i = 1; i < levels; ++i)
        e = RawData(BerIdentifier(0, true, 4), new ConstructedContent(QVector<RawData>() << e));
    return e;
}

} // namespace

// Each codec is checked against literal BER octets as well as by round trip, so a matching mistake
// in an encoder and its decoder can't cancel out. Qt Test runs the private slots and feeds each
// test the rows of the slot with the same name plus "_data"; a new pair must be declared here to
// run. Output variables start with values that the rows don't expect, which exposes a decoder that
// returns without writing its result.
class TestValues : public QObject {
    Q_OBJECT
private slots:
    void integerEncode_data();
    void integerEncode();
    void integerDecode_data();
    void integerDecode();
    void unsignedEncode_data();
    void unsignedEncode();
    void unsignedDecode_data();
    void unsignedDecode();
    void octetStringDecode_data();
    void octetStringDecode();
    void octetStringEncode();
    void octetStringDepth();
    void ipAddressEncode_data();
    void ipAddressEncode();
    void ipAddressDecode_data();
    void ipAddressDecode();
    void bitString_data();
    void bitString();
    void emptyValues_data();
    void emptyValues();
    void uptime();
};

// Expected content is the shortest two's complement form. -128 fits in one octet (80), while -129
// needs two (ff7f).
void TestValues::integerEncode_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("-2^31") << INT_MIN << QByteArray("020480000000");
    QTest::newRow("-129") << -129 << QByteArray("0202ff7f");
    QTest::newRow("-128") << -128 << QByteArray("020180");
    QTest::newRow("-1") << -1 << QByteArray("0201ff");
    QTest::newRow("0") << 0 << QByteArray("020100");
    QTest::newRow("127") << 127 << QByteArray("02017f");
    // The leading 00 keeps the value positive: 80 alone would read back as -128. 65535 gets a
    // third octet for the same reason.
    QTest::newRow("128") << 128 << QByteArray("02020080");
    QTest::newRow("256") << 256 << QByteArray("02020100");
    QTest::newRow("65535") << 65535 << QByteArray("020300ffff");
    QTest::newRow("2^31-1") << INT_MAX << QByteArray("02047fffffff");
}

void TestValues::integerEncode()
{
    QFETCH(int, value);
    QFETCH(QByteArray, expected);
    // Starts from a constructed element with a foreign identifier, so the encoder has to replace
    // the identifier and the content, not just fill in an empty element.
    RawData e(BerIdentifier(2, true, 9), new ConstructedContent);
    QVERIFY(encodeInteger(value, e));
    QCOMPARE(bytes(e), expected);
    int back = 12345;
    QVERIFY(decodeInteger(RawData::fromByteArray(hex(expected)), back));
    QCOMPARE(back, value);
}

// The decoder looks at the content and not at the identifier, and it accepts longer forms than the
// encoder writes. Refused rows expect the value 0.
void TestValues::integerDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    // The minimal form the value encodes back to (when ok).
    QTest::addColumn<QByteArray>("canonical");

    QTest::newRow("-1") << hex("0201ff") << true << -1 << QByteArray("0201ff");
    QTest::newRow("128") << hex("02020080") << true << 128 << QByteArray("02020080");
    QTest::newRow("no content octets") << hex("0200") << false << 0 << QByteArray();
    // Refused for its length alone, as the octets amount to 1. Five octets is the longest content
    // accepted.
    QTest::newRow("six octets") << hex("0206000000000001") << false << 0 << QByteArray();
    QTest::newRow("Counter32 identifier") << hex("410105") << true << 5 << QByteArray("020105");
    // Read as a number whatever the identifier says: 01 02 is 1 * 256 + 2 = 258. Encoding it again
    // gives the INTEGER identifier 02.
    QTest::newRow("OCTET STRING identifier") << hex("04020102") << true << 258 << QByteArray("02020102");
    QTest::newRow("non-minimal 5") << hex("02020005") << true << 5 << QByteArray("020105");
    QTest::newRow("five octets, -2^31") << hex("0205ff80000000") << true << INT_MIN << QByteArray("020480000000");
    QTest::newRow("five octets, 2^31-1") << hex("0205007fffffff") << true << INT_MAX << QByteArray("02047fffffff");
    // With five octets the range decides: 00 80000000 is 2147483648, one more than INT_MAX, while
    // the row above it just fits. The negative side ends likewise at -2^31.
    QTest::newRow("five octets, 2^31") << hex("02050080000000") << false << 0 << QByteArray();
    QTest::newRow("five octets, 2^32-1") << hex("020500ffffffff") << false << 0 << QByteArray();
    QTest::newRow("five octets, -2^31-1") << hex("0205ff7fffffff") << false << 0 << QByteArray();
    QTest::newRow("constructed") << hex("3003020105") << false << 0 << QByteArray();
}

void TestValues::integerDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(QByteArray, canonical);
    // No row expects 777, so the comparison below also proves that a failed decode sets the output
    // to 0 and doesn't leave it alone.
    int value = 777;
    QCOMPARE(decodeInteger(RawData::fromByteArray(input), value), ok);
    QTEST(value, "value");
    if (ok) {
        RawData e;
        encodeInteger(value, e);
        QCOMPARE(bytes(e), canonical);
    }
}

// Unsigned values are still written as signed BER integers, so a set top bit costs a leading 00.
// 255 becomes 00ff, and the largest 32-bit value takes five octets.
void TestValues::unsignedEncode_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("Counter32 0") << "Counter32" << quint64(0) << QByteArray("410100");
    QTest::newRow("Counter32 255") << "Counter32" << quint64(255) << QByteArray("410200ff");
    QTest::newRow("Counter32 2^32-1") << "Counter32" << quint64(0xFFFFFFFFu) << QByteArray("410500ffffffff");
    QTest::newRow("Gauge32 127") << "Gauge32" << quint64(127) << QByteArray("42017f");
    QTest::newRow("Gauge32 65536") << "Gauge32" << quint64(65536) << QByteArray("4203010000");
    QTest::newRow("TimeTicks 1234") << "TimeTicks" << quint64(1234) << QByteArray("430204d2");
    // TimeTicks goes through the codec as a 64-bit value, so 2^32 is encoded in full and not
    // wrapped or refused.
    QTest::newRow("TimeTicks 2^32") << "TimeTicks" << quint64(0x100000000ull) << QByteArray("43050100000000");
    QTest::newRow("Counter64 0") << "Counter64" << quint64(0) << QByteArray("460100");
    // Eight octets of value plus the leading 00 give nine, the longest content a Counter64 can
    // need.
    QTest::newRow("Counter64 2^63") << "Counter64" << quint64(0x8000000000000000ull)
                                    << QByteArray("4609008000000000000000");
    QTest::newRow("Counter64 2^64-1") << "Counter64" << quint64(~0ull) << QByteArray("460900ffffffffffffffff");
}

void TestValues::unsignedEncode()
{
    QFETCH(QString, type);
    QFETCH(quint64, value);
    QFETCH(QByteArray, expected);
    RawData e;
    quint64 back = 1;
    // The 32-bit codecs need a quint32 output, so their result is widened into back for the shared
    // comparison. Rows of these two types must stay below 2^32: the cast would turn 2^32 into 0
    // and the last check would fail.
    if (type == "Counter32" || type == "Gauge32") {
        quint32 narrow = 1;
        QVERIFY(type == "Counter32" ? encodeCounter32(quint32(value), e) : encodeGauge32(quint32(value), e));
        QVERIFY(type == "Counter32" ? decodeCounter32(e, narrow) : decodeGauge32(e, narrow));
        back = narrow;
    } else {
        QVERIFY(type == "TimeTicks" ? encodeTimeTicks(value, e) : encodeCounter64(value, e));
        QVERIFY(type == "TimeTicks" ? decodeTimeTicks(e, back) : decodeCounter64(e, back));
    }
    QCOMPARE(bytes(e), expected);
    QCOMPARE(back, value);
}

// Each type has a limit on content length and one on range, and refused rows expect 0. As with
// INTEGER, the identifier isn't checked, but a constructed element is refused.
void TestValues::unsignedDecode_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint64>("value");

    QTest::newRow("Counter32, INTEGER identifier") << "Counter32" << hex("020105") << true << quint64(5);
    // A sender may leave out the leading 00. The single octet 80 then counts as 128, where the
    // INTEGER decoder would make it -128.
    QTest::newRow("Counter32, top bit read unsigned") << "Counter32" << hex("410180") << true << quint64(128);
    QTest::newRow("Counter32, four octets") << "Counter32" << hex("4104ffffffff") << true << quint64(0xFFFFFFFFu);
    QTest::newRow("Counter32, five octets 2^32-1") << "Counter32" << hex("410500ffffffff") << true
                                                   << quint64(0xFFFFFFFFu);
    // Five octets are allowed, but only when the first adds nothing: 01 00000000 is 2^32 and no
    // longer fits in 32 bits.
    QTest::newRow("Counter32, five octets 2^32") << "Counter32" << hex("41050100000000") << false << quint64(0);
    QTest::newRow("Counter32, six octets") << "Counter32" << hex("4106000000000001") << false << quint64(0);
    QTest::newRow("Counter32, no octets") << "Counter32" << hex("4100") << false << quint64(0);
    QTest::newRow("Gauge32, five octets 2^32") << "Gauge32" << hex("42050100000000") << false << quint64(0);
    QTest::newRow("Gauge32, constructed") << "Gauge32" << hex("6203020101") << false << quint64(0);
    QTest::newRow("TimeTicks, nine octets 2^63") << "TimeTicks" << hex("4309008000000000000000") << true
                                                 << quint64(0x8000000000000000ull);
    QTest::newRow("TimeTicks, nine octets 2^64") << "TimeTicks" << hex("4309010000000000000000") << false
                                                 << quint64(0);
    QTest::newRow("Counter64, nine octets 2^64-1") << "Counter64" << hex("460900ffffffffffffffff") << true
                                                   << quint64(~0ull);
    QTest::newRow("Counter64, nine octets 2^64") << "Counter64" << hex("4609010000000000000000") << false
                                                 << quint64(0);
    // The value would be 1, yet ten octets are over the limit of nine, so leading zeros don't
    // excuse any length.
    QTest::newRow("Counter64, ten octets") << "Counter64" << hex("460a00000000000000000001") << false
                                           << quint64(0);
}

void TestValues::unsignedDecode()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    const RawData e = RawData::fromByteArray(input);
    quint64 value = 99;
    bool result;
    if (type == "Counter32" || type == "Gauge32") {
        // Starts at 99 like value, so that a 32-bit decoder which fails without writing 0 is
        // noticed after the widening too.
        quint32 narrow = 99;
        result = type == "Counter32" ? decodeCounter32(e, narrow) : decodeGauge32(e, narrow);
        value = narrow;
    } else {
        result = type == "TimeTicks" ? decodeTimeTicks(e, value) : decodeCounter64(e, value);
    }
    QCOMPARE(result, ok);
    QTEST(value, "value");
}

// Unlike the integer decoders, this one checks the outer identifier, both class and tag. Segments
// of a constructed string are joined in order, at any nesting up to the limit tested in
// octetStringDepth.
void TestValues::octetStringDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<QString>("text");

    QTest::newRow("primitive") << hex("0403616263") << true << hex("616263") << "abc";
    QTest::newRow("empty") << hex("0400") << true << QByteArray() << "";
    QTest::newRow("two segments") << hex("2406040161040162") << true << hex("6162") << "ab";
    // Only the outer identifier counts: the segments here are tagged 02 and 05, and their contents
    // 61 and 62 are still joined to "ab".
    QTest::newRow("segments of any identifier") << hex("2406020161050162") << true << hex("6162") << "ab";
    QTest::newRow("nested segments") << hex("24082403040161040162") << true << hex("6162") << "ab";
    QTest::newRow("indefinite segments") << hex("24800401610401620000") << true << hex("6162") << "ab";
    // The two overloads differ here. The QByteArray keeps all three octets, while the QString
    // stops before the zero.
    QTest::newRow("zero octet ends the text") << hex("0403610062") << true << hex("610062") << "a";
    QTest::newRow("UTF-8") << hex("0402c3a9") << true << hex("c3a9") << QString(QChar(0xE9));
    QTest::newRow("INTEGER") << hex("020161") << false << QByteArray() << "";
    // 44 has the tag number 4 of an OCTET STRING but the application class, so matching the tag
    // alone would not be enough.
    QTest::newRow("application 4") << hex("440161") << false << QByteArray() << "";
}

void TestValues::octetStringDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    const RawData e = RawData::fromByteArray(input);
    // Both outputs begin filled, so the refused rows show that failure empties them.
    QByteArray octets("stale");
    QString text("stale");
    QCOMPARE(decodeOctetString(e, octets), ok);
    QCOMPARE(decodeOctetString(e, text), ok);
    QTEST(octets, "octets");
    QTEST(text, "text");
}

void TestValues::octetStringEncode()
{
    RawData e;
    QVERIFY(encodeOctetString(hex("00ff"), e));
    QCOMPARE(bytes(e), QByteArray("040200ff"));
    // Text is written as Latin-1, with one octet e9 for the accented letter. The decoder's "UTF-8"
    // row takes the two octets c3a9 for the same letter, so text encoding and decoding are not
    // mirror images outside ASCII.
    QVERIFY(encodeOctetString(QString::fromUtf8("caf\xc3\xa9"), e));
    QCOMPARE(bytes(e), QByteArray("0404636166e9"));
    // Outside Latin-1: "?".
    QVERIFY(encodeOctetString(QString::fromUtf8("\xe2\x82\xac" "1"), e));
    QCOMPARE(bytes(e), QByteArray("04023f31"));
    // The const char* overload measures the string up to its first zero, so "cd" is dropped. Data
    // with embedded zeros has to go through the QByteArray overload, as in the first case.
    QVERIFY(encodeOctetString("ab\0cd", e));
    QCOMPARE(bytes(e), QByteArray("04026162"));
    // The cast picks the const char* overload among the several that exist. A null pointer encodes
    // as an empty string and counts as success.
    QVERIFY(encodeOctetString(static_cast<const char*>(nullptr), e));
    QCOMPARE(bytes(e), QByteArray("0400"));
}

void TestValues::octetStringDepth()
{
    QByteArray octets;
    // The limit is 32 levels with the innermost primitive counted, which bounds how deep nested
    // input can take the decoder.
    QVERIFY(decodeOctetString(segmented(32), octets));
    QCOMPARE(octets, QByteArray("a"));
    QVERIFY(!decodeOctetString(segmented(33), octets));
    // octets still held "a" from the successful call, so this shows that exceeding the depth
    // clears it.
    QVERIFY(octets.isEmpty());
    // A segment without content.
    const RawData hollow(BerIdentifier(0, true, 4), new ConstructedContent(QVector<RawData>() << RawData()));
    QVERIFY(!decodeOctetString(hollow, octets));
    // An element with no content object is refused, which is not the same as the parsed 0400,
    // whose content is present but has zero length.
    QVERIFY(!decodeOctetString(RawData(BerIdentifier(0, false, 4)), octets));
}

void TestValues::ipAddressEncode_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("IPv4") << "192.168.1.10" << QByteArray("4004c0a8010a");
    QTest::newRow("broadcast") << "255.255.255.255" << QByteArray("4004ffffffff");
    QTest::newRow("null") << "" << QByteArray("400400000000");
    QTest::newRow("IPv4-mapped IPv6") << "::ffff:10.0.0.1" << QByteArray("40040a000001");
    QTest::newRow("IPv6") << "fe80::1" << QByteArray("400400000000");
}

void TestValues::ipAddressEncode()
{
    QFETCH(QString, address);
    RawData e;
    QVERIFY(encodeIpAddress(QHostAddress(address), e));
    QTEST(bytes(e), "expected");
}

// A wrong identifier or a constructed element is a failure, but a wrong length is not: the decoder
// then returns true with a null address. Callers that need a real address must test isNull() as
// well.
void TestValues::ipAddressDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    // Empty for the null address.
    QTest::addColumn<QString>("address");

    QTest::newRow("IPv4") << hex("4004c0a8010a") << true << "192.168.1.10";
    QTest::newRow("OCTET STRING") << hex("0404c0a8010a") << false << "";
    QTest::newRow("constructed") << hex("6006040401020304") << false << "";
    QTest::newRow("no octets") << hex("4000") << true << "";
    QTest::newRow("five octets") << hex("40050102030405") << true << "";
}

void TestValues::ipAddressDecode()
{
    QFETCH(QByteArray, input);
    const RawData e = RawData::fromByteArray(input);
    QFETCH(QString, address);
    // Begins as a valid address, so the null results below must have been written by the decoder.
    QHostAddress decoded("1.1.1.1");
    QTEST(decodeIpAddress(e, decoded), "ok");
    QCOMPARE(decoded, QHostAddress(address));
    QCOMPARE(decoded.isNull(), address.isEmpty());
    // The overload that returns the address has no success flag: a refused element and one of the
    // wrong length both come back as null.
    QCOMPARE(decodeIpAddress(e), QHostAddress(address));
}

// Bit i goes into octet i / 8 with the weight 1 << (i % 8), so bit 0 is the lowest bit of the
// first octet. Bit 9 lands in the second octet with weight 2, giving 0002.
void TestValues::bitString_data()
{
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QByteArray>("encoded");
    // The bits read back: whole octets.
    QTest::addColumn<QString>("decoded");

    QTest::newRow("empty") << "" << QByteArray("0300") << "";
    QTest::newRow("bit 0") << "1" << QByteArray("030101") << "10000000";
    QTest::newRow("bits 0 and 7") << "10000001" << QByteArray("030181") << "10000001";
    // The bit count isn't preserved: 10 bits fill two octets and come back as 16, with the added
    // ones clear.
    QTest::newRow("bit 9 of 10") << "0000000001" << QByteArray("03020002") << "0000000001000000";
}

void TestValues::bitString()
{
    QFETCH(QString, bits);
    QFETCH(QByteArray, encoded);
    QFETCH(QString, decoded);
    QBitArray array(bits.size());
    for (int i = 0; i < bits.size(); ++i)
        array.setBit(i, bits.at(i) == QLatin1Char('1'));
    RawData e;
    QVERIFY(encodeBitString(array, e));
    QCOMPARE(bytes(e), encoded);
    // Three set bits match no row, so even the empty row proves that the old contents are
    // replaced.
    QBitArray back(3, true);
    QVERIFY(decodeBitString(e, back));
    QString text;
    for (int i = 0; i < back.size(); ++i)
        text += back.testBit(i) ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(text, decoded);

    QVERIFY(!decodeBitString(RawData::fromByteArray(hex("040101")), back));
    QVERIFY(back.isEmpty());
    // The identifier 23 is a BIT STRING in constructed form, which is refused here although OCTET
    // STRING accepts segments.
    QVERIFY(!decodeBitString(RawData::fromByteArray(hex("2303030101")), back));
}

// The testers look at class and tag number only. The extra inputs therefore vary what should be
// ignored: the constructed bit, as in 2500, or content that such a value normally lacks, as in
// 810161.
void TestValues::emptyValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("encoded");
    // Elements the test accepts: class and tag count, nothing else.
    QTest::addColumn<QByteArray>("alsoAccepted");

    QTest::newRow("NULL") << "null" << QByteArray("0500") << hex("2500");
    QTest::newRow("noSuchObject") << "noSuchObject" << QByteArray("8000") << hex("a0020500");
    QTest::newRow("noSuchInstance") << "noSuchInstance" << QByteArray("8100") << hex("810161");
    QTest::newRow("endOfMibView") << "endOfMibView" << QByteArray("8200") << hex("a200");
    QTest::newRow("end-of-contents") << "endOfContents" << QByteArray("0000") << hex("2000");
}

void TestValues::emptyValues()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, alsoAccepted);
    using Encode = bool (*)(RawData&);
    using Test = bool (*)(const RawData&);
    // Pairs each encoder with its tester under the name used in the kind column. A row whose kind
    // isn't a key here would get a pair of null function pointers, and the test would crash on
    // calling them.
    const QMap<QString, QPair<Encode, Test>> codecs {
        { "null", { encodeNull, isNullValue } },
        { "noSuchObject", { encodeNoSuchObject, isNoSuchObject } },
        { "noSuchInstance", { encodeNoSuchInstance, isNoSuchInstance } },
        { "endOfMibView", { encodeEndOfMibView, isEndOfMibView } },
        { "endOfContents", { encodeEndOfContents, isEndOfContents } },
    };
    const auto codec = codecs.value(kind);
    // Starts as an INTEGER with content, so the isNull() check below shows that the encoder
    // removes the content along with changing the identifier.
    RawData e = RawData::fromByteArray(hex("020101"));
    QVERIFY(codec.first(e));
    QVERIFY(e.isNull());
    QCOMPARE(bytes(e), encoded);
    // Runs all the testers on each value, so exactly the matching one may say yes. Both the
    // element just built, which has no content, and one parsed from its octets are tried.
    for (auto it = codecs.cbegin(); it != codecs.cend(); ++it) {
        QCOMPARE(it.value().second(e), it.key() == kind);
        QCOMPARE(it.value().second(RawData::fromByteArray(hex(encoded))), it.key() == kind);
    }
    QVERIFY(codec.second(RawData::fromByteArray(alsoAccepted)));
    QVERIFY(!codec.second(RawData::fromByteArray(hex("020100"))));
}

// Milliseconds become hundredths of a second by integer division: 12345 / 10 gives 1234, with the
// remainder dropped.
void TestValues::uptime()
{
    platform::setUptimeSource([] { return qint64(12345); });
    QCOMPARE(uptimeTicks(), quint64(1234));
    // The tick is a 32-bit millisecond counter.
    platform::setUptimeSource([] { return qint64(0x100000000ll) + 12345; });
    QCOMPARE(uptimeTicks(), quint64(1234));
    // The wrap happens in milliseconds, before the division. The largest tick count is thus
    // 4294967295 / 10 = 429496729, after which it restarts from 0, well short of the 32-bit limit
    // of TimeTicks.
    platform::setUptimeSource([] { return qint64(0xFFFFFFFFll); });
    QCOMPARE(uptimeTicks(), quint64(429496729));
    // Passing an empty function takes the fixed clock out again, so it doesn't stay installed
    // after the test.
    platform::setUptimeSource({});
}

// Runs the tests without creating an application object, so a test added here can't count on one.
// The moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestValues)
#include "tst_values.moc"
