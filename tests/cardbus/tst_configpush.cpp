// The configuration push with no thread and a recording write path: a record
// in; the frames (with their CRC placeholder) and the lines out.

#include "configpush.h"
#include "gnsscard.h"
#include "netconftext.h"

#include <QTest>
#include <QSignalSpy>
#include <QRegularExpression>

namespace {

// Frames as upper-case hex without blanks.
struct Recorder {
    // The frames are kept in the order the push sent them, so comparing the whole list checks the
    // sequence as well as the bytes.
    QStringList frames;
    QStringList lines;
    // The sink holds a pointer to this recorder, so the recorder has to outlive the push and must
    // not be moved or copied while the sink is in use. toHex gives lower-case digits, and the
    // upper-casing lets the result be compared directly with hexList.
    configpush::FrameSink send()
    {
        return [this](const QByteArray& f) { frames << QString::fromLatin1(f.toHex().toUpper()); };
    }
    configpush::TraceSink trace()
    {
        return [this](const QString& l) { lines << l; };
    }
    // Picks the lines that contain the word "error". The output and distribution pushes also write
    // "Chan " lines, which would get in the way of a comparison with the expected refusals.
    QStringList errors() const { return lines.filter("error"); }
};

// Brings frames typed with blanks into the recorder's form: "77 05 08 04" becomes "77050804". In
// the lists below the second byte counts the bytes after it, including the final 00 that stands
// for the CRC, and the fourth byte is the slot.
QStringList hexList(const QStringList& frames)
{
    QStringList out;
    // Taken by value because remove changes the string in place, while the list passed in is
    // const.
    for (QString f : frames)
        out << f.remove(' ').toUpper();
    return out;
}

// Builds a fixed array from a shorter list and leaves the rest at zero: arr<10>({ 15, 0 }) is 15
// followed by nine zeros. The copy has no check against N, so the list must not be longer than the
// array.
template <std::size_t N>
std::array<qint32, N> arr(std::initializer_list<qint32> values)
{
    std::array<qint32, N> a {};
    std::copy(values.begin(), values.end(), a.begin());
    return a;
}

// Gives the four inputs different values so that a mixed-up channel or register shows in the
// frames. One wtRT value is out of range, so this record yields 23 frames instead of 24.
InputConfig input()
{
    InputConfig c;
    // The push divides wtRT by 5 and drops the remainder: 7 becomes 1, -7 becomes -1 and goes out
    // as FF, and 1280 becomes 256, which no longer fits a byte and is refused.
    c.wtRT = { 7, -7, 1280, 0 };
    c.STS = { 0, 1, 2, 1 };
    c.typ = { 5, 2, 6, -1 };
    c.ssm = { 2, 4, 11, 15 };
    c.ssmB = { 0, 1, 3, 4 };
    // Elsb takes two bytes, low byte first: 0x1234 is expected as 34 12, and 65535 is the largest
    // value that fits.
    c.Elsb = { 1, 0x1234, 65535, 0 };
    return c;
}

// The channel counts only when gmode is 1 (MANUAL). The rows with gmode 0 or -1 pass channel -1
// and still expect the mode frame without an error line.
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

// The GNSS card of the first frame list below.
GnssConfig gnss()
{
    // Fields not set here keep the defaults of GnssConfig, port 1 among them, which is why the
    // expected lists can end with DefaultPort1. The other GNSS rows are variations of this record,
    // so a change here shifts their expected frames too.
    GnssConfig c;
    c.mode = 1;
    // Mode and channel share one byte, with the channel shifted left by three bits: 2 * 8 + 1 =
    // 17, sent as 11 hex.
    c.manualChannel = 2;
    c.wtBan = 600;
    // 7 and 5 both give 1 after the division by 5, and 1280 gives 256 and is refused. That refusal
    // is part of the record, so rows that leave wtRT alone expect its line as well and lack the
    // frame for the second entry.
    c.wtRT = { 7, 1280, 5 };
    c.power = { true, false, true };
    c.priT = { 1, 2, 3 };
    // Only the middle entry reaches a frame: the 07 in register 42. The other two have no frame,
    // and the bounds row puts 300 in the first one without expecting a line for it.
    c.clkClass = { 6, 7, 8 };
    c.SMAmode = 1;
    c.offsetTIE = 22;
    c.enableSSM = true;
    // Sent as tenths with the fraction cut off: 2.57 gives 25.7, then 25, which is 19 00 in two
    // bytes with the low one first.
    c.module.pdopMask = 2.57;
    c.module.antennaCableDelay = 300;
    c.module.SNR = 30;
    c.module.SNRmask = 20;
    c.module.elevationMask = 10;
    // The four flags are packed into one byte, the first in the lowest bit: the first and the last
    // set give 1 + 8 = 09.
    c.module.selSys = { true, false, false, true };
    c.advSet.AdvSetMode = 2;
    // CoordSys and AltInval share the third data byte of register 12. With both set it is 03,
    // while the first data byte carries AdvSetMode.
    c.advSet.CoordSys = true;
    c.advSet.AltInval = true;
    // A negative coordinate goes out in two's complement, so -1 becomes FF FF FF FF. The next
    // field has four different bytes to pin the order: 0x12345678 is expected as 78 56 34 12.
    c.advSet.XLatFix = -1;
    c.advSet.YLongFix = 0x12345678;
    c.ports[0].speedSet = 2;
    c.ports[0].mtu = 1500;
    c.ports[0].syncE = true;
    c.ports[0].ptpClock = 2;
    return c;
}

// The ten port frames of a port 1 left at the default record's values.
const QStringList DefaultPort1 { "77 06 08 04 33 01 FF 00", "77 06 08 04 35 01 FF 00", "77 06 08 04 34 01 00 00",
                                 "77 06 08 04 40 01 00 00", "77 06 08 04 32 01 FF 00" };

} // namespace

