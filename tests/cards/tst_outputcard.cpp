// The output and distribution card part: both status reply decoders from hex frames (both
// sides of every part's minimum, the bit fields, the kind switch), the reset, the listings in
// both forms and the configuration values.

#include "logcapture.h"
#include "outputcard.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the rows may group their bytes
// with spaces: "000000 18" gives the four bytes 00 00 00 18.
QByteArray hex(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// A 44h or 45h frame of slot 10 with `size` bytes: the part number, then `data` from byte 5,
// zeros up to the size.
QByteArray frame(quint8 id, int part, int size, const QString& data = QString(), quint8 address = 0x0A)
{
    QByteArray f(size, '\0');
    f[0] = char(0x77);
    // Each header byte has its own size check because some rows ask for frames cut inside the
    // header. At size 4 the frame ends with the address and has no part number at all.
    if (size > 1)
        f[1] = char(size - 2);
    if (size > 2)
        f[2] = char(id);
    if (size > 3)
        f[3] = char(address);
    if (size > 4)
        f[4] = char(part);
    const QByteArray bytes = hex(data);
    // Data that would run past the end is dropped, so the frame keeps exactly the size asked for.
    // Eight data bytes in a 13-byte frame fill bytes 5 to 12, the last byte included.
    for (int i = 0; i < bytes.size() && 5 + i < size; ++i)
        f[5 + i] = bytes.at(i);
    return f;
}

// Smallest accepted size of a 44h frame, indexed by part 0 to 8. Each is five header bytes, the
// data bytes of that part and one more: part 6 has five bytes of channel types, so 5 + 5 + 1 = 11.
const int Stat1Sizes[9] = { 13, 12, 9, 13, 13, 12, 11, 9, 9 };

QByteArray stat1(int part, const QString& data = QString())
{
    return frame(0x44, part, Stat1Sizes[part], data);
}

// What the listings do not show.
QString hidden(const OutputCard& c)
{
    // Joining the four accessors into one string lets a single comparison cover them, and a
    // failure prints all four values. The casts make the flags read as 0 or 1.
    return QString("type %1 thrs %2 flag5 %3 red2 %4")
        .arg(c.getCardType())
        .arg(int(c.getEnableThrs()))
        .arg(int(c.getStatusFlag5()))
        .arg(int(c.isRedLed2()));
}

// The separator matters because the listings end their lists in two ways. repeat("0", 3) gives "0
// 0 0", as the channel lists have it, while repeat("0 ", 3, "") gives "0 0 0 " with the closing
// space of the signal lists.
QString repeat(const QString& item, int n, const QString& sep = " ")
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << item;
    return items.join(sep);
}

// Feeds setup frames to the card, choosing the decoder by the id in byte 2: 44h goes to
// parseStat1, anything else to parseStat2. Results and reported kinds are dropped, so a setup
// frame that is refused shows up just as a wrong state later. Frames need at least three bytes.
void apply(OutputCard& card, const QList<QByteArray>& frames)
{
    for (const QByteArray& f : frames) {
        int reported = 0;
        if (f.at(2) == 0x44)
            card.parseStat1(f, &reported);
        else
            card.parseStat2(f);
    }
}

using Lines = QMap<int, QString>; // listing index -> line

} // namespace

// Qt Test runs these slots in the order of declaration and calls each _data slot first to fill the
// rows of its test. The log capture is shared by all of them, so a test that checks log lines must
// clear it after its own setup.
class TestOutputCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { mLog.reset(new LogCapture(false)); }
    void cleanupTestCase() { mLog.reset(); }

    void construction();
    void stat1Sizes_data();
    void stat1Sizes();
    void decode_data();
    void decode();
    void reset();
    void listings_data();
    void listings();
    void listingsFollowChanges();
    void listedFieldsChangedAlone_data();
    void listedFieldsChangedAlone();
    void jsonValues_data();
    void jsonValues();

private:
    // Made once the test framework has installed its own message handler.
    std::unique_ptr<LogCapture> mLog;
};

// Pins the state of a card before any frame: active, both homes at -1 for unknown, kind 3. Signals
// 18 and 19 hold the fixed bypass priorities 100 and 101, which the reset must bring back as well.
void TestOutputCard::construction()
{
    const OutputCard card;
    QVERIFY(card.getMode());
    QCOMPARE(card.getModeLed(), 1);
    QCOMPARE(card.getActH(), -1);
    QCOMPARE(card.getBkpH(), -1);
    QCOMPARE(card.getSignal(18).priBypass, 100);
    QCOMPARE(card.getSignal(19).priBypass, 101);
    QCOMPARE(card.getPriBypass(), QVector<int>(10, 0));
    QCOMPARE(card.getOutChannels().size(), 20);
    QCOMPARE(card.getSignals().size(), 20);
    QCOMPARE(hidden(card), QString("type 3 thrs 0 flag5 0 red2 0"));
    // The short listing of kind 3 has 36 field lines before its LEDs: mode, sync and enableOuts,
    // 20 channel types, and 13 more. mid(36) therefore leaves the seven LED lines.
    const QStringList leds = card.getParams(false).mid(36);
    QCOMPARE(leds, (QStringList { "led0, GREEN", "led1, OFF", "led2, OFF", "led3, OFF", "led4, GREEN", "led5, OFF",
                                  "led6, OFF" }));
}

