// The generator card part: the 44h and 45h decoders from hex frames (sizes
// on both sides of each minimum, signed part numbers and bytes, values
// outside their sets, the debug lines of a refusal), the setters of the
// event frames, reset, and the listings.

#include "cardtestsupport.h"
#include "generatorcard.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// fromHex skips characters that are not hex digits, and adjacent literals join before the call, so
// a frame may be split anywhere between bytes for reading.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The field reader is a plain function pointer, so the lambdas passed here must not capture
// anything.
QString perChannel(const QVector<GenChannel>& chs, int (*field)(const GenChannel&))
{
    QStringList items;
    for (const GenChannel& ch : chs)
        items << QString::number(field(ch));
    return items.join(' ');
}

QString numbers(const QVector<int>& values)
{
    QStringList items;
    for (int v : values)
        items << QString::number(v);
    return items.join(' ');
}

// Every field of the part, one line per field.
QStringList summary(const GeneratorCard& g)
{
    // Widening to qint64 makes bools, bytes and 16-bit counters all print as decimal numbers
    // instead of characters.
    const auto n = [](const char* name, qint64 value) { return QString(name) + ' ' + QString::number(value); };
    // The first word of a line is the key withChanges looks up, so it must be unique. That is why
    // the part's own ten-entry priT is listed as "table": "priT" is already taken by the channel
    // priorities.
    return {
        "leds " + numbers(g.leds),
        n("state", g.state),
        n("error", g.error),
        n("actC", g.actC),
        n("ssm", g.ssm),
        n("typeUSS", g.typeUSS),
        n("gmode", g.gmode),
        n("manualChannel", g.manualChannel),
        "banT " + perChannel(g.channels, [](const GenChannel& c) { return int(c.banT); }),
        "priT " + perChannel(g.channels, [](const GenChannel& c) { return c.priT; }),
        "priCurrT " + perChannel(g.channels, [](const GenChannel& c) { return c.priCurrT; }),
        "table " + numbers(g.priT),
        n("enableSSM", g.enableSSM),
        n("stateTimerCounter", g.stateTimerCounter),
        n("genType", g.genType),
        n("isMaster", g.isMaster),
        n("genPllComb", g.genPllComb),
        n("gnssSlotComb", g.gnssSlotComb),
        n("enableCombiner", g.enableCombiner),
        n("actChanComb", g.actChanComb),
        n("currTuneComb", g.currTuneComb),
        n("combState", g.combState),
        n("stateTimerComb", g.stateTimerComb),
        n("lastEventState", g.lastEventState),
        n("lastEventCombState", g.lastEventCombState),
    };
}

// The starting point of the decoder rows: values no reply gives by accident.
GeneratorCard preset()
{
    // Fields not assigned here, such as typeUSS, genType and the combiner ones, keep their
    // constructor values. A decoder row compares these too, so a frame that touches one by mistake
    // fails.
    GeneratorCard g;
    g.leds = { 4, 4, 4, 4 };
    g.state = GenStateHoldover;
    g.error = 7;
    g.actC = 5;
    g.ssm = 11;
    g.gmode = GenModeForceHoldover;
    g.manualChannel = 9;
    for (GenChannel& ch : g.channels)
        ch = { 7, 7, true };
    g.priT.fill(7);
    g.stateTimerCounter = 99;
    return g;
}

// Builds the expected summary by replacing the lines whose first word matches a change. "state 2"
// replaces the line "state 3" but leaves "stateTimerCounter 99" alone, because whole words are
// compared.
QStringList withChanges(QStringList lines, const QStringList& changed)
{
    for (const QString& c : changed) {
        const QString field = c.section(' ', 0, 0);
        bool found = false;
        for (QString& line : lines) {
            if (line.section(' ', 0, 0) == field) {
                line = c;
                found = true;
            }
        }
        // A misspelt field name adds a line, so the comparison with the real summary fails instead
        // of silently dropping the expectation.
        if (!found)
            lines << "unknown field " + c;
    }
    return lines;
}

