// The card model's converters: names to codes and back, the slot plan, the
// hardware identifiers, bit fields, the clock and the listing line form.

#include "bits.h"
#include "card.h"
#include "cardtestsupport.h"
#include "cardtime.h"
#include "configconverters.h"
#include "converters.h"
#include "gnsscard.h"

#include <QTest>
#include <QSignalSpy>
#include <QtEndian>

#include <functional>

using TextToCode = int (*)(const QString&);
using CodeToText = QString (*)(int);

// Lets a table row name its converter as text, which also appears in the row's title. The pointer
// type fixes the signature: one const QString reference in, an int out. A new converter has to be
// entered here before a row can use it.
static const QMap<QString, TextToCode> textConverters {
    { "stringToCardType", &stringToCardType },
    { "stringToUserLevel", &stringToUserLevel },
    { "stringToAlarmLevel", &stringToAlarmLevel },
    { "stringToPtpClock", &stringToPtpClock },
    { "stringToTxMode", &stringToTxMode },
    { "stringToWayMode", &stringToWayMode },
    { "stringToSyncMode", &stringToSyncMode },
    { "stringToDelayMechanism", &stringToDelayMechanism },
    { "stringToProtocol", &stringToProtocol },
    { "stringToPtpMode", &stringToPtpMode },
    { "stringToPortSpeed", &stringToPortSpeed },
    { "stringToSmaMode", &stringToSmaMode },
    { "stringToAdvSetMode", &stringToAdvSetMode },
    { "stringToCoordSys", &stringToCoordSys },
    { "stringToMeasType", &stringToMeasType },
    { "stringToSsm", &stringToSsm },
    { "stringToStsThreshold", &stringToStsThreshold },
    { "stringToSignalType", &stringToSignalType },
    { "stringToOutType", &stringToOutType },
    { "stringToSaBit", &stringToSaBit },
    { "slotFromString", &slotFromString },
};

// The opposite direction, code to text. Members of Card fit this plain function pointer type
// because they are static; a non-static member would not compile here.
static const QMap<QString, CodeToText> codeConverters {
    { "Card::cardTypeName", &Card::cardTypeName },
    { "Card::alarmLevelName", &Card::alarmLevelName },
    { "alarmLevelToString", &alarmLevelToString },
    { "userLevelToString", &userLevelToString },
    { "ledColorToString", &ledColorToString },
    { "Card::slotToAddress", &Card::slotToAddress },
    { "cardTypeRawName", &cardTypeRawName },
};

// Checks free functions and static members that turn one value into another, so no card is built.
// The two text tables reach their functions through the maps above; the other tests call theirs
// directly. Where a converter may print a debug message, a MessageCapture is set up before the
// call, and the captured messages are compared as part of the result.
class TestConverters : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textToCode_data();
    void textToCode();
    void codeToText_data();
    void codeToText();
    void cardTypeByAddr_data();
    void cardTypeByAddr();
    void cardTypeByHwId_data();
    void cardTypeByHwId();
    void getBits_data();
    void getBits();
    void getBits32_data();
    void getBits32();
    void currentTimeUnits();
    void dateTimeFromSecs_data();
    void dateTimeFromSecs();
    void paramLine_data();
    void paramLine();
};

void TestConverters::initTestCase()
{
    // 5 hours 30 minutes are 19800 seconds. With this offset a conversion made in local time lands
    // on a different hour and minute, which dateTimeFromSecs() would catch.
    QCOMPARE(useNonUtcLocalZone(), 5 * 3600 + 30 * 60);
}