// Each part at its bound is refused with the short-message lines; one byte more is taken.
void TestOutputCard::stat1Sizes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("log");

    for (int part = 0; part < 9; ++part) {
        const int need = Stat1Sizes[part];
        // QString::arg replaces every occurrence of the lowest marker, so one arg fills both %1
        // places. For part 2 the row sends 8 bytes and expects "8  <=  8"; the 9-byte frame of the
        // next row is accepted without a log line.
        QTest::addRow("44h part %d, %d bytes", part, need - 1)
            << frame(0x44, part, need - 1) << 0
            << QStringList { QString("44 h OutputCard Parse error, short message  %1").arg(part),
                             QString("%1  <=  %1").arg(need - 1) };
        QTest::addRow("44h part %d, %d bytes", part, need) << frame(0x44, part, need) << 1 << QStringList();
    }
    // Up to five bytes the frame is refused before its part number is used, so this message
    // carries no number.
    QTest::newRow("44h, 5 bytes") << frame(0x44, 0, 5) << 0
                                  << QStringList { "44 h OutputCard Parse error, short message!", "5  <=  5" };
    QTest::newRow("44h, 4 bytes") << frame(0x44, 0, 4) << 0
                                  << QStringList { "44 h OutputCard Parse error, short message!", "4  <=  5" };
    QTest::newRow("44h part 9, 13 bytes") << frame(0x44, 9, 13) << 0
                                          << QStringList { "44 h OutputCard Parse error, wrong part number  9" };
    QTest::newRow("44h part 12, 13 bytes") << frame(0x44, 12, 13) << 0
                                           << QStringList { "44 h OutputCard Parse error, wrong part number  c" };
    // An unknown part is held to the 13-byte minimum first, and the part number is judged after
    // that. Part 9 is thus reported as short at 12 bytes and as a wrong part at 13.
    QTest::newRow("44h part 9, 12 bytes")
        << frame(0x44, 9, 12) << 0
        << QStringList { "44 h OutputCard Parse error, short message  9", "12  <=  12" };
    // Byte 4 is expected to be read as a signed value, so FFh is logged as -1. It must be refused
    // like a part that is too high, before it could serve as an index.
    QTest::newRow("44h part -1, 13 bytes") << frame(0x44, 0xFF, 13) << 0
                                           << QStringList { "44 h OutputCard Parse error, wrong part number  -1" };
    QTest::newRow("45h, 5 bytes") << frame(0x45, 0, 5) << 0
                                  << QStringList { "45 h OutputCard Parse error, short message!", "5  <=  5" };
    QTest::newRow("45h part 0, 12 bytes")
        << frame(0x45, 0, 12) << 0 << QStringList { "45 h OutputCard Parse error, short message  0", "12  <=  12" };
    QTest::newRow("45h part 0, 13 bytes") << frame(0x45, 0, 13) << 1 << QStringList();
    QTest::newRow("45h part 1, 7 bytes")
        << frame(0x45, 1, 7) << 0 << QStringList { "45 h OutputCard Parse error, short message  1", "7  <=  7" };
    // Result 3 in place of 1 marks the last part of a cycle. For the 45h reply that is part 1,
    // whose minimum is 5 + 2 + 1 = 8 bytes.
    QTest::newRow("45h part 1, 8 bytes") << frame(0x45, 1, 8) << 3 << QStringList();
    QTest::newRow("45h part 2, 13 bytes") << frame(0x45, 2, 13) << 0
                                          << QStringList { "45 h OutputCard Parse error, wrong part number  2" };
    QTest::newRow("45h part 2, 12 bytes")
        << frame(0x45, 2, 12) << 0 << QStringList { "45 h OutputCard Parse error, short message  2", "12  <=  12" };
}