// Builds a list for the 18 channels: the first headCount entries are head, the rest tail.
QString eighteen(const QString& head, const QString& tail, int headCount)
{
    QStringList items;
    for (int i = 0; i < 18; ++i)
        items << (i < headCount ? head : tail);
    return items.join(' ');
}

} // namespace

// Feeds hex frames to the two decoders and compares the whole part before and after, so a field
// changed by accident fails as clearly as one not decoded. The remaining tests set fields directly
// or through frames and read them back through the text listings. Each test builds its own
// GeneratorCard, so no state passes between tests and their order does not matter.
class TestGeneratorCard : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void eventSetters();
    void reset();
    void freshListings();
    void listingValues_data();
    void listingValues();
    void listingValuesAfterAFirstListing_data();
    void listingValuesAfterAFirstListing();
    void combinerListing();
    void jsonParams();
};

// In these frames the second byte is the total size minus 2, so a row that changes length must
// change it too: 11 bytes carry 09, 12 bytes carry 0A. The third byte selects the decoder, and in
// a 45h frame the fifth is the part number. Result 0 is a refusal that leaves the preset
// untouched, 1 is a frame taken, and 3 is a taken part 6.
void TestGeneratorCard::decode_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("changed"); // summary lines that differ from the preset
    QTest::addColumn<QStringList>("debug");

    const QStringList none;

    // 44h.
    QTest::newRow("44h, 11 bytes refused")
        << hex("7709440600000000000000") << 0 << none
        << QStringList { "44 h GeneratorCard Parse error, short message!", "11  <=  11" };
    // The LED byte holds 2-bit fields, lowest first. 1Bh is 00 01 10 11 in binary, giving 3, 2 and
    // 1 for the second to fourth LED, and a field of 3 is stored as 6. The first LED has no field
    // and becomes 1 with any frame taken.
    QTest::newRow("44h, 12 bytes taken: LED fields 3, 2, 1")
        << hex("770A44061B01000000040000") << 1
        << QStringList { "leds 1 6 2 1", "state 1", "error 0", "actC 0", "ssm 0", "typeUSS 4" } << none;
    QTest::newRow("44h: state, error, active channel, SSM, unit type")
        << hex("770C4406280203400215161722CE") << 1
        << QStringList { "leds 1 0 2 2", "state 2", "error 3", "actC 64", "ssm 2", "typeUSS 21" } << none;
    // The same byte FFh reads as 255 for the state but as -1 for the active channel and the unit
    // type; the error byte 80h becomes -128.
    QTest::newRow("44h: signed bytes, state Error")
        << hex("770A44063FFF80FF0FFF0000") << 1
        << QStringList { "leds 1 6 6 6", "state 255", "error -128", "actC -1", "ssm 15", "typeUSS -1" } << none;
    // A state outside the set does not refuse the frame: the result is still 1, the preset state
    // stays, and the fields after it are decoded as usual. The debug line is the one sign of the
    // skipped value.
    QTest::newRow("44h: state 4 kept, the rest taken")
        << hex("770A44060004FE0108050000") << 1
        << QStringList { "leds 1 0 0 0", "error -2", "actC 1", "ssm 8", "typeUSS 5" }
        << QStringList { "Generator: wrong reg state 01h  4" };
    // SSM is handled like the state: 3 is reported and the preset 11 stays, while the unit type
    // behind it is still taken.
    QTest::newRow("44h: SSM 3 kept, the rest taken")
        << hex("770A44060006000003040000") << 1
        << QStringList { "leds 1 0 0 0", "state 6", "error 0", "actC 0", "typeUSS 4" }
        << QStringList { "Generator, wrong ssm value:  3" };

    // 45h: sizes and part numbers.
    QTest::newRow("45h, 5 bytes refused")
        << hex("7703450600") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message!", "5  <=  5" };
    // The minimum size depends on the part number, so a frame that passes the general check of
    // more than 5 bytes can still be refused here. The message then names the part.
    QTest::newRow("45h part 0, 11 bytes refused")
        << hex("7709450600000000190000") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message  0", "11  <=  11" };
    // Mode and manual channel share one byte: 19h is 25, the low bits give mode 1, and 25 shifted
    // right by 3 gives channel 3.
    QTest::newRow("45h part 0, 12 bytes: mode MANUAL on channel 3")
        << hex("770A450600000000190000" "7D") << 1
        << QStringList { "banT " + eighteen("0", "0", 18), "gmode 1", "manualChannel 3", "enableSSM 0" } << none;
    // Bans are one bit per channel, lowest bit first: A5h gives 1 0 1 0 0 1 0 1 for channels 0 to
    // 7, 0Fh covers 8 to 15, and the low two bits of 02h give 0 1 for 16 and 17. Byte 2Ah is 42:
    // mode 2, channel 42 >> 3 = 5.
    QTest::newRow("45h part 0: bans, FORCE_HOLDOVER, channel 5, SSM on")
        << hex("770A450600" "A5" "0F" "02" "2A" "01" "00" "00") << 1
        << QStringList { "banT 1 0 1 0 0 1 0 1 1 1 1 1 0 0 0 0 0 1", "gmode 2", "manualChannel 5", "enableSSM 1" }
        << none;
    QTest::newRow("45h part 1, 12 bytes refused")
        << hex("770A45060121436587A9CBED") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message  1", "12  <=  12" };
    // Each byte carries two priorities, low nibble first, so 21h means 1 then 2. The ten-entry
    // table takes channels 0 to 3 and 8 to 11 from this part, which gives 1 2 3 4 9 10 11 12; its
    // last two entries wait for part 2 and keep the preset 7.
    QTest::newRow("45h part 1: priorities of channels 0 to 13")
        << hex("770B45060121436587A9CBED00") << 1
        << QStringList { "priT 1 2 3 4 5 6 7 8 9 10 11 12 13 14 7 7 7 7", "table 1 2 3 4 9 10 11 12 7 7" } << none;
    QTest::newRow("45h part 2, 7 bytes refused")
        << hex("77054506022100") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message  2", "7  <=  7" };
    // Nibbles are unsigned, so FEh gives 14 and 15. Just channels 16 and 17 reach the table, as
    // its last two entries.
    QTest::newRow("45h part 2, 8 bytes: channels 14 to 17")
        << hex("7706450602FE2100") << 1
        << QStringList { "priT 7 7 7 7 7 7 7 7 7 7 7 7 7 7 14 15 1 2", "table 7 7 7 7 7 7 7 7 1 2" } << none;
    // Current priorities take a whole signed byte each, unlike the nibbles of parts 1 and 2, so
    // seven channels fit in one part and FFh is -1.
    QTest::newRow("45h part 3: current priorities 0 to 6, signed")
        << hex("770B450603FF807F0001020300") << 1
        << QStringList { "priCurrT -1 -128 127 0 1 2 3 7 7 7 7 7 7 7 7 7 7 7" } << none;
    QTest::newRow("45h part 4: current priorities 7 to 13")
        << hex("770B4506040102030405060700") << 1
        << QStringList { "priCurrT 7 7 7 7 7 7 7 1 2 3 4 5 6 7 7 7 7 7" } << none;
    QTest::newRow("45h part 5, 9 bytes refused")
        << hex("770745060501020304") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message  5", "9  <=  9" };
    // The last four channels need fewer bytes, so this part has a lower minimum: 10 bytes where
    // parts 3 and 4 carry 13.
    QTest::newRow("45h part 5, 10 bytes: current priorities 14 to 17")
        << hex("7708450605010203FC00") << 1
        << QStringList { "priCurrT 7 7 7 7 7 7 7 7 7 7 7 7 7 7 1 2 3 -4" } << none;
    QTest::newRow("45h part 6, 10 bytes refused")
        << hex("77084506068000FF0100") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message  6", "10  <=  10" };
    // Part 6 returns 3 instead of 1, which lets a caller tell the end of the cycle from an
    // ordinary part.
    QTest::newRow("45h part 6 completes the cycle")
        << hex("77094506068000FF010000") << 3
        << QStringList { "stateTimerCounter 128", "genType -1", "genPllComb 1", "isMaster 0" } << none;
    // The timer is 16 bits, low byte first: 04h 01h is 4 + 256 = 260. The frame is longer than the
    // minimum, and the extra bytes change nothing.
    QTest::newRow("45h part 6: timer 260, quartz, master")
        << hex("770C45060604010001010000" "1344") << 3
        << QStringList { "stateTimerCounter 260", "genType 0", "genPllComb 1", "isMaster 1" } << none;
    // The slot and the active channel are signed bytes, and the tune is a signed 32-bit value, low
    // byte first, so four FFh bytes make -1.
    QTest::newRow("45h part 7: combiner, tune -1")
        << hex("770B450607FF01FEFFFFFFFF00") << 1
        << QStringList { "gnssSlotComb -1", "enableCombiner 1", "actChanComb -2", "currTuneComb -1" } << none;
    QTest::newRow("45h part 7: tune 200")
        << hex("770B45060704000AC800000000") << 1
        << QStringList { "gnssSlotComb 4", "enableCombiner 0", "actChanComb 10", "currTuneComb 200" } << none;
    QTest::newRow("45h part 8, 8 bytes refused")
        << hex("7706450608" "06FF01") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message  8", "8  <=  8" };
    // The timer bytes FFh 01h make 255 + 256 = 511.
    QTest::newRow("45h part 8, 9 bytes: combiner state and timer")
        << hex("7707450608" "06FF01" "00") << 1 << QStringList { "combState 6", "stateTimerComb 511" } << none;
    // For a part number that does not exist, the size is still checked first: 12 bytes give the
    // short message, and the 13 bytes of the next row are needed to reach the part number check.
    QTest::newRow("45h part 9, 12 bytes: short")
        << hex("770A450609000000000000" "00") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message  9", "12  <=  12" };
    QTest::newRow("45h part 9, 13 bytes: wrong part number")
        << hex("770B45060900000000000000" "00") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, wrong part number  9" };
    // The part number is read as a signed byte, and this message prints it in hex with its sign,
    // so 80h appears as -80.
    QTest::newRow("45h part 80 is -128")
        << hex("770B45068000000000000000" "00") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, wrong part number  -80" };
    QTest::newRow("45h part FF, 12 bytes: short")
        << hex("770A4506FF000000000000" "00") << 0 << none
        << QStringList { "45 h GeneratorCard Parse error, short message  -1", "12  <=  12" };
}

