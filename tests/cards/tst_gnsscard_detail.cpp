// The GNSS card's detail decoders, 51h, 52h and 57h, and the satellite
// store: every minimum on both sides, the signed port, index and sub-message
// bytes, the values sent in two frames, the refusals with their debug lines.
// A row gives the frames taken before, the frame, the result, the fields it
// changed (every other field must stay) and the debug lines.

#include "cardtestsupport.h"
#include "gnssfields.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// Turns the text of a row into frame bytes. QByteArray::fromHex skips characters that are not hex
// digits, so the spaces are there for the reader: "77 09 51 04" gives the four bytes 77h, 09h, 51h
// and 04h.
QByteArray hex(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// Picks the decoder by byte 2 and passes its result on. Codes other than 51h and 52h end in
// parseAntKom, so a further message code needs its own case here before it can have rows. A frame
// must have at least three bytes for this; the shortest rows have four.
int decode(GNSSCard& gnss, const QByteArray& frame)
{
    switch (quint8(frame.at(2))) {
    case 0x51:
        return gnss.parseSatellite(frame);
    case 0x52:
        return gnss.parsePortStatistics(frame);
    default:
        return gnss.parseAntKom(frame);
    }
}

// An 11-byte 52h frame of slot 4: port, index, bytes 6-9, CRC place.
QString stat(int port, int index, const QString& value)
{
    // The masks cut a negative argument down to one byte: port -1 becomes "ff", the byte a signed
    // port is read from. Width 2 with a zero as fill keeps small numbers at two digits; port 1
    // written as "1" would shift the pairing of the hex digits behind it. The value goes in as
    // text, low byte first.
    return QString("77 09 52 04 %1 %2 %3 00").arg(port & 0xFF, 2, 16, QChar('0')).arg(index & 0xFF, 2, 16, QChar('0')).arg(value);
}

} // namespace

// QTest pairs each slot with its _data slot, which fills a table, and then runs the slot once for
// each row. Every run builds its own GNSSCard, so rows do not depend on their order; a row that
// needs earlier state brings it in its own "before" frames.
class TestGnssCardDetail : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void setSatellite_data();
    void setSatellite();
};