void TestOutputCard::stat1Sizes()
{
    QFETCH(QByteArray, input);
    QFETCH(int, result);
    QFETCH(QStringList, log);

    // A card whose every field differs from what a zero frame writes.
    OutputCard card;
    // The order counts: byte 5 of part 0 is 06h, which makes the card passive, and the later 45h
    // part 0 frame with address 8Ah makes it active again. Byte 9 is 04h, so the card stays kind 3
    // and the 45h frames belong to it.
    apply(card,
          { stat1(0, "06FFFF1204FFFF"), stat1(1, "FFFFFFFFFFFF"), stat1(2, "FFFFFF"), stat1(3, "01010101010101"),
            stat1(4, "01010101010101"), stat1(5, "010101010101"), stat1(6, "FFFFFFFFFF"), stat1(7, "FFFFFF"),
            stat1(8, "FFFFFF"), frame(0x45, 0, 13, "1111111111111111", 0x8A), frame(0x45, 1, 8, "1111") });
    // Both listings and the unlisted values together form the snapshot, so a refused frame that
    // wrote a field before returning would be noticed.
    const QStringList before = card.getParams(true) + card.getParams(false) + QStringList(hidden(card));
    mLog->clear();
    int reported = 0;
    const int got = input.at(2) == 0x44 ? card.parseStat1(input, &reported) : card.parseStat2(input);
    QCOMPARE(got, result);
    // A zero frame has 0 in byte 9, which announces no kind, so the output argument must keep its
    // initial 0 even when the frame is accepted.
    QCOMPARE(reported, 0);
    QCOMPARE(mLog->lines(), log);
    const QStringList after = card.getParams(true) + card.getParams(false) + QStringList(hidden(card));
    // The input frames carry zeros as data while the card holds other values, so an accepted frame
    // has to change something and a refused one nothing.
    if (result == 0)
        QCOMPARE(after, before);
    else
        QVERIFY(after != before);
}