void TestGeneratorCard::decode()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, debug);

    GeneratorCard g = preset();
    const QStringList start = summary(g);
    // The capture starts after the preset is built and summarised, so it holds just what the
    // decoder prints. The text is compared exactly, double spaces included.
    MessageCapture capture;
    const int got = frame.at(2) == 0x44 ? g.parseStat1(frame) : g.parseStat2(frame);
    QCOMPARE(got, result);
    QCOMPARE(summary(g), withChanges(start, changed));
    QCOMPARE(capture.messages(), debug);
}

// The event frames store the bytes they carry as they are: an active input
// of 255 stays 255, where the 44h reads the same byte as -1.
void TestGeneratorCard::eventSetters()
{
    GeneratorCard g;
    QCOMPARE(g.lastEventState, -1);
    QCOMPARE(g.lastEventCombState, -1);
    g.setActC(255);
    g.setState(GenStateHoldover);
    g.setCombState(6);
    g.setActChanComb(255);
    g.setGnssSlotComb(5);
    QCOMPARE(g.getActC(), 255);
    QCOMPARE(g.getState(), 3);
    QCOMPARE(int(g.combState), 6);
    QCOMPARE(g.actChanComb, 255);
    QCOMPARE(g.gnssSlotComb, 5);
    // The 44h overwrites the active input set by the event, while the combiner's active channel is
    // not part of that frame and still lists as 255 below.
    QCOMPARE(g.parseStat1(hex("770A4406000200FF02040000")), 1);
    QCOMPARE(g.getActC(), -1);
    QVERIFY(g.getCombinerParams(false).contains("actChanComb, 255"));
}

