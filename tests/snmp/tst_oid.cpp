// Object identifiers: dotted text, order, prefix operations and the BER
// OBJECT IDENTIFIER codec.

#include "oid.h"
#include "rawdata.h"

#include <QTest>
#include <QSignalSpy>

using namespace dovav;

namespace {

// Checks object identifiers on two sides: as values that are parsed, compared and sliced, and as
// BER elements that are encoded and decoded. Most tests take text from data rows, build
// identifiers from it and compare the printed result. The codec tests give element octets as
// hexadecimal text, decode what was encoded, and also feed in malformed elements, for which
// decoding has to fail and leave an empty identifier.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// An OBJECT IDENTIFIER element of `arcs` arcs: 1.3 and then arcs of 1.
QByteArray oidOfArcs(int arcs)
{
    // The octet 2b is 43, or 1 * 40 + 3, and holds the first two arcs; each later arc of 1 takes
    // one octet. So arcs must be at least 2, and 129 arcs give 128 content octets.
    const QByteArray content = hex("2b") + QByteArray(arcs - 2, '\x01');
    return RawData(BerIdentifier(0, false, 6), new PrimitiveContent(content)).toByteArray();
}

} // namespace

class TestOid : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void wellKnown();
    void order_data();
    void order();
    void prefixes_data();
    void prefixes();
    void slices();
    void encode_data();
    void encode();
    void decode_data();
    void decode();
};

void TestOid::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("2.1") << "2.1" << "2.1";
    // A dot with no digits before it contributes an arc of 0, while a dot at the very end adds
    // nothing.
    QTest::newRow("empty arc") << "1..2" << "1.0.2";
    QTest::newRow("leading dot") << ".1" << "0.1";
    QTest::newRow("trailing dot") << "1.2." << "1.2";
    // Parsing keeps the arcs read so far and ignores the rest of the text, so 3 is lost here.
    QTest::newRow("other character stops") << "1.2x3" << "1.2";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("no digit") << "x" << "";
    QTest::newRow("largest arc") << "1.4294967295" << "1.4294967295";
    // Arcs are reduced modulo 2^32: 4294967297 - 4294967296 = 1.
    QTest::newRow("32-bit wrap") << "1.4294967297" << "1.1";
    QTest::newRow("blank stops") << "1.3 .6" << "1.3";
}

void TestOid::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QByteArray latin = text.toLatin1();
    QCOMPARE(Oid(latin.constData()).toString(), expected);
    QCOMPARE(Oid(text).toString(), expected);
    // Starts with other arcs to show that an assignment replaces them, even when the new text
    // gives an empty identifier.
    Oid assigned("9.9.9");
    assigned = text;
    QCOMPARE(assigned.toString(), expected);
    assigned = latin.constData();
    QCOMPARE(assigned.toByteArray(), expected.toLatin1());
    // Text that yields no arcs must leave the prefix 7 alone, without a trailing dot.
    QCOMPARE(Oid(Oid("7"), text).toString(), expected.isEmpty() ? QString("7") : "7." + expected);
}

void TestOid::wellKnown()
{
    Oid mib(OidEnterprises);
    mib.append(4731u).append(1u);
    QCOMPARE(mib.toString(), QString("1.3.6.1.4.1.4731.1"));
    QCOMPARE(Oid(OidSysUpTime0).toString(), QString("1.3.6.1.2.1.1.3.0"));
    QCOMPARE(Oid(OidSnmpTrapOid0).toString(), QString("1.3.6.1.6.3.1.1.4.1.0"));
    QCOMPARE(Oid(OidEgpNeighborLoss).toString(), QString("1.3.6.1.6.3.1.1.5.6"));
    // A number outside the known identifiers gives an empty Oid.
    QVERIFY(Oid(WellKnownOid(12)).isEmpty());
    QVERIFY(Oid("1.3.6.1.6.3.1.1.5.1") == OidColdStart);
    // Being a prefix is not enough for equality.
    QVERIFY(!(Oid("1.3.6.1") == OidPrivate));
    // Digits of any script in the QString form.
    QCOMPARE(Oid(QString::fromUtf8("\xd9\xa1.\xd9\xa3")).toString(), QString("1.3"));
    QCOMPARE(Oid(Oid("1.3"), Oid("6.1")), Oid("1.3.6.1"));
    QCOMPARE(Oid("1.3") + Oid(), Oid("1.3"));
}