// Fills the table for decode(). The "changed" column holds only fields that differ from the state
// after the "before" frames: decode() fails a row that lists an unchanged value. That is why a
// slot 0 row has no "sat0.index=0" and an untracked satellite on a new card has no "tracked=0".
void TestGnssCardDetail::decode_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("changed"); // name=value
    QTest::addColumn<QStringList>("log");

    // Stands for an empty list in three columns: no earlier frames, no changed fields and no debug
    // lines.
    const QStringList none;

    // 51h: the word of bytes 4-7, the type and the index signed.
    QTest::newRow("51h sat 7, Galileo, slot 0")
        << none << "77 09 51 04 23 2D BC 03 03 00 FF" << 1
        << QStringList { "sat0.ID=7", "sat0.type=3", "sat0.elevation=60", "sat0.azimuth=90", "sat0.snr=35" } << none;
    // Bytes 28 64 2D 46 form the word 462D6428h, low byte first. Bits 0-6 are the snr, 28h = 40;
    // bits 7-15 the azimuth, 200; bits 16-22 the elevation, 2Dh = 45; bits 23-29 the ID, 12; bit
    // 30 is the tracked flag.
    QTest::newRow("51h tracked, slot 5") << none << "77 09 51 04 28 64 2D 46 01 05 00" << 1
                                         << QStringList { "sat5.index=5", "sat5.ID=12", "sat5.type=1",
                                                          "sat5.elevation=45", "sat5.azimuth=200", "sat5.snr=40",
                                                          "sat5.tracked=1" }
                                         << none;
    // The same word with byte 4 raised from 28h to A8h. The snr must stay 40 while the azimuth
    // goes from 200 to 201, which pins the border between the two fields to bit 7.
    QTest::newRow("51h bit 7 of byte 4 is the azimuth's bit 0")
        << none << "77 09 51 04 A8 64 2D 46 01 05 00" << 1
        << QStringList { "sat5.index=5", "sat5.ID=12", "sat5.type=1", "sat5.elevation=45", "sat5.azimuth=201",
                         "sat5.snr=40", "sat5.tracked=1" }
        << none;
    // The word is BFFFFFFFh: bit 30 is clear and bit 31 set, so "tracked" stays 0 and all four
    // number fields reach their largest value. FEh as the type reads as -2, and 7Fh is the last
    // slot.
    QTest::newRow("51h bit 31 not read, type byte signed, slot 127")
        << none << "77 09 51 04 FF FF FF BF FE 7F 00" << 1
        << QStringList { "sat127.index=127", "sat127.ID=127", "sat127.type=-2", "sat127.elevation=127",
                         "sat127.azimuth=511", "sat127.snr=127" }
        << none;
    // The signed index byte is -128, which the store's unsigned parameter turns into 4294967296 -
    // 128 = 4294967168. The store refuses it and leaves the fields alone, yet the decoder still
    // returns 1: its result speaks for the frame, not for the slot.
    QTest::newRow("51h index byte 80h") << none << "77 09 51 04 23 2D BC 03 03 80 00" << 1 << none
                                        << QStringList { "setSatellite error!!, wrong index  4294967168" };
    // Byte 1 counts the bytes after itself, so 08h belongs to a frame of 10. The debug line "10
    // <=  10" shows a strict test: the limit itself is refused and 11 bytes are the least that
    // pass.
    QTest::newRow("51h 10 bytes: byte 9 is the CRC")
        << none << "77 08 51 04 23 2D BC 03 03 5B" << 0 << none
        << QStringList { "51 h GNSSCard Satellite Parse error, short message!", "10  <=  10" };
    QTest::newRow("51h 4 bytes") << none << "77 02 51 04" << 0 << none
                                 << QStringList { "51 h GNSSCard Satellite Parse error, short message!", "4  <=  10" };
    // The second frame has bit 30 clear, so "tracked" must fall back to 0 and not keep the 1 of
    // the first frame. The index is already 5 and is therefore not among the changes.
    QTest::newRow("51h a later frame replaces the slot")
        << QStringList { "77 09 51 04 28 64 2D 46 01 05 00" } << "77 09 51 04 23 2D BC 03 03 05 00" << 1
        << QStringList { "sat5.ID=7", "sat5.type=3", "sat5.elevation=60", "sat5.azimuth=90", "sat5.snr=35",
                         "sat5.tracked=0" }
        << none;

    // 52h: sizes, then the port before the index.
    QTest::newRow("52h 5 bytes") << none << "77 03 52 04 00" << 0 << none
                                 << QStringList { "52 h GNSSCard PortStatistics Parse error, short message!",
                                                  "5  <=  5" };
    // A wrong port gives result 0 and one debug line, without the second line that a size refusal
    // adds.
    QTest::newRow("52h port 2") << none << stat(2, 0x31, "01 00 00 00") << 0 << none
                                << QStringList { "52 h GNSSCard error, wrong port number  2" };
    // Six bytes pass the first size test but would be too short for index 31h. The port line alone
    // must appear, so the port test has to stay in front of the size test that depends on the
    // index.
    QTest::newRow("52h port 2, 6 bytes: the port first") << none << "77 04 52 04 02 31" << 0 << none
                                                         << QStringList { "52 h GNSSCard error, wrong port number  2" };
    QTest::newRow("52h port -1") << none << stat(-1, 0, "01 00 00 00") << 0 << none
                                 << QStringList { "52 h GNSSCard error, wrong port number  -1" };
    QTest::newRow("52h index 0, 10 bytes") << none << "77 08 52 04 00 00 01 00 00 00" << 0 << none
                                           << QStringList { "52 h GNSSCard Parse error, short message  0",
                                                            "10  <=  10" };
    // 35h is 53, the highest index that has a value, here the high word of delayT4T3_ToD. It is
    // the upper end of the range with the limit 10; the debug line prints the index in hex.
    QTest::newRow("52h index 35h, 10 bytes") << none << "77 08 52 04 01 35 01 00 00 00" << 0 << none
                                             << QStringList { "52 h GNSSCard Parse error, short message  35",
                                                              "10  <=  10" };
    // 54 is the first index past the known ones. Its limit is 12, so 13 bytes are accepted with
    // result 1 and the values are dropped without a debug line.
    QTest::newRow("52h index 54, 13 bytes: taken, nothing changed")
        << none << "77 0B 52 04 00 36 01 02 03 04 05 06 00" << 1 << none << none;
    QTest::newRow("52h index 54, 12 bytes") << none << "77 0A 52 04 00 36 01 02 03 04 05 06" << 0 << none
                                            << QStringList { "52 h GNSSCard Parse error, short message  36",
                                                             "12  <=  12" };
    // The index byte is signed and printed in hex, so 80h shows as -80, meaning -128. A negative
    // index must take the limit 12 of the unknown indexes; a plain "index below 54" test would
    // give it the limit 10 and let these 12 bytes through.
    QTest::newRow("52h index byte 80h, 12 bytes") << none << "77 0A 52 04 00 80 01 02 03 04 05 06" << 0 << none
                                                  << QStringList { "52 h GNSSCard Parse error, short message  -80",
                                                                   "12  <=  12" };
    QTest::newRow("52h index byte FFh, 13 bytes: taken, nothing changed")
        << none << "77 0B 52 04 01 FF 01 02 03 04 05 06 00" << 1 << none << none;

    // 52h: every counter, signed, by its index; 8 and 9 are the halves of
    // ToD_TEMAC (below), not counters.
    const struct {
        // The number sent in byte 5. The loop below puts it into the frame, while the field name
        // says where the value must arrive, so an entry with a wrong pairing fails on both ports.
        int index;
        const char* field;
    } counters[] = {
        { 0, "rxL2MIIcounter" },
        { 1, "rxL2Good" },
        { 2, "rxL2Fail" },
        { 3, "txL2MIIcounter" },
        { 4, "txL2Good" },
        { 5, "txL2Fail" },
        { 6, "rxL2Bandwidth" },
        { 7, "txL2Bandwidth" },
        { 10, "numberOfArpRxL2" },
        { 11, "numberOfArpTxL2" },
        { 12, "numberOfIcmpRxL2" },
        { 13, "numberOfIcmpTxL2" },
        { 14, "numberOfNtpRxL2" },
        { 15, "numberOfNtpTxL2" },
        { 16, "numberOfPtpRxL2" },
        { 17, "numberOfPtpTxL2" },
        { 18, "numberOfEsmcRxL2" },
        { 19, "numberOfEsmcTxL2" },
        { 20, "rxFromEthAnnounce" },
        { 21, "rxFromEthSync" },
        { 22, "rxFromEthFollowUp" },
        { 23, "rxFromEthDelayReq" },
        { 24, "rxFromEthPDelayReq" },
        { 25, "rxFromEthTLVsReq" },
        { 26, "rxFromEthDelayResp" },
        { 27, "rxFromEthPDelayResp" },
        { 28, "rxFromEthPDelayRespFollowUp" },
        { 29, "rxFromEthTLVsResp" },
        { 30, "txFromEthAnnounce" },
        { 31, "txFromEthSync" },
        { 32, "txFromEthFollowUp" },
        { 33, "txFromEthDelayReq" },
        { 34, "txFromEthPDelayReq" },
        { 35, "txFromEthTLVsReq" },
        { 36, "txFromEthDelayResp" },
        { 37, "txFromEthPDelayResp" },
        { 38, "txFromEthPDelayRespFollowUp" },
        { 39, "txFromEthTLVsResp" },
    };
    // Two rows for each counter, so that a decoder mixing up the ports or the sign fails. FE FF FF
    // FF is -2 on port 1, and 07 01 00 00 is 107h = 263 on port 0. The port number is appended to
    // the field name, as in "rxL2Good1".
    for (const auto& c : counters) {
        QTest::addRow("52h index %d, port 1: %s", c.index, c.field)
            << none << stat(1, c.index, "FE FF FF FF") << 1 << QStringList { QString(c.field) + "1=-2" } << none;
        QTest::addRow("52h index %d, port 0: %s", c.index, c.field)
            << none << stat(0, c.index, "07 01 00 00") << 1 << QStringList { QString(c.field) + "0=263" } << none;
    }
    // Index 17h is 23, rxFromEthDelayReq. The value is the largest a signed 32-bit counter can
    // hold, the other side of the -2 rows.
    QTest::newRow("52h counter value 7FFFFFFF") << none << stat(0, 0x17, "FF FF FF 7F") << 1
                                                << QStringList { "rxFromEthDelayReq0=2147483647" } << none;

    // 52h: the values sent in two frames.
    const struct {
        // The index of the low word; the high word has the next index, so 8 is followed by 9 and
        // 52 by 53.
        int low;
        const char* field;
    } wide[] = { { 8, "ToD_TEMAC" }, { 45, "clockID" }, { 49, "delayT2T1_ToD" }, { 52, "delayT4T3_ToD" } };
    for (const auto& w : wide) {
        const QString field = w.field;
        // The first frame may only fill the "_low" field. The 64-bit field must stay as it was
        // until the high word arrives.
        QTest::addRow("52h index %d: the low word waits", w.low)
            << none << stat(0, w.low, "05 00 00 00") << 1 << QStringList { field + "_low0=5" } << none;
        // High word 1 and low word 5 give 1 * 4294967296 + 5 = 4294967301. The "_low" field is not
        // listed as changed, so it has to keep its 5 after the two are joined, unlike the MAC tail
        // further down, which is emptied.
        QTest::addRow("52h index %d after %d", w.low + 1, w.low)
            << QStringList { stat(0, w.low, "05 00 00 00") } << stat(0, w.low + 1, "01 00 00 00") << 1
            << QStringList { field + "0=4294967301" } << none;
        // Without an earlier low word the lower half counts as 0, which gives 4294967296.
        QTest::addRow("52h index %d alone", w.low + 1) << none << stat(0, w.low + 1, "01 00 00 00") << 1
                                                       << QStringList { field + "0=4294967296" } << none;
        // All 64 bits set must print as 18446744073709551615; a signed field would show -1.
        QTest::addRow("52h index %d, all bits", w.low + 1)
            << QStringList { stat(1, w.low, "FF FF FF FF") } << stat(1, w.low + 1, "FF FF FF FF") << 1
            << QStringList { field + "1=18446744073709551615" } << none;
    }
    // Index 40 brings the last four bytes of the address, lowest first, and 41 the first two.
    // Bytes 66 55 become "55:66:" in front of the waiting tail, which is then emptied. The top bit
    // of byte 9, 80h, sets the connection flag.
    QTest::newRow("52h index 40 then 41: the MAC")
        << QStringList { stat(0, 40, "44 33 22 11") } << stat(0, 41, "66 55 00 80") << 1
        << QStringList { "remoteMasterMAC0=55:66:11:22:33:44", "remoteMasterMAC_tail0=", "remoteMasterConnection0=1" }
        << none;
    QTest::newRow("52h index 40 waits") << none << stat(0, 40, "44 33 22 11") << 1
                                        << QStringList { "remoteMasterMAC_tail0=11:22:33:44" } << none;
    // With no tail waiting, the address ends after its second colon. 7Fh in byte 9 leaves the top
    // bit clear, so the connection flag must stay 0 although the other seven bits are set.
    QTest::newRow("52h index 41 alone") << none << stat(1, 41, "0A 0B 00 7F") << 1
                                        << QStringList { "remoteMasterMAC1=0b:0a:" } << none;
    // The address comes lowest byte first, so C0h, the last value byte, is the leading 192.
    QTest::newRow("52h index 42") << none << stat(0, 42, "01 02 03 C0") << 1
                                  << QStringList { "remoteMasterAddress0=192.3.2.1" } << none;
    // One value holds two 16-bit fields: bytes 6-7 are 0025h = 37 and bytes 8-9 are FFFFh, read
    // unsigned as 65535.
    QTest::newRow("52h index 43") << none << stat(1, 43, "25 00 FF FF") << 1
                                  << QStringList { "UTCoffset1=37", "clockVariance1=65535" } << none;
    // Four one-byte fields with different signs: 80h and FFh are the unsigned priorities 128 and
    // 255, while FEh as the accuracy is -2.
    QTest::newRow("52h index 44") << none << stat(0, 44, "80 06 FE FF") << 1
                                  << QStringList { "Priority10=128", "clockClass0=6", "clockAccurate0=-2",
                                                   "Priority20=255" }
                                  << none;
    // Both halves are unsigned: FFFFh is 65535, and bytes 01 80 are 8001h = 32769.
    QTest::newRow("52h index 47") << none << stat(0, 47, "FF FF 01 80") << 1
                                  << QStringList { "localsteprem0=65535", "timeSource0=32769" } << none;
    // The _ns values are signed, so all bits set is -1. The row for index 51 takes the other
    // extreme, 80000000h = -2147483648.
    QTest::newRow("52h index 48") << none << stat(0, 48, "FF FF FF FF") << 1 << QStringList { "delayT2T1_ns0=-1" }
                                  << none;
    QTest::newRow("52h index 51") << none << stat(1, 51, "00 00 00 80") << 1
                                  << QStringList { "delayT4T3_ns1=-2147483648" } << none;

    // 57h: the sub-message byte signed, minimums 9, 10 and 12; always 0.
    QTest::newRow("57h 4 bytes") << none << "77 02 57 04" << 0 << none
                                 << QStringList { "57 h GNSSCard Parse error, short message  0", "4  <=  9" };
    QTest::newRow("57h part 0, 9 bytes") << none << "77 07 57 04 00 0A 14 01 00" << 0 << none
                                         << QStringList { "57 h GNSSCard Parse error, short message  0", "9  <=  9" };
    // The result is 0 for an accepted 57h frame too, so the changed fields and the empty log are
    // what tell it from a refused one. Bytes 5 to 8 are the two thresholds, the enable flag and
    // the ban flag; C3h is in the CRC place.
    QTest::newRow("57h part 0") << none << "77 08 57 04 00 0A 14 01 00 C3" << 0
                                << QStringList { "antKomConnect=1", "thrGlonass=10", "thrGPS=20", "antKomEnable=1" }
                                << none;
    // FEh has every bit but bit 0 set, so antKomEnable stays 0; 03h has bit 0 set, so NoiseThrBan
    // becomes 1. Testing the whole byte for non-zero would fail here.
    QTest::newRow("57h part 0, bit 0 only") << none << "77 08 57 04 00 FF 00 FE 03 00" << 0
                                            << QStringList { "antKomConnect=1", "thrGlonass=255", "NoiseThrBan=1" }
                                            << none;
    QTest::newRow("57h part 1, 10 bytes") << none << "77 08 57 04 01 03 78 56 34 12" << 0 << none
                                          << QStringList { "57 h GNSSCard Parse error, short message  1",
                                                           "10  <=  10" };
    // Bytes 78 56 34 12 are the word 12345678h, 305419896 in decimal. The word ends at byte 9, so
    // this part needs one byte more than part 0.
    QTest::newRow("57h part 1") << none << "77 09 57 04 01 03 78 56 34 12 00" << 0
                                << QStringList { "antKomConnect=1", "pkgVersion=3", "diagWord=305419896" } << none;
    QTest::newRow("57h part 2, 12 bytes") << none << "77 0A 57 04 02 01 02 03 04 05 06 07" << 0 << none
                                          << QStringList { "57 h GNSSCard Parse error, short message  2",
                                                           "12  <=  12" };
    QTest::newRow("57h part 2") << none << "77 0B 57 04 02 01 02 03 04 05 06 FF 00" << 0
                                << QStringList { "antKomConnect=1", "numNoiseGlonass=1", "numNoiseGPS=2",
                                                 "pwrNoiseGlonass=3", "pwrNoiseGPS=4", "pwrNoiseCommon=5",
                                                 "pwrCompGlonass=6", "pwrCompGPS=255" }
                                << none;
    // An unknown part that is long enough still proves the connection, so antKomConnect becomes 1
    // and the seven values are dropped.
    QTest::newRow("57h part 5, 13 bytes: only the connection") << none << "77 0B 57 04 05 01 02 03 04 05 06 07 00"
                                                               << 0 << QStringList { "antKomConnect=1" } << none;
    QTest::newRow("57h part FFh, 12 bytes") << none << "77 0A 57 04 FF 01 02 03 04 05 06 07" << 0 << none
                                            << QStringList { "57 h GNSSCard Parse error, short message  -1",
                                                             "12  <=  12" };
    // The earlier part 1 has set the connection flag, the version and diagWord. Since they are not
    // listed here, part 0 must leave them as they are.
    QTest::newRow("57h part 0 after part 1 keeps the diagnostic word")
        << QStringList { "77 09 57 04 01 03 78 56 34 12 00" } << "77 08 57 04 00 0A 14 00 01 00" << 0
        << QStringList { "thrGlonass=10", "thrGPS=20", "NoiseThrBan=1" } << none;
}