// QTest can store a type in a column, and QFETCH can read it back, only if the meta-type system
// knows it. The macro specialises a Qt template, so it has to stand at global scope, outside the
// unnamed namespace above.
Q_DECLARE_METATYPE(GnssConfig)
Q_DECLARE_METATYPE(InputConfig)
Q_DECLARE_METATYPE(ClockConfig)
Q_DECLARE_METATYPE(OutputConfig)

class TestConfigPush : public QObject {
    Q_OBJECT
private slots:
    // QTest runs a slot ending in _data first and then calls the slot of the same name once for
    // each row. The two names must therefore stay in step. A slot without such a partner runs
    // once.
    void inputCard_data();
    void inputCard();
    void clockCard_data();
    void clockCard();
    void outputCard_data();
    void outputCard();
    void distributionCard();
    void gnssCard_data();
    void gnssCard();
    void gnssQueues();
    void gnssInThePass();
    void pass_data();
    void pass();
};

// Each row is a record for slot 4 with the complete list of frames and of lines. A refused value
// costs its own frame and adds one line, and the remaining registers still follow in the same
// order.
void TestConfigPush::gnssCard_data()
{
    QTest::addColumn<GnssConfig>("cfg");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("errors");

    // With everything accepted there would be 27 register frames and five for each of the two
    // ports, 37 in all. The refused wtRT leaves 36.
    QTest::newRow("every register in order, wtRT 1280 refused")
        << gnss()
        << hexList(QStringList {
                       "77 05 08 04 05 11 00",       "77 05 08 04 01 00 00",       "77 06 08 04 02 FF 78 00",
                       "77 06 08 04 02 01 01 00",    "77 06 08 04 02 03 01 00",    "77 06 08 04 06 01 01 00",
                       "77 06 08 04 06 02 00 00",    "77 06 08 04 06 03 01 00",    "77 07 08 04 07 01 02 03 00",
                       "77 05 08 04 42 07 00",       "77 05 08 04 38 01 00",       "77 05 08 04 41 16 00",
                       "77 05 08 04 43 01 00",       "77 06 08 04 09 19 00 00",    "77 06 08 04 10 2C 01 00",
                       "77 05 08 04 0A 1E 00",       "77 05 08 04 0B 14 00",       "77 05 08 04 08 0A 00",
                       "77 05 08 04 0C 09 00",       "77 08 08 04 12 02 00 03 00 00",
                       "77 08 08 04 13 FF FF FF FF 00", "77 08 08 04 14 78 56 34 12 00",
                       "77 08 08 04 15 00 00 00 00 00", "77 08 08 04 16 00 00 00 00 00",
                       "77 08 08 04 17 00 00 00 00 00", "77 08 08 04 18 00 00 00 00 00",
                       "77 06 08 04 33 00 02 00",    "77 06 08 04 35 00 DC 00",    "77 06 08 04 34 00 01 00",
                       "77 06 08 04 40 00 00 00",    "77 06 08 04 32 00 02 00",
                   } + DefaultPort1)
        << QStringList { "JSON config error. Wrong wtRT value 1280" };

    // The module values the reader refused (their lines written then) have
    // no frame; elevationMask takes 0..90 as the set command does.
    const QStringList before { "77 05 08 04 05 11 00",    "77 05 08 04 01 00 00",    "77 06 08 04 02 FF 78 00",
                               "77 06 08 04 02 01 01 00", "77 06 08 04 02 03 01 00", "77 06 08 04 06 01 01 00",
                               "77 06 08 04 06 02 00 00", "77 06 08 04 06 03 01 00", "77 07 08 04 07 01 02 03 00",
                               "77 05 08 04 42 07 00",    "77 05 08 04 38 01 00",    "77 05 08 04 41 16 00",
                               "77 05 08 04 43 01 00" };
    // Between the two lists belong the five module frames, registers 09, 10, 0A, 0B and 08, in
    // that order. Each row puts in only those it expects, so a frame sent out of place fails the
    // comparison.
    const QStringList after { "77 05 08 04 0C 09 00",          "77 08 08 04 12 02 00 03 00 00",
                              "77 08 08 04 13 FF FF FF FF 00", "77 08 08 04 14 78 56 34 12 00",
                              "77 08 08 04 15 00 00 00 00 00", "77 08 08 04 16 00 00 00 00 00",
                              "77 08 08 04 17 00 00 00 00 00", "77 08 08 04 18 00 00 00 00 00",
                              "77 06 08 04 33 00 02 00",       "77 06 08 04 35 00 DC 00",
                              "77 06 08 04 34 00 01 00",       "77 06 08 04 40 00 00 00",
                              "77 06 08 04 32 00 02 00" };
    GnssConfig refused = gnss();
    // The values themselves are still the valid ones from gnss(). It is the flag alone that holds
    // the frame back, and the push writes no line for it, so the wtRT refusal remains the only one
    // expected.
    refused.module.pdopMaskRefused = true;
    refused.module.antennaCableDelayRefused = true;
    refused.module.SNRRefused = true;
    refused.module.SNRmaskRefused = true;
    refused.module.elevationMaskRefused = true;
    QTest::newRow("module values refused by the reader: no frames")
        << refused << hexList(before + after + DefaultPort1)
        << QStringList { "JSON config error. Wrong wtRT value 1280" };
    // Starts again from the full record, since all five flags were set above. This row mixes both
    // kinds of refusal: SNR drops out silently through its flag, while 91 is turned down by the
    // push itself and gets a line.
    refused = gnss();
    refused.module.SNRRefused = true;
    refused.module.elevationMask = 91;
    QTest::newRow("SNR refused by the reader, elevationMask 91")
        << refused
        << hexList(before + QStringList { "77 06 08 04 09 19 00 00", "77 06 08 04 10 2C 01 00", "77 05 08 04 0B 14 00" }
                   + after + DefaultPort1)
        << QStringList { "JSON config error. Wrong wtRT value 1280", "JSON config error. Wrong elevationMask value 91" };
    // Reuses the record of the previous row, so the flag has to be cleared for the SNR frame to
    // return. 90 is the last elevation accepted and goes out as 5A.
    refused.module.SNRRefused = false;
    refused.module.elevationMask = 90;
    QTest::newRow("elevationMask 90")
        << refused
        << hexList(before
                   + QStringList { "77 06 08 04 09 19 00 00", "77 06 08 04 10 2C 01 00", "77 05 08 04 0A 1E 00",
                                   "77 05 08 04 0B 14 00", "77 05 08 04 08 5A 00" }
                   + after + DefaultPort1)
        << QStringList { "JSON config error. Wrong wtRT value 1280" };

    // Puts accepted values right beside refused ones, so that a limit moved by one changes either
    // a frame or a line.
    GnssConfig edges = gnss();
    // The mode is still 1 here, so the channel is checked. It has five bits above the three of the
    // mode: 31 * 8 + 1 = 249 still fits a byte, 32 does not. The whole mode frame is dropped, and
    // the line names the channel.
    edges.manualChannel = 32;
    edges.wtBan = -645; // -129
    edges.wtRT = { 1279, -640, 1280 }; // 255, -128, 256
    edges.power = { false, false, false };
    // The three priorities share one frame, so the single 256 drops the whole of register 07,
    // including the valid 0 and -128.
    edges.priT = { 0, 256, -128 };
    edges.clkClass = { 300, -129, 0 };
    edges.SMAmode = 256;
    edges.offsetTIE = -128;
    edges.enableSSM = false;
    // The largest value accepted: ten times 6553.5 is 65535, sent as FF FF. The cable delay of -1
    // below gives the same two bytes.
    edges.module.pdopMask = 6553.5;
    edges.module.antennaCableDelay = -1;
    edges.module.elevationMask = 300;
    edges.module.selSys = { false, true, true, false };
    // Puts the whole group back to its defaults, so that the coordinates set by gnss() do not show
    // up in registers 13 to 18. The two fields that matter here are set afterwards, and INT_MIN is
    // expected as 00 00 00 80.
    edges.advSet = GnssAdvancedSet();
    edges.advSet.AdvSetMode = -1;
    edges.advSet.XLatFix = INT_MIN;
    edges.ports[0].speedSet = 256;
    edges.ports[0].mtu = 9600;
    edges.ports[0].ptpClock = -129;
    QTest::newRow("bounds: -128..255, quotients of 5, MANUAL channel 0..31")
        << edges
        << hexList(QStringList {
                       "77 05 08 04 01 00 00",       "77 06 08 04 02 01 FF 00",    "77 06 08 04 02 02 80 00",
                       "77 06 08 04 06 01 00 00",    "77 06 08 04 06 02 00 00",    "77 06 08 04 06 03 00 00",
                       "77 05 08 04 41 80 00",       "77 05 08 04 43 00 00",       "77 06 08 04 09 FF FF 00",
                       "77 06 08 04 10 FF FF 00",    "77 05 08 04 0A 1E 00",       "77 05 08 04 0B 14 00",
                       "77 05 08 04 0C 06 00",       "77 08 08 04 12 FF 00 00 00 00",
                       "77 08 08 04 13 00 00 00 80 00", "77 08 08 04 14 00 00 00 00 00",
                       "77 08 08 04 15 00 00 00 00 00", "77 08 08 04 16 00 00 00 00 00",
                       "77 08 08 04 17 00 00 00 00 00", "77 08 08 04 18 00 00 00 00 00",
                       "77 06 08 04 35 00 80 00",    "77 06 08 04 34 00 01 00",    "77 06 08 04 40 00 00 00",
                   } + DefaultPort1)
        << QStringList { "JSON config error. Wrong mode value 32",      "JSON config error. Wrong wtBan value -645",
                         "JSON config error. Wrong wtRT value 1280",    "JSON config error. Wrong priT value 256",
                         "JSON config error. Wrong clkClass value -129", "JSON config error. Wrong SMAmode value 256",
                         "JSON config error. Wrong elevationMask value 300",
                         "JSON config error. Wrong speedSet value 256", "JSON config error. Wrong ptpClock value -129" };

    // Words the reader did not know (-1) go out as FF; pdopMask must be a
    // finite number whose tenfold fits 16 bits.
    for (const double pdop : { 6553.6, -0.1, qInf(), qQNaN() }) {
        // A record straight from its defaults, apart from the two fields set below. With wtBan at
        // 0 the pdopMask line is the only one expected.
        GnssConfig unknown;
        unknown.module.pdopMask = pdop;
        unknown.wtBan = 0;
        // The value is part of the row name so that the four rows can be told apart in the
        // results. Ten times 6553.6 is 65536, one more than 16 bits hold.
        QTest::newRow(qPrintable(QString("unknown words, pdopMask %1").arg(pdop)))
            << unknown
            << hexList(QStringList {
                           "77 05 08 04 05 FF 00",       "77 05 08 04 01 00 00",       "77 06 08 04 02 FF 00 00",
                           "77 06 08 04 02 01 00 00",    "77 06 08 04 02 02 00 00",    "77 06 08 04 02 03 00 00",
                           "77 06 08 04 06 01 00 00",    "77 06 08 04 06 02 00 00",    "77 06 08 04 06 03 00 00",
                           "77 07 08 04 07 00 00 00 00", "77 05 08 04 42 00 00",       "77 05 08 04 38 00 00",
                           "77 05 08 04 41 00 00",       "77 05 08 04 43 00 00",       "77 06 08 04 10 00 00 00",
                           "77 05 08 04 0A 00 00",       "77 05 08 04 0B 00 00",       "77 05 08 04 08 00 00",
                           "77 05 08 04 0C 00 00",       "77 08 08 04 12 00 00 00 00 00",
                           "77 08 08 04 13 00 00 00 00 00", "77 08 08 04 14 00 00 00 00 00",
                           "77 08 08 04 15 00 00 00 00 00", "77 08 08 04 16 00 00 00 00 00",
                           "77 08 08 04 17 00 00 00 00 00", "77 08 08 04 18 00 00 00 00 00",
                           "77 06 08 04 33 00 FF 00",    "77 06 08 04 35 00 FF 00",    "77 06 08 04 34 00 00 00",
                           "77 06 08 04 40 00 00 00",    "77 06 08 04 32 00 FF 00",
                       } + DefaultPort1)
            << QStringList { "JSON config error. Wrong pdopMask value " + QString::number(pdop) };
    }
}