void TestOid::order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");

    QTest::newRow("node before child") << "1.3.6.1" << "1.3.6.1.0" << true;
    QTest::newRow("child before next sibling") << "1.3.6.1.0" << "1.3.6.2" << true;
    // Compared as a signed number the last arc would be -1 and sort before 2.
    QTest::newRow("unsigned arcs") << "1.3.6.1.2" << "1.3.6.1.4294967295" << true;
    QTest::newRow("empty first") << "" << "0" << true;
    QTest::newRow("equal") << "1.3.6" << "1.3.6" << false;
}

void TestOid::order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    const Oid x(a), y(b);
    QCOMPARE(x < y, less);
    QCOMPARE(y > x, less);
    QCOMPARE(x >= y, !less);
    QCOMPARE(y <= x, !less);
    // Each row lists the smaller or an equal identifier first, so the reverse comparison is false
    // throughout.
    QCOMPARE(y < x, false);
    // Comparing the texts works because the rows write each identifier in the form toString gives.
    QCOMPARE(x == y, a == b);
}

void TestOid::prefixes_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("parent");
    QTest::addColumn<bool>("child");
    QTest::addColumn<int>("common");
    QTest::addColumn<QString>("relative");

    QTest::newRow("parent") << "1.3.6" << "1.3.6.1" << true << false << 3 << "";
    QTest::newRow("child") << "1.3.6.1" << "1.3.6" << false << true << 3 << "1";
    QTest::newRow("itself") << "1.3.6" << "1.3.6" << false << false << 3 << "";
    QTest::newRow("against empty") << "1.3.6" << "" << false << false << 0 << "1.3.6";
    // The empty identifier is not treated as a parent, although it is a prefix of any other.
    QTest::newRow("empty against") << "" << "1.3.6" << false << false << 0 << "";
    QTest::newRow("siblings") << "1.3.6.1.4.1" << "1.3.6.1.2" << false << false << 4 << "4.1";
}

void TestOid::prefixes()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const Oid x(a), y(b);
    QTEST(x.isParentOf(y), "parent");
    QTEST(x.isChildOf(y), "child");
    QTEST(x.commonPrefixLength(y), "common");
    QTEST(x.relativeTo(y).toString(), "relative");
}

void TestOid::slices()
{
    const Oid o("1.3.6.1.4");
    // Asking for more arcs than there are gives the whole identifier; left and mid clip in the
    // same way.
    QCOMPARE(Oid("1.3.6").right(5), Oid("1.3.6"));
    QCOMPARE(o.right(2), Oid("1.4"));
    QCOMPARE(o.left(2), Oid("1.3"));
    QCOMPARE(o.left(9), o);
    QCOMPARE(o.mid(3), Oid("1.4"));
    QCOMPARE(o.mid(1, 2), Oid("3.6"));
    QCOMPARE(o.mid(4, 10), Oid("4"));
    QCOMPARE(o.mid(7), Oid());
    Oid moved(o);
    Oid target(std::move(moved));
    // Moving has to empty the source, not just leave it in some valid state.
    QVERIFY(moved.isEmpty());
    QCOMPARE(target, o);
    target.clear();
    QVERIFY(target.isEmpty());
    const quint32 arcs[] = { 1, 3, 6 };
    QCOMPARE(Oid(arcs, 3), Oid("1.3.6"));
    QCOMPARE(target.assign(arcs, 2), Oid("1.3"));
}