void TestConverters::textToCode_data()
{
    QTest::addColumn<QString>("converter");
    QTest::addColumn<QString>("text");
    // -1 stands for a text that is not recognised, and 0 is a valid code in many of these
    // converters, so a caller must not test the result as true or false.
    QTest::addColumn<int>("code");
    // The exact messages expected; an empty list demands silence.
    QTest::addColumn<QStringList>("debug");

    // The rows are first collected in a typed list, which lets the compiler check every cell; the
    // loop at the end turns them into Qt Test rows.
    struct Row {
        const char* converter;
        QString text;
        int code;
        QStringList debug;
    };
    // Most names must match exactly: "cardinput" and "CardInput " both give -1. Signal and output
    // types ignore case. The measurement type is searched for inside the text, also without regard
    // to case, and TDEV is tried before MTIE, so "MTIE TDEV" gives 0. A slot string needs three
    // characters, and its first letter is not checked: "B12" gives 12. "A5" and "A123" fail
    // silently, while "Axy" has the right length but no number and prints a message.
    const QList<Row> rows {
        { "stringToCardType", "CardInput", 1, {} },
        { "stringToCardType", "CardOutput", 3, {} },
        { "stringToCardType", "CardClock", 4, {} },
        { "stringToCardType", "CardBM", 5, {} },
        { "stringToCardType", "CardDistrib", 8, {} },
        { "stringToCardType", "CardGNSS", 7, {} },
        { "stringToCardType", "cardinput", -1, {} },
        { "stringToCardType", "CardInput ", -1, {} },
        { "stringToCardType", "", -1, {} },
        { "stringToUserLevel", "User", 0, {} },
        { "stringToUserLevel", "Administrator", 1, {} },
        { "stringToUserLevel", "Security", 2, {} },
        { "stringToUserLevel", "security", -1, {} },
        { "stringToUserLevel", "", -1, {} },
        { "stringToAlarmLevel", "CRITICAL", 0, {} },
        { "stringToAlarmLevel", "MAJOR", 1, {} },
        { "stringToAlarmLevel", "MINOR", 2, {} },
        { "stringToAlarmLevel", "NOT_ALARM", 3, {} },
        { "stringToAlarmLevel", "Minor", -1, {} },
        { "stringToAlarmLevel", "NOT ALARM", -1, {} },
        { "stringToPtpClock", "MasterInternal", 1, {} },
        { "stringToPtpClock", "MasterGnss", 2, {} },
        { "stringToPtpClock", "MasterSlave", 3, {} },
        { "stringToPtpClock", "Slave", 7, {} },
        { "stringToPtpClock", "slave", -1, {} },
        { "stringToTxMode", "Unicast", 0, {} },
        { "stringToTxMode", "Multicast", 1, {} },
        { "stringToTxMode", "Mixed", 2, {} },
        { "stringToTxMode", "Broadcast", -1, {} },
        { "stringToWayMode", "OneWay", 0, {} },
        { "stringToWayMode", "TwoWay", 1, {} },
        { "stringToWayMode", "oneway", -1, {} },
        { "stringToSyncMode", "OneStep", 0, {} },
        { "stringToSyncMode", "TwoStep", 3, {} },
        { "stringToSyncMode", "ThreeStep", -1, {} },
        { "stringToDelayMechanism", "E2E", 0, {} },
        { "stringToDelayMechanism", "P2P", 1, {} },
        { "stringToDelayMechanism", "e2e", -1, {} },
        { "stringToProtocol", "L2MCast1", 0, {} },
        { "stringToProtocol", "L2MCast2", 1, {} },
        { "stringToProtocol", "Ipv4", 2, {} },
        { "stringToProtocol", "Ipv6", 3, {} },
        { "stringToProtocol", "IPv4", -1, {} },
        { "stringToPtpMode", "Master", 1, {} },
        { "stringToPtpMode", "Slave", 0, {} },
        { "stringToPtpMode", "MasterSlave", -1, {} },
        { "stringToPortSpeed", "Auto", 0, {} },
        { "stringToPortSpeed", "1000M", 1, {} },
        { "stringToPortSpeed", "100M", 2, {} },
        { "stringToPortSpeed", "10M", 4, {} },
        { "stringToPortSpeed", "10m", -1, {} },
        { "stringToSmaMode", "workMode", 0, {} },
        { "stringToSmaMode", "ppsAnt", 1, {} },
        { "stringToSmaMode", "ppsInp", 2, {} },
        { "stringToSmaMode", "ppsPtp1", 3, {} },
        { "stringToSmaMode", "ppsPtp2", 4, {} },
        { "stringToSmaMode", "WorkMode", -1, {} },
        { "stringToAdvSetMode", "Off", 0, {} },
        { "stringToAdvSetMode", "Accum", 1, {} },
        { "stringToAdvSetMode", "FixPnt", 2, {} },
        { "stringToAdvSetMode", "OFF", -1, {} },
        { "stringToCoordSys", "LatLonAlt", 1, {} },
        { "stringToCoordSys", "XYZ", 0, {} },
        { "stringToCoordSys", "xyz", -1, {} },
        // The configuration words: containment for the measurement type.
        { "stringToMeasType", "TDEV", 0, {} },
        { "stringToMeasType", "MTIE", 1, {} },
        { "stringToMeasType", "df_F", 2, {} },
        { "stringToMeasType", "tdev threshold", 0, {} },
        { "stringToMeasType", "MTIE TDEV", 0, {} },
        { "stringToMeasType", "df_f", 2, {} },
        { "stringToMeasType", "ADEV", -1, {} },
        { "stringToSsm", "NONE", 0, {} },
        { "stringToSsm", "PRC", 2, {} },
        { "stringToSsm", "SSU_T", 4, {} },
        { "stringToSsm", "SSU_L", 8, {} },
        { "stringToSsm", "SEC", 11, {} },
        { "stringToSsm", "DNU", 15, {} },
        { "stringToSsm", "ssu_t", -1, {} },
        { "stringToStsThreshold", "NONE", 0, {} },
        { "stringToStsThreshold", "LOW", 1, {} },
        { "stringToStsThreshold", "HIGH", 2, {} },
        { "stringToStsThreshold", "low", -1, {} },
        { "stringToSignalType", "OFF", 0, {} },
        { "stringToSignalType", "1Mhz", 1, {} },
        { "stringToSignalType", "2048Khz", 2, {} },
        { "stringToSignalType", "5Mhz", 3, {} },
        { "stringToSignalType", "10Mhz", 4, {} },
        { "stringToSignalType", "E1", 5, {} },
        { "stringToSignalType", "AUTO", 6, {} },
        { "stringToSignalType", "2048khz", 2, {} },
        { "stringToSignalType", "auto", 6, {} },
        { "stringToSignalType", "2048", -1, {} },
        { "stringToOutType", "OFF", 0, {} },
        { "stringToOutType", "2048Khz", 1, {} },
        { "stringToOutType", "E1", 2, {} },
        { "stringToOutType", "e1", 2, {} },
        { "stringToOutType", "5Mhz", -1, {} },
        { "stringToSaBit", "sa4", 0, {} },
        { "stringToSaBit", "sa5", 1, {} },
        { "stringToSaBit", "sa6", 2, {} },
        { "stringToSaBit", "sa7", 3, {} },
        { "stringToSaBit", "sa8", 4, {} },
        { "stringToSaBit", "SA4", -1, {} },
        { "slotFromString", "A07", 7, {} },
        { "slotFromString", "A18", 18, {} },
        { "slotFromString", "B12", 12, {} },
        { "slotFromString", "A-1", -1, {} },
        { "slotFromString", "A5", -1, {} },
        { "slotFromString", "A123", -1, {} },
        { "slotFromString", "Axy", -1, { "Error, wrong slot string Axy" } },
    };
    for (const Row& row : rows) {
        // The title is built from converter and text, so a failing row names its input. The buffer
        // behind qPrintable lives until the end of this statement, long enough for addRow to
        // format it.
        QTest::addRow("%s(\"%s\")", row.converter, qPrintable(row.text))
            << QString(row.converter) << row.text << row.code << row.debug;
    }
}