// Runs one row: take the earlier frames, snapshot all fields, put the listed changes into the
// snapshot, take the frame under test, then compare the result, the debug lines and the fields. An
// unlisted field that moves fails the row.
void TestGnssCardDetail::decode()
{
    QFETCH(QStringList, before);
    QFETCH(QString, frame);
    QFETCH(int, result);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, log);

    GNSSCard gnss;
    // The leading :: is needed because the member function decode() hides the helper of the same
    // name. Results and debug lines of these frames are not compared, since the capture starts
    // later.
    for (const QString& f : before)
        ::decode(gnss, hex(f));
    QMap<QString, QString> expected = gnssFields(gnss);
    for (const QString& item : changed) {
        const QString name = item.section('=', 0, 0);
        // A misspelled field name would otherwise add a new key to the map and show up as a
        // puzzling mismatch further down.
        QVERIFY2(expected.contains(name), qPrintable(name));
        // Refuses a change that equals the old value, because such an entry would pass even if the
        // decoder did nothing.
        QVERIFY2(expected.value(name) != item.section('=', 1), qPrintable("no change: " + item));
        expected[name] = item.section('=', 1);
    }

    // The capture starts directly before the frame under test, so lines caused by the "before"
    // frames stay out of the comparison.
    MessageCapture capture;
    QCOMPARE(::decode(gnss, hex(frame)), result);
    QCOMPARE(capture.messages(), log);
    const QMap<QString, QString> got = gnssFields(gnss);
    // The field name is part of both compared texts, so a failure says which field differs, not
    // just two values.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(it.key() + "=" + got.value(it.key()), it.key() + "=" + it.value());
}

