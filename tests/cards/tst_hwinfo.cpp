// The hardware information (7Dh) and boot status (63h) decoders: the part
// layouts by slot with their minimum sizes, the texts of versions, dates and
// serial numbers, what each part stores, and the boot loader fields.

#include "card.h"
#include "hwinfo.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// The fields a 7Dh reply may change, as "name=value" for those that differ
// from a fresh record.
QStringList changes(const Card& card)
{
    // A default-made Card is the baseline, so a field set to its default text counts as unchanged.
    // Differences come out in the order of the add calls with the bare word hwInfo last, and
    // expected lists must keep that order.
    const Card fresh;
    QStringList out;
    const auto add = [&out](const char* name, const QString& now, const QString& before) {
        if (now != before)
            out << QString(name) + "=" + now;
    };
    add("SW", card.getSW(), fresh.getSW());
    add("HW", card.getHW(), fresh.getHW());
    add("SN", card.getSN(), fresh.getSN());
    add("rackSN", card.bmPart.getRackSN(), fresh.bmPart.getRackSN());
    add("pb1SN", card.bmPart.getPb1SN(), fresh.bmPart.getPb1SN());
    add("pb2SN", card.bmPart.getPb2SN(), fresh.bmPart.getPb2SN());
    add("ptpNtpHW", card.gnssPart.getPtpNtpHW(), fresh.gnssPart.getPtpNtpHW());
    add("receiverSW", card.gnssPart.getReceiverSWText(), fresh.gnssPart.getReceiverSWText());
    if (card.hasHwInfo())
        out << "hwInfo";
    return out;
}

// Debug lines as the log writes them: items joined by one blank.
QStringList logText(const QList<QStringList>& log)
{
    // join puts one blank between items, so the second blank in an expected line such as "Card
    // type  2" comes from the items themselves.
    QStringList out;
    for (const QStringList& items : log)
        out << items.join(' ');
    return out;
}

} // namespace

class TestHwInfo : public QObject {
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void minimumSizes_data();
    void minimumSizes();
    void parts_data();
    void parts();
    void bootStatus_data();
    void bootStatus();
};

void TestHwInfo::texts_data()
{
    QTest::addColumn<QByteArray>("frame"); // bytes 0-10
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("serial");

    QTest::newRow("plain") << QByteArray::fromHex("770A7D0700020F03050201") << "1.2 15.03.2025" << "783 2517";
    // 3039h is 12345. Read as a date, the same bytes are day 57 of month 48; an impossible date
    // becomes 00.00.0000 and leaves the version before it intact.
    QTest::newRow("serial 12345 2005") << QByteArray::fromHex("77097D070202393005000A") << "10.0 00.00.0000"
                                       << "12345 2005";
    QTest::newRow("month 0: no date") << QByteArray::fromHex("770A7D0700020F00050201") << "1.2 00.00.0000"
                                      << "15 2517";
    // The date is checked against the calendar and not just by range, so day 31 fails in February.
    // The next row passes because 2024 is a leap year.
    QTest::newRow("day 31 of February") << QByteArray::fromHex("770A7D0700021F02050201") << "1.2 00.00.0000"
                                        << "543 2517";
    QTest::newRow("29 February 2024") << QByteArray::fromHex("770A7D0700021D02040201") << "1.2 29.02.2024"
                                      << "541 2516";
    QTest::newRow("signed date bytes") << QByteArray::fromHex("770A7D070002FF0C050201") << "1.2 00.00.0000"
                                       << "3327 2517";
    // The year byte is signed, 2020 - 128 = 1892, but the version bytes are not: C8h reads 200. In
    // the serial text the same 80h belongs to the word 0080h, which gives 2000 + 128.
    QTest::newRow("year byte 80h: 1892") << QByteArray::fromHex("770A7D07000201018000C8") << "200.0 01.01.1892"
                                         << "257 2128";
    // 2000 + 65535 is 67535, which wraps in 16 bits to 1999; the number itself stays 65535 and
    // does not turn negative.
    QTest::newRow("unsigned 16-bit, year wraps") << QByteArray::fromHex("770A7D070002FFFFFFFF00") << "0.255 00.00.0000"
                                                 << "65535 1999";
}

void TestHwInfo::texts()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, version);
    QFETCH(QString, serial);
    QCOMPARE(hwinfo::versionText(frame), version);
    QCOMPARE(hwinfo::serialText(frame), serial);
}