void TestOutputCard::decode_data()
{
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("reported");
    QTest::addColumn<QStringList>("lines"); // of the short listing
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<QString>("log");

    using Frames = QList<QByteArray>;
    const QString plain = "type 3 thrs 0 flag5 0 red2 0";
    const QString bans = "banS, " + repeat("0", 16) + " ";

    // Byte 5 is 11h: bit 0 set is active, bits 1 and 2 clear are sync and outputs off. Byte 11 is
    // 17h, or 00 01 01 11 in pairs: led1 is 3 (YELLOW), led2 and led3 are 1 (GREEN), and bits 6
    // and 7 leave the red LEDs off. Byte 9 is 15h, which does not count as the 05h of a
    // distribution card.
    QTest::newRow("part 0 of an active output card")
        << Frames() << hex("770C440A0011034040151617 22E2") << 1 << 0
        << QStringList { "mode, Active", "sync, 0", "enableOuts, 0", "ssm, NONE", "ssmRAI, OFF", "actH, 3",
                         "bkpH, 64", "led0, GREEN", "led1, YELLOW", "led2, GREEN", "led3, GREEN", "led4, GREEN",
                         "led5, OFF", "led6, OFF" }
        << plain << "";
    // 06h has bits 1 and 2 set and bit 0 clear. The homes are unsigned here, FFh being 255, so a
    // received home cannot be mistaken for the initial -1.
    QTest::newRow("part 0: passive, synchronized, outputs on; every part 0 lights the card LED")
        << Frames() << stat1(0, "06FFFE02000000") << 1 << 0
        << QStringList { "mode, Passive", "sync, 1", "enableOuts, 1", "ssm, PRC", "actH, 255", "bkpH, 254",
                         "led0, GREEN", "led4, OFF" }
        << plain << "";
    // F0h is 11 11 00 00 in pairs. The value 3 reads as YELLOW_BLINK for led3 but as YELLOW for
    // led1 in the first row, so the LEDs do not share one table of colours.
    QTest::newRow("part 0 byte 11 F0: sync LED 3 is YELLOW_BLINK, both red LEDs")
        << Frames() << stat1(0, "000000000000F0") << 1 << 0
        << QStringList { "led0, GREEN", "led1, OFF", "led2, OFF", "led3, YELLOW_BLINK", "led5, RED", "led6, RED" }
        << "type 3 thrs 0 flag5 0 red2 1" << "";
    // 13h splits into the low nibble 3 and bit 4. The nibble matches no known SSM, so the earlier
    // PRC stays and the value is logged, yet the RAI bit of the same byte is still taken.
    QTest::newRow("part 0 byte 8 13: ssm kept, RAI set")
        << Frames { stat1(0, "00000002") } << stat1(0, "00000013") << 1 << 0
        << QStringList { "ssm, PRC", "ssmRAI, ON" } << plain << "OutputCard, wrong ssm value:  3";
    // The new kind 8 is both stored and reported through the output argument. led2 is expected
    // GREEN although byte 11 is zero, so on this kind it cannot come from the LED byte.
    QTest::newRow("part 0 byte 9 5: a distribution card")
        << Frames() << stat1(0, "0500000005") << 1 << 8
        << QStringList { "enableOuts, 1", "led0, GREEN", "led1, OFF", "led2, GREEN", "led3, OFF" }
        << "type 8 thrs 0 flag5 0 red2 0" << "";
    QTest::newRow("part 0 byte 9 4: an output card again")
        << Frames { stat1(0, "0000000005") } << stat1(0, "0000000004") << 1 << 3 << QStringList { "actH, 0" }
        << plain << "";
    // Zero in byte 9 names neither kind: the card remains 8 and nothing is reported, so a caller
    // sees a report just when a kind is announced.
    QTest::newRow("part 0 byte 9 0 keeps the kind")
        << Frames { stat1(0, "0000000005") } << stat1(0, "0000000000") << 1 << 0 << QStringList { "led3, OFF" }
        << "type 8 thrs 0 flag5 0 red2 0" << "";
    // Part 8 returns 3 here but 1 on an output card, as the row for byte 7 4F below shows. The end
    // of a cycle depends on the kind that an earlier part 0 announced.
    QTest::newRow("part 8 of an announced distribution card ends its cycle")
        << Frames { stat1(0, "0000000005") } << stat1(8) << 3 << 0 << QStringList() << "type 8 thrs 0 flag5 0 red2 0"
        << "";
    // Byte 7 is 33h: bits 0 and 1 are signals 16 and 17, bits 4 and 5 are signals 18 and 19,
    // counted from 0. Byte 10 holds the homes in the same layout. Its value CCh sets just the
    // skipped bits 2, 3, 6 and 7, so those four homes stay 0.
    QTest::newRow("part 1: bans and homes")
        << Frames() << stat1(1, "0180330280 CC") << 1 << 0
        << QStringList { "banS, 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1 1 1 1 ",
                         "homeS, 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 " }
        << plain << "";
    // 0Ch sets bits 2 and 3, which no signal uses. The setup frame banned all four signals first,
    // so the row also proves that clear bits remove a ban.
    QTest::newRow("part 1 byte 7 0C clears the bans of signals 16 to 19")
        << Frames { stat1(1, "000033") } << stat1(1, "00000C") << 1 << 0 << QStringList { bans + "0 0 0 0 " } << plain
        << "";
    QTest::newRow("part 1 byte 7 30 bans 18 and 19 only")
        << Frames { stat1(1, "000033") } << stat1(1, "000030") << 1 << 0 << QStringList { bans + "0 0 1 1 " } << plain
        << "";
    // 37h sets bits 0, 1, 2, 4 and 5. The rows of listedFieldsChangedAlone tie bit 0 to ssmAuto,
    // bit 1 to enableBypass and bit 4 to enableSSM, which leaves bits 2 and 5 for the two unlisted
    // flags. The FFh bytes before it must have no effect.
    QTest::newRow("part 2: the flags byte") << Frames() << stat1(2, "FFFF37") << 1 << 0
                                            << QStringList { "ssmAuto, ON", "enableBypass, ON", "enableSSM, ON" }
                                            << "type 3 thrs 1 flag5 1 red2 0" << "";
    QTest::newRow("part 2: bits 3, 6 and 7 not read") << Frames() << stat1(2, "0000C8") << 1 << 0
                                                      << QStringList { "ssmAuto, OFF", "enableSSM, OFF" } << plain
                                                      << "";
    // Parts 3, 4 and 5 bring 7, 7 and 6 values, together the 20 signals. One byte is one signed
    // value: 80h is -128 and FFh is -1.
    QTest::newRow("parts 3 to 5: current priorities, signed")
        << Frames { stat1(3, "80FF0102030405"), stat1(4, "06070809 0A0B0C") } << stat1(5, "0D0E0F101112") << 1 << 0
        << QStringList { "priCurrS, -128 -1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 " } << plain << "";
    // The lowest pair is the first channel: E4h is 11 10 01 00, so channels 1 to 4 get 0, 1, 2 and
    // 3. The value 3 has no name and is listed as an empty text. C0h in the fifth byte puts 3 into
    // channel 20.
    QTest::newRow("part 6: channel types in pairs of bits")
        << Frames() << stat1(6, "E4000000C0") << 1 << 0
        << QStringList { "typ1, OFF", "typ2, 2048KHz", "typ3, E1", "typ4, ", "typ5, OFF", "typ20, " } << plain << "";
    // One bit per channel, lowest bit first: 01h is channel 1 and bit 1 of the second byte is
    // channel 10. Of the third byte just the low four bits have channels.
    QTest::newRow("part 7: holdover flags of the 20 channels")
        << Frames() << stat1(7, "0102FF") << 1 << 0
        << QStringList { "enableOutAtHoldover, 1 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 1 1 1 1" } << plain << "";
    // 4Fh has bits 0 to 3 set for channels 16 to 19, counted from 0. Bit 6 would be a channel past
    // the twentieth and must be ignored.
    QTest::newRow("part 8 byte 7 4F: channels 16 to 19 and nothing beyond")
        << Frames() << stat1(8, "00004F") << 1 << 0
        << QStringList { "stateOut, 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1 1 1" } << plain << "";
    // Two priorities share a byte, the low nibble first: 21h is 1 then 2, and EDh is 13 then 14.
    // Seven bytes cover the first 14 signals. The setup made the card active, so the change to
    // passive has to come from the address byte.
    QTest::newRow("45h part 0: address bit 7 clear is passive")
        << Frames { stat1(0, "01") } << frame(0x45, 0, 13, "21436587A9CBED", 0x0A) << 1 << 0
        << QStringList { "mode, Passive", "led4, OFF", "priBypass, 1 2 3 4 5 6 7 8 9 10 11 12 13 14 0 0 0 0 " }
        << plain << "";
    QTest::newRow("45h part 0: address bit 7 set is active")
        << Frames { stat1(0, "00") } << frame(0x45, 0, 13, "", 0x8A) << 1 << 0
        << QStringList { "mode, Active", "led4, GREEN" } << plain << "";
    // The two bytes of part 1 carry on where part 0 stops: 21h and 43h are 1, 2, 3 and 4 for
    // signals 14 to 17, counted from 0.
    QTest::newRow("45h part 1: signals 14 to 17")
        << Frames() << frame(0x45, 1, 8, "2143") << 3 << 0
        << QStringList { "priBypass, 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2 3 4 " } << plain << "";
    // The card logs an error because of its kind but still returns 3. No bypass line can be
    // expected, since the listing of a distribution card has none.
    QTest::newRow("45h of a distribution card is decoded all the same")
        << Frames { stat1(0, "0000000005") } << frame(0x45, 1, 8, "2143") << 3 << 0 << QStringList()
        << "type 8 thrs 0 flag5 0 red2 0" << "Error, STAT_2 message for Distrib Card!!!";
}

