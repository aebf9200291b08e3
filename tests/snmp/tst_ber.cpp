// BER identifiers, lengths and elements: decoding from any octets, error
// codes and octets consumed, and the canonical re-encoding.

#include "berdescribe.h"
#include "rawdata.h"

#include <QDataStream>
#include <QTest>
#include <QSignalSpy>

using namespace dovav;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The repetition count applies to the decoded octets, so "2480" repeated 32 times gives 64 octets.
QByteArray repeated(const char* hexText, int times)
{
    return hex(hexText).repeated(times);
}

// `inner` wrapped `times` in definite constructed elements of identifier `id`.
QByteArray wrapped(QByteArray inner, char id, int times)
{
    // The length is written as one octet, which is right up to 127 octets of content. At 128 it
    // would become 80, the mark of an indefinite length, so deeper nesting needs another way to
    // write lengths.
    for (int i = 0; i < times; ++i)
        inner = QByteArray(1, id) + QByteArray(1, char(inner.size())) + inner;
    return inner;
}

// `levels` nested definite SEQUENCEs around 05 00, counting the NULL.
QByteArray nestedDefinite(int levels)
{
    // The NULL is itself a level, hence one wrapper fewer: 32 levels are 31 SEQUENCEs around 05
    // 00, 2 + 31 * 2 = 64 octets.
    return wrapped(hex("0500"), 0x30, levels - 1);
}

// Works for whatever type has an encode() that takes a QDataStream pointer; here these are
// BerIdentifier and BerLength.
template <typename Codec>
QByteArray encoded(const Codec& codec)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    codec.encode(&stream);
    return out;
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data; elementEncode and
// sharedContent have no rows and run once. The error column holds the decoder's code: in these
// rows 4 stands for a bad identifier, 3 for a bad length, 1 for content that ends early or does
// not fit, and 2 for nesting that is too deep.
class TestBer : public QObject {
    Q_OBJECT
private slots:
    void identifierDecode_data();
    void identifierDecode();
    void identifierEncode_data();
    void identifierEncode();
    void lengthDecode_data();
    void lengthDecode();
    void lengthEncode_data();
    void lengthEncode();
    void elementDecode_data();
    void elementDecode();
    void elementEncode();
    void sharedContent();
    void sequence_data();
    void sequence();
};

void TestBer::identifierDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<int>("cls");
    QTest::addColumn<bool>("constructed");
    QTest::addColumn<quint64>("tag");

    QTest::newRow("empty") << QByteArray() << 4 << 0 << 0 << false << quint64(0);
    QTest::newRow("INTEGER") << hex("02") << 0 << 1 << 0 << false << quint64(2);
    QTest::newRow("SEQUENCE") << hex("30") << 0 << 1 << 0 << true << quint64(16);
    QTest::newRow("IpAddress") << hex("40") << 0 << 1 << 1 << false << quint64(0);
    QTest::newRow("Response PDU") << hex("a2") << 0 << 1 << 2 << true << quint64(2);
    QTest::newRow("private 30") << hex("de") << 0 << 1 << 3 << false << quint64(30);
    // Low five bits of all ones announce a tag in groups of seven bits, where the top bit means
    // that another group follows: 81 00 is 1 * 128 + 0.
    QTest::newRow("tag 128") << hex("1f8100") << 0 << 3 << 0 << false << quint64(128);
    QTest::newRow("tag 128, context constructed") << hex("bf8100") << 0 << 3 << 2 << true << quint64(128);
    // A leading group of zero adds nothing to the value; it is accepted and counted as consumed.
    QTest::newRow("tag 128, leading zero group") << hex("1f808100") << 0 << 4 << 0 << false << quint64(128);
    QTest::newRow("high tag cut short") << hex("1f81") << 4 << 2 << 0 << false << quint64(1);
    QTest::newRow("high tag, no group") << hex("1f") << 4 << 1 << 0 << false << quint64(0);
    // The groups 8f ff ff ff 7f hold 15 * 2^28 plus 28 one bits, exactly 2^32-1. The next row
    // starts with 90, 16 * 2^28 = 2^32, and is refused.
    QTest::newRow("largest tag 2^32-1") << hex("1f8fffffff7f") << 0 << 6 << 0 << false << quint64(0xFFFFFFFFu);
    QTest::newRow("tag 2^32 refused") << hex("1f9080808000") << 4 << 6 << 0 << false << quint64(0x100000000ull);
    // Thirteen octets without a last group: decoding must give up at the fifth group, where the
    // value passes 32 bits, so it consumes 1 + 5 = 6 octets and does not run on to the end.
    QTest::newRow("endless high tag refused") << repeated("9f", 1) + repeated("ff", 12) << 4 << 6 << 2 << false
                                              << quint64(0x7FFFFFFFFull);
}