void TestConverters::textToCode()
{
    QFETCH(QString, converter);
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QStringList, debug);

    // Must come before the call: for an unknown name the map's value() returns a null function
    // pointer, and calling that would crash the program instead of failing one row.
    QVERIFY(textConverters.contains(converter));
    // Has to exist before the converter runs, or its messages would be missed.
    MessageCapture capture;
    QCOMPARE(textConverters.value(converter)(text), code);
    QCOMPARE(capture.messages(), debug);
}

void TestConverters::codeToText_data()
{
    QTest::addColumn<QString>("converter");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    struct Row {
        const char* converter;
        int code;
        QString text;
    };
    // A code without a name gives an empty text, whether it lies outside the range or in a gap
    // such as kinds 2 and 6. Addresses are padded to two digits but never cut or refused: 5 gives
    // "A05", 123 gives "A123", and -1 gives "A-1", the address of a new card.
    const QList<Row> rows {
        { "Card::cardTypeName", 1, "CardInput" },
        { "Card::cardTypeName", 3, "CardOutput" },
        { "Card::cardTypeName", 4, "CardClock" },
        { "Card::cardTypeName", 5, "CardBM" },
        { "Card::cardTypeName", 7, "CardGNSS" },
        { "Card::cardTypeName", 8, "CardDistrib" },
        { "Card::cardTypeName", 0, "" },
        { "Card::cardTypeName", 2, "" },
        { "Card::cardTypeName", 6, "" },
        { "Card::cardTypeName", -1, "" },
        { "Card::cardTypeName", 9, "" },
        { "cardTypeRawName", 8, "CardDistrib" },
        { "cardTypeRawName", 6, "" },
        { "Card::alarmLevelName", 0, "CRITICAL" },
        { "Card::alarmLevelName", 1, "MAJOR" },
        { "Card::alarmLevelName", 2, "MINOR" },
        { "Card::alarmLevelName", 3, "NOT_ALARM" },
        { "Card::alarmLevelName", 4, "" },
        { "Card::alarmLevelName", -1, "" },
        { "alarmLevelToString", 3, "NOT_ALARM" },
        { "alarmLevelToString", 4, "" },
        { "userLevelToString", 0, "User" },
        { "userLevelToString", 1, "Administrator" },
        { "userLevelToString", 2, "Security" },
        { "userLevelToString", 3, "" },
        { "userLevelToString", -1, "" },
        { "ledColorToString", 0, "OFF" },
        { "ledColorToString", 1, "GREEN" },
        { "ledColorToString", 2, "RED" },
        { "ledColorToString", 3, "YELLOW" },
        { "ledColorToString", 4, "GREEN_BLINK" },
        { "ledColorToString", 5, "RED_BLINK" },
        { "ledColorToString", 6, "YELLOW_BLINK" },
        { "ledColorToString", 7, "" },
        { "ledColorToString", -1, "" },
        { "Card::slotToAddress", 0, "A00" },
        { "Card::slotToAddress", 5, "A05" },
        { "Card::slotToAddress", 18, "A18" },
        { "Card::slotToAddress", -1, "A-1" },
        { "Card::slotToAddress", 123, "A123" },
    };
    for (const Row& row : rows)
        QTest::addRow("%s(%d)", row.converter, row.code) << QString(row.converter) << row.code << row.text;
}