void TestHwInfo::minimumSizes_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("minimum");

    // Each entry is the largest frame size that is still refused, and its index is the part
    // number. For slot 18, part 5, the 7 means that 7 bytes are refused and 8 are taken.
    const QList<QPair<int, QVector<int>>> layouts {
        { 18, { 11, 10, 10, 10, 10, 7, 12 } }, // management block
        { 4, { 11, 11, 11, 7, 10, 7, 12 } }, // GNSS
        { 5, { 11, 11, 11, 7, 10, 7, 12 } },
        { 7, { 11, 11, 10, 7, 12, 12, 12 } }, // other cards
        { 0, { 11, 11, 10, 7, 12, 12, 12 } },
    };
    for (const auto& layout : layouts) {
        for (int part = 0; part < layout.second.size(); ++part) {
            QTest::addRow("slot %d part %d", layout.first, part) << layout.first << part << layout.second.at(part);
        }
        // Beyond the rows, and the part numbers that are negative as signed.
        QTest::addRow("slot %d part 80h", layout.first) << layout.first << 0x80 << 12;
        QTest::addRow("slot %d part FFh", layout.first) << layout.first << 0xFF << 12;
    }
}

void TestHwInfo::minimumSizes()
{
    QFETCH(int, slot);
    QFETCH(int, part);
    QFETCH(int, minimum);
    QCOMPARE(hwinfo::minimumSize(hwinfo::layoutOfSlot(slot), part), minimum);

    // The frame grows to exactly minimum bytes: four header bytes with the slot in byte 3, the
    // part number as byte 4, then filler. A minimum of 10 takes five filler bytes.
    QByteArray frame = QByteArray::fromHex("77007D00");
    frame[3] = char(slot);
    frame.append(char(part));
    frame.append(QByteArray(minimum - frame.size(), '\x05'));
    frame[1] = char(frame.size() - 2);

    Card refused;
    hwinfo::HwInfoResult none;
    // A refusal has to leave the card and the result untouched, besides returning 0.
    QCOMPARE(hwinfo::decodeHwInfo(frame, slot, refused, none), 0);
    QCOMPARE(changes(refused), QStringList());
    QVERIFY(!none.appendCard && !none.storeInventory && none.log.isEmpty());

    // Byte 1 is not raised along with the size, so acceptance here turns on the real number of
    // bytes.
    frame.append('\x05');
    Card taken;
    hwinfo::HwInfoResult result;
    QCOMPARE(hwinfo::decodeHwInfo(frame, slot, taken, result), 1);
    // Once a frame is taken, the slot alone decides about appending, even for a part number
    // outside the layout.
    QCOMPARE(result.appendCard, slot != 18);
}

