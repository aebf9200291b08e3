// The input card part: the 44h and 45h decoders from hex frames (sizes on
// both sides of each minimum, signed part numbers, values outside their
// sets, the debug lines of a refusal), reset, and the listings.

#include "cardtestsupport.h"
#include "inputcard.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// Neighbouring literals in the rows are joined before the call, so splitting a frame into pieces
// does not change its bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// field is a plain function pointer, so the lambdas passed in must not capture anything. Values
// are joined in channel order.
QString four(const QVector<InputChannel>& chs, int (*field)(const InputChannel&))
{
    QStringList items;
    for (const InputChannel& ch : chs)
        items << QString::number(field(ch));
    return items.join(' ');
}

// Every field of the part, one line per field: its name and the values of
// the four inputs (or the single value).
QStringList summary(const InputCard& part)
{
    const QVector<InputChannel>& c = part.channels;
    QStringList leds;
    for (int led : part.leds)
        leds << QString::number(led);
    return {
        "ssm " + four(c, [](const InputChannel& ch) { return ch.ssm; }),
        "typ " + four(c, [](const InputChannel& ch) { return ch.typ; }),
        "STS " + four(c, [](const InputChannel& ch) { return ch.STS; }),
        "meaM " + four(c, [](const InputChannel& ch) { return int(ch.meaM); }),
        "yellow " + four(c, [](const InputChannel& ch) { return int(ch.yellowAlarm); }),
        "leds " + leds.join(' '),
        "led0 " + QString::number(part.led0),
        "led5 " + QString::number(part.led5),
        "wtRT " + four(c, [](const InputChannel& ch) { return ch.wtRT; }),
        "sti " + four(c, [](const InputChannel& ch) { return int(ch.sti); }),
        "Elsb " + four(c, [](const InputChannel& ch) { return int(ch.Elsb); }),
        "sbATE " + four(c, [](const InputChannel& ch) { return ch.sbATE; }),
        "sbECRC " + four(c, [](const InputChannel& ch) { return ch.sbECRC; }),
        "sbEMC " + four(c, [](const InputChannel& ch) { return ch.sbEMC; }),
        "sbECS " + four(c, [](const InputChannel& ch) { return ch.sbECS; }),
        "sbEHDB " + four(c, [](const InputChannel& ch) { return ch.sbEHDB; }),
        "on " + four(c, [](const InputChannel& ch) {
            // Four flags share one decimal number, a digit each for ATE, ECRC, EMC and ECS. 1101
            // means all but EMC are on; leading zeros drop out, so 10 is EMC alone.
            return int(ch.sbATEon) * 1000 + int(ch.sbECRCon) * 100 + int(ch.sbEMCon) * 10 + int(ch.sbECSon);
        }),
        "ssmB " + four(c, [](const InputChannel& ch) { return ch.ssmB; }),
        "isMaster " + QString::number(int(part.isMaster)),
    };
}

// The starting point of the decoder rows: values no reply gives by accident.
InputCard preset()
{
    // Fields not set here keep their defaults, among them isMaster with true, wtRT with 1 and the
    // sensibilities with 0.
    InputCard part;
    for (InputChannel& ch : part.channels) {
        ch.ssm = 11;
        ch.typ = 3;
        ch.STS = 1;
        ch.ssmB = 2;
        ch.sti = 7;
    }
    part.leds = { 5, 5, 5, 5 };
    part.led0 = 4;
    part.led5 = 4;
    return part;
}

// The summary with the lines of `changed` in place of those with the same
// field name.
QStringList withChanges(QStringList lines, const QStringList& changed)
{
    for (const QString& c : changed) {
        const QString field = c.section(' ', 0, 0);
        bool found = false;
        for (QString& line : lines) {
            // The whole name is compared, so a change to ssm does not replace ssmB as well.
            if (line.section(' ', 0, 0) == field) {
                line = c;
                found = true;
            }
        }
        // A misspelt field name adds a line that summary never produces, so the row fails instead
        // of losing its check.
        if (!found)
            lines << "unknown field " + c;
    }
    return lines;
}

} // namespace