void TestConverters::codeToText()
{
    QFETCH(QString, converter);
    QFETCH(int, code);
    QFETCH(QString, text);

    // The same guard as in textToCode(): a misspelt name fails the row here and is never called.
    QVERIFY(codeConverters.contains(converter));
    QCOMPARE(codeConverters.value(converter)(code), text);
}

void TestConverters::cardTypeByAddr_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("debug");

    // The index is the slot, 0 to 18. Slots 0 to 3 take inputs, 4 and 5 GNSS, 6 to 9 generators,
    // 10 and 11 outputs, 12 to 17 distribution, and 18 the management block.
    const int plan[19] = { 1, 1, 1, 1, 7, 7, 4, 4, 4, 4, 3, 3, 8, 8, 8, 8, 8, 8, 5 };
    // One below the first slot and, after the loop, one past the last: both give -1 and a message
    // that names the slot.
    QTest::newRow("-1") << -1 << -1 << QStringList { "cardTypeByAddr slot error -1" };
    for (int slot = 0; slot < 19; ++slot)
        QTest::addRow("%d", slot) << slot << plan[slot] << QStringList();
    QTest::newRow("19") << 19 << -1 << QStringList { "cardTypeByAddr slot error 19" };
}

void TestConverters::cardTypeByAddr()
{
    QFETCH(int, slot);
    QFETCH(int, type);
    QFETCH(QStringList, debug);

    MessageCapture capture;
    // The leading :: is needed because this test slot has the same name as the function and hides
    // it inside the class. The other tests named after their function do the same.
    QCOMPARE(::cardTypeByAddr(slot), type);
    QCOMPARE(capture.messages(), debug);
}