void TestGeneratorCard::reset()
{
    GeneratorCard g = preset();
    // The fields preset() leaves at their defaults get other values here, so that the comparison
    // shows whether reset() clears or keeps them.
    g.lastEventState = 2;
    g.lastEventCombState = 1;
    g.enableSSM = true;
    g.genType = 1;
    g.typeUSS = 5;
    g.isMaster = false;
    g.enableCombiner = true;
    g.genPllComb = true;
    g.gnssSlotComb = 4;
    g.actChanComb = 2;
    g.currTuneComb = -9;
    g.combState = 2;
    g.stateTimerComb = 77;
    const QStringList before = summary(g);
    g.reset();
    // What is not in this list must survive the reset: unit type, generator type, master flag,
    // both state timers and the combiner settings. The manual channel and the last event states go
    // back to -1, not 0, because 0 is a valid value for them.
    QCOMPARE(summary(g), withChanges(before, { "leds 0 0 0 0", "state 0", "error 0", "actC 0", "ssm 0", "gmode 0",
                                               "manualChannel -1", "banT " + eighteen("0", "0", 18),
                                               "priT " + eighteen("0", "0", 18), "priCurrT " + eighteen("0", "0", 18),
                                               "table 0 0 0 0 0 0 0 0 0 0", "enableSSM 0", "lastEventState -1",
                                               "lastEventCombState -1" }));
    // The next 44h sets the first LED again.
    QCOMPARE(g.parseStat1(hex("770A44060000000000040000")), 1);
    QCOMPARE(g.leds, QVector<int>({ 1, 0, 0, 0 }));
}

