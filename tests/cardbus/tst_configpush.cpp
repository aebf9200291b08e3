// The configuration push with no thread and a recording write path: a record
// in; the frames (with their CRC placeholder) and the lines out.

#include "configpush.h"

#include <QtTest>

namespace {

// Frames as upper-case hex without blanks.
struct Recorder {
    QStringList frames;
    QStringList lines;
    configpush::FrameSink send()
    {
        return [this](const QByteArray& f) { frames << QString::fromLatin1(f.toHex().toUpper()); };
    }
    configpush::TraceSink trace()
    {
        return [this](const QString& l) { lines << l; };
    }
    QStringList errors() const { return lines.filter("error"); }
};

QStringList hexList(const QStringList& frames)
{
    QStringList out;
    for (QString f : frames)
        out << f.remove(' ').toUpper();
    return out;
}

template <std::size_t N>
std::array<qint32, N> arr(std::initializer_list<qint32> values)
{
    std::array<qint32, N> a {};
    std::copy(values.begin(), values.end(), a.begin());
    return a;
}

InputConfig input()
{
    InputConfig c;
    c.wtRT = { 7, -7, 1280, 0 };
    c.STS = { 0, 1, 2, 1 };
    c.typ = { 5, 2, 6, -1 };
    c.ssm = { 2, 4, 11, 15 };
    c.ssmB = { 0, 1, 3, 4 };
    c.Elsb = { 1, 0x1234, 65535, 0 };
    return c;
}

ClockConfig clock(int gmode, int channel, std::array<qint32, 10> priT, bool ssm, int typeUSS)
{
    ClockConfig c;
    c.gmode = gmode;
    c.manualChannel = channel;
    c.priT = priT;
    c.enableSSM = ssm;
    c.typeUSS = typeUSS;
    return c;
}

} // namespace

Q_DECLARE_METATYPE(InputConfig)
Q_DECLARE_METATYPE(ClockConfig)
Q_DECLARE_METATYPE(OutputConfig)

class TestConfigPush : public QObject {
    Q_OBJECT
private slots:
    void inputCard_data();
    void inputCard();
    void clockCard_data();
    void clockCard();
    void outputCard_data();
    void outputCard();
    void distributionCard();
    void pass_data();
    void pass();
};

void TestConfigPush::inputCard_data()
{
    QTest::addColumn<InputConfig>("cfg");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("every register, wtRT in units of 5, 1280 refused")
        << input()
        << hexList({ "77 06 08 02 02 01 01 00", "77 06 08 02 02 02 FF 00", "77 06 08 02 02 04 00 00",
                     "77 06 08 02 03 01 00 00", "77 06 08 02 03 02 01 00", "77 06 08 02 03 03 02 00",
                     "77 06 08 02 03 04 01 00", "77 06 08 02 04 01 05 00", "77 06 08 02 04 02 02 00",
                     "77 06 08 02 04 03 06 00", "77 06 08 02 04 04 FF 00", "77 06 08 02 07 01 02 00",
                     "77 06 08 02 07 02 04 00", "77 06 08 02 07 03 0B 00", "77 06 08 02 07 04 0F 00",
                     "77 06 08 02 05 01 00 00", "77 06 08 02 05 02 01 00", "77 06 08 02 05 03 03 00",
                     "77 06 08 02 05 04 04 00", "77 07 08 02 08 01 01 00 00", "77 07 08 02 08 02 34 12 00",
                     "77 07 08 02 08 03 FF FF 00", "77 07 08 02 08 04 00 00 00" })
        << QStringList { "JSON config error. Wrong wtRT value 1280" };

    InputConfig edges;
    edges.wtRT = { 1279, 1284, -9, -10 }; // 255, 256, -1, -2
    edges.STS = { 256, -1, -2, 255 };
    edges.Elsb = { 65536, -1, 0, 0 };
    QStringList edgeFrames { "77 06 08 02 02 01 FF 00", "77 06 08 02 02 03 FF 00", "77 06 08 02 03 02 FF 00",
                             "77 06 08 02 03 04 FF 00" };
    for (int sub : { 4, 7, 5 }) {
        for (int ch = 1; ch <= 4; ++ch)
            edgeFrames << QString("77 06 08 02 %1 %2 00 00").arg(sub, 2, 10, QChar('0')).arg(ch, 2, 10, QChar('0'));
    }
    edgeFrames << "77 07 08 02 08 03 00 00 00"
               << "77 07 08 02 08 04 00 00 00";
    QTest::newRow("bounds of a byte, of the quotient and of Elsb")
        << edges << hexList(edgeFrames)
        << QStringList { "JSON config error. Wrong wtRT value 1284", "JSON config error. Wrong wtRT value -10",
                         "JSON config error. Wrong STS value 256", "JSON config error. Wrong STS value -2",
                         "JSON config error. Wrong Elsb value 65536", "JSON config error. Wrong Elsb value -1" };
}