class TestInputCard : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void resetKeepsMaster();
    void setLed();
    void shortListing();
    void verboseListing();
    void listingValues_data();
    void listingValues();
    void listingValuesAfterAFirstListing_data();
    void listingValuesAfterAFirstListing();
    void ledsThatDoNotFit();
    void jsonParams_data();
    void jsonParams();
};

// A changed line holds the values of all four inputs, including those that the frame leaves alone.
void TestInputCard::decode_data()
{
    QTest::addColumn<QStringList>("before"); // frames taken first (45h unless they begin with 44h's id)
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("changed"); // summary lines that differ from the preset
    QTest::addColumn<QStringList>("debug");

    const QStringList none;

    // 44h.
    QTest::newRow("44h, 12 bytes refused")
        << none << hex("770B44020000000000000000") << 0 << none
        << QStringList { "44 h InputCard Parse error, short message!", "12  <=  12" };
    QTest::newRow("44h, 13 bytes of zeros")
        << none << hex("770B4402000000000000000000") << 1
        << QStringList { "ssm 0 0 0 0", "typ 0 0 0 0", "STS 0 0 0 0", "leds 0 0 0 0", "led0 1", "led5 0" } << none;
    // Fields are packed with the lower input in the lower bits. Byte 4, 28h, gives SSM 8 and 2;
    // byte 5, 11h, gives code 1 twice, which is not taken, so the preset 11 stays. Bytes 6 and 7,
    // 25h and 40h, give types 5, 2, 0 and 4. Byte 11, 17h, has two bits per LED: 3, 1, 1, 0.
    QTest::newRow("44h: SSM, types, thresholds, LEDs, alarm on input 0")
        << none << hex("770C44022811254040151617220A") << 1
        << QStringList { "ssm 8 2 11 11", "typ 5 2 0 4", "STS 0 0 0 2", "leds 3 1 1 0", "led0 1", "led5 0",
                         "yellow 1 0 0 0" }
        << none;
    // Only byte 6 differs from the row before: type 6 in place of 5 turns the LED value 3 into 6
    // and drops the yellow alarm.
    QTest::newRow("44h: input 0 in AUTO blinks and has no alarm")
        << none << hex("770C44022811264040151617220A") << 1
        << QStringList { "ssm 8 2 11 11", "typ 6 2 0 4", "STS 0 0 0 2", "leds 6 1 1 0", "led0 1", "led5 0" } << none;
    // 1Bh is 00 01 10 11 in bits; read from the right it gives codes 3, 2, 1, 0 for inputs 0 to 3.
    // Received and stored codes differ: 2 is stored as 1 (LOW) and 1 as 2 (HIGH). Code 3 leaves
    // the preset 1.
    QTest::newRow("44h: threshold 3 kept, 2 LOW, 1 HIGH, 0 NONE")
        << none << hex("770C440200000000" "1B000000" "00") << 1
        << QStringList { "ssm 0 0 0 0", "typ 0 0 0 0", "STS 1 1 2 0", "leds 0 0 0 0", "led0 1", "led5 0" } << none;
    QTest::newRow("44h: last LED red")
        << none << hex("770C440200000000" "00020000" "00") << 1
        << QStringList { "ssm 0 0 0 0", "typ 0 0 0 0", "STS 0 0 0 0", "leds 0 0 0 0", "led0 1", "led5 2" } << none;
    QTest::newRow("44h: last LED field 3 is off")
        << none << hex("770C440200000000" "00030000" "00") << 1
        << QStringList { "ssm 0 0 0 0", "typ 0 0 0 0", "STS 0 0 0 0", "leds 0 0 0 0", "led0 1", "led5 0" } << none;
    // Type 7 keeps the type; measurement mode blinks a yellow or green LED
    // but not a red one, and has no alarm.
    QTest::newRow("44h: type 7 kept, measurement mode")
        << none << hex("770C4402" "3070FFFF00000086" "00") << 1
        << QStringList { "ssm 0 11 0 11", "meaM 1 1 1 1", "STS 0 0 0 0", "leds 2 6 6 2", "led0 1", "led5 0" }
        << none;
    // 0Eh holds the LED codes 2, 3, 0, 0. Inputs 0 and 1 are both of type 6, but only the 3
    // becomes 6.
    QTest::newRow("44h: a red LED of an input in AUTO stays red")
        << none << hex("770C4402000066000000000E" "00") << 1
        << QStringList { "ssm 0 0 0 0", "typ 6 6 0 0", "STS 0 0 0 0", "leds 2 6 0 0", "led0 1", "led5 0" } << none;

    // 45h: sizes and part numbers.
    QTest::newRow("45h, 5 bytes refused") << none << hex("7703450200") << 0 << none
                                          << QStringList { "45 h InputCard Parse error, short message!", "5  <=  5" };
    // The size needed depends on the part number in byte 4: more than 10 bytes for parts 0 and 3,
    // more than 12 for parts 1, 2 and unknown numbers.
    QTest::newRow("45h part 0, 10 bytes refused")
        << none << hex("77084502000102030400") << 0 << none
        << QStringList { "45 h InputCard Parse error, short message  0", "10  <=  10" };
    // Each byte counts steps of 5: 0Ch is 60 and FFh is 1275, so the stored time needs more than a
    // byte.
    QTest::newRow("45h part 0, 11 bytes: wait-to-restore times")
        << none << hex("7709450200" "0C00FF01" "0000") << 1 << QStringList { "wtRT 60 0 1275 5" } << none;
    QTest::newRow("45h part 1, 12 bytes refused")
        << none << hex("770A45020102008001000000") << 0 << none
        << QStringList { "45 h InputCard Parse error, short message  1", "12  <=  12" };
    QTest::newRow("45h part 1, 13 bytes: state words")
        << none << hex("770B450201" "02008001000000" "00") << 1 << QStringList { "sti 2 0 128 1" } << none;
    // Bytes 5-8 are the low bytes of the four state words, bytes 9-11 the high bytes of inputs 0
    // to 2: 0501h is 1281, FF02h is 65282, 0703h is 1795. There is no room for input 3's high
    // byte.
    QTest::newRow("45h part 1 with high bytes")
        << none << hex("770B450201" "0102030405FF07" "00") << 1 << QStringList { "sti 1281 65282 1795 4" } << none;
    // Byte 5 of part 2 is that high byte: 12h over the 01h taken from part 1 gives 1201h, 4609, so
    // the row needs part 1 first. The zero words after it turn the sensibilities of inputs 0 to 2
    // off, stored as 255.
    QTest::newRow("45h part 2 completes input 3's state word")
        << QStringList { "770B450201020080010000000000" } << hex("770B450202" "12000000000000" "00") << 1
        << QStringList { "sti 2 0 128 4609", "sbATE 255 255 255 0", "sbECRC 255 255 255 0", "sbEMC 255 255 255 0",
                         "sbECS 255 255 255 0" }
        << none;
    QTest::newRow("45h part 2, 12 bytes refused")
        << none << hex("770A45020212000000000000") << 0 << none
        << QStringList { "45 h InputCard Parse error, short message  2", "12  <=  12" };
    // Channel 0: every sensibility on (F 0xFF, S 0x3F); channel 1: F 0x24,
    // S 0x28 (ATE 0 on, ECRC 0 on, EMC off, ECS 0 on, HDB3 2); channel 2:
    // levels without their on bits (F 0xDB, S 0xF6).
    QTest::newRow("45h part 2: sensibilities of inputs 0 to 2")
        << none << hex("770B450202" "00" "FF3F" "2428" "DBF6" "00") << 1
        << QStringList { "sti 7 7 7 7", "Elsb 16383 10276 63195 0", "sbATE 3 0 255 0", "sbECRC 3 0 255 0",
                         "sbEMC 3 255 255 0", "sbECS 3 0 255 0", "sbEHDB 3 2 3 0", "on 1111 1101 0 0" }
        << none;
    QTest::newRow("45h part 3, 10 bytes refused")
        << none << hex("77084502030101000101") << 0 << none
        << QStringList { "45 h InputCard Parse error, short message  3", "10  <=  10" };
    // A sensibility word has three bits each for ATE, ECRC, EMC and ECS, two for the level and one
    // for on, then the HDB3 level. 0101h gives ATE level 1 without its on bit, hence 255, and EMC
    // on at level 0. An accepted part 3 returns 3, the other parts 1.
    QTest::newRow("45h part 3: input 3's sensibilities, SSM bits, master")
        << none << hex("770C450203010100010100001326") << 3
        << QStringList { "Elsb 0 0 0 257", "sbATE 0 0 0 255", "sbECRC 0 0 0 255", "sbEMC 0 0 0 0",
                         "sbECS 0 0 0 255", "sbEHDB 0 0 0 0", "on 0 0 0 10", "ssmB 0 0 1 0", "isMaster 1" }
        << none;
    // Two inputs share a byte at three bits each. 3Dh holds 5 and 7, which are not taken, so the
    // preset 2 stays; 24h holds 4 twice. Byte 9 is 0 and clears isMaster.
    QTest::newRow("45h part 3: SSM bit codes 5 to 7 kept, not master")
        << none << hex("7709450203" "0000" "3D24" "00" "00") << 3
        << QStringList { "Elsb 0 0 0 0", "sbATE 0 0 0 255", "sbECRC 0 0 0 255", "sbEMC 0 0 0 255",
                         "sbECS 0 0 0 255", "ssmB 2 2 4 4", "isMaster 0" }
        << none;
    // Size is checked before the number: 13 bytes pass the limit for unknown parts and fail on the
    // number, while the 12 bytes of the next row fail on size.
    QTest::newRow("45h part 4, 13 bytes: wrong part number")
        << none << hex("770B45020400000000000000" "00") << 0 << none
        << QStringList { "45 h InputCard Parse error, wrong part number  4" };
    QTest::newRow("45h part 4, 12 bytes: short")
        << none << hex("770A450204000000000000" "00") << 0 << none
        << QStringList { "45 h InputCard Parse error, short message  4", "12  <=  12" };
    QTest::newRow("45h part FF is -1, 13 bytes: wrong part number")
        << none << hex("770B4502FF00000000000000" "00") << 0 << none
        << QStringList { "45 h InputCard Parse error, wrong part number  -1" };
    QTest::newRow("45h part FF, 12 bytes: short")
        << none << hex("770A4502FF000000000000" "00") << 0 << none
        << QStringList { "45 h InputCard Parse error, short message  -1", "12  <=  12" };
    // The message prints the signed number in hex, so -128 reads -80.
    QTest::newRow("45h part 80 is -128")
        << none << hex("770B45028000000000000000" "00") << 0 << none
        << QStringList { "45 h InputCard Parse error, wrong part number  -80" };
}