void TestGeneratorCard::freshListings()
{
    // The channel tables end with a space after the last number, so the verbose lines read "0 ,
    // RO". The expected text needs that space.
    const QString zeros = eighteen("0", "0", 18) + ' ';
    QCOMPARE(GeneratorCard().getParams(false),
             (QStringList { "isMaster, true", "gmode, AUTO", "state, Warmup", "actC, 0", "banT, " + zeros,
                            "priT, " + zeros, "priCurrT, " + zeros, "ssm, NONE", "enableSSM, OFF",
                            "stateTimerCounter, 0", "genType, quartz", "typeUSS, SSU_A", "error, 0", "led0, GREEN",
                            "led1, OFF", "led2, OFF", "led3, OFF" }));
    // The verbose form adds a description and RO or RW to each line, and leaves out the error and
    // the four LED lines, which makes 12 lines instead of 17.
    QCOMPARE(GeneratorCard().getParams(true),
             (QStringList { "isMaster, Master Mode, true, RO", "gmode, GeneratorMode, AUTO, RW",
                            "state, GeneratorState, Warmup, RO", "actC, Active channel number, 0, RO",
                            "banT, Channels table of bans, " + zeros + ", RO",
                            "priT, Channels table of priorities, " + zeros + ", RW",
                            "priCurrT, Channels table of current priorities, " + zeros + ", RO",
                            "ssm, SSM of signals, NONE, RO", "enableSSM, Enable SSM table, OFF, RW",
                            "stateTimerCounter, State Timer Counter, 0, RO", "genType, Generator Type, quartz, RO",
                            "typeUSS, USS Type, SSU_A, RW" }));
}