void TestConfigPush::inputCard()
{
    QFETCH(InputConfig, cfg);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, errors);
    Recorder r;
    configpush::sendInputConfig(2, cfg, r.send(), r.trace());
    QCOMPARE(r.frames, frames);
    QCOMPARE(r.errors(), errors);
    QCOMPARE(r.lines, errors);
}

void TestConfigPush::clockCard_data()
{
    QTest::addColumn<ClockConfig>("cfg");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("errors");

    const auto pri = arr<10>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    QTest::newRow("MANUAL-2") << clock(1, 2, pri, true, 4)
                              << hexList({ "77 05 08 06 02 11 00", "77 08 09 06 21 43 65 87 A9 00",
                                           "77 05 08 06 06 01 00", "77 05 08 06 07 04 00" })
                              << QStringList {};
    QTest::newRow("one priority of 17: no table")
        << clock(1, 2, arr<10>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 17 }), true, 4)
        << hexList({ "77 05 08 06 02 11 00", "77 05 08 06 06 01 00", "77 05 08 06 07 04 00" })
        << QStringList { "JSON config error. Wrong priT value 17" };
    QTest::newRow("priorities 0 and 15, two bad ones named")
        << clock(0, -1, arr<10>({ 15, 0, -1, 16 }), false, 8)
        << hexList({ "77 05 08 06 02 00 00", "77 05 08 06 06 00 00", "77 05 08 06 07 08 00" })
        << QStringList { "JSON config error. Wrong priT value -1", "JSON config error. Wrong priT value 16" };
    QTest::newRow("unrecognised words sent as FF")
        << clock(-1, -1, arr<10>({ 15, 0 }), false, -1)
        << hexList({ "77 05 08 06 02 FF 00", "77 08 09 06 0F 00 00 00 00 00", "77 05 08 06 06 00 00",
                     "77 05 08 06 07 FF 00" })
        << QStringList {};
    QTest::newRow("MANUAL channels 31 and 32")
        << clock(1, 31, pri, false, 4)
        << hexList({ "77 05 08 06 02 F9 00", "77 08 09 06 21 43 65 87 A9 00", "77 05 08 06 06 00 00",
                     "77 05 08 06 07 04 00" })
        << QStringList {};
    QTest::newRow("MANUAL channel 32 refused")
        << clock(1, 32, pri, false, 4)
        << hexList({ "77 08 09 06 21 43 65 87 A9 00", "77 05 08 06 06 00 00", "77 05 08 06 07 04 00" })
        << QStringList { "JSON config error. Wrong gmode value 32" };
    QTest::newRow("MANUAL channel -1 refused, FORCE_HOLDOVER type 256 refused")
        << clock(1, -1, pri, false, 256)
        << hexList({ "77 08 09 06 21 43 65 87 A9 00", "77 05 08 06 06 00 00" })
        << QStringList { "JSON config error. Wrong gmode value -1", "JSON config error. Wrong typeUSS value 256" };
}

void TestConfigPush::clockCard()
{
    QFETCH(ClockConfig, cfg);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, errors);
    Recorder r;
    configpush::sendClockConfig(6, cfg, r.send(), r.trace());
    QCOMPARE(r.frames, frames);
    QCOMPARE(r.lines, errors);
}