void TestInputCard::decode()
{
    QFETCH(QStringList, before);
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, debug);

    InputCard part = preset();
    for (const QString& f : before) {
        const QByteArray bytes = QByteArray::fromHex(f.toLatin1());
        QVERIFY(bytes.at(2) == 0x44 ? part.parseStat1(bytes) : part.parseStat2(bytes));
    }
    // Taken after the frames of before, so changed is relative to the state they leave and not to
    // the bare preset.
    const QStringList start = summary(part);
    // Created only now, so that messages from the preparing frames stay out of the comparison.
    MessageCapture capture;
    const int got = frame.at(2) == 0x44 ? part.parseStat1(frame) : part.parseStat2(frame);
    QCOMPARE(got, result);
    // For a refused frame changed is empty, which demands that the part is exactly as it was.
    QCOMPARE(summary(part), withChanges(start, changed));
    QCOMPARE(capture.messages(), debug);
}

void TestInputCard::resetKeepsMaster()
{
    InputCard part = preset();
    // The default is true, so only false can show that reset leaves the flag alone.
    part.isMaster = false;
    part.channels[2].sbECS = 255;
    part.channels[1].wtRT = 60;
    part.reset();
    QCOMPARE(part.leds, QVector<int>({ 0, 0, 0, 0 }));
    // reset gives 0, whereas a new part lists led0 as GREEN. The comparison with a new part below
    // therefore has to leave the LED lines out.
    QCOMPARE(part.led0, 0);
    QCOMPARE(part.led5, 0);
    QVERIFY(!part.isMaster);
    const QStringList fresh = summary(InputCard());
    QCOMPARE(summary(part).mid(8, 10), fresh.mid(8, 10)); // every channel field back to the default
    QCOMPARE(summary(part).mid(0, 5), fresh.mid(0, 5));
    // The sensibilities list as 0 again.
    QVERIFY(part.getParams(true).contains("sbECS3, Sensibility_ErrorCycleSync3, 0, RW"));
    // The next 44h sets the first LED again.
    QCOMPARE(part.parseStat1(hex("770B4402000000000000000000")), 1);
    QCOMPARE(part.led0, 1);
}