void TestOutputCard::decode()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    QFETCH(int, reported);
    QFETCH(QStringList, lines);
    QFETCH(QString, hidden);
    QFETCH(QString, log);

    OutputCard card;
    apply(card, before);
    mLog->clear();
    // -1 is no result found in the table, so it cannot pass for a decoder's answer.
    int got = -1;
    int reportedType = 0;
    if (frame.at(2) == 0x44)
        got = card.parseStat1(frame, &reportedType);
    else
        got = card.parseStat2(frame);
    QCOMPARE(got, result);
    QCOMPARE(reportedType, reported);
    const QStringList listing = card.getParams(false);
    // The rows name just the lines they care about, so the search ignores position and extra
    // lines. The whole listing is printed on failure to show the value that came instead.
    for (const QString& line : lines)
        QVERIFY2(listing.contains(line), qPrintable(line + "\n in \n" + listing.join('\n')));
    // The fetched column is a local variable named hidden, which covers the helper function of
    // that name. The leading :: reaches the function.
    QCOMPARE(::hidden(card), hidden);
    if (log.isEmpty())
        QVERIFY2(mLog->lines().isEmpty(), qPrintable(mLog->lines().join('\n')));
    else
        QCOMPARE(mLog->lines(), QStringList { log });
}

void TestOutputCard::reset()
{
    OutputCard card;
    // Byte 9 is 05h, so the card is of kind 8 before the reset and the return to kind 3 is
    // visible. Part 8 sends 05h, bits 0 and 2, for the "1 0 1" that the listing must still show
    // afterwards.
    apply(card, { stat1(0, "07030102050FFF"), stat1(1, "FFFFFFFFFFFF"), stat1(2, "FFFFFF"), stat1(3, "01010101010101"),
                  stat1(6, "FFFFFFFFFF"), stat1(7, "FFFFFF"), stat1(8, "050000"),
                  frame(0x45, 0, 13, "1111111111111111", 0x8A), frame(0x45, 1, 8, "1111") });
    QCOMPARE(card.getCardType(), 8);
    card.reset();

    // Passive, every LED off, kind 3; holdover and state flags kept.
    QVERIFY(!card.getMode());
    // A reset card differs from a new one: a new card is active with led0 and led4 lit, while the
    // reset leaves it passive and dark.
    QCOMPARE(card.getModeLed(), 0);
    QCOMPARE(hidden(card), QString("type 3 thrs 0 flag5 0 red2 0"));
    QCOMPARE(card.getPriBypass(), QVector<int>(10, 0));
    QCOMPARE(card.getSignal(17), OutSignal());
    QCOMPARE(card.getSignal(18).priBypass, 100);
    QCOMPARE(card.getSignal(19).priBypass, 101);
    const QStringList listing = card.getParams(false);
    QCOMPARE(listing.size(), 43);
    QStringList expected { "mode, Passive", "sync, 0", "enableOuts, 0" };
    for (int i = 1; i <= 20; ++i)
        expected << QString("typ%1, OFF").arg(i);
    // The expected lines follow the listing order, and their 36 plus the seven LEDs make the 43
    // checked above. The bypass list has 18 entries because the fixed 100 and 101 of the last two
    // signals are not listed.
    expected << "enableOutAtHoldover, " + repeat("1", 20) << "stateOut, 1 0 1 " + repeat("0", 17) << "ssm, NONE"
             << "ssmAuto, OFF" << "ssmRAI, OFF" << "enableSSM, OFF" << "enableBypass, OFF" << "actH, -1"
             << "bkpH, -1" << "banS, " + repeat("0 ", 20, "") << "priBypass, " + repeat("0 ", 18, "")
             << "priCurrS, " + repeat("0 ", 20, "") << "homeS, " + repeat("0 ", 20, "");
    for (int i = 0; i < 7; ++i)
        expected << QString("led%1, OFF").arg(i);
    QCOMPARE(listing, expected);
}