void TestBer::identifierDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(int, error);
    QFETCH(int, consumed);
    QDataStream stream(input);
    // Starts with values unlike those most rows expect, so a field that decode() leaves untouched
    // shows up.
    BerIdentifier id(3, true, 99);
    const BerResult r = id.decode(&stream);
    QCOMPARE(int(r.first), error);
    QCOMPARE(int(r.second), consumed);
    // Class and constructed bit come from the first octet, so they must be right even when the tag
    // behind it fails. Without input there is no such octet and they are not compared.
    if (error == 0 || input.size() > 0) {
        QTEST(int(id.berClass), "cls");
        QTEST(id.constructed, "constructed");
    }
    // After a failed decode of non-empty input the tag is not compared; with empty input it must
    // have been reset from 99 to 0.
    if (error == 0)
        QTEST(id.tag, "tag");
    else if (input.isEmpty())
        QCOMPARE(id.tag, quint64(0));
}

void TestBer::identifierEncode_data()
{
    QTest::addColumn<int>("cls");
    QTest::addColumn<bool>("constructed");
    QTest::addColumn<quint64>("tag");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("NULL") << 0 << false << quint64(5) << hex("05");
    QTest::newRow("SEQUENCE") << 0 << true << quint64(16) << hex("30");
    QTest::newRow("Counter64") << 1 << false << quint64(6) << hex("46");
    QTest::newRow("GetBulk") << 2 << true << quint64(5) << hex("a5");
    QTest::newRow("tag 30") << 0 << false << quint64(30) << hex("1e");
    // Tag 30 is the last that fits in the first octet. The five-bit value 31 is the escape to the
    // long form, so tag 31 itself already needs a second octet.
    QTest::newRow("tag 31") << 0 << false << quint64(31) << hex("1f1f");
    QTest::newRow("tag 127") << 0 << false << quint64(127) << hex("1f7f");
    QTest::newRow("tag 128") << 0 << false << quint64(128) << hex("1f8100");
    QTest::newRow("tag 255") << 0 << false << quint64(255) << hex("1f817f");
    // Class 3 gives c0, the constructed bit 20 and the escape 1f, together ff.
    QTest::newRow("tag 2^32-1") << 3 << true << quint64(0xFFFFFFFFu) << hex("ff8fffffff7f");
}

void TestBer::identifierEncode()
{
    QFETCH(int, cls);
    QFETCH(bool, constructed);
    QFETCH(quint64, tag);
    QFETCH(QByteArray, expected);
    const BerIdentifier id(quint8(cls), constructed, tag);
    QCOMPARE(encoded(id).toHex(), expected.toHex());

    // Decoding the expected octets must consume each of them and return an equal identifier.
    QDataStream stream(expected);
    BerIdentifier back;
    QCOMPARE(back.decode(&stream), BerResult(0, quint32(expected.size())));
    QVERIFY(back == id);
}