// Runs one row on slot 4 without a card lookup, so only frames and lines are looked at. All lines
// are compared, not just the errors, which means that any extra line written by the GNSS push
// fails the row.
void TestConfigPush::gnssCard()
{
    QFETCH(GnssConfig, cfg);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, errors);
    Recorder r;
    configpush::sendGnssConfig(4, cfg, r.send(), r.trace());
    QCOMPARE(r.frames, frames);
    QCOMPARE(r.lines, errors);
}

void TestConfigPush::gnssQueues()
{
    // Follows what a push does to the card's queues besides sending frames. Pending writes and the
    // periodic read-back are thrown away, an operator's read-back survives, and new writes and
    // read-backs are queued for all 16 configurations of both ports.
    GNSSCard card;
    // An operator's pending write, a confirmation awaited, the read-back of
    // all configurations under way (its first entry in flight) and an
    // operator's read-back.
    NetConfSendItem pending;
    pending.port = 1;
    pending.configNum = 9;
    pending.netSet = true;
    card.lNetConfSend << pending;
    card.waitConfirmCounter = 1;
    card.confirmWaitTime = 2;
    NetConfRequest periodic;
    periodic.isReq = true;
    periodic.partsLeft = 4;
    NetConfRequest operatorRead;
    operatorRead.slot = 4;
    operatorRead.port = 1;
    operatorRead.configNum = 9;
    operatorRead.partsLeft = 4;
    // The operator's entry stands between two periodic ones, so the push has to pick entries by
    // isReq. Clearing the list, or dropping just its head, would give a different result.
    card.lNetConfReq << periodic << operatorRead << periodic;
    card.netConfReqInFlight = 1;
    card.netConfReqAge = 1;

    GnssConfig cfg = gnss();
    // Port 0: NET valid in 2 (NTP valid too) and 15 (nothing else); 7 has
    // NTP and PTP valid but not NET. Port 1: NET and PTP valid in 0.
    cfg.ports[0].netConfigs[2].netValid = cfg.ports[0].netConfigs[2].ntpValid = true;
    // Number 15 is the last one of a port and covers the end of the loop. Number 7 must not appear
    // among the writes, because a configuration is written only if its NET part is valid, whatever
    // NTP and PTP say.
    cfg.ports[0].netConfigs[15].netValid = true;
    cfg.ports[0].netConfigs[7].ntpValid = cfg.ports[0].netConfigs[7].ptpValid = true;
    cfg.ports[1].netConfigs[0].netValid = cfg.ports[1].netConfigs[0].ptpValid = true;

    // The queue at each frame: emptied before the first, the clears after
    // the 27 register frames, each port's writes after its five frames.
    QList<int> sendSizes;
    Recorder r;
    configpush::sendGnssConfig(
        4, cfg,
        [&](const QByteArray& f) {
            // The queue length is taken while the push is still running, which shows how queueing
            // and sending interleave. A check after the call could not tell whether the clears
            // were queued before or after the register frames.
            sendSizes << card.lNetConfSend.size();
            r.frames << QString::fromLatin1(f.toHex());
        },
        r.trace(), [&card](int slot) { return slot == 4 ? &card : nullptr; });
    QCOMPARE(r.frames.size(), 36); // one wtRT frame refused
    // 26 register frames see an empty queue. Port 0's five frames see the 32 clears (2 ports of
    // 16), and port 1's see 34, since port 0's two writes have been added by then. Port 1's own
    // write comes after the last frame and shows only in the final list.
    QList<int> expectedSizes;
    for (int i = 0; i < 26; ++i)
        expectedSizes << 0;
    for (int i = 0; i < 5; ++i)
        expectedSizes << 32;
    for (int i = 0; i < 5; ++i)
        expectedSizes << 34;
    QCOMPARE(sendSizes, expectedSizes);

    // The old write was removed, so the wait for its confirmation has to end with it.
    QCOMPARE(card.waitConfirmCounter, 0);
    QCOMPARE(card.confirmWaitTime, 0);
    // Each item reads port/number/ and then three groups in the order NET, NTP, PTP. In the writes
    // a valid part shows as 100 and one that is not valid as 001, while a clear has 010 for NET.
    const QStringList items = netconftext::items(card);
    QStringList expected;
    for (int port = 0; port < 2; ++port) {
        for (int n = 0; n < 16; ++n)
            expected << QString("%1/%2/010 001 001").arg(port).arg(n);
    }
    // The writes follow all 32 clears. In the reverse order a clear would wipe the configuration
    // just written.
    expected << "0/2/100 100 001"
             << "0/15/100 001 001"
             << "1/0/100 001 100";
    QCOMPARE(items, expected);

    // The periodic read-back is gone, the operator's stays first, then
    // per port and number the three groups.
    QCOMPARE(card.lNetConfReq.size(), 97);
    // The entry in flight was a periodic one and is gone from the list, so the in-flight mark and
    // its age have to be reset too.
    QCOMPARE(card.netConfReqInFlight, 0);
    QCOMPARE(card.netConfReqAge, 0);
    QStringList reads;
    for (const NetConfRequest& q : card.lNetConfReq)
        reads << QString("%1 %2.%3 %4 %5 %6").arg(q.slot).arg(q.port).arg(q.configNum).arg(q.kind).arg(q.partsLeft).arg(int(q.isReq));
    // The fields are slot, port.number, kind, partsLeft and isReq. The three kinds expect 4, 1 and
    // 8 parts.
    QCOMPARE(reads.first(), QString("4 1.9 0 4 0"));
    QCOMPARE(reads.mid(1, 4), (QStringList { "4 0.0 0 4 0", "4 0.0 1 1 0", "4 0.0 2 8 0", "4 0.1 0 4 0" }));
    QCOMPARE(reads.last(), QString("4 1.15 2 8 0"));
    // The last field is isReq, so the pattern is tied to the end of the string. Without the anchor
    // it would also match kind or partsLeft, as in "4 0.0 1 1 0".
    QCOMPARE(reads.filter(QRegularExpression(" 1$")), QStringList());

    // A second push: the operator's and the first push's read-backs stay.
    configpush::sendGnssConfig(4, cfg, [](const QByteArray&) {}, {}, [&card](int) { return &card; });
    // The writes are emptied and built anew, 32 + 3 = 35 once more, while the read-backs add up:
    // 97 + 96 = 193.
    QCOMPARE(card.lNetConfSend.size(), 35);
    QCOMPARE(card.lNetConfReq.size(), 193);

    // Without a card part (emulator mode) nothing is queued or reset.
    GNSSCard untouched;
    untouched.waitConfirmCounter = 1;
    // Two ways to have no card: a lookup that returns nullptr, and no lookup at all. The push has
    // to get through both.
    configpush::sendGnssConfig(4, cfg, [](const QByteArray&) {}, {}, [](int) { return nullptr; });
    configpush::sendGnssConfig(4, cfg, [](const QByteArray&) {}, {});
    QCOMPARE(untouched.waitConfirmCounter, 1);
}