void TestConverters::cardTypeByHwId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("type");

    // The index is the identifier read from the hardware; 0 means that no kind belongs to it. Here
    // the failure value is 0, not the -1 of cardTypeByAddr().
    const int table[15] = { 1, 7, 4, 0, 3, 8, 0, 0, 0, 0, 0, 0, 0, 0, 5 };
    for (int id = 0; id < 15; ++id)
        QTest::addRow("%d", id) << id << table[id];
    QTest::newRow("15") << 15 << 0;
    QTest::newRow("255") << 255 << 0;
    // Only the low byte counts: 256 is 0x100 and acts as 0, an input card; 270 is 0x10E and acts
    // as 14, the management block; -1 acts as 255 and is unknown.
    QTest::newRow("256 (low byte 0)") << 256 << 1;
    QTest::newRow("270 (low byte 14)") << 270 << 5;
    QTest::newRow("-1 (low byte 255)") << -1 << 0;
}

void TestConverters::cardTypeByHwId()
{
    QFETCH(int, id);
    QFETCH(int, type);

    MessageCapture capture;
    QCOMPARE(::cardTypeByHwId(id), type);
    // An unknown identifier is not reported, unlike a bad slot in cardTypeByAddr().
    QVERIFY(capture.messages().isEmpty());
}

void TestConverters::getBits_data()
{
    QTest::addColumn<QByteArray>("byte");
    // Shift and count are unsigned columns, hence the u on the numbers in the rows: Qt Test wants
    // a cell to have the type of its column.
    QTest::addColumn<uint>("shift");
    QTest::addColumn<uint>("count");
    QTest::addColumn<int>("value");

    QTest::newRow("F0 >> 4, 4 bits") << QByteArray::fromHex("F0") << 4u << 4u << 15;
    // Bits asked for past bit 7 count as 0: FF >> 6 leaves 11, so four bits from there give 3 and
    // not 15.
    QTest::newRow("FF >> 6, 4 bits (past bit 7)") << QByteArray::fromHex("FF") << 6u << 4u << 3;
    QTest::newRow("A5 >> 0, 8 bits") << QByteArray::fromHex("A5") << 0u << 8u << 0xA5;
    QTest::newRow("A5 >> 0, 1 bit") << QByteArray::fromHex("A5") << 0u << 1u << 1;
    // A5 is 10100101; shifted right by one it ends in 10, so two bits give 2.
    QTest::newRow("A5 >> 1, 2 bits") << QByteArray::fromHex("A5") << 1u << 2u << 2;
    QTest::newRow("80 >> 7, 1 bit") << QByteArray::fromHex("80") << 7u << 1u << 1;
    QTest::newRow("FF >> 7, 8 bits") << QByteArray::fromHex("FF") << 7u << 8u << 1;
    // A shift of 8 or more leaves no bit to read. A count of 0 or above 8 also gives 0, as the
    // next two rows show, and is not cut down to 8.
    QTest::newRow("shift 8") << QByteArray::fromHex("FF") << 8u << 1u << 0;
    QTest::newRow("count 0") << QByteArray::fromHex("FF") << 0u << 0u << 0;
    QTest::newRow("count 9") << QByteArray::fromHex("FF") << 0u << 9u << 0;
}