void TestGeneratorCard::listingValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shortLine");
    QTest::addColumn<QString>("verboseLine");

    QTest::newRow("manual channel 12") << "manualChannel" << 12 << "gmode, MANUAL-12"
                                       << "gmode, GeneratorMode, MANUAL-12, RW";
    // The first hyphen is the separator and the second the sign: -1 is printed as it is, not
    // replaced by a placeholder.
    QTest::newRow("manual channel -1") << "manualChannel" << -1 << "gmode, MANUAL--1"
                                       << "gmode, GeneratorMode, MANUAL--1, RW";
    // A value without a name gives an empty text but keeps its line, so the number of lines stays
    // fixed; state 4 and SSM 3 behave the same way.
    QTest::newRow("mode 7") << "gmode" << 7 << "gmode, " << "gmode, GeneratorMode, , RW";
    QTest::newRow("state 4") << "state" << 4 << "state, " << "state, GeneratorState, , RO";
    QTest::newRow("state 6") << "state" << 6 << "state, Adjustment" << "state, GeneratorState, Adjustment, RO";
    QTest::newRow("unit type 5") << "typeUSS" << 5 << "typeUSS, SSU_B" << "typeUSS, USS Type, SSU_B, RW";
    // A negative type lists as rubidium, while 0 in the fresh listing is quartz.
    QTest::newRow("rubidium") << "genType" << -3 << "genType, rubidium" << "genType, Generator Type, rubidium, RO";
    QTest::newRow("SSM PRC") << "ssm" << 2 << "ssm, PRC" << "ssm, SSM of signals, PRC, RO";
    QTest::newRow("SSM 3") << "ssm" << 3 << "ssm, " << "ssm, SSM of signals, , RO";
    // The largest value of the 16-bit counter must print unsigned, not as -1.
    QTest::newRow("timer 65535") << "stateTimerCounter" << 65535 << "stateTimerCounter, 65535"
                                 << "stateTimerCounter, State Timer Counter, 65535, RO";
    QTest::newRow("not master") << "isMaster" << 0 << "isMaster, false" << "isMaster, Master Mode, false, RO";
}

namespace {

// Sets one field by its name in the data rows. A name not handled here changes nothing, so a new
// row for another field needs a branch of its own.
void setListedField(GeneratorCard& g, const QString& field, int value)
{
    if (field == "manualChannel") {
        // The channel number is shown only in manual mode, so the mode has to change along with
        // it.
        g.gmode = GenModeManual;
        g.manualChannel = value;
    } else if (field == "gmode") {
        g.gmode = value;
    } else if (field == "state") {
        g.state = value;
    } else if (field == "typeUSS") {
        g.typeUSS = value;
    } else if (field == "genType") {
        g.genType = value;
    } else if (field == "ssm") {
        g.ssm = value;
    } else if (field == "stateTimerCounter") {
        g.stateTimerCounter = quint16(value);
    } else if (field == "isMaster") {
        g.isMaster = value != 0;
    }
}

} // namespace

void TestGeneratorCard::listingValues()
{
    QFETCH(QString, field);
    QFETCH(int, value);
    QFETCH(QString, shortLine);
    QFETCH(QString, verboseLine);

    GeneratorCard g;
    setListedField(g, field, value);
    const QStringList terse = g.getParams(false);
    const QStringList full = g.getParams(true);
    QCOMPARE(terse.size(), 17);
    QCOMPARE(full.size(), 12);
    // contains() on a string list matches whole lines, so "state, " does not pass for "state,
    // Warmup". On failure the complete listing is printed.
    QVERIFY2(terse.contains(shortLine), qPrintable(terse.join('\n')));
    QVERIFY2(full.contains(verboseLine), qPrintable(full.join('\n')));
}

void TestGeneratorCard::listingValuesAfterAFirstListing_data()
{
    // Qt Test finds the data function by the test's name plus _data, so sharing the rows takes
    // this forwarding slot.
    listingValues_data();
}