void TestInputCard::setLed()
{
    InputCard part;
    // The first argument is the LED value, the second the index from 0 to 3. Indexes 4 and -1
    // return 0 and write nothing, as the comparison at the end shows.
    QCOMPARE(part.setLed(3, 3), 1);
    QCOMPARE(part.setLed(2, 4), 0);
    QCOMPARE(part.setLed(2, -1), 0);
    QCOMPARE(part.leds, QVector<int>({ 0, 0, 0, 3 }));
}

void TestInputCard::shortListing()
{
    const QStringList expected {
        "isMaster, true",
        "typ1, OFF", "typ2, OFF", "typ3, OFF", "typ4, OFF",
        "STS1, NONE", "STS2, NONE", "STS3, NONE", "STS4, NONE",
        "ssm1, NONE", "ssm2, NONE", "ssm3, NONE", "ssm4, NONE",
        "wtRT1, 1", "wtRT2, 1", "wtRT3, 1", "wtRT4, 1",
        "sti1, 0", "sti2, 0", "sti3, 0", "sti4, 0",
        "meaM1, OFF", "meaM2, OFF", "meaM3, OFF", "meaM4, OFF",
        "Elsb1, 0", "Elsb2, 0", "Elsb3, 0", "Elsb4, 0",
        "ssmB1, sa4", "ssmB2, sa4", "ssmB3, sa4", "ssmB4, sa4",
        "led0, GREEN", "led1, OFF", "led2, OFF", "led3, OFF", "led4, OFF", "led5, OFF",
    };
    // One master line, eight groups of four and six LEDs. Checking the typed list first keeps a
    // miscount from looking like a fault of getParams.
    QCOMPARE(expected.size(), 39);
    QCOMPARE(InputCard().getParams(false), expected);
}

