// The antenna data of "ant.bin" with no thread: records in; the check, the
// frames (CRC-8 placeholder last) and the lines out, and the walk of the
// offset through the file.

#include "antennadata.h"

#include <QTest>
#include <QSignalSpy>

#include <functional>

namespace {

// Renders a frame as upper-case hex pairs with one blank between them, so a failed comparison
// shows the differing byte.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// A record of 219 bytes: the signature, byte k = payload(k) for k = 6 to
// 216, and the right sums in bytes 217 and 218.
QByteArray record(const std::function<int(int)>& payload)
{
    // The signature fills bytes 0 to 5, which is why the payload starts at k = 6. With 211 payload
    // bytes and two check bytes the length comes to 6 + 211 + 2 = 219.
    QByteArray r = antenna::signature();
    for (int k = 6; k <= 216; ++k)
        r.append(char(payload(k)));
    quint8 a = 0;
    quint8 b = 0;
    for (const char c : r) {
        // The order of these two steps matters: B adds the A that already includes the current
        // byte. For 01 02 03, A runs 1, 3, 6 and B runs 1, 4, 10.
        a = quint8(a + quint8(c));
        b = quint8(b + a);
    }
    r.append(char(a));
    r.append(char(b));
    return r;
}

// Each payload byte equals its own index, so an expected frame reads as a list of record
// positions: 15 16 17 18 means bytes 21 to 24.
QByteArray ascending()
{
    return record([](int k) { return k; });
}

// The mirror of ascending(): byte 6 is F9 (249) and byte 21 is EA (234). It shows that the frames
// carry the record's values and not fixed ones.
QByteArray descending()
{
    return record([](int k) { return 255 - k; });
}

// Works on its own copy and leaves the check bytes as they were, so a change in the signature or
// payload also makes the sums wrong. The result wraps within one byte.
QByteArray changed(QByteArray r, int index, int delta)
{
    r[index] = char(quint8(r.at(index)) + delta);
    return r;
}

} // namespace

// Checks the path of a record from the file to the card in three parts: nextSlice() cuts the file
// and moves the offset, checkRecord() and runningSums() judge the slice, and sendRecord() turns a
// good one into two frames. The table-driven tests take each part alone, and fileOf300Bytes()
// chains them with one offset kept between calls. Frames and debug lines leave through callbacks,
// which the tests collect as text.
class TestAntennaData : public QObject {
    Q_OBJECT
private slots:
    void runningSums_data();
    void runningSums();
    void sendRecord_data();
    void sendRecord();
    void slices_data();
    void slices();
    void fileOf300Bytes();
};

void TestAntennaData::runningSums_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("none") << QByteArray() << 0 << 0;
    QTest::newRow("01 02 03") << QByteArray::fromHex("010203") << 6 << 10;
    // Both sums wrap at 256.
    QTest::newRow("FF FF") << QByteArray::fromHex("FFFF") << 0xFE << 0xFD;
    // Leaves out the two check bytes, as the sums don't cover themselves. The same 12 and 233
    // return in the error lines of sendRecord_data().
    QTest::newRow("ascending record, bytes 0-216") << ascending().left(217) << 12 << 233;
}

void TestAntennaData::runningSums()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, a);
    QFETCH(int, b);
    const antenna::Sums s = antenna::runningSums(bytes);
    QCOMPARE(int(s.a), a);
    QCOMPARE(int(s.b), b);
}

// An error line gives the record's own check bytes first and the calculated sums after "Calc".
// Adding 1 to payload byte 100 raises A from 12 to 13, but B by 117, since that byte counts in B
// at each step from 100 to 216: 233 + 117 = 350, which wraps to 94.
void TestAntennaData::sendRecord_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("lines");

    // The second byte of a frame is its total length less 2: 09 for 11 bytes, 0B for 13. The slot
    // is the fourth byte and the frame number, 00 or 01, the fifth. The first frame takes record
    // bytes 6 and 21 to 24, the second 29, 30, 37 to 39, 56 and 57.
    QTest::newRow("ascending") << 4 << ascending() << 1
                               << QStringList { "77 09 56 04 00 06 15 16 17 18 00",
                                                "77 0B 56 04 01 1D 1E 25 26 27 38 39 00" }
                               << QStringList();
    QTest::newRow("descending, slot 5") << 5 << descending() << 1
                                        << QStringList { "77 09 56 05 00 F9 EA E9 E8 E7 00",
                                                         "77 0B 56 05 01 E2 E1 DA D9 D8 C7 C6 00" }
                                        << QStringList();
    QTest::newRow("check byte B one more") << 4 << changed(ascending(), 218, 1) << 0 << QStringList()
                                           << QStringList { "AntData CRC Error  12 234 , Calc  12 233" };
    QTest::newRow("check byte A one less") << 4 << changed(ascending(), 217, -1) << 0 << QStringList()
                                           << QStringList { "AntData CRC Error  11 233 , Calc  12 233" };
    // A payload byte changed: the sums no longer match.
    QTest::newRow("payload byte changed") << 4 << changed(ascending(), 100, 1) << 0 << QStringList()
                                          << QStringList { "AntData CRC Error  12 233 , Calc  13 94" };
    // Refused without a word.
    QTest::newRow("218 bytes") << 4 << ascending().left(218) << 0 << QStringList() << QStringList();
    QTest::newRow("220 bytes") << 4 << ascending() + '\0' << 0 << QStringList() << QStringList();
    QTest::newRow("empty") << 4 << QByteArray() << 0 << QStringList() << QStringList();
    // The sums are wrong here too, yet no error line is expected, so the signature has to be
    // judged before the sums.
    QTest::newRow("wrong signature") << 4 << changed(ascending(), 5, 1) << 0 << QStringList() << QStringList();
    // The added zero byte replaces the one cut off the end, so the length is right and only the
    // position of the signature is wrong.
    QTest::newRow("signature at the wrong place") << 4 << QByteArray(1, '\0') + ascending().left(218) << 0
                                                  << QStringList() << QStringList();
}