void TestConfigPush::outputCard_data()
{
    QTest::addColumn<OutputConfig>("cfg");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("picked"); // "index frame"
    QTest::addColumn<QStringList>("errors");

    OutputConfig full;
    full.priBypass = arr<10>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    full.typ[19] = 2;
    full.typ[1] = 1;
    full.enableOutAtHoldover[0] = 1;
    full.enableOutAtHoldover[19] = -3;
    full.ssm = 2;
    full.ssmAuto = true;
    full.enableSSM = true;
    QTest::newRow("46 frames, outputs counted from 0")
        << full << 46
        << QStringList { "0 77 08 09 0A 21 43 65 87 A9 00", "1 77 05 08 0A 02 00 00", "2 77 05 08 0A 02 21 00",
                         "20 77 05 08 0A 02 53 00",      "21 77 05 08 0A 04 20 00", "22 77 05 08 0A 04 01 00",
                         "40 77 05 08 0A 04 33 00",      "41 77 05 08 0A 08 02 00", "42 77 05 08 0A 14 01 00",
                         "43 77 05 08 0A 07 00 00",      "44 77 05 08 0A 12 01 00", "45 77 05 08 0A 11 00 00" }
        << QStringList {};

    OutputConfig bad = full;
    bad.typ[3] = -1;
    bad.typ[4] = 8;
    bad.typ[5] = 7;
    bad.priBypass[9] = 16;
    bad.ssm = -1;
    QTest::newRow("unknown output type and priority refused, ssm FF")
        << bad << 43
        << QStringList { "0 77 05 08 0A 02 00 00", "3 77 05 08 0A 02 E5 00", "18 77 05 08 0A 04 20 00",
                         "38 77 05 08 0A 08 FF 00" }
        << QStringList { "JSON config error. Wrong priBypass value 16", "JSON config error. Wrong typ value -1",
                         "JSON config error. Wrong typ value 8" };

    OutputConfig wide = full;
    wide.ssm = 256;
    QTest::newRow("ssm 256 refused") << wide << 45 << QStringList { "41 77 05 08 0A 14 01 00" }
                                     << QStringList { "JSON config error. Wrong ssm value 256" };
}

void TestConfigPush::outputCard()
{
    QFETCH(OutputConfig, cfg);
    QFETCH(int, count);
    QFETCH(QStringList, picked);
    QFETCH(QStringList, errors);
    Recorder r;
    configpush::sendOutputConfig(10, cfg, r.send(), r.trace());
    QCOMPARE(r.frames.size(), count);
    for (const QString& p : picked) {
        const int index = p.section(' ', 0, 0).toInt();
        QCOMPARE(r.frames.value(index), hexList({ p.section(' ', 1) }).first());
    }
    QCOMPARE(r.errors(), errors);
    // One "Chan " line per type frame sent.
    const QStringList chan = r.lines.filter(QRegularExpression("^Chan "));
    QCOMPARE(chan.size(), 20 - (errors.filter("typ value").size()));
    if (errors.isEmpty()) {
        QCOMPARE(chan.first(), QString("Chan 0 data.typ 0, val 0"));
        QCOMPARE(chan.last(), QString("Chan 19 data.typ 2, val 83"));
    }
}

void TestConfigPush::distributionCard()
{
    DistribConfig cfg;
    cfg.typ.fill(2);
    cfg.typ[0] = 1;
    cfg.typ[7] = -1;
    cfg.enableOutAtHoldover.fill(1);
    cfg.enableOutAtHoldover[19] = 0;
    Recorder r;
    configpush::sendDistribConfig(14, cfg, r.send(), r.trace());
    QCOMPARE(r.frames.size(), 39);
    QCOMPARE(r.frames.first(), QString("7705080E022000"));
    QCOMPARE(r.frames.at(6), QString("7705080E024600"));
    QCOMPARE(r.frames.at(7), QString("7705080E024800"));
    QCOMPARE(r.frames.at(19), QString("7705080E042000"));
    QCOMPARE(r.frames.last(), QString("7705080E041300"));
    QCOMPARE(r.errors(), QStringList { "JSON config error. Wrong typ value -1" });
    QCOMPARE(r.lines.filter(QRegularExpression("^Chan ")).size(), 19);
}