void TestInputCard::verboseListing()
{
    QStringList expected { "isMaster, Master Mode, true, RO" };
    const auto group = [&expected](const QString& key, const QString& description, const QString& value,
                                   const QString& access) {
        // Listed numbers run from 1, channel indexes from 0: typ1 is channels[0].
        for (int n = 1; n <= 4; ++n)
            expected << key + QString::number(n) + ", " + description + QString::number(n) + ", " + value + ", " + access;
    };
    group("typ", "Type_Inp", "OFF", "RW");
    group("STS", "Stat_Threshold_Inp", "NONE", "RW");
    group("ssm", "SSM_Inp", "NONE", "RW");
    group("wtRT", "waitToRestoreTime_Inp", "1", "RW");
    group("sti", "State_Inp", "0", "RO");
    group("meaM", "Meas_Mode", "OFF", "RW");
    group("sbATE", "Sensibility_AlarmTransmittingEnd", "0", "RW");
    group("sbECRC", "Sensibility_ErrorCRC", "0", "RW");
    group("sbEMC", "Sensibility_ErrorMultiCycle", "0", "RW");
    group("sbECS", "Sensibility_ErrorCycleSync", "0", "RW");
    group("sbEHDB", "Sensibility_ErrorHDB3_", "0", "RW");
    group("ssmB", "SSM_Bit", "sa4", "RW");
    // One master line and twelve groups of four. Compared with the short listing, five decoded
    // sensibilities replace the Elsb word, and the LED lines are absent.
    QCOMPARE(expected.size(), 49);
    const QStringList got = InputCard().getParams(true);
    QCOMPARE(got, expected);
    // These lines are written out in full, so they do not depend on how group puts a line
    // together.
    for (const char* line : { "typ1, Type_Inp1, OFF, RW", "sti4, State_Inp4, 0, RO",
                              "sbATE1, Sensibility_AlarmTransmittingEnd1, 0, RW",
                              "sbEHDB4, Sensibility_ErrorHDB3_4, 0, RW", "ssmB4, SSM_Bit4, sa4, RW" })
        QVERIFY2(got.contains(line), line);
}