// The listings asked for before the change show the change afterwards.
void TestGeneratorCard::listingValuesAfterAFirstListing()
{
    QFETCH(QString, field);
    QFETCH(int, value);
    QFETCH(QString, shortLine);
    QFETCH(QString, verboseLine);

    GeneratorCard g;
    // Both forms are requested before the change, because text kept from either call would go
    // stale.
    QCOMPARE(g.getParams(false).size(), 17);
    QCOMPARE(g.getParams(true).size(), 12);
    setListedField(g, field, value);
    const QStringList terse = g.getParams(false);
    const QStringList full = g.getParams(true);
    QVERIFY2(terse.contains(shortLine), qPrintable(terse.join('\n')));
    QVERIFY2(full.contains(verboseLine), qPrintable(full.join('\n')));
    GeneratorCard fresh;
    setListedField(fresh, field, value);
    // Comparing with a card that was never listed before covers the lines the row does not name:
    // an earlier listing must leave no trace in them.
    QCOMPARE(terse, fresh.getParams(false));
    QCOMPARE(full, fresh.getParams(true));
}

void TestGeneratorCard::combinerListing()
{
    GeneratorCard g;
    QCOMPARE(g.getCombinerParams(false),
             (QStringList { "enableCombiner, OFF", "gnssSlotComb, 0", "genPllComb, OFF", "actChanComb, 0",
                            "currTuneComb, 0", "combState, Warmup", "stateTimerComb, 0" }));
    // Three parts together fill the combiner fields: part 7 the slot, switch, channel and tune,
    // part 8 the state and timer, part 6 the PLL flag. State 0Ah has no name, so its text is empty
    // in the listing below.
    QCOMPARE(g.parseStat2(hex("770B450607FF01FEFFFFFFFF00")), 1);
    QCOMPARE(g.parseStat2(hex("7707450608" "0AFF01" "00")), 1);
    QCOMPARE(g.parseStat2(hex("77094506068000FF010000")), 3);
    QCOMPARE(g.getCombinerParams(true),
             (QStringList { "enableCombiner, Enable Combiner, ON, RW", "gnssSlotComb, Gnss slot Combiner, -1, RW",
                            "genPllComb, Generator Pll on Combiner, ON, RO",
                            "actChanComb, Active channel Combiner, -2, RO",
                            "currTuneComb, Current Tune Combiner, -1, RO", "combState, CombinerState, , RO",
                            "stateTimerComb, State Timer Counter Combiner, 511, RO" }));
}

void TestGeneratorCard::jsonParams()
{
    GeneratorCard g;
    QCOMPARE(g.getJSONparams_Current(), (QStringList { "AUTO", "0 0 0 0 0 0 0 0 0 0", "OFF", "SSU_A" }));
    // The ten-entry table needs both priority parts: part 1 supplies the first eight numbers and
    // part 2 the last two. Part 0 then sets manual mode, channel 3 and SSM.
    QCOMPARE(g.parseStat2(hex("770B45060121436587A9CBED00")), 1);
    QCOMPARE(g.parseStat2(hex("7706450602FE2100")), 1);
    QCOMPARE(g.parseStat2(hex("770A450600000000190100" "00")), 1);
    g.typeUSS = 5;
    QCOMPARE(g.getJSONparams_Current(), (QStringList { "MANUAL-3", "1 2 3 4 9 10 11 12 1 2", "ON", "SSU_B" }));
    // The manual channel is still 3, but outside manual mode it is not added to the text. Mode 3
    // below has no name and gives an empty first item.
    g.gmode = 2;
    QCOMPARE(g.getJSONparams_Current().first(), QString("FORCE_HOLDOVER"));
    g.gmode = 3;
    QCOMPARE(g.getJSONparams_Current().first(), QString());
}

QTEST_GUILESS_MAIN(TestGeneratorCard)
#include "tst_generatorcard.moc"