void TestOutputCard::listings_data()
{
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<int>("count");
    QTest::addColumn<Lines>("lines");

    using Frames = QList<QByteArray>;
    // Kind 8 lists the first 25 lines only, up to stateOut, and the short form adds four LEDs
    // instead of seven: 25 + 4 = 29.
    const Frames distrib { stat1(0, "0500000005"), stat1(6, "03") };

    QTest::newRow("output card, short") << Frames { stat1(6, "03") } << false << 43
                                        << Lines { { 0, "mode, Active" }, { 3, "typ1, " }, { 4, "typ2, OFF" },
                                                   { 30, "actH, -1" }, { 36, "led0, GREEN" }, { 42, "led6, OFF" } };
    // A verbose line is name, description, value and access (RW or RO). There are no LED lines in
    // this form, hence 36 and not 43. Type 3 has an empty name, which leaves the gap between two
    // commas in typ1.
    QTest::newRow("output card, verbose")
        << Frames { stat1(6, "03") } << true << 36
        << Lines { { 0, "mode, ActiveMode, Active, RW" },
                   { 1, "sync, Synchronization 500Hz Complete, 0, RO" },
                   { 2, "enableOuts, Outputs enable, 0, RO" },
                   { 3, "typ1, Type of signal out, , RW" },
                   { 22, "typ20, Type of signal out, OFF, RW" },
                   { 23, "enableOutAtHoldover, Enable Outputs At Holdover, " + repeat("0", 20) + ", RW" },
                   { 24, "stateOut, State of Outputs, " + repeat("0", 20) + ", RO" },
                   { 25, "ssm, SSM of signals out, NONE, RW" },
                   { 26, "ssmAuto, SSM Auto Mode of signals out, OFF, RW" },
                   { 27, "ssmRAI, SSM bit RAI of signals out, OFF, RW" },
                   { 28, "enableSSM, enable SSM table of signals out, OFF, RW" },
                   { 29, "enableBypass, enable Bypass Mode, OFF, RW" },
                   { 30, "actH, Home for active, -1, RO" },
                   { 31, "bkpH, Home for backup, -1, RO" },
                   { 32, "banS, Bans of signals, " + repeat("0 ", 20, "") + ", RO" },
                   { 33, "priBypass, Bypass mode Priorities of signals, " + repeat("0 ", 18, "") + ", RW" },
                   { 34, "priCurrS, Current priorities of signals, " + repeat("0 ", 20, "") + ", RO" },
                   { 35, "homeS, Homes of signals, " + repeat("0 ", 20, "") + ", RO" } };
    QTest::newRow("distribution card, short")
        << distrib << false << 29
        << Lines { { 3, "typ1, " }, { 24, "stateOut, " + repeat("0", 20) }, { 25, "led0, GREEN" },
                   { 26, "led1, OFF" }, { 27, "led2, GREEN" }, { 28, "led3, OFF" } };
    QTest::newRow("distribution card, verbose")
        << distrib << true << 25 << Lines { { 24, "stateOut, State of Outputs, " + repeat("0", 20) + ", RO" } };
}

void TestOutputCard::listings()
{
    QFETCH(QList<QByteArray>, frames);
    QFETCH(bool, verbose);
    QFETCH(int, count);
    // The alias Lines is needed here: the comma inside QMap<int, QString> would be taken by the
    // macro as the end of its first argument.
    QFETCH(Lines, lines);

    OutputCard card;
    apply(card, frames);
    const QStringList listing = card.getParams(verbose);
    QCOMPARE(listing.size(), count);
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it)
        QCOMPARE(listing.at(it.key()), it.value());
}