void TestInputCard::listingValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("line"); // the line of input 2 (index 1)

    QTest::newRow("sensibility off") << "sbECS" << 255 << true << "sbECS2, Sensibility_ErrorCycleSync2, OFF, RW";
    QTest::newRow("HDB3 level 3") << "sbEHDB" << 3 << true << "sbEHDB2, Sensibility_ErrorHDB3_2, 3, RW";
    // A value without a name lists as an empty text but keeps its separators: the short line ends
    // in a blank, the verbose one has an empty third field.
    QTest::newRow("type without a name, short") << "typ" << 9 << false << "typ2, ";
    QTest::newRow("type without a name, verbose") << "typ" << 9 << true << "typ2, Type_Inp2, , RW";
    // Unlike an unknown type, an unknown threshold falls back to a name, NONE.
    QTest::newRow("threshold 3") << "STS" << 3 << false << "STS2, NONE";
    QTest::newRow("threshold LOW") << "STS" << 1 << true << "STS2, Stat_Threshold_Inp2, LOW, RW";
    QTest::newRow("SSM without a name") << "ssm" << 3 << false << "ssm2, ";
    QTest::newRow("state word 65535") << "sti" << 65535 << false << "sti2, 65535";
    QTest::newRow("sensibility word 0x8001") << "Elsb" << 0x8001 << false << "Elsb2, 32769";
    QTest::newRow("SSM bit sa8") << "ssmB" << 4 << true << "ssmB2, SSM_Bit2, sa8, RW";
    QTest::newRow("measurement mode") << "meaM" << 1 << false << "meaM2, ON";
}

namespace {

void setListedField(InputCard& part, const QString& field, int value)
{
    // The value goes straight into input 2 with no decoder between, so values that the decoders
    // would not store, such as type 9, can be listed too. An unknown field name changes nothing.
    InputChannel& ch = part.channels[1];
    if (field == "sbECS")
        ch.sbECS = value;
    else if (field == "sbEHDB")
        ch.sbEHDB = value;
    else if (field == "typ")
        ch.typ = value;
    else if (field == "STS")
        ch.STS = value;
    else if (field == "ssm")
        ch.ssm = value;
    else if (field == "sti")
        ch.sti = quint16(value);
    else if (field == "Elsb")
        ch.Elsb = quint16(value);
    else if (field == "ssmB")
        ch.ssmB = value;
    else if (field == "meaM")
        ch.meaM = value != 0;
}

} // namespace

void TestInputCard::listingValues()
{
    QFETCH(QString, field);
    QFETCH(int, value);
    QFETCH(bool, verbose);
    QFETCH(QString, line);

    InputCard part;
    setListedField(part, field, value);
    const QStringList lines = part.getParams(verbose);
    QCOMPARE(lines.size(), verbose ? 49 : 39);
    QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
}

void TestInputCard::listingValuesAfterAFirstListing_data()
{
    // Qt Test finds rows by the slot's name, so this slot needs its own data function even for the
    // same rows.
    listingValues_data();
}