void TestConfigPush::pass_data()
{
    QTest::addColumn<QStringList>("plan"); // "slot kind" configured
    QTest::addColumn<QStringList>("records"); // "slot kind [passive]"
    QTest::addColumn<QStringList>("sent"); // "slot frames", in order
    QTest::addColumn<QStringList>("lines"); // lines that are not "Chan "

    QTest::newRow("shelf")
        << QStringList { "2 1", "6 4", "8 4", "10 3", "11 3", "12 3", "14 8", "18 5" }
        << QStringList { "14 8", "12 3", "11 3 passive", "10 3", "8 4", "6 4", "2 1" }
        << QStringList { "2 24", "6 4", "10 46", "12 46", "14 40" } << QStringList {};
    QTest::newRow("passive distribution card, first generator by slot")
        << QStringList { "7 4", "9 4", "15 8" } << QStringList { "9 4", "7 4", "15 8 passive" }
        << QStringList { "7 4" } << QStringList {};
    QTest::newRow("records outside the plan and slots the file did not describe")
        << QStringList { "3 1", "4 7" } << QStringList { "2 1", "5 1", "10 3", "16 8" } << QStringList {}
        << QStringList {};
    QTest::newRow("another kind than the plan's: nothing, one line")
        << QStringList { "2 1", "6 1", "8 4", "10 8", "14 3", "17 -1" }
        << QStringList { "2 1", "6 4", "8 4", "10 3", "14 8", "17 1" } << QStringList { "2 24", "8 4" }
        << QStringList {
               "sendConfig: slot 6 is configured for card type 1, the file describes card type 4; nothing sent",
               "sendConfig: slot 10 is configured for card type 8, the file describes card type 3; nothing sent",
               "sendConfig: slot 14 is configured for card type 3, the file describes card type 8; nothing sent",
               "sendConfig: slot 17 is configured for card type -1, the file describes card type 1; nothing sent",
           };
    QTest::newRow("empty plan") << QStringList {} << QStringList { "2 1", "6 4" } << QStringList {}
                                << QStringList {};
}

void TestConfigPush::pass()
{
    QFETCH(QStringList, plan);
    QFETCH(QStringList, records);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, lines);

    QVector<bool> configured(19, false);
    QVector<int> types(19, 0);
    for (const QString& p : plan) {
        configured[p.section(' ', 0, 0).toInt()] = true;
        types[p.section(' ', 0, 0).toInt()] = p.section(' ', 1, 1).toInt();
    }
    QVector<CommonCardData> store(19);
    for (const QString& r : records) {
        CommonCardData& d = store[r.section(' ', 0, 0).toInt()];
        d.slot = r.section(' ', 0, 0).toInt();
        d.cardType = r.section(' ', 1, 1).toInt();
        d.output.mode = d.distrib.mode = !r.endsWith("passive");
        d.clock.gmode = 0;
        d.clock.typeUSS = 4;
    }
    QList<int> asked;
    Recorder r;
    configpush::sendConfig(
        configured, types,
        [&](int slot) {
            asked << slot;
            return store.at(slot);
        },
        r.send(), r.trace());

    QStringList got;
    for (const QString& f : r.frames) {
        const QString slot = QString::number(f.mid(6, 2).toInt(nullptr, 16));
        if (!got.isEmpty() && got.last().section(' ', 0, 0) == slot)
            got.last() = slot + " " + QString::number(got.last().section(' ', 1).toInt() + 1);
        else
            got << slot + " 1";
    }
    QCOMPARE(got, sent);
    QStringList other;
    for (const QString& l : r.lines) {
        if (!l.startsWith("Chan "))
            other << l;
    }
    QCOMPARE(other, lines);
    // Each configured slot's record is read once, when the pass comes to it.
    QList<int> expected;
    for (int slot = 0; slot < 19; ++slot) {
        if (configured.at(slot))
            expected << slot;
    }
    QCOMPARE(asked, expected);
}

QTEST_GUILESS_MAIN(TestConfigPush)
#include "tst_configpush.moc"