void TestBer::lengthDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<bool>("indefinite");
    QTest::addColumn<quint32>("length");

    QTest::newRow("empty") << QByteArray() << 3 << 0 << false << 0u;
    QTest::newRow("0") << hex("00") << 0 << 1 << false << 0u;
    QTest::newRow("127") << hex("7f") << 0 << 1 << false << 127u;
    // 80 has no length octets behind it: it sets the flag, and the length stays 0.
    QTest::newRow("indefinite") << hex("80") << 0 << 1 << true << 0u;
    QTest::newRow("128") << hex("8180") << 0 << 2 << false << 128u;
    QTest::newRow("255") << hex("81ff") << 0 << 2 << false << 255u;
    QTest::newRow("256") << hex("820100") << 0 << 3 << false << 256u;
    QTest::newRow("65535") << hex("82ffff") << 0 << 3 << false << 65535u;
    QTest::newRow("65536") << hex("83010000") << 0 << 4 << false << 65536u;
    // Lengths longer than needed are accepted when decoding, as here and in the 81 05 row below.
    QTest::newRow("256 in four octets") << hex("8400000100") << 0 << 5 << false << 256u;
    QTest::newRow("2^32-1") << hex("84ffffffff") << 0 << 5 << false << 0xFFFFFFFFu;
    QTest::newRow("5 in long form") << hex("8105") << 0 << 2 << false << 5u;
    // More than four length octets are fine while the value fits in 32 bits: 85 00 00 00 01 00 is
    // 256, while 85 01 00 00 00 00 is 2^32 and fails.
    QTest::newRow("five octets, 256") << hex("850000000100") << 0 << 6 << false << 256u;
    QTest::newRow("five octets, 2^32-1") << hex("8500ffffffff") << 0 << 6 << false << 0xFFFFFFFFu;
    QTest::newRow("five octets, 2^32 refused") << hex("850100000000") << 3 << 6 << false << 0u;
    // The largest count the first octet can give: ff means 127 length octets, here 126 zeros and
    // 2a, so 42 after 128 octets.
    QTest::newRow("127 length octets") << hex("ff") + QByteArray(126, '\0') + hex("2a") << 0 << 128 << false << 42u;
    QTest::newRow("127 length octets cut short") << hex("ff") + QByteArray(126, '\0') << 3 << 127 << false << 0u;
    QTest::newRow("cut short") << hex("8201") << 3 << 2 << false << 0u;
}

void TestBer::lengthDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(int, error);
    QDataStream stream(input);
    BerLength len;
    const BerResult r = len.decode(&stream);
    QCOMPARE(int(r.first), error);
    QTEST(int(r.second), "consumed");
    // After an error just the code and the octets consumed are compared, not the fields.
    if (error == 0) {
        QTEST(len.indefinite, "indefinite");
        QTEST(len.length, "length");
    }
}

void TestBer::lengthEncode_data()
{
    QTest::addColumn<bool>("indefinite");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QByteArray>("expected");

    // Encoding picks the shortest form: one octet up to 127, then 81, 82, 83 or 84 followed by as
    // many length octets as the value needs.
    QTest::newRow("0") << false << 0u << hex("00");
    QTest::newRow("127") << false << 127u << hex("7f");
    QTest::newRow("128") << false << 128u << hex("8180");
    QTest::newRow("255") << false << 255u << hex("81ff");
    QTest::newRow("256") << false << 256u << hex("820100");
    QTest::newRow("65535") << false << 65535u << hex("82ffff");
    QTest::newRow("65536") << false << 65536u << hex("83010000");
    QTest::newRow("2^32-1") << false << 0xFFFFFFFFu << hex("84ffffffff");
    QTest::newRow("indefinite") << true << 0u << hex("80");
}

void TestBer::lengthEncode()
{
    QFETCH(bool, indefinite);
    QFETCH(quint32, length);
    BerLength len;
    len.indefinite = indefinite;
    len.length = length;
    QTEST(encoded(len), "expected");
}