void TestConverters::getBits()
{
    QFETCH(QByteArray, byte);
    QFETCH(uint, shift);
    QFETCH(uint, count);
    QFETCH(int, value);

    // char may be signed, so the byte is converted explicitly: F0 has to arrive as 240, not as
    // -16.
    const quint8 b = static_cast<quint8>(byte.at(0));
    QCOMPARE(::getBits(b, shift, count), value);
}

void TestConverters::getBits32_data()
{
    QTest::addColumn<QByteArray>("word"); // big-endian hex
    QTest::addColumn<uint>("shift");
    QTest::addColumn<uint>("count");
    QTest::addColumn<int>("value");

    // The full width is a case of its own, since shifting a 32-bit value by 32 to build the mask
    // is undefined in C++. The result is an int, so 32 ones read as -1.
    QTest::newRow("all ones, 32 bits") << QByteArray::fromHex("FFFFFFFF") << 0u << 32u << -1;
    QTest::newRow("pattern, 32 bits") << QByteArray::fromHex("80000001") << 0u << 32u << int(0x80000001u);
    // Leaving out just the top bit turns 80000001 into 1, while the row before keeps it and gives
    // a negative number.
    QTest::newRow("pattern, 31 bits") << QByteArray::fromHex("80000001") << 0u << 31u << 1;
    QTest::newRow(">> 31, 1 bit") << QByteArray::fromHex("80000000") << 31u << 1u << 1;
    QTest::newRow(">> 28, 8 bits (past bit 31)") << QByteArray::fromHex("F0000000") << 28u << 8u << 15;
    // 12345678 >> 8 is 123456, and its low eight bits are 56.
    QTest::newRow(">> 8, 8 bits") << QByteArray::fromHex("12345678") << 8u << 8u << 0x56;
    QTest::newRow(">> 16, 16 bits") << QByteArray::fromHex("12345678") << 16u << 16u << 0x1234;
    // The limits match those of getBits() at the wider size: a shift of 32, a count of 0 and a
    // count of 33 each give 0.
    QTest::newRow("shift 32") << QByteArray::fromHex("FFFFFFFF") << 32u << 1u << 0;
    QTest::newRow("count 0") << QByteArray::fromHex("FFFFFFFF") << 0u << 0u << 0;
    QTest::newRow("count 33") << QByteArray::fromHex("FFFFFFFF") << 0u << 33u << 0;
}

void TestConverters::getBits32()
{
    QFETCH(QByteArray, word);
    QFETCH(uint, shift);
    QFETCH(uint, count);
    QFETCH(int, value);

    // Reads four bytes from the pointer, so a row must supply at least four. The fixed byte order
    // gives the same number on any host, as the hex text is written.
    const quint32 w = qFromBigEndian<quint32>(word.constData());
    QCOMPARE(::getBits32(w, shift, count), value);
}

void TestConverters::currentTimeUnits()
{
    // The seconds lie between the milliseconds read before and after, each
    // divided by 1000.
    const qint64 before = currentTime(true);
    // The flag picks the unit: true for milliseconds, false for seconds. Both comparisons allow
    // equality, because the clock may pass a full second between the calls: 1999 ms before gives
    // 1, and 2000 ms after gives 2.
    const qint64 seconds = currentTime(false);
    const qint64 after = currentTime(true);
    QVERIFY(before / 1000 <= seconds);
    QVERIFY(seconds <= after / 1000);
    // Ties the value to the Unix epoch with a minute to spare; the two checks above would also
    // hold for a clock with another starting point.
    QVERIFY(qAbs(before - QDateTime::currentMSecsSinceEpoch()) < 60 * 1000);
}