void TestConfigPush::gnssInThePass()
{
    // A GNSS card gets its 37 frames whatever its presence; a GNSS record
    // in a slot planned for another kind gets nothing.
    QVector<bool> configured(19, false);
    QVector<int> types(19, -1);
    configured[4] = configured[5] = true;
    // Slot 4 is planned as kind 7, which matches its record. Slot 5 holds a record of the same
    // kind but is planned as kind 1.
    types[4] = 7;
    types[5] = 1;
    QVector<CommonCardData> store(19);
    for (int slot : { 4, 5 }) {
        store[slot].slot = slot;
        store[slot].cardType = 7;
        // These two values, with the defaults for the rest, are all accepted, so that none of the
        // 37 frames is missing and the only line is the one about slot 5.
        store[slot].gnss.wtBan = 0;
        store[slot].gnss.module.pdopMask = 1;
        store[slot].gnss.ports[0].netConfigs[3].netValid = true;
    }
    // Indexed by slot, so a push that queued to the wrong card would be seen in the counts below.
    GNSSCard cards[19];
    QList<int> asked;
    Recorder r;
    configpush::sendConfig(
        configured, types, [&](int slot) { return store.at(slot); }, r.send(), r.trace(),
        [&](int slot) {
            asked << slot;
            return &cards[slot];
        });
    QCOMPARE(r.frames.size(), 37);
    // The fourth byte is the slot, so the pattern makes sure that all 37 frames went to slot 4.
    QCOMPARE(r.frames.filter(QRegularExpression("^77..0804")).size(), 37);
    QCOMPARE(r.lines,
             QStringList { "sendConfig: slot 5 is configured for card type 1, the file describes card type 7; "
                           "nothing sent" });
    // 32 clears and one write for number 3 of port 0, the only configuration with a valid NET
    // part. The read-backs are 2 * 16 * 3 = 96.
    QCOMPARE(cards[4].lNetConfSend.size(), 33);
    QCOMPARE(cards[4].lNetConfReq.size(), 96);
    QCOMPARE(cards[5].lNetConfSend.size(), 0);
    // The lookup may be called more than once for a slot, so the set of slots is compared and not
    // the list. Slot 5 must not be looked up at all, because its record is rejected before any
    // card is needed.
    QVERIFY(!asked.isEmpty());
    QCOMPARE(QSet<int>(asked.begin(), asked.end()), QSet<int> { 4 });
}