void TestBer::elementDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<QString>("tree");
    // The canonical encoding of what was decoded (only checked on success).
    QTest::addColumn<QByteArray>("canonical");

    // An identifier that fails leaves the element without content, shown as "-". Once the
    // identifier is read, a failing length leaves empty content instead, as "U4:" below shows.
    QTest::newRow("empty") << QByteArray() << 4 << 0 << "U0-" << QByteArray();
    QTest::newRow("high tag cut short") << hex("1f81") << 4 << 2 << "U1-" << QByteArray();
    QTest::newRow("NULL") << hex("0500") << 0 << 2 << "U5:" << hex("0500");
    QTest::newRow("trailing octets ignored") << hex("0500ffff") << 0 << 2 << "U5:" << hex("0500");
    QTest::newRow("tag 128") << hex("1f810000") << 0 << 4 << "U128:" << hex("1f810000");
    QTest::newRow("tag 2^32-1") << hex("1f8fffffff7f00") << 0 << 7 << "U4294967295:" << hex("1f8fffffff7f00");
    QTest::newRow("tag 2^32") << hex("1f908080800000") << 4 << 6 << QString() << QByteArray();
    QTest::newRow("length cut short") << hex("048201") << 3 << 3 << "U4:" << QByteArray();
    // Content that ends early is an error, but the octets that were there stay in the element.
    QTest::newRow("content cut short") << hex("04056162") << 1 << 4 << "U4:6162" << QByteArray();
    QTest::newRow("length 81 05") << hex("0481056162636465") << 0 << 8 << "U4:6162636465" << hex("04056162636465");
    QTest::newRow("length with five octets") << hex("04850000000002aabb") << 0 << 9 << "U4:aabb" << hex("0402aabb");
    QTest::newRow("length above 32 bits") << hex("0485010000000061") << 3 << 7 << "U4:" << QByteArray();
    QTest::newRow("length 2^31-1 over two octets") << hex("04847fffffff6162") << 1 << 8 << "U4:6162" << QByteArray();
    // 2^31 does not fit in a signed 32-bit count. The content stays empty here, while 2^31-1 in
    // the row above still takes the two octets present.
    QTest::newRow("length 2^31 reads nothing") << hex("0484800000006162") << 1 << 6 << "U4:" << QByteArray();
    QTest::newRow("empty primitive") << hex("0400") << 0 << 2 << "U4:" << hex("0400");
    QTest::newRow("empty constructed") << hex("3000") << 0 << 2 << "U16c{}" << hex("3000");
    QTest::newRow("SEQUENCE, one child") << hex("3003020105") << 0 << 5 << "U16c{U2:05}" << hex("3003020105");
    // The parent announces 4 octets but its children take 3 + 3 = 6. Both children are kept and
    // the overrun is reported as an error.
    QTest::newRow("child overruns its parent") << hex("3004020105020106") << 1 << 8 << "U16c{U2:05,U2:06}"
                                               << QByteArray();
    // The second child announces 6 octets and has one. Unlike a child that overruns its parent, a
    // child that fails itself is left out of the tree.
    QTest::newRow("child content cut short") << hex("3005020105020601") << 1 << 8 << "U16c{U2:05}" << QByteArray();
    // The child's own error code reaches the caller, 4 for its identifier here and 3 for its
    // length in the next row.
    QTest::newRow("child identifier cut short") << hex("30031f") << 4 << 3 << "U16c{}" << QByteArray();
    QTest::newRow("child length cut short") << hex("3003048201") << 3 << 5 << "U16c{}" << QByteArray();
    QTest::newRow("child tag above 32 bits") << hex("30071f908080800000") << 4 << 8 << "U16c{}" << QByteArray();
    QTest::newRow("constructed, stream ends") << hex("30050201") << 1 << 4 << "U16c{}" << QByteArray();
    // A whole message behind an outer length far beyond the octets: not a whole element.
    QTest::newRow("outer length 2^32-1, a message inside")
        << hex("3084ffffffff" "020101" "0403716976" "a00b020101020100020100" "3000") << 1 << 27
        << QString() << QByteArray();
    // The closing 00 00 counts as consumed but is no child, and the canonical form has a definite
    // length: 24 80 becomes 24 03.
    QTest::newRow("indefinite constructed") << hex("2480040161" "0000") << 0 << 7 << "U4c{U4:61}" << hex("2403040161");
    // The end marker is recognised with the constructed bit set too, so 20 00 closes the element.
    QTest::newRow("indefinite, constructed end marker") << hex("3080050020" "00") << 0 << 6 << "U16c{U5:}"
                                                        << hex("30020500");
    QTest::newRow("indefinite, nested") << hex("30803080050000000000") << 0 << 10 << "U16c{U16c{U5:}}"
                                        << hex("300430020500");
    QTest::newRow("indefinite constructed, no end") << hex("30800500") << 1 << 4 << "U16c{U5:}" << QByteArray();
    QTest::newRow("indefinite primitive") << hex("048061626364" "0000") << 0 << 8 << "U4:61626364"
                                          << hex("040461626364");
    // Content of an indefinite primitive is taken in pairs until a pair is 00 00. Three octets
    // shift the marker: 61 62, then 63 00, then a lone 00, so the end is not found.
    QTest::newRow("indefinite primitive, odd octets") << hex("0480616263" "0000") << 1 << 6 << "U4:61626300"
                                                      << QByteArray();
    QTest::newRow("indefinite primitive, no end") << hex("04806162") << 1 << 4 << "U4:6162" << QByteArray();

    // The depth limit lies between these rows: 32 levels decode and 33 give error 2, for definite
    // and indefinite lengths alike.
    const QByteArray deepest = nestedDefinite(32);
    QTest::newRow("32 levels, definite") << deepest << 0 << deepest.size() << QString() << deepest;
    QTest::newRow("33 levels, definite") << nestedDefinite(33) << 2 << 0 << QString() << QByteArray();
    // The innermost 24 80 00 00 is empty, so it re-encodes as 24 00 inside 31 definite wrappers.
    const QByteArray open32 = repeated("2480", 32) + repeated("0000", 32);
    QTest::newRow("32 levels, indefinite") << open32 << 0 << open32.size() << QString()
                                           << wrapped(hex("2400"), 0x24, 31);
    QTest::newRow("32 levels, indefinite around a value")
        << repeated("2480", 31) + hex("040161") + repeated("0000", 31) << 0 << 127 << QString() << QByteArray();
    QTest::newRow("33 levels, indefinite") << repeated("2480", 33) + repeated("0000", 33) << 2 << 0 << QString()
                                           << QByteArray();
    // A decoder that recursed for each level without a limit would go 32768 levels deep here.
    QTest::newRow("64 KiB of 24 80") << repeated("2480", 32768) << 2 << 0 << QString() << QByteArray();
}