// Listings asked for between the changes show each change: a frame, the
// same frame again, the mode, the kind and the reset.
void TestOutputCard::listingsFollowChanges()
{
    // Both forms are read before and after each change on the same card, so text kept from an
    // earlier call would be found out.
    OutputCard card;
    QCOMPARE(card.getParams(false).at(3), QString("typ1, OFF"));
    QCOMPARE(card.getParams(true).at(3), QString("typ1, Type of signal out, OFF, RW"));

    apply(card, { stat1(6, "03") });
    QCOMPARE(card.getParams(false).at(3), QString("typ1, "));
    QCOMPARE(card.getParams(true).at(3), QString("typ1, Type of signal out, , RW"));
    const QStringList terse = card.getParams(false);
    apply(card, { stat1(6, "03") });
    QCOMPARE(card.getParams(false), terse);
    QCOMPARE(terse.at(40), QString("led4, GREEN"));

    // The mode also drives led4, at index 36 + 4 = 40. A change through the setter, without a
    // frame, has to reach both lines.
    card.setMode(false);
    QCOMPARE(card.getParams(false).at(0), QString("mode, Passive"));
    QCOMPARE(card.getParams(true).at(0), QString("mode, ActiveMode, Passive, RW"));
    QCOMPARE(card.getParams(false).at(40), QString("led4, OFF"));

    apply(card, { stat1(0, "0500000005") });
    QCOMPARE(card.getParams(false).size(), 29);
    QCOMPARE(card.getParams(true).size(), 25);

    // The card is of kind 8 at this point, so the reset has to restore the longer listing as well
    // as the values in it.
    card.reset();
    QCOMPARE(card.getParams(false).size(), 43);
    QCOMPARE(card.getParams(false).at(3), QString("typ1, OFF"));
    QCOMPARE(card.getParams(false).at(40), QString("led4, OFF"));
}

void TestOutputCard::listedFieldsChangedAlone_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("line"); // the one line that changes

    // From an output card whose section 0 said: active, not synchronized,
    // outputs off, homes 0 and 0, SSM NONE, every LED off but the card's.
    const QString zeros20 = repeat("0", 20);
    // Nineteen zeros with closing spaces, to be completed by the one signal that differs, put in
    // front for signal 1 or behind for signal 20.
    const QString spaced19 = repeat("0 ", 19, "");
    // Part 0 writes all its fields at once, so these rows repeat the base data and alter one of
    // them: 03h is active plus sync, 05h is active plus outputs. The mode row uses the verbose
    // form because the short one would show led4 changing too.
    QTest::newRow("mode") << stat1(0, "00000000040000") << true << "mode, ActiveMode, Passive, RW";
    QTest::newRow("sync") << stat1(0, "03000000040000") << true << "sync, Synchronization 500Hz Complete, 1, RO";
    QTest::newRow("enableOuts") << stat1(0, "05000000040000") << true << "enableOuts, Outputs enable, 1, RO";
    QTest::newRow("actH") << stat1(0, "01070000040000") << true << "actH, Home for active, 7, RO";
    QTest::newRow("bkpH") << stat1(0, "01000900040000") << true << "bkpH, Home for backup, 9, RO";
    QTest::newRow("ssm") << stat1(0, "01000002040000") << true << "ssm, SSM of signals out, PRC, RW";
    QTest::newRow("ssmRAI") << stat1(0, "01000010040000") << true << "ssmRAI, SSM bit RAI of signals out, ON, RW";
    // The LED rows need the short form, which is the one that lists LEDs. They change byte 11:
    // 01h, 04h and 10h are GREEN in the pairs of led1 to led3, 40h and 80h the single bits of led5
    // and led6.
    QTest::newRow("led1") << stat1(0, "01000000040001") << false << "led1, GREEN";
    QTest::newRow("led2") << stat1(0, "01000000040004") << false << "led2, GREEN";
    QTest::newRow("led3") << stat1(0, "01000000040010") << false << "led3, GREEN";
    QTest::newRow("led5") << stat1(0, "01000000040040") << false << "led5, RED";
    QTest::newRow("led6") << stat1(0, "01000000040080") << false << "led6, RED";
    QTest::newRow("banS of signal 1") << stat1(1, "01") << true << "banS, Bans of signals, 1 " + spaced19 + ", RO";
    QTest::newRow("banS of signal 20")
        << stat1(1, "000020") << true << "banS, Bans of signals, " + spaced19 + "1 , RO";
    QTest::newRow("homeS of signal 1") << stat1(1, "00000001") << true
                                       << "homeS, Homes of signals, 1 " + spaced19 + ", RO";
    QTest::newRow("priCurrS of signal 1") << stat1(3, "05") << true
                                          << "priCurrS, Current priorities of signals, 5 " + spaced19 + ", RO";
    // Address 8Ah keeps the card active. With the default 0Ah this frame would change the mode
    // line as well.
    QTest::newRow("priBypass of signal 1")
        << frame(0x45, 0, 13, "03", 0x8A) << true
        << "priBypass, Bypass mode Priorities of signals, 3 " + repeat("0 ", 17, "") + ", RW";
    // 20h in the second byte puts 2 in its high nibble, the 18th signal. The default address does
    // no harm here, as part 1 must leave the mode alone.
    QTest::newRow("priBypass of signal 18")
        << frame(0x45, 1, 8, "0020") << true
        << "priBypass, Bypass mode Priorities of signals, " + repeat("0 ", 17, "") + "2 , RW";
    QTest::newRow("typ of channel 1") << stat1(6, "01") << true << "typ1, Type of signal out, 2048KHz, RW";
    QTest::newRow("enableOutAtHoldover of channel 1")
        << stat1(7, "01") << true << "enableOutAtHoldover, Enable Outputs At Holdover, 1" + zeros20.mid(1) + ", RW";
    QTest::newRow("stateOut of channel 1") << stat1(8, "01") << true
                                           << "stateOut, State of Outputs, 1" + zeros20.mid(1) + ", RO";
    QTest::newRow("ssmAuto") << stat1(2, "000001") << true << "ssmAuto, SSM Auto Mode of signals out, ON, RW";
    QTest::newRow("enableBypass") << stat1(2, "000002") << true << "enableBypass, enable Bypass Mode, ON, RW";
    QTest::newRow("enableSSM") << stat1(2, "000010") << true << "enableSSM, enable SSM table of signals out, ON, RW";
}