void TestAntennaData::sendRecord()
{
    QFETCH(int, slot);
    QFETCH(QByteArray, record);
    QFETCH(int, result);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, lines);

    QStringList sent;
    QStringList written;
    const int got = antenna::sendRecord(
        slot, record, [&](const QByteArray& f) { sent << hex(f); },
        [&](const QStringList& items) { written << items.join(' '); });
    QCOMPARE(got, result);
    QCOMPARE(sent, frames);
    QCOMPARE(written, lines);
    // The check alone must agree with the sending: a record passes checkRecord() exactly when
    // sendRecord() returns 1.
    QCOMPARE(antenna::checkRecord(record) == antenna::RecordOk, result == 1);
}

void TestAntennaData::slices_data()
{
    QTest::addColumn<int>("size");
    // Per step: the slice's first byte index in the file and its length.
    QTest::addColumn<QList<QPair<int, int>>>("steps");

    using S = QList<QPair<int, int>>;
    QTest::newRow("empty: no slice, the offset stays 0") << 0 << S { { 0, 0 }, { 0, 0 } };
    QTest::newRow("219: the one record") << 219 << S { { 0, 219 }, { 0, 219 } };
    QTest::newRow("438: the two records in turn") << 438 << S { { 0, 219 }, { 219, 219 }, { 0, 219 } };
    // 300 - 219 leaves 81 bytes. They are handed out as a short slice of their own, not joined
    // with the start of the file.
    QTest::newRow("300: the record, the rest, the record") << 300 << S { { 0, 219 }, { 219, 81 }, { 0, 219 } };
    QTest::newRow("100: the short file every time") << 100 << S { { 0, 100 }, { 0, 100 } };
}

void TestAntennaData::slices()
{
    QFETCH(int, size);
    using S = QList<QPair<int, int>>;
    QFETCH(S, steps);
    QByteArray data;
    // Steps of 7 repeat only after 256 bytes, so the slices at 0 and 219 differ and a wrong offset
    // can't pass unseen: byte 0 is 0, byte 219 is 253.
    for (int i = 0; i < size; ++i)
        data.append(char(i * 7));
    int offset = 0;
    for (const auto& step : steps) {
        QCOMPARE(antenna::nextSlice(data, offset), data.mid(step.first, step.second));
        // After each call the offset points inside the file or is 0. The second half covers the
        // empty file, where 0 isn't below the size.
        QVERIFY(offset >= 0 && (offset < data.size() || offset == 0));
    }
}

void TestAntennaData::fileOf300Bytes()
{
    // The first record, the refused 81-byte rest, then the first again.
    const QByteArray data = ascending() + descending().left(81);
    int offset = 0;
    QStringList sent;
    const auto send = [&](const QByteArray& f) { sent << hex(f); };
    // Writes into the same list as the frames, so an unexpected debug line for the refused rest
    // would break the final comparison.
    const auto trace = [&](const QStringList& items) { sent << items.join(' '); };
    QCOMPARE(antenna::sendRecord(4, antenna::nextSlice(data, offset), send, trace), 1);
    QCOMPARE(offset, 219);
    QCOMPARE(antenna::sendRecord(4, antenna::nextSlice(data, offset), send, trace), 0);
    QCOMPARE(offset, 0);
    QCOMPARE(antenna::sendRecord(4, antenna::nextSlice(data, offset), send, trace), 1);
    const QStringList once { "77 09 56 04 00 06 15 16 17 18 00", "77 0B 56 04 01 1D 1E 25 26 27 38 39 00" };
    QCOMPARE(sent, once + once);
}

// The guiless main gives the tests a QCoreApplication and needs no display. The moc file below is
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAntennaData)
#include "tst_antennadata.moc"