void TestOid::encode_data()
{
    QTest::addColumn<QString>("oid");
    QTest::addColumn<QByteArray>("expected");
    // What the encoding decodes back to.
    QTest::addColumn<QString>("decoded");

    // 4731 is 36 * 128 + 123, so it takes two octets: a4, which is 36 with the continuation bit,
    // and then 7b.
    QTest::newRow("controller MIB") << "1.3.6.1.4.1.4731.1" << QByteArray("06082b06010401a47b01") << "1.3.6.1.4.1.4731.1";
    QTest::newRow("sysUpTime.0") << "1.3.6.1.2.1.1.3.0" << QByteArray("06082b06010201010300") << "1.3.6.1.2.1.1.3.0";
    // The first octet always combines two arcs, so a missing second one is encoded as 0: 1 * 40 +
    // 0 = 40, or 28 in hexadecimal. Decoding therefore gives 1.0.
    QTest::newRow("single arc") << "1" << QByteArray("060128") << "1.0";
    // The combined value is 2 * 40 + 100 = 180, which exceeds 127 and needs the two octets 81 34.
    QTest::newRow("2.100.3") << "2.100.3" << QByteArray("0603813403") << "2.100.3";
    QTest::newRow("0.0") << "0.0" << QByteArray("060100") << "0.0";
    QTest::newRow("largest arc") << "1.3.4294967295" << QByteArray("06062b8fffffff7f") << "1.3.4294967295";
    QTest::newRow("arc 128") << "1.3.128" << QByteArray("06032b8100") << "1.3.128";
}

void TestOid::encode()
{
    QFETCH(QString, oid);
    QFETCH(QByteArray, expected);
    RawData e;
    QVERIFY(encodeOid(Oid(oid), e));
    QCOMPARE(e.toByteArray().toHex(), expected);
    Oid back("9");
    QVERIFY(decodeOid(e, back));
    QTEST(back.toString(), "decoded");
}

void TestOid::decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("oid");

    QTest::newRow("2.40") << hex("060178") << true << "2.40";
    // 79 is 40 + 39, the last value under arc 1; from 80 on the first arc is 2 and the rest is the
    // second.
    QTest::newRow("first sub-identifier 79") << hex("06014f") << true << "1.39";
    QTest::newRow("no content octets") << hex("0600") << false << "";
    // 81 has the continuation bit set, but no octet follows.
    QTest::newRow("cut-off last sub-identifier") << hex("06032b0681") << false << "";
    QTest::newRow("cut-off only sub-identifier") << hex("060181") << false << "";
    QTest::newRow("sub-identifier 2^32-1") << hex("06062b8fffffff7f") << true << "1.3.4294967295";
    // One more than the largest 32-bit arc; it has to be refused, whereas the text parser wraps.
    QTest::newRow("sub-identifier 2^32") << hex("06062b9080808000") << false << "";
    // Subtracting 80 for the first arc 2 leaves 4294967215. The limit applies to the combined
    // value before this split.
    QTest::newRow("first sub-identifier 2^32-1") << hex("06058fffffff7f") << true << "2.4294967215";
    QTest::newRow("first sub-identifier 2^32") << hex("06059080808000") << false << "";
    // The leading 80 adds only zero bits, and the decoder accepts it.
    QTest::newRow("non-minimal sub-identifier") << hex("06032b8006") << true << "1.3.6";
    // The longest identifier the decoder accepts; one more arc is refused.
    QTest::newRow("128 arcs") << oidOfArcs(128) << true << "1.3" + QString(".1").repeated(126);
    QTest::newRow("129 arcs") << oidOfArcs(129) << false << "";
    QTest::newRow("OCTET STRING") << hex("04012b") << false << "";
    // 26 is the OBJECT IDENTIFIER tag 06 with the constructed bit, and 46 in the last row is tag 6
    // in the application class. Neither may pass as 06.
    QTest::newRow("constructed") << hex("2603040101") << false << "";
    QTest::newRow("application 6") << hex("46012b") << false << "";
}

void TestOid::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(QString, oid);
    const RawData e = RawData::fromByteArray(input);
    // Starts with arcs so that a failed decode is seen to clear the output.
    Oid out("7.7");
    QCOMPARE(decodeOid(e, out), ok);
    QCOMPARE(out.toString(), oid);

    // An empty OID encodes to nothing and leaves the element as it was.
    RawData kept = e;
    QVERIFY(!encodeOid(Oid(), kept));
    QCOMPARE(kept.toByteArray(), e.toByteArray());
}

// No application object is created, since these tests need no event loop.
QTEST_APPLESS_MAIN(TestOid)
#include "tst_oid.moc"
