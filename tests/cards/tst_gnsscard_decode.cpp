// The GNSS card's status decoders, 44h and 45h: every part on both sides of
// its minimum, restricted values with their debug lines, the part and port
// checks. A row gives the frames taken before, the frame, the result, the
// fields it changed (every other field must stay) and the debug lines.

#include "cardtestsupport.h"
#include "gnssfields.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// The rows write their frames with spaces between the bytes for reading. fromHex skips them.
QByteArray hex(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// Picks the decoder by the command in byte 2: 45h goes to parseStat2 and everything else to
// parseStat1. The frame must have at least three bytes. The test slot has the same name, so calls
// from inside the class need the leading colons.
int decode(GNSSCard& gnss, const QByteArray& frame)
{
    return frame.at(2) == 0x45 ? gnss.parseStat2(frame) : gnss.parseStat1(frame);
}

} // namespace

// Qt Test calls decode() once for each row of decode_data(), and every call builds its own
// GNSSCard. Rows can therefore be added or moved freely; what a row needs beforehand goes in its
// before column.
class TestGnssCardDecode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decode_data();
    void decode();
};

void TestGnssCardDecode::initTestCase()
{
    // The receiver's time is kept in UTC, whatever the local zone is.
    QVERIFY(useNonUtcLocalZone() != 0);
}

