// Card bus frames without a thread: CRC-8, the fixed builders, and the
// cutting of received bytes into frames.

#include "frame_builders.h"
#include "uartframe.h"

#include <QRandomGenerator>
#include <QTest>
#include <QSignalSpy>

using Frames = QList<QByteArray>;

namespace {

// fromHex skips characters that are not hex digits, so rows may contain spaces. An empty string
// becomes one empty array in the list, not an empty list, which the "empty" row of
// splitFrames_data relies on.
Frames hexList(const QStringList& hex)
{
    Frames list;
    for (const QString& h : hex)
        list << QByteArray::fromHex(h.toLatin1());
    return list;
}

} // namespace

// Qt Test runs each slot once for every row that its _data partner adds. The sending side is
// covered by the builders, which leave a 00 placeholder, and withCrc, which fills it. The
// receiving side goes from checkFrame, which judges one piece, through splitFrames, which cuts a
// block, to receive, which also carries an unfinished frame to the next tick.
class TestFrames : public QObject {
    Q_OBJECT
private slots:
    void crcCheckValue();
    void withCrc_data();
    void withCrc();
    void builders_data();
    void builders();
    void ledByte_data();
    void ledByte();
    void cmdRefusesLongData();
    void checkFrame_data();
    void checkFrame();
    void splitFrames_data();
    void splitFrames();
    void receiveTicks_data();
    void receiveTicks();
    void randomStreamStaysBounded();
};

void TestFrames::crcCheckValue()
{
    QCOMPARE(uart::crc8("123456789"), quint8(0xF4));
    // The sum includes the start byte 77. These two results are the last bytes of the first two
    // withCrc rows.
    QCOMPARE(uart::crc8(QByteArray::fromHex("7703117F")), quint8(0xD5));
    QCOMPARE(uart::crc8(QByteArray::fromHex("77035D12")), quint8(0x76));
}

// withCrc replaces the last byte with the CRC of those before it and leaves the length unchanged.
void TestFrames::withCrc_data()
{
    QTest::addColumn<QByteArray>("builder");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("start frame") << QByteArray::fromHex("7703117F00") << QByteArray::fromHex("7703117FD5");
    QTest::newRow("status request") << QByteArray::fromHex("77035D1200") << QByteArray::fromHex("77035D1276");
    // Without a placeholder the last byte is lost: the contract of the write path.
    QTest::newRow("no placeholder") << QByteArray::fromHex("77035D12") << QByteArray::fromHex("77035DDA");
    // A CRC equal to the start byte goes out as it is, so a receiver cannot take each 77 for a new
    // frame.
    QTest::newRow("crc is 77, no escaping") << QByteArray::fromHex("7705080F100A00")
                                            << QByteArray::fromHex("7705080F100A77");
}

void TestFrames::withCrc()
{
    QFETCH(QByteArray, builder);
    QFETCH(QByteArray, wire);
    QCOMPARE(uart::withCrc(builder).toHex(' '), wire.toHex(' '));
}