// Each register is sent for channels 1 to 4 before the next one starts, in the order 02, 03, 04,
// 07, 05, 08. The channel byte counts from 1 although the arrays count from 0.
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

    // The lower limit is -1 here, not -128 as on the GNSS card: -9 gives -1 after the division and
    // goes out as FF, -10 gives -2 and is refused. Elsb takes no negative value at all, so -1 is
    // refused there.
    InputConfig edges;
    edges.wtRT = { 1279, 1284, -9, -10 }; // 255, 256, -1, -2
    edges.STS = { 256, -1, -2, 255 };
    edges.Elsb = { 65536, -1, 0, 0 };
    QStringList edgeFrames { "77 06 08 02 02 01 FF 00", "77 06 08 02 02 03 FF 00", "77 06 08 02 03 02 FF 00",
                             "77 06 08 02 03 04 FF 00" };
    // Registers 04, 07 and 05 keep their default zeros, so they are generated. The order in the
    // braces is the order of sending and is not sorted.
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

// Both the error lines and all lines are compared with the same list, so an input card may write
// nothing besides its refusals.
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

    // The ten priorities take four bits each, the first of a pair in the low half: 1 and 2 give
    // 21, and 9 and 10 give A9. This table has 09 in the third byte, where the other clock frames
    // have 08.
    const auto pri = arr<10>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    QTest::newRow("MANUAL-2") << clock(1, 2, pri, true, 4)
                              << hexList({ "77 05 08 06 02 11 00", "77 08 09 06 21 43 65 87 A9 00",
                                           "77 05 08 06 06 01 00", "77 05 08 06 07 04 00" })
                              << QStringList {};
    // 17 does not fit four bits. The table goes out whole or not at all, so the nine valid
    // priorities are not sent either, while the other three frames are.
    QTest::newRow("one priority of 17: no table")
        << clock(1, 2, arr<10>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 17 }), true, 4)
        << hexList({ "77 05 08 06 02 11 00", "77 05 08 06 06 01 00", "77 05 08 06 07 04 00" })
        << QStringList { "JSON config error. Wrong priT value 17" };
    // The check does not stop at the first bad priority: both get a line, in array order. 0 and 15
    // are the accepted ends of the range.
    QTest::newRow("priorities 0 and 15, two bad ones named")
        << clock(0, -1, arr<10>({ 15, 0, -1, 16 }), false, 8)
        << hexList({ "77 05 08 06 02 00 00", "77 05 08 06 06 00 00", "77 05 08 06 07 08 00" })
        << QStringList { "JSON config error. Wrong priT value -1", "JSON config error. Wrong priT value 16" };
    // -1 is accepted for gmode and typeUSS and sent as FF. The same -1 is refused as a priority in
    // the row above.
    QTest::newRow("unrecognised words sent as FF")
        << clock(-1, -1, arr<10>({ 15, 0 }), false, -1)
        << hexList({ "77 05 08 06 02 FF 00", "77 08 09 06 0F 00 00 00 00 00", "77 05 08 06 06 00 00",
                     "77 05 08 06 07 FF 00" })
        << QStringList {};
    // 31 is the highest channel: 31 * 8 + 1 = 249, sent as F9.
    QTest::newRow("MANUAL channels 31 and 32")
        << clock(1, 31, pri, false, 4)
        << hexList({ "77 05 08 06 02 F9 00", "77 08 09 06 21 43 65 87 A9 00", "77 05 08 06 06 00 00",
                     "77 05 08 06 07 04 00" })
        << QStringList {};
    QTest::newRow("MANUAL channel 32 refused")
        << clock(1, 32, pri, false, 4)
        << hexList({ "77 08 09 06 21 43 65 87 A9 00", "77 05 08 06 06 00 00", "77 05 08 06 07 04 00" })
        << QStringList { "JSON config error. Wrong gmode value 32" };
    // In MANUAL mode the channel has to be a real one, so -1 is refused here although -1 as the
    // mode itself would be sent. The line says gmode but carries the channel's value.
    QTest::newRow("MANUAL channel -1 refused, FORCE_HOLDOVER type 256 refused")
        << clock(1, -1, pri, false, 256)
        << hexList({ "77 08 09 06 21 43 65 87 A9 00", "77 05 08 06 06 00 00" })
        << QStringList { "JSON config error. Wrong gmode value -1", "JSON config error. Wrong typeUSS value 256" };
}