// The listings asked for before the change show the change afterwards, and
// so do the LEDs and the master flag.
void TestInputCard::listingValuesAfterAFirstListing()
{
    QFETCH(QString, field);
    QFETCH(int, value);
    QFETCH(bool, verbose);
    QFETCH(QString, line);

    InputCard part;
    // Both forms are asked for before the change, so a text kept from these calls would come back
    // stale below.
    QCOMPARE(part.getParams(false).size(), 39);
    QCOMPARE(part.getParams(true).size(), 49);
    setListedField(part, field, value);
    const QStringList lines = part.getParams(verbose);
    QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
    InputCard fresh;
    setListedField(fresh, field, value);
    QCOMPARE(lines, fresh.getParams(verbose));

    part.leds[2] = 2;
    part.isMaster = false;
    const QStringList terse = part.getParams(false);
    QCOMPARE(terse.first(), QString("isMaster, false"));
    // 33 lines precede the LEDs and led0 is the first of them, so position 36 is led3, which shows
    // leds[2].
    QCOMPARE(terse.at(36), QString("led3, RED"));
}

void TestInputCard::ledsThatDoNotFit()
{
    InputCard part;
    // Five values, but only led1 to led4 come from this vector. The fifth, 5, is dropped with the
    // message checked below, and led5 shows its own member instead: 2, RED.
    part.leds = { 1, 2, 3, 6, 5 };
    part.led5 = 2;
    MessageCapture capture;
    const QStringList lines = part.getParams(false);
    QCOMPARE(lines.mid(33), (QStringList { "led0, GREEN", "led1, GREEN", "led2, RED", "led3, YELLOW",
                                           "led4, YELLOW_BLINK", "led5, RED" }));
    QCOMPARE(capture.messages(), QStringList { "InputCard allLeds error, wrong index!" });
}

void TestInputCard::jsonParams_data()
{
    QTest::addColumn<int>("type1"); // typ of input 1
    QTest::addColumn<int>("type3"); // typ of input 3
    QTest::addColumn<QString>("typText");

    QTest::newRow("named types") << 5 << 6 << "E1 E1 OFF AUTO";
    // The nameless type leaves an empty place between two blanks, or a trailing blank as the last
    // input, so the text still has four places.
    QTest::newRow("input 1 without a name") << 9 << 6 << "E1  OFF AUTO";
    QTest::newRow("input 3 without a name") << 5 << 9 << "E1 E1 OFF ";
}

void TestInputCard::jsonParams()
{
    QFETCH(int, type1);
    QFETCH(int, type3);
    QFETCH(QString, typText);

    InputCard part;
    // Inputs count from 0 here: type1 goes to channels[1].
    const int typ[] = { 5, type1, 0, type3 };
    const int sts[] = { 0, 1, 2, 0 };
    const int ssm[] = { 2, 11, 15, 0 };
    const int wtRT[] = { 60, 0, 1275, 5 };
    const int elsb[] = { 0, 257, 0, 0 };
    const int ssmB[] = { 0, 1, 4, 0 };
    for (int i = 0; i < 4; ++i) {
        InputChannel& ch = part.channels[i];
        ch.typ = typ[i];
        ch.STS = sts[i];
        ch.ssm = ssm[i];
        ch.wtRT = wtRT[i];
        ch.Elsb = quint16(elsb[i]);
        ch.ssmB = ssmB[i];
    }
    // The six texts come in fixed order: type, threshold, SSM, wait-to-restore time, sensibility
    // word, SSM bit. SSM codes 2, 11 and 15 read PRC, SEC and DNU; bit codes 0, 1 and 4 read sa4,
    // sa5 and sa8.
    QCOMPARE(part.getJSONparams_Current(), (QStringList { typText, "NONE LOW HIGH NONE", "PRC SEC DNU NONE",
                                                          "60 0 1275 5", "0 257 0 0", "sa4 sa5 sa8 sa4" }));
}

QTEST_GUILESS_MAIN(TestInputCard)
#include "tst_inputcard.moc"