// Builders give 77, length, command, target, data and a 00 placeholder. The length counts what
// follows it, so 77 03 3D 05 00 has three bytes after the 03.
void TestFrames::builders_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("getHW") << frames::getHW(5) << QByteArray::fromHex("77033D0500");
    QTest::newRow("getBMStatus") << frames::getBMStatus() << QByteArray::fromHex("77035D1200");
    QTest::newRow("startCmd") << frames::startCmd() << QByteArray::fromHex("7703117F00");
    QTest::newRow("getThrs") << frames::getThrs(10) << QByteArray::fromHex("7703030A00");
    // Config 15 and port 1 share one byte, F1, with the config in the high half.
    QTest::newRow("getNetConfig 4 1 15 2") << frames::getNetConfig(4, 1, 15, 2)
                                           << QByteArray::fromHex("77060804 30F12200");
    // This row and the next four each break one limit and keep the other arguments in range. A
    // refused request gives an empty array, not a shortened frame.
    QTest::newRow("getNetConfig port 2") << frames::getNetConfig(4, 2, 0, 0) << QByteArray();
    QTest::newRow("getNetConfig slot 19") << frames::getNetConfig(19, 0, 0, 0) << QByteArray();
    QTest::newRow("getNetConfig slot -1") << frames::getNetConfig(-1, 0, 0, 0) << QByteArray();
    QTest::newRow("getNetConfig config 16") << frames::getNetConfig(4, 0, 16, 0) << QByteArray();
    QTest::newRow("getNetConfig kind 3") << frames::getNetConfig(4, 0, 0, 3) << QByteArray();
    QTest::newRow("ledFrame") << frames::ledFrame(0x0A) << QByteArray::fromHex("770479120A00");
    QTest::newRow("slotAlarm 2 1") << frames::slotAlarm(2, 1) << QByteArray::fromHex("7706081203020100");
    QTest::newRow("alarmSound off") << frames::alarmSound(false) << QByteArray::fromHex("7706081203030000");
    QTest::newRow("alarmSound on") << frames::alarmSound(true) << QByteArray::fromHex("7706081203030100");
    // Channel 17 is 11 hex and the 2 is shifted left by five to 40, which together make 51. The
    // value takes four bytes, low byte first: 1000 = 3E8 gives E8 03 00 00.
    QTest::newRow("threshold 10 17 2 4 1000") << frames::threshold(10, 17, 2, 4, 1000)
                                              << QByteArray::fromHex("770A080A065104E803000000");
    // 65536 needs the third value byte, so a 16-bit value field would fail here.
    QTest::newRow("threshold 65536") << frames::threshold(10, 0, 0, 0, 65536)
                                     << QByteArray::fromHex("770A080A060000000001 0000");
    // A negative value goes out in two's complement, four bytes of FF.
    QTest::newRow("threshold -1") << frames::threshold(10, 0, 1, 0, -1)
                                  << QByteArray::fromHex("770A080A062000FFFFFFFF00");
    // The flag is inverted on the wire: banned sends 00, enabled sends 01.
    QTest::newRow("banThrs banned") << frames::banThrs(11, true) << QByteArray::fromHex("7705080B0B0000");
    QTest::newRow("banThrs enabled") << frames::banThrs(11, false) << QByteArray::fromHex("7705080B0B0100");
    QTest::newRow("allThrsChan") << frames::allThrsChan(10, 3) << QByteArray::fromHex("7705080A0C0300");
    QTest::newRow("measReset") << frames::measReset(11, 3) << QByteArray::fromHex("7705080B100300");
    // A channel that is too large is cut to its low byte, 1FF to FF, and not refused as
    // getNetConfig does.
    QTest::newRow("measReset, low 8 bits of the channel") << frames::measReset(10, 0x1FF)
                                                           << QByteArray::fromHex("7705080A10FF00");
    QTest::newRow("priorities") << frames::priorities(7, QByteArray::fromHex("21436587A9"))
                                << QByteArray::fromHex("7708090721436587A900");
    // Missing entries are filled with zero up to five data bytes, so the frame length stays 08.
    QTest::newRow("priorities, short list") << frames::priorities(10, QByteArray::fromHex("2301"))
                                            << QByteArray::fromHex("7708090A230100000000");
    QTest::newRow("ssmMode") << frames::ssmMode(10, 8) << QByteArray::fromHex("7705080A080800");
    // The 16-bit value goes out low byte first, 1234 as 34 12.
    QTest::newRow("e1Sensitivity") << frames::e1Sensitivity(2, 2, 0x1234) << QByteArray::fromHex("770708020802341200");
    QTest::newRow("thresholdReset") << frames::thresholdReset(10) << QByteArray::fromHex("7706080A05000000");
    QTest::newRow("alarmReset") << frames::alarmReset() << QByteArray::fromHex("770408120200");
    // The target comes first in the call, but the command comes first on the wire.
    QTest::newRow("cmd one byte") << frames::cmd(3, 0x08, QByteArray::fromHex("21"))
                                  << QByteArray::fromHex("770408032100");
    QTest::newRow("cmd no data") << frames::cmd(3, 0x20, QByteArray()) << QByteArray::fromHex("7703200300");
    QTest::newRow("byte keeps low bits") << frames::getHW(0x112) << QByteArray::fromHex("77033D1200");
    QTest::newRow("setRegister one value") << frames::setRegister(6, 0x02, { 0x11 })
                                           << QByteArray::fromHex("77050806021100");
    // A value of -1 is sent as FF.
    QTest::newRow("setRegister channel and FF") << frames::setRegister(2, 0x02, { 2, -1 })
                                                << QByteArray::fromHex("770608020202FF00");
    QTest::newRow("setRegister 16 bits") << frames::setRegister(2, 0x08, { 4, 0x34, 0x12 })
                                         << QByteArray::fromHex("770708020804341200");
    // Ten entries are packed two to a byte, the first in the low half: 1 and 2 give 21, 9 and 10
    // give A9.
    QTest::newRow("priorityTable") << frames::priorityTable(6, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 })
                                   << QByteArray::fromHex("7708090621436587A900");
    // Entry 0 fills the low half of the first byte, 0F, and entry 3 the high half of the second,
    // F0.
    QTest::newRow("priorityTable 15 and 0") << frames::priorityTable(10, { 15, 0, 0, 15, 0, 0, 0, 0, 0, 0 })
                                            << QByteArray::fromHex("7708090A0FF000000000");
}