// All lines are compared, so a clock card is expected to write nothing but its refusals.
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
    // With up to 46 frames, a row names only a few by position and gives the total separately. The
    // positions count the frames actually sent, so each refused one moves those after it forward
    // by one.
    QTest::addColumn<QStringList>("picked"); // "index frame"
    QTest::addColumn<QStringList>("errors");

    // The frames run as follows: 0 is the priority table, 1 to 20 the output types, 21 to 40 the
    // holdover flags, and 41 to 45 the single settings.
    OutputConfig full;
    full.priBypass = arr<10>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    // The type sits above the five bits of the output number: type 2 on output 19 gives 2 * 32 +
    // 19 = 83, sent as 53 hex.
    full.typ[19] = 2;
    full.typ[1] = 1;
    full.enableOutAtHoldover[0] = 1;
    // Anything but zero counts as enabled: -3 gives the same bit as 1, so output 19 is expected as
    // 32 + 19 = 51, which is 33 hex.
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

    // Three frames are missing: the priority table and the types of outputs 3 and 4, so 46 - 3 =
    // 43. Output 5 therefore moves from position 6 to 3. Its type 7 is the highest that fits three
    // bits: 7 * 32 + 5 = 229, or E5.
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

    // Only the ssm frame drops out, so the frame that was at position 42 is now expected at 41.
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
        // value gives an empty string for a position past the end, so a list that is too short
        // fails the comparison instead of stopping the program.
        QCOMPARE(r.frames.value(index), hexList({ p.section(' ', 1) }).first());
    }
    QCOMPARE(r.errors(), errors);
    // One "Chan " line per type frame sent.
    const QStringList chan = r.lines.filter(QRegularExpression("^Chan "));
    // A refused type has neither a frame nor a "Chan " line. The filter counts only the typ
    // errors, because a refused priority or ssm does not touch these lines.
    QCOMPARE(chan.size(), 20 - (errors.filter("typ value").size()));
    if (errors.isEmpty()) {
        QCOMPARE(chan.first(), QString("Chan 0 data.typ 0, val 0"));
        QCOMPARE(chan.last(), QString("Chan 19 data.typ 2, val 83"));
    }
}