// In these frames byte 1 is the frame size less 2, byte 4 is the part number, the values start at
// byte 5 and the checksum comes last. Many rows end in a plain 00, which works because the
// decoders do not compare that byte. Numbers of several bytes are little-endian.
void TestGnssCardDecode::decode_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("changed"); // name=value
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    // 34 4B 02 00 is 150324, read as day, month and two-digit year. In the next frame 4E 61 BC 00
    // is 12345678, read as hours, minutes, seconds and hundredths.
    const QString date = "77 08 44 04 04 34 4B 02 00 C8"; // 15.03.2024
    const QString time = "77 08 44 04 03 4E 61 BC 00 12"; // 12:34:56, hundredths 78

    // 44h: sizes and part numbers.
    QTest::newRow("44h 5 bytes") << none << "77 03 44 04 00" << 0 << none
                                 << QStringList { "44 h GNSSCard Parse error, short message!", "5  <=  5" };
    // The second debug line gives the frame size and the largest size that is still refused. Part
    // 0 therefore needs 13 bytes, and the next row tests the limit itself with 12.
    QTest::newRow("44h part 0, 6 bytes") << none << "77 04 44 04 00 00" << 0 << none
                                         << QStringList { "44 h GNSSCard Parse error, short message  0", "6  <=  12" };
    QTest::newRow("44h part 0, 12 bytes") << none << "77 0A 44 04 00 05 05 01 02 02 00 03" << 0 << none
                                          << QStringList { "44 h GNSSCard Parse error, short message  0", "12  <=  12" };
    // The part number is printed in hex, so 26 appears as 1a. The frame has 13 bytes in order to
    // get past the size check and reach the check of the part number.
    QTest::newRow("44h part 26") << none << "77 0B 44 04 1A 00 00 00 00 00 00 00 00" << 0 << none
                                 << QStringList { "44 h GNSSCard Parse error, wrong part number  1a" };
    // One byte less, and the same unknown part is reported as too short: the size is checked
    // before the part number.
    QTest::newRow("44h part 26, 12 bytes: short first") << none << "77 0A 44 04 1A 00 00 00 00 00 00 00" << 0
                                                        << none
                                                        << QStringList { "44 h GNSSCard Parse error, short message  1a",
                                                                         "12  <=  12" };
    // The part number is read as a signed byte, so FF is -1 and has to be refused below the range
    // as well as above it.
    QTest::newRow("44h part -1") << none << "77 0B 44 04 FF 00 00 00 00 00 00 00 00" << 0 << none
                                 << QStringList { "44 h GNSSCard Parse error, wrong part number  -1" };

    // 44h parts.
    QTest::newRow("part 0") << none << "77 0B 44 04 00 00 05 01 02 02 00 03 00" << 1
                            << QStringList { "power0=1", "power2=1", "actC=1", "state1=1", "ssm=2", "state=3" } << none;
    // The earlier frame sets actC 2, ssm 4 and state 2. These differ from the constructed values,
    // so the row can tell a kept value from one put back to its default. The frame is still
    // accepted with result 1.
    QTest::newRow("part 0, restricted values kept")
        << QStringList { "77 0B 44 04 00 00 00 02 00 04 00 02 00" } << "77 0B 44 04 00 00 00 07 00 03 00 05 00" << 1
        << none
        << QStringList { "GNSS, wrong activeChannel value:  7", "GNSS, wrong ssm value:  3",
                         "GNSS: wrong reg state 07h  5" };
    // Each value is judged by itself: the refused ssm does not stop the state that follows it. FF
    // for the active channel is accepted too, but 255 is already the constructed value, so it is
    // not listed as a change.
    QTest::newRow("part 0, ssm refused, state taken") << none << "77 0B 44 04 00 00 00 FF 00 03 00 FF 00" << 1
                                                      << QStringList { "state=255" }
                                                      << QStringList { "GNSS, wrong ssm value:  3" };
    QTest::newRow("part 1, 11 bytes") << none << "77 09 44 04 01 01 FF 02 03 11 01" << 0 << none
                                      << QStringList { "44 h GNSSCard Parse error, short message  1", "11  <=  11" };
    // Priorities are signed bytes, so FF gives -1. The single byte 11h supplies both mode 1 and
    // manualChannel 2.
    QTest::newRow("part 1") << none << "77 0A 44 04 01 01 FF 02 03 11 01 00" << 1
                            << QStringList { "banFPGA=1", "priT0=-1", "priT1=2", "priT2=3", "mode=1",
                                             "manualChannel=2", "measMode=1" }
                            << none;
    // pdop comes in hundredths: E8 03 is 1000, which gives 10. FE is the signed count -2, and the
    // letters 53h (S) and 45h (E) become the codes 2 and 3.
    QTest::newRow("part 2") << none << "77 0A 44 04 02 E8 03 FE 05 53 45 00" << 1
                            << QStringList { "pdop=10", "satTrCount=-2", "measDataValid=1", "latHemisphere=2",
                                             "lonHemisphere=3" }
                            << none;
    // 58h is the letter X, and 4Eh is N in the place of the longitude letter. Neither fits, so S
    // and E from the earlier frame stay, without a debug line, while pdop is still taken.
    QTest::newRow("part 2, other hemisphere letters kept")
        << QStringList { "77 0A 44 04 02 00 00 00 00 53 45 00" } << "77 0A 44 04 02 0F 00 00 00 58 4E 00" << 1
        << QStringList { "pdop=0.15" } << none;
    // N and W are what a new card already has. The earlier frame moves both codes away first,
    // since decode() rejects a row whose listed change changes nothing.
    QTest::newRow("part 2, N and W") << QStringList { "77 0A 44 04 02 00 00 00 00 53 45 00" }
                                     << "77 0A 44 04 02 00 00 00 00 4E 57 00" << 1
                                     << QStringList { "latHemisphere=0", "lonHemisphere=1" } << none;
    QTest::newRow("part 3, 9 bytes") << none << "77 07 44 04 03 4E 61 BC 00" << 0 << none
                                     << QStringList { "44 h GNSSCard Parse error, short message  3", "9  <=  9" };
    // The date and the time arrive in separate parts but share one field. This row and the next
    // send them in both orders, and neither part may wipe out what the other has set.
    QTest::newRow("part 3 after part 4: hundredths") << QStringList { date } << time << 1
                                                     << QStringList { "dateTime=15.03.2024 12:34:56.780 UTC" } << none;
    QTest::newRow("part 4 after part 3 keeps the time") << QStringList { time } << date << 1
                                                        << QStringList { "dateTime=15.03.2024 12:34:56.780 UTC" } << none;
    // The value is 25000000, which means 25:00:00.00. The frame still counts as taken, with result
    // 1 and no debug line, but the stored time stays.
    QTest::newRow("part 3, no such hour: time kept")
        << QStringList { date, time } << "77 08 44 04 03 40 78 7D 01 00" << 1 << none << none;
    // The value is 151324, which means day 15 of month 13, so the earlier date stays.
    QTest::newRow("part 4, no such month: date kept")
        << QStringList { date, time } << "77 08 44 04 04 1C 4F 02 00 00" << 1 << none << none;
    // Degrees are sent in units of 0.00001: 4500000 gives 45 here and 1000000 gives 10 in the next
    // row. The altitude in part 7 is in tenths, so 1025 gives 102.5.
    QTest::newRow("part 5") << none << "77 08 44 04 05 20 AA 44 00 00" << 1 << QStringList { "latitude=45" } << none;
    QTest::newRow("part 6") << none << "77 08 44 04 06 40 42 0F 00 00" << 1 << QStringList { "longtitude=10" } << none;
    QTest::newRow("part 7") << none << "77 08 44 04 07 01 04 00 00 00" << 1 << QStringList { "altitude=102.5" }
                            << none;
    QTest::newRow("part 8, 10 bytes") << none << "77 08 44 04 08 01 02 03 04 0F" << 0 << none
                                      << QStringList { "44 h GNSSCard Parse error, short message  8", "10  <=  10" };
    // The first four bytes are the counts. The low four bits of the fifth, all set in 0F, switch
    // the four systems on.
    QTest::newRow("part 8") << none << "77 09 44 04 08 01 02 03 04 0F 00" << 1
                            << QStringList { "countGPS=1", "countGlonass=2", "countBeiDou=3", "countGalileo=4",
                                             "useGPS=1", "useGlonass=1", "useBeiDou=1", "useGalileo=1" }
                            << none;
    QTest::newRow("part 9, 12 bytes") << none << "77 0A 44 04 09 0F 00 2D 1E FE FF 05" << 0 << none
                                      << QStringList { "44 h GNSSCard Parse error, short message  9", "12  <=  12" };
    // The pdop mask is in tenths here, unlike pdop in part 2: 15 gives 1.5. The cable delay is a
    // signed 16-bit number, so FE FF gives -2.
    QTest::newRow("part 9") << none << "77 0B 44 04 09 0F 00 2D 1E FE FF 05 00" << 1
                            << QStringList { "pdopMask=1.5", "SNR=45", "SNRmask=30", "antennaCableDelay=-2",
                                             "elevationMask=5" }
                            << none;
    // The four times are sent in steps of 5: 01, 02 and 06 give 5, 10 and 30, and the signed FF
    // gives -5. The LED codes are packed two bits each from the low end, so 39h starts with 1, 2,
    // 3 and E4h holds 0, 1, 2, 3.
    QTest::newRow("part 10") << none << "77 0A 44 04 0A FF 01 02 06 39 E4 00" << 1
                             << QStringList { "wtBan=-5", "wtRT0=5", "wtRT1=10", "wtRT2=30", "ledsChannels0=1",
                                              "ledsChannels1=2", "ledsChannels2=3", "ledYellow2=1", "ledsAux1=1",
                                              "ledsAux2=2", "led7=3" }
                             << none;
    QTest::newRow("part 10, 11 bytes") << none << "77 09 44 04 0A FF 01 02 06 39 E4" << 0 << none
                                       << QStringList { "44 h GNSSCard Parse error, short message  a", "11  <=  11" };
    // Part 11 answers 3 where the other parts answer 1, so callers can tell it apart. The counter
    // is 0305h, which is 773, and byte 10, 16h, is the offset 22.
    QTest::newRow("part 11, the emulator's keep-alive")
        << none << "77 0C 44 04 0B 05 03 06 03 05 16 17 22 64" << 3
        << QStringList { "stateTimerCounter=773", "refNumber=6", "SMAmode=3", "offsetTIE=22" } << none;
    // Eleven bytes are enough for the part, but then the last one is the checksum. Its 0F must not
    // be taken as an offset of 15, so offsetTIE is missing from the changes.
    QTest::newRow("part 11, 11 bytes: byte 10 is the CRC")
        << none << "77 09 44 04 0B 05 03 06 03 05 0F" << 3
        << QStringList { "stateTimerCounter=773", "refNumber=6", "SMAmode=3" } << none;
    QTest::newRow("part 11, 10 bytes") << none << "77 08 44 04 0B 05 03 06 03 05" << 0 << none
                                       << QStringList { "44 h GNSSCard Parse error, short message  b", "10  <=  10" };
    // Refusing the reference number and the SMA mode neither changes the result 3 nor stops the
    // offset after them. F6 is a signed byte and gives -10.
    QTest::newRow("part 11, restricted values kept, still 3")
        << none << "77 0A 44 04 0B 01 00 07 05 00 F6 00" << 3
        << QStringList { "stateTimerCounter=1", "offsetTIE=-10" }
        << QStringList { "GNSS error, wrong refNumber:  7", "GNSS error, wrong SMAmode:  5" };
    QTest::newRow("part 12") << none << "77 0B 44 04 0C 06 07 FF 01 01 02 03 00" << 1
                             << QStringList { "clkClass0=6", "clkClass1=7", "clkClass2=-1", "enableSSM=1",
                                              "priCurr0=1", "priCurr1=2", "priCurr2=3" }
                             << none;
    QTest::newRow("part 12, 12 bytes") << none << "77 0A 44 04 0C 06 07 FF 01 01 02 03" << 0 << none
                                       << QStringList { "44 h GNSSCard Parse error, short message  c", "12  <=  12" };
    // The value 03 has its two low bits set and turns on both CoordSys and AltInval.
    QTest::newRow("part 13") << none << "77 08 44 04 0D 02 00 03 00 00" << 1
                             << QStringList { "AdvSetMode=2", "CoordSys=1", "AltInval=1" } << none;
    // The order is the order of the part numbers: index 0 belongs to part 14 and index 11 to part
    // 25. Moving a name would pair it with the wrong part.
    const char* const words[] = { "XLatFix", "YLongFix", "ZAltFix", "precFP", "minTAcc", "limLocPrec",
                                  "timeAcc", "statAcc", "X_Lat",   "Y_Long", "Z_Alt",   "averVal" };
    // These parts have the same form, one signed 32-bit number, so FE FF FF FF gives -2 in each of
    // them. Every part is also tried one byte short, at 9 bytes.
    for (int part = 14; part <= 25; ++part) {
        // The frame text needs two hex digits, so 14 is written as 0e. The debug line below prints
        // the same number without the leading zero, as e.
        const QString p = QString("%1").arg(part, 2, 16, QLatin1Char('0'));
        QTest::addRow("part %d", part) << none << "77 08 44 04 " + p + " FE FF FF FF 00" << 1
                                       << QStringList { QString(words[part - 14]) + "=-2" } << none;
        QTest::addRow("part %d, 9 bytes", part)
            << none << "77 07 44 04 " + p + " FE FF FF FF" << 0 << none
            << QStringList { "44 h GNSSCard Parse error, short message  " + QString::number(part, 16), "9  <=  9" };
    }

    // 45h.
    QTest::newRow("45h 5 bytes") << none << "77 03 45 04 00" << 0 << none
                                 << QStringList { "45 h GNSSCard Parse error, short message!", "5  <=  5" };
    QTest::newRow("45h part 0, 12 bytes") << none << "77 0A 45 04 00 01 02 04 DC 05 10 07" << 0 << none
                                          << QStringList { "45 h GNSSCard Parse error, short message  0", "12  <=  12" };
    // Byte 10 holds the types of both ports, the low half for port 0 and the high half for port 1.
    // 10h therefore sets portType1 to 1 and leaves portType0 at 0.
    QTest::newRow("45h part 0, port 1: port types of both ports")
        << none << "77 0B 45 04 00 01 02 04 DC 05 10 07 00" << 1
        << QStringList { "speedCurr1=2", "speedSet1=4", "mtu1=1500", "portType1=1", "ptpClock1=7" } << none;
    // The frame names port 0, yet 11h sets the type of both ports. The speeds, the mtu and the
    // clock go to the named port alone. The mtu of 64 is the smallest one taken.
    QTest::newRow("45h part 0, port 0 sets the type of port 1 too")
        << none << "77 0B 45 04 00 00 01 01 40 00 11 01 00" << 1
        << QStringList { "speedCurr0=1", "speedSet0=1", "mtu0=64", "portType0=1", "portType1=1", "ptpClock0=1" }
        << none;
    // The mtu here is 3F 00, or 63, one below the smallest accepted value. Unlike the restricted
    // values of 44h, these are dropped without a debug line.
    QTest::newRow("45h part 0, values outside their sets kept silently")
        << QStringList { "77 0B 45 04 00 00 02 04 DC 05 11 07 00" } << "77 0B 45 04 00 00 03 05 3F 00 22 04 00" << 1
        << none << none;
    // 81 25 is 9601, one above the limit, so 1500 stays. The next row shows that 9600 itself is
    // taken.
    QTest::newRow("45h part 0, mtu above 9600 kept")
        << QStringList { "77 0B 45 04 00 00 02 04 DC 05 11 07 00" } << "77 0B 45 04 00 00 02 04 81 25 11 07 00" << 1
        << none << none;
    QTest::newRow("45h part 0, mtu 9600") << none << "77 0B 45 04 00 00 00 00 80 25 00 00 00" << 1
                                          << QStringList { "mtu0=9600" } << none;
    // The address is sent with its last byte first, so the bytes from 11 down to 6 give the
    // printed order.
    QTest::newRow("45h part 1: MAC from byte 11 down")
        << none << "77 0B 45 04 01 00 01 02 0A 0B 0C FE 00" << 1 << QStringList { "macAddress0=fe:0c:0b:0a:02:01" }
        << none;
    QTest::newRow("45h part 2, 8 bytes") << none << "77 06 45 04 02 01 01 00" << 0 << none
                                         << QStringList { "45 h GNSSCard Parse error, short message  2", "8  <=  8" };
    QTest::newRow("45h part 2") << none << "77 07 45 04 02 01 01 03 00" << 1
                                << QStringList { "syncE1=1", "qlMode1=1" } << none;
    // There are two ports, so 2 is the first number past the end. It is refused with result 0
    // before it can be used as an index.
    QTest::newRow("45h part 2, port 2") << none << "77 07 45 04 02 02 01 01 00" << 0 << none
                                        << QStringList { "45 h GNSSCard error, wrong port number  2" };
    // The port is a signed byte and FF is -1. A check against the upper end alone would let it
    // through.
    QTest::newRow("45h part 1, port -1") << none << "77 0B 45 04 01 FF 01 02 0A 0B 0C FE 00" << 0 << none
                                         << QStringList { "45 h GNSSCard error, wrong port number  -1" };
    // An unknown part of 45h is accepted with result 1 if it is long enough, whereas 44h refuses
    // part numbers it does not know.
    QTest::newRow("45h part 5, 13 bytes: taken, nothing changed")
        << none << "77 0B 45 04 05 00 01 02 0A 0B 0C FE 00" << 1 << none << none;
    // The limit of 12 holds for part 3 as well. Part 2 has a lower one and is already complete
    // with 9 bytes.
    QTest::newRow("45h part 3, 9 bytes") << none << "77 07 45 04 03 00 01 01 00" << 0 << none
                                         << QStringList { "45 h GNSSCard Parse error, short message  3", "9  <=  12" };
}