void TestHwInfo::parts_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("inventory");
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    // Other cards.
    QTest::newRow("other 0: software") << 7 << QByteArray::fromHex("770A7D0700020F03050201 0A") << QStringList {
        "SW=1.2 15.03.2025"
    } << true << false << QStringList { "Card type  2", "MCU:", "SWver  1.2", "Date  15.03.2025" };
    QTest::newRow("other 1: hardware") << 7 << QByteArray::fromHex("770A7D0701020F03050301 00")
                                       << QStringList { "HW=1.3 15.03.2025" } << true << false
                                       << QStringList { "Card type  2", "FPGA:", "SWver  1.3", "Date  15.03.2025" };
    // Among the rows for these slots, the serial part is the one that completes the record: it
    // sets hwInfo and asks for the inventory to be stored.
    QTest::newRow("other 2: serial") << 7 << QByteArray::fromHex("77097D0702023930050038")
                                     << QStringList { "SN=12345 2005", "hwInfo" } << true << true
                                     << QStringList { "Card type  2", "S/N:", "SN  12345", "Year  2005" };
    QTest::newRow("other 3: password") << 11 << QByteArray::fromHex("77276798333D0093") << none << true << false
                                       << QStringList { "Card type  3", "Passwd  42" };
    // An unknown part of more than 12 bytes still returns 1 and appends the card; the error shows
    // only in the log. The number is logged as the character with code 6, not as a digit.
    QTest::newRow("other 6: wrong part, taken") << 7 << QByteArray::fromHex("770B7D070602000000000000 00") << none
                                                << true << false
                                                << QStringList { "Card type  2",
                                                                 "HWInfo error, wrong message part  \x06" };
    QTest::newRow("other FFh: wrong part as a character")
        << 7 << QByteArray::fromHex("770B7D07FF02000000000000 00") << none << true << false
        << QStringList { "Card type  2", QString("HWInfo error, wrong message part  ") + QChar(0xFF) };
    // Five bytes end before byte 5, the card type, so not even that is logged. This is the one row
    // for which parts() expects a return value of 0.
    QTest::newRow("shorter than 6 bytes") << 7 << QByteArray::fromHex("77037D0700") << none << false << false << none;

    // The management block: no card is appended, the last part completes.
    QTest::newRow("block 0: software") << 18 << QByteArray::fromHex("770A7D12000E0F0305020189")
                                       << QStringList { "SW=1.2 15.03.2025" } << false << false
                                       << QStringList { "Card type  14", "BM:", "SWver  1.2", "Date  15.03.2025" };
    // Part 1 fills the same SN that part 2 fills on other cards, but without setting hwInfo,
    // because here part 4 completes the record.
    QTest::newRow("block 1: controller serial") << 18 << QByteArray::fromHex("77097D12010E39300500AC")
                                                << QStringList { "SN=12345 2005" } << false << false
                                                << QStringList { "Card type  14", "MC:", "SN  12345", "Year  2005" };
    QTest::newRow("block 2: rack") << 18 << QByteArray::fromHex("77097D12020E3A300500ED")
                                   << QStringList { "rackSN=12346 2005" } << false << false
                                   << QStringList { "Card type  14", "Rack:", "SN  12346", "Year  2005" };
    QTest::newRow("block 3: power block 1") << 18 << QByteArray::fromHex("77097D12030E3B300500D2")
                                            << QStringList { "pb1SN=12347 2005" } << false << false
                                            << QStringList { "Card type  14", "PB1:", "SN  12347", "Year  2005" };
    // The serials run from 3039h to 303Ch, 12345 to 12348, across the four parts, so a number
    // stored in the wrong field shows. Part 4 completes the record by itself; it does not ask
    // whether parts 0 to 3 came before.
    QTest::newRow("block 4: power block 2 completes") << 18 << QByteArray::fromHex("77097D12040E3C3005006F")
                                                      << QStringList { "pb2SN=12348 2005", "hwInfo" } << false << true
                                                      << QStringList { "Card type  14", "PB2:", "SN  12348",
                                                                       "Year  2005" };
    QTest::newRow("block 5: password") << 18 << QByteArray::fromHex("7737E5F27C056D0A") << none << false << false
                                       << QStringList { "Card type  14", "Passwd  7" };
    QTest::newRow("block 6: wrong part") << 18 << QByteArray::fromHex("770B7D12060E000000000000 00") << none << false
                                         << false
                                         << QStringList { "Card type  14", "HWInfo error, wrong message part  \x06" };

    // GNSS slots: name and frame, the card appended.
    QTest::newRow("GNSS 0: software") << 4 << QByteArray::fromHex("770A7D0400070F0305020100")
                                      << QStringList { "SW=1.2 15.03.2025" } << true << false
                                      << QStringList { "MCU msg  770a7d0400070f0305020100" };
    QTest::newRow("GNSS 1: hardware") << 5 << QByteArray::fromHex("770A7D0501070F0305030100")
                                      << QStringList { "HW=1.3 15.03.2025" } << true << false
                                      << QStringList { "FPGA GNSS msg  770a7d0501070f0305030100" };
    QTest::newRow("GNSS 2: PTP/NTP hardware") << 4 << QByteArray::fromHex("770A7D0402070F0305040100")
                                              << QStringList { "ptpNtpHW=1.4 15.03.2025" } << true << false
                                              << QStringList { "FPGA PTP/NPT msg  770a7d0402070f0305040100" };
    QTest::newRow("GNSS 3: receiver 29, extended options")
        << 4 << QByteArray::fromHex("77067D0403071D00") << none << true << false
        << QStringList { "HW receiver GNSS msg  77067d0403071d00", "Receiver ver  29", "Extended options" };
    // One byte is read in two ways: stored unsigned as 240, logged signed as 240 - 256 = -16.
    QTest::newRow("GNSS 3: receiver F0h") << 4 << QByteArray::fromHex("77067D040307F000")
                                          << QStringList { "receiverSW=240" } << true << false
                                          << QStringList { "HW receiver GNSS msg  77067d040307f000",
                                                           "Receiver ver  -16" };
    // The serial is part 4 on GNSS slots. It completes the record as on other cards, but writes no
    // log line.
    QTest::newRow("GNSS 4: serial completes") << 5 << QByteArray::fromHex("77097D0504073930050000")
                                              << QStringList { "SN=12345 2005", "hwInfo" } << true << true << none;
    QTest::newRow("GNSS 5: nothing") << 4 << QByteArray::fromHex("77067D0405070000") << none << true << false << none;
    QTest::newRow("GNSS 6: wrong part") << 4 << QByteArray::fromHex("770B7D0406070000000000000000") << none << true
                                        << false << QStringList { "HWInfo error, wrong message part  \x06" };
}