void TestBer::elementDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(int, error);
    QFETCH(QString, tree);
    QFETCH(QByteArray, canonical);

    QDataStream stream(input);
    RawData element;
    const BerResult r = element.decode(&stream);
    QCOMPARE(int(r.first), error);
    // The octets consumed are compared on success only, so the counts in rows with an error take
    // no part. An empty tree or canonical column likewise skips its check.
    if (error == 0)
        QTEST(int(r.second), "consumed");
    if (!tree.isEmpty())
        QCOMPARE(describe(element), tree);

    // No row expects 0xFF, so fromByteArray must write the code itself, even 0 for success. It
    // must also build the same tree as decode() in every row, including those that fail.
    quint8 fromBytesError = 0xFF;
    const RawData same = RawData::fromByteArray(input, &fromBytesError);
    QCOMPARE(int(fromBytesError), error);
    QCOMPARE(describe(same), describe(element));
    if (error == 0 && !canonical.isEmpty()) {
        quint8 encodeError = 0xFF;
        QCOMPARE(element.toByteArray(&encodeError).toHex(), canonical.toHex());
        QCOMPARE(int(encodeError), 0);
    }
}

void TestBer::elementEncode()
{
    // The default element is NULL without content.
    QCOMPARE(RawData().toByteArray().toHex(), QByteArray("0500"));
    QVERIFY(RawData().isNull());
    // Without content: the identifier and a zero length.
    QCOMPARE(RawData(BerIdentifier(2, false, 1)).toByteArray().toHex(), QByteArray("8100"));
    QCOMPARE(RawData(BerIdentifier(0, true, 16)).toByteArray().toHex(), QByteArray("3000"));
    // A constructed element without children.
    QCOMPARE(RawData(BerIdentifier(0, true, 16), new ConstructedContent).toByteArray().toHex(), QByteArray("3000"));

    // Children are written behind the definite length of what they take.
    QVector<RawData> children;
    // The first child takes 1 + 2 + 200 = 203 octets and the NULL 2. That makes 205, or cd, which
    // needs the length form 81 cd and so a header of 3 octets.
    children << RawData(BerIdentifier(0, false, 4), new PrimitiveContent(QByteArray(200, 'x')))
             << RawData();
    const QByteArray out = RawData(BerIdentifier(0, true, 16), new ConstructedContent(children)).toByteArray();
    QCOMPARE(out.left(6).toHex(), QByteArray("3081cd0481c8"));
    QCOMPARE(out.right(2).toHex(), QByteArray("0500"));
    QCOMPARE(out.size(), 3 + 205);
}