// A listing asked for before a change shows the change afterwards, for every
// field listed, each changed alone; it reads as a fresh card's does.
void TestOutputCard::listedFieldsChangedAlone()
{
    QFETCH(QByteArray, change);
    QFETCH(bool, verbose);
    QFETCH(QString, line);

    const QByteArray base = stat1(0, "01000000040000");
    OutputCard card;
    apply(card, { base });
    const QStringList before = card.getParams(verbose);
    // The result is dropped on purpose. The call makes sure that both forms have been asked for
    // before the change, whichever of them the row compares.
    card.getParams(!verbose);
    apply(card, { change });
    const QStringList after = card.getParams(verbose);
    QCOMPARE(after.size(), before.size());
    QStringList changed;
    for (int i = 0; i < after.size(); ++i) {
        if (after.at(i) != before.at(i))
            changed << after.at(i);
    }
    // Exactly one line may differ, which catches a field that stayed as it was and also one that
    // changed along with it.
    QCOMPARE(changed, QStringList { line });
    // The second card receives the same frames with no listing asked for in between, so asking
    // early must leave no trace in the text.
    OutputCard fresh;
    apply(fresh, { base, change });
    QCOMPARE(after, fresh.getParams(verbose));
}

void TestOutputCard::jsonValues_data()
{
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QStringList>("values");

    using Frames = QList<QByteArray>;
    // C6h is 11 00 01 10: E1, 2048KHz, OFF and an empty name, which gives the double space. 18h is
    // SSM 8 (SSU_L) with the RAI bit. The last value keeps ten of the 18 priorities: signals 0 to
    // 3, 8 to 11, 16 and 17, so 5 to 8 of the first frame do not appear.
    QTest::newRow("output card")
        << Frames { stat1(0, "000000 18"), stat1(2, "000013"), stat1(6, "C6"), stat1(7, "03"),
                    frame(0x45, 0, 13, "21436587A9CBED", 0x8A), frame(0x45, 1, 8, "2143") }
        << QStringList { "Active", "E1 2048KHz OFF  " + repeat("OFF", 16), "1 1 " + repeat("0", 18), "SSU_L", "ON",
                         "ON", "ON", "ON", "1 2 3 4 9 10 11 12 3 4" };
    // A distribution card gives mode, channel types and holdover flags, and the SSM, flag and
    // priority values are left out altogether.
    QTest::newRow("distribution card: three values")
        << Frames { stat1(0, "0000000005"), stat1(7, "01") }
        << QStringList { "Passive", repeat("OFF", 20), "1 " + repeat("0", 19) };
}

void TestOutputCard::jsonValues()
{
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QStringList, values);

    OutputCard card;
    apply(card, frames);
    QCOMPARE(card.getJSONparams_Current(), values);
}

// No GUI is needed, so the test runs on a QCoreApplication. The moc file is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestOutputCard)
#include "tst_outputcard.moc"