void TestGnssCardDecode::decode()
{
    QFETCH(QStringList, before);
    QFETCH(QString, frame);
    QFETCH(int, result);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, log);

    GNSSCard gnss;
    // The preparing frames must be accepted, or the row would test a state it does not describe.
    for (const QString& f : before)
        QVERIFY(::decode(gnss, hex(f)) != 0);
    // The expectation starts from the fields as the earlier frames left them. The listed changes
    // are then laid over it, so every field not listed must keep its value.
    QMap<QString, QString> expected = gnssFields(gnss);
    for (const QString& item : changed) {
        const QString name = item.section('=', 0, 0);
        // A misspelt name fails here. Without this check the assignment below would add it to the
        // map as a new field.
        QVERIFY2(expected.contains(name), qPrintable(name));
        // A listed value equal to the present one proves nothing about the frame, so the row is
        // refused and needs another value or an earlier frame.
        QVERIFY2(expected.value(name) != item.section('=', 1), qPrintable("no change: " + item));
        expected[name] = item.section('=', 1);
    }

    // Capturing starts after the preparing frames, so that their debug lines do not count towards
    // the row's log.
    MessageCapture capture;
    QCOMPARE(::decode(gnss, hex(frame)), result);
    QCOMPARE(capture.messages(), log);
    const QMap<QString, QString> got = gnssFields(gnss);
    // The field name is put into both sides of the comparison, so a failure shows which field was
    // wrong and not just two values.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(it.key() + "=" + got.value(it.key()), it.key() + "=" + it.value());
}

QTEST_APPLESS_MAIN(TestGnssCardDecode)
#include "tst_gnsscard_decode.moc"