void TestConverters::dateTimeFromSecs_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("time");

    QTest::newRow("epoch") << qint64(0) << "01.01.1970 00:00:00";
    QTest::newRow("2023") << qint64(1700000000) << "14.11.2023 22:13:20";
    // One second before the epoch must give the last second of 1969, so negative values are valid
    // and not an error mark.
    QTest::newRow("before the epoch") << qint64(-1) << "31.12.1969 23:59:59";
    // 4102444800 is above 2147483647, the largest signed 32-bit number, so a conversion that
    // narrows the seconds on the way would fail here.
    QTest::newRow("past 2038") << qint64(4102444800) << "01.01.2100 00:00:00";
}

void TestConverters::dateTimeFromSecs()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, time);

    const QDateTime dt = ::dateTimeFromSecs(seconds);
    // The time specification is checked apart from the text. Read in the test's zone, the epoch
    // would show 05:30:00 in place of 00:00:00.
    QCOMPARE(dt.timeSpec(), Qt::UTC);
    QCOMPARE(dt.toSecsSinceEpoch(), seconds);
    QCOMPARE(dt.toString(TimeFormat), time);
}

void TestConverters::paramLine_data()
{
    QTest::addColumn<QString>("type");
    // The value travels as text because one column has one type, while the rows need signed
    // 32-bit, unsigned 32-bit and unsigned 64-bit numbers.
    QTest::addColumn<QString>("value"); // decimal
    // Shows only in the verbose form, as RO or RW at the end; the terse form is key and value and
    // ignores it.
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("line");

    QTest::newRow("signed terse") << "i32" << "-5" << true << false << "mtu, -5";
    QTest::newRow("signed verbose RO") << "i32" << "-5" << true << true << "mtu, MTU, -5, RO";
    QTest::newRow("signed verbose RW") << "i32" << "1500" << false << true << "mtu, MTU, 1500, RW";
    QTest::newRow("signed terse RW") << "i32" << "-2147483648" << false << false << "mtu, -2147483648";
    // The largest unsigned 64-bit number: passed through a signed type it would print as -1. The
    // unsigned 32-bit rows do the same with 4294967295.
    QTest::newRow("u64 terse") << "u64" << "18446744073709551615" << true << false << "mtu, 18446744073709551615";
    QTest::newRow("u64 verbose") << "u64" << "18446744073709551615" << true << true
                                 << "mtu, MTU, 18446744073709551615, RO";
    QTest::newRow("u32 terse") << "u32" << "4294967295" << false << false << "mtu, 4294967295";
    QTest::newRow("u32 verbose") << "u32" << "4294967295" << false << true << "mtu, MTU, 4294967295, RW";
}

void TestConverters::paramLine()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(bool, readOnly);
    QFETCH(bool, verbose);
    QFETCH(QString, line);

    // The explicit type of the first argument decides how paramLine() prints the number, so each
    // branch converts the text to exactly that type. The last branch takes everything that is not
    // "i32" or "u64".
    QString built;
    if (type == "i32")
        built = GNSSCard::paramLine(qint32(value.toInt()), "mtu", "MTU", readOnly, verbose);
    else if (type == "u64")
        built = GNSSCard::paramLine(quint64(value.toULongLong()), "mtu", "MTU", readOnly, verbose);
    else
        built = GNSSCard::paramLine(quint32(value.toUInt()), "mtu", "MTU", readOnly, verbose);
    QCOMPARE(built, line);
}

// No test here needs a window, so a core application is enough; the moc file has to follow the
// class it describes.
QTEST_GUILESS_MAIN(TestConverters)
#include "tst_converters.moc"