// The column type is uint, and QTest insists that streamed values have exactly that type, hence
// the u suffix of the indexes. The rows take both ends of the 128 slots and the first index past
// them.
void TestGnssCardDetail::setSatellite_data()
{
    QTest::addColumn<uint>("index");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("index 0") << 0u
                             << QStringList { "sat0.ID=9", "sat0.type=2", "sat0.elevation=10", "sat0.azimuth=20",
                                              "sat0.snr=30", "sat0.tracked=1" }
                             << QStringList();
    QTest::newRow("index 127") << 127u
                               << QStringList { "sat127.index=127", "sat127.ID=9", "sat127.type=2",
                                                "sat127.elevation=10", "sat127.azimuth=20", "sat127.snr=30",
                                                "sat127.tracked=1" }
                               << QStringList();
    QTest::newRow("index 128") << 128u << QStringList()
                               << QStringList { "setSatellite error!!, wrong index  128" };
}

// Calls the store directly, with ID 9, type 2, elevation 10, azimuth 20, snr 30 and the tracked
// flag set. The two maps are compared whole, so a misspelled name in a row fails as an extra key
// and needs no check of its own.
void TestGnssCardDetail::setSatellite()
{
    QFETCH(uint, index);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, log);

    GNSSCard gnss;
    QMap<QString, QString> expected = gnssFields(gnss);
    for (const QString& item : changed)
        expected[item.section('=', 0, 0)] = item.section('=', 1);
    MessageCapture capture;
    gnss.setSatellite(index, 9, 2, 10, 20, 30, true);
    QCOMPARE(capture.messages(), log);
    QCOMPARE(gnssFields(gnss), expected);
}

// This main function creates no application object, so code that needs one, such as an event loop,
// cannot be tested here.
QTEST_APPLESS_MAIN(TestGnssCardDetail)
#include "tst_gnsscard_detail.moc"