void TestBer::sharedContent()
{
    // The new content already counts one reference, which the element takes over; the count stays
    // 1. The raw pointer may be used only while some element still holds the content.
    auto* content = new PrimitiveContent(hex("0102"));
    RawData a(BerIdentifier(0, false, 4), content);
    QCOMPARE(content->refCount(), 1);
    {
        RawData b(a);
        QCOMPARE(content->refCount(), 2);
        RawData c;
        c = b;
        QCOMPARE(content->refCount(), 3);
        // Assignment through a reference to itself must neither drop nor add a count.
        RawData& same = c;
        c = same;
        QCOMPARE(content->refCount(), 3);
        RawData d(std::move(c));
        QVERIFY(c.isNull());
        QCOMPARE(content->refCount(), 3);
        // d gives up the reference it had and takes over b's, so a and d remain: 2.
        d = std::move(b);
        QVERIFY(b.isNull());
        QCOMPARE(content->refCount(), 2);
    }
    QCOMPARE(content->refCount(), 1);

    // setContent takes over the caller's reference; the same object changes nothing.
    a.setContent(content);
    QCOMPARE(content->refCount(), 1);
    RawData other(BerIdentifier(0, false, 4), new PrimitiveContent(hex("03")));
    a.swap(other);
    QCOMPARE(a.toByteArray().toHex(), QByteArray("040103"));
    QCOMPARE(other.toByteArray().toHex(), QByteArray("04020102"));
    // After the swap this element holds the counted reference to content, so the raw pointer is
    // not used from here on. The identifier survives clearing.
    other.clearContent();
    QVERIFY(other.isNull());
    QCOMPARE(other.identifier(), BerIdentifier(0, false, 4));

    // A copy keeps the octets of its content when the original is decoded over.
    RawData first = RawData::fromByteArray(hex("040161"));
    // Shares its content with first, so decode() has to give first new content rather than change
    // the shared one.
    const RawData kept = first;
    QDataStream stream(hex("0500"));
    first.decode(&stream);
    QCOMPARE(kept.toByteArray().toHex(), QByteArray("040161"));
}

void TestBer::sequence_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("children");

    // Only universal, constructed tag 16 is accepted; the other rows each differ in tag, class or
    // the constructed bit.
    QTest::newRow("SEQUENCE") << hex("3006020101020102") << true << 2;
    QTest::newRow("empty SEQUENCE") << hex("3000") << true << 0;
    QTest::newRow("SET") << hex("3103020101") << false << 0;
    QTest::newRow("PDU") << hex("a003020101") << false << 0;
    QTest::newRow("primitive tag 16") << hex("1000") << false << 0;
}

void TestBer::sequence()
{
    QFETCH(QByteArray, input);
    // Starts with one child, so the rows that expect 0 also prove that the old child is removed,
    // even when the element is refused.
    ConstructedContent target(QVector<RawData>() << RawData());
    QTEST(decodeSequence(RawData::fromByteArray(input), target), "ok");
    QTEST(target.children().size(), "children");
}

QTEST_APPLESS_MAIN(TestBer)
#include "tst_ber.moc"