void TestHwInfo::parts()
{
    QFETCH(int, slot);
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, changed);
    QFETCH(bool, append);
    QFETCH(bool, inventory);
    QFETCH(QStringList, log);

    Card card;
    hwinfo::HwInfoResult result;
    // The return value is derived from the other columns: an expected append, log line or change
    // means 1. The password row of block 5 appends and changes nothing, yet its log line makes it
    // 1.
    const bool taken = append || !log.isEmpty() || !changed.isEmpty();
    QCOMPARE(hwinfo::decodeHwInfo(frame, slot, card, result), taken ? 1 : 0);
    QCOMPARE(changes(card), changed);
    QCOMPARE(result.appendCard, append);
    QCOMPARE(result.storeInventory, inventory);
    QCOMPARE(logText(result.log), log);
}

// Byte 4 selects the card name, bytes 5-7 are the date, byte 9 stands before byte 8 in the
// version, byte 10 is the state and byte 11 the progress. So 07 02 01 28 reads as SW 2.7, state 1,
// progress 40.
void TestHwInfo::bootStatus_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("state"); // Card::getFirmwareState after it
    QTest::addColumn<int>("replies");

    // Before each row: Progress 17, no reply counted.
    const QStringList fresh { ", SW  ", "BLState 0", "Progress 17" };
    QTest::newRow("13 bytes, loading: progress 40") << QByteArray::fromHex("770B6307040F0305070201 28DD")
                                                    << 1
                                                    << QStringList { "CardClock, SW 2.7 15.03.2025", "BLState 1",
                                                                     "Progress 40" }
                                                    << 1;
    // The state is still taken, but DCh must not pass for a progress value; read as a signed byte
    // it would give -36.
    QTest::newRow("12 bytes: byte 11 is the CRC") << QByteArray::fromHex("770A6307040F0305070201 DC") << 1
                                                  << QStringList { "CardClock, SW 2.7 15.03.2025", "BLState 1",
                                                                   "Progress 17" }
                                                  << 1;
    QTest::newRow("11 bytes refused") << QByteArray::fromHex("77096307040F03050702 CF") << 0 << fresh << 0;
    // Byte 11 is 28h as in the first row, but only state 1 lets it into Progress.
    QTest::newRow("not loading: progress kept") << QByteArray::fromHex("770B6307040F0305070202 28 00") << 1
                                                << QStringList { "CardClock, SW 2.7 15.03.2025", "BLState 2",
                                                                 "Progress 17" }
                                                << 1;
    // Month and year FFh make the date invalid, and here that gives an empty text, not the
    // 00.00.0000 of the 7Dh decoder. The version byte FFh reads -1, where versionText would print
    // 255.
    QTest::newRow("signed fields") << QByteArray::fromHex("770B6307030FFFFF07FF01F000") << 1
                                   << QStringList { "CardOutput, SW -1.7 ", "BLState 1", "Progress -16" } << 1;
}

void TestHwInfo::bootStatus()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    QFETCH(QStringList, state);
    QFETCH(int, replies);
    Card card;
    // 17 differs from the progress values the rows deliver, 40 and -16, so a kept value cannot
    // pass for a written one.
    card.Progress = 17;
    QCOMPARE(hwinfo::decodeBootStatus(frame, card), result);
    QCOMPARE(card.getFirmwareState(), state);
    QCOMPARE(card.getReplyCount(), replies);
    // An accepted boot status raises the reply count but must not mark the card as answered.
    QVERIFY(!card.isAnswered());
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it, below.
QTEST_GUILESS_MAIN(TestHwInfo)
#include "tst_hwinfo.moc"