void TestFrames::builders()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    // A refused request is empty and has no length byte to read. For the others the size must be
    // the length byte plus the start and length bytes themselves.
    if (!frame.isEmpty())
        QCOMPARE(frame.size(), int(frame.at(1)) + 2);
}

// Position i in the list sets bit i. Counts at positions 1 and 3 give 2 + 8 = 0A.
void TestFrames::ledByte_data()
{
    QTest::addColumn<QVector<int>>("counts");
    QTest::addColumn<int>("led");
    QTest::newRow("none") << QVector<int> { 0, 0, 0, 0 } << 0x00;
    QTest::newRow("major and not-alarm") << QVector<int> { 0, 3, 0, 1 } << 0x0A;
    QTest::newRow("minor only") << QVector<int> { 2, 0, 0, 0 } << 0x01;
    QTest::newRow("all") << QVector<int> { 1, 1, 1, 1 } << 0x0F;
    // The test is for non-zero, not for greater than zero, so -1 sets bit 2.
    QTest::newRow("negative counts as set") << QVector<int> { 0, 0, -1, 0 } << 0x04;
}

void TestFrames::ledByte()
{
    QFETCH(QVector<int>, counts);
    QFETCH(int, led);
    QCOMPARE(int(frames::ledByte(counts)), led);
}

// 124 data bytes give length 127, the largest that a signed byte holds. One more would give 80
// hex, which checkFrame reads as negative, so cmd returns an empty array.
void TestFrames::cmdRefusesLongData()
{
    QCOMPARE(frames::cmd(1, 0x56, QByteArray(124, 'x')).size(), 129);
    QCOMPARE(quint8(frames::cmd(1, 0x56, QByteArray(124, 'x')).at(1)), quint8(127));
    QVERIFY(frames::cmd(1, 0x56, QByteArray(125, 'x')).isEmpty());
}

// A frame is complete at length + 2 bytes. Fewer is incomplete, more is too long, and fewer than
// two bytes cannot be judged at all.
void TestFrames::checkFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::newRow("empty") << QByteArray() << int(uart::chkTooShort);
    QTest::newRow("single start byte") << QByteArray::fromHex("77") << int(uart::chkTooShort);
    QTest::newRow("no start") << QByteArray::fromHex("7803440500") << int(uart::chkNoStart);
    // 80 hex is -128 as a signed byte, so the expected size is -126 and any real size exceeds it.
    QTest::newRow("length 80 is negative") << QByteArray::fromHex("778044") << int(uart::chkTooLong);
    QTest::newRow("incomplete") << QByteArray::fromHex("77054405") << int(uart::chkIncomplete);
    QTest::newRow("complete") << QByteArray::fromHex("77033F0500") << int(uart::chkOk);
    QTest::newRow("one byte over") << QByteArray::fromHex("77033F050000") << int(uart::chkTooLong);
    // Length 0 is accepted, so the shortest complete frame has two bytes.
    QTest::newRow("two bytes, N 0") << QByteArray::fromHex("7700") << int(uart::chkOk);
}