void TestConfigPush::distributionCard()
{
    // The type and holdover bytes are built as on the output card, but there is no priority table
    // in front and no single settings behind. That makes 20 + 20 frames, less one for the refused
    // type.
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
    // Positions 6 and 7 sit on either side of the gap: output 6 gives 2 * 32 + 6 = 46 hex, and the
    // next frame is already output 8 with 48 hex.
    QCOMPARE(r.frames.at(6), QString("7705080E024600"));
    QCOMPARE(r.frames.at(7), QString("7705080E024800"));
    // The holdover frames start at 19, right after the 19 types sent. Output 7 still has one,
    // since its refused type affects only register 02. The last frame is a plain 13 hex, as output
    // 19 is switched off.
    QCOMPARE(r.frames.at(19), QString("7705080E042000"));
    QCOMPARE(r.frames.last(), QString("7705080E041300"));
    QCOMPARE(r.errors(), QStringList { "JSON config error. Wrong typ value -1" });
    QCOMPARE(r.lines.filter(QRegularExpression("^Chan ")).size(), 19);
}

// The rows give the shelf as text: the plan with slot and card kind, the records, and the frames
// expected for each slot. The counts come from the card tests: 24 for an input card, 4 for a
// clock, 46 for an output and 40 for a distribution card.
void TestConfigPush::pass_data()
{
    QTest::addColumn<QStringList>("plan"); // "slot kind" configured
    QTest::addColumn<QStringList>("records"); // "slot kind [passive]"
    QTest::addColumn<QStringList>("sent"); // "slot frames", in order
    QTest::addColumn<QStringList>("lines"); // lines that are not "Chan "

    // The records are listed backwards to show that the pass goes by slot. Slot 8 gets nothing
    // because the generator in slot 6 was already served, slot 11 is passive, and slot 18 has no
    // record.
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
    // Slot 6 is planned as something other than a generator, so its clock record is rejected and
    // does not count as the first one. Slot 8 is therefore served, unlike in the shelf row.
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

// Builds the plan and the records from the row's text, runs the pass without a card lookup, and
// then checks the frames by slot, the lines and the order in which the records were read.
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
    // Slots without a record keep a default CommonCardData. The rows expect neither a frame nor a
    // line for them, even when the plan has them configured.
    QVector<CommonCardData> store(19);
    for (const QString& r : records) {
        CommonCardData& d = store[r.section(' ', 0, 0).toInt()];
        d.slot = r.section(' ', 0, 0).toInt();
        d.cardType = r.section(' ', 1, 1).toInt();
        // Mode and clock values are set on each record whatever its kind. The pass looks at the
        // part that belongs to cardType, so the others do no harm.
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
        // Characters 6 and 7 are the fourth byte, the slot in hex, so 0A is turned into 10.
        const QString slot = QString::number(f.mid(6, 2).toInt(nullptr, 16));
        // Only neighbouring frames are counted together. If the frames of two cards were mixed, a
        // slot would appear twice in the list and the comparison would fail.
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
    // A slot is read even when its record turns out to be of another kind or missing, so the list
    // holds each configured slot once, in rising order.
    for (int slot = 0; slot < 19; ++slot) {
        if (configured.at(slot))
            expected << slot;
    }
    QCOMPARE(asked, expected);
}

// Supplies a main with a QCoreApplication, so the test needs no display. The moc file is included
// below because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigPush)
#include "tst_configpush.moc"