void TestFrames::checkFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QCOMPARE(uart::checkFrame(bytes), result);
}

void TestFrames::splitFrames_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("parts");
    // Empty input yields one empty part, not zero parts.
    QTest::newRow("empty") << QByteArray() << QStringList { "" };
    QTest::newRow("two frames, second as tail") << QByteArray::fromHex("770444050 0AA 77033F0500")
                                                << QStringList { "7704440500AA", "77033F0500" };
    // Length 5 means 7 bytes in all, so the 77 at index 4 falls inside the frame and does not cut
    // it.
    QTest::newRow("77 inside payload") << QByteArray::fromHex("7705450277 01C3") << QStringList { "7705450277 01C3" };
    // An unfinished last piece is returned as well; keeping it for later is the job of receive.
    QTest::newRow("two frames and a started third")
        << QByteArray::fromHex("77033F0500 77033F0600 770644")
        << QStringList { "77033F0500", "77033F0600", "770644" };
    // Without a 77 in front there is no length to go by, so the block stays whole. receive finds
    // both frames in the same bytes.
    QTest::newRow("noise in front glues everything")
        << QByteArray::fromHex("0102 77033F0500 77033F0600")
        << QStringList { "010277033F050077033F0600" };
    // Length 2 allows 4 bytes, but 5 stand before the next start byte, so the piece is left out of
    // the result.
    QTest::newRow("one byte too long is dropped") << QByteArray::fromHex("7702440599 77033F0500")
                                                  << QStringList { "77033F0500" };
}

void TestFrames::splitFrames()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, parts);
    const Frames result = uart::splitFrames(data, uart::kStartByte);
    Frames expected = hexList(parts);
    // Compared first so that the loop below cannot index past the shorter list.
    QCOMPARE(result.size(), expected.size());
    for (int i = 0; i < result.size(); ++i)
        QCOMPARE(result.at(i).toHex(' '), expected.at(i).toHex(' '));
}

// One row is a sequence of ticks: the bytes that arrive before each tick, and
// what that tick hands to the dispatcher, keeps, and whether it writes
// "Wrong message".
void TestFrames::receiveTicks_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("handed");   // frames per tick, joined by '|'
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QList<bool>>("wrong");

    QTest::newRow("split over two ticks") << QStringList { "77033F05", "00" } << QStringList { "", "77033F0500" }
                                          << QStringList { "77033F05", "" } << QList<bool> { false, false };
    QTest::newRow("two frames in one tick") << QStringList { "77033F050077033F0600" }
                                            << QStringList { "77033F0500|77033F0600" } << QStringList { "" }
                                            << QList<bool> { false };
    QTest::newRow("77 in payload, alone") << QStringList { "7705450277 01C3" } << QStringList { "770545027701C3" }
                                          << QStringList { "" } << QList<bool> { false };
    // Reported as wrong and emptied, so the surplus byte cannot spoil the next tick.
    QTest::newRow("lone frame one byte over") << QStringList { "77033F050000" } << QStringList { "" }
                                              << QStringList { "" } << QList<bool> { true };
    QTest::newRow("noise before two frames") << QStringList { "010277033F050077033F0600" }
                                             << QStringList { "77033F0500|77033F0600" } << QStringList { "" }
                                             << QList<bool> { false };
    QTest::newRow("noise before a single frame") << QStringList { "AABB77033F0500" }
                                                 << QStringList { "77033F0500" } << QStringList { "" }
                                                 << QList<bool> { false };
    QTest::newRow("noise only is emptied") << QStringList { "0102030405", "77033F0500" }
                                           << QStringList { "", "77033F0500" } << QStringList { "", "" }
                                           << QList<bool> { false, false };
    // The noise sticks to the first frame and makes it 7 bytes where length 3 allows 5. It is
    // dropped with no "Wrong message", unlike the lone frame that is one byte over.
    QTest::newRow("noise between frames drops the first") << QStringList { "77033F0500AABB77033F0600" }
                                                          << QStringList { "77033F0600" } << QStringList { "" }
                                                          << QList<bool> { false };
    // The same noise does no harm one tick later, because the frame has already been handed over.
    QTest::newRow("noise after a frame") << QStringList { "77033F0500", "AABB" } << QStringList { "77033F0500", "" }
                                         << QStringList { "", "" } << QList<bool> { false, false };
    // The noise byte is removed at once, so what is kept starts with 77.
    QTest::newRow("noise then frame split") << QStringList { "99 77033F", "0500" }
                                            << QStringList { "", "77033F0500" } << QStringList { "77033F", "" }
                                            << QList<bool> { false, false };
    // Length 6 needs 8 bytes: three are kept and five arrive, so AA and BB are payload here and
    // not noise.
    QTest::newRow("incomplete tail waits") << QStringList { "77033F0500770644", "050102AABB" }
                                           << QStringList { "77033F0500", "770644050102AABB" }
                                           << QStringList { "770644", "" } << QList<bool> { false, false };
    // 90 hex is a negative length that no further bytes could complete, so the tail is not kept.
    QTest::newRow("negative length tail dropped") << QStringList { "77033F0500 7790" }
                                                  << QStringList { "77033F0500" } << QStringList { "" }
                                                  << QList<bool> { false };
}

void TestFrames::receiveTicks()
{
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, handed);
    QFETCH(QStringList, kept);
    QFETCH(QList<bool>, wrong);

    QByteArray buffer;
    for (int tick = 0; tick < chunks.size(); ++tick) {
        buffer += QByteArray::fromHex(chunks.at(tick).toLatin1());
        const uart::Reception r = uart::receive(buffer);
        // What is kept replaces the buffer. Appending it instead would feed handed-over bytes in
        // again.
        buffer = r.kept;
        // Skipping empty parts turns "" into no frames; otherwise it would count as one empty
        // frame.
        const QStringList expectFrames = handed.at(tick).split('|', Qt::SkipEmptyParts);
        QStringList got;
        for (const QByteArray& f : r.frames)
            got << QString::fromLatin1(f.toHex().toUpper());
        QStringList want;
        // The trip through bytes removes spaces and case differences, so rows may be written
        // freely.
        for (const QString& f : expectFrames)
            want << QString::fromLatin1(QByteArray::fromHex(f.toLatin1()).toHex().toUpper());
        QCOMPARE(got, want);
        QCOMPARE(r.kept.toHex(), QByteArray::fromHex(kept.at(tick).toLatin1()).toHex());
        QCOMPARE(r.wrongMessage, wrong.at(tick));
        QVERIFY(!r.overflow);
    }
}

void TestFrames::randomStreamStaysBounded()
{
    // 1 MB of random bytes in random chunks: what is kept between ticks never
    // exceeds one unfinished frame, and every frame handed over is whole.
    QRandomGenerator rng(20261212);
    QByteArray buffer;
    qint64 total = 0;
    int framesSeen = 0;
    // The total is checked between chunks of 1 to 599 bytes, so the run may go slightly beyond 1
    // MB.
    while (total < 1024 * 1024) {
        QByteArray chunk(int(rng.bounded(1, 600)), '\0');
        for (char& c : chunk) {
            // Plenty of start bytes and short lengths, so frames do occur.
            const quint32 r = rng.bounded(8u);
            // One byte in eight is a start byte and one in eight a length from 2 to 11; the rest
            // take any value, including negative lengths and stray 77s.
            c = r == 0 ? char(0x77) : r == 1 ? char(rng.bounded(2, 12)) : char(rng.bounded(256u));
        }
        total += chunk.size();
        buffer += chunk;
        const uart::Reception r = uart::receive(buffer);
        buffer = r.kept;
        // The longest frame has 127 + 2 = 129 bytes, so an unfinished one has at most 128.
        QVERIFY2(buffer.size() <= 128, qPrintable(QString::number(buffer.size())));
        QVERIFY(!r.overflow);
        for (const QByteArray& f : r.frames) {
            // Must come before the reads of bytes 0 and 1.
            QVERIFY(f.size() >= 2);
            QCOMPARE(f.at(0), char(0x77));
            QCOMPARE(f.size(), int(qint8(f.at(1))) + 2);
        }
        framesSeen += r.frames.size();
    }
    // Without this the test would also pass if receive never handed over a frame.
    QVERIFY(framesSeen > 0);
}

QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
