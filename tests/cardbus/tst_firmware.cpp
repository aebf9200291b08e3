// The firmware download with no thread: an image in; through a recording
// link, the frames (CRC-8 placeholder last), the pauses and the lines out, in
// the order they happen.

#include "firmware.h"

#include <QTest>
#include <QSignalSpy>
#include <QRegularExpression>

namespace {

// Upper case and single spaces matter, because events are later compared as plain text with
// literals such as "send 77 07 66".
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// 00, 01, 02, ... for `size` bytes.
QByteArray counting(int size)
{
    // The mask wraps the pattern, so byte 256 is 00 again. Neighbouring 8-byte chunks still
    // differ, so a swapped or repeated chunk shows up.
    QByteArray image;
    for (int i = 0; i < size; ++i)
        image.append(char(i & 0xFF));
    return image;
}

// Everything a download does, in order: "send <hex>", "pause <ms>",
// "line <items>". With `flags`, every send also records the flags as they
// stand at that moment ("flags <hex>").
struct Recorder {
    QStringList events;
    // Not owned. The array has to outlive the download; null means that sends record no flags.
    const QByteArray* flags = nullptr;

    // The lambdas capture this, so the recorder must stay alive and in place for as long as the
    // link is used.
    firmware::Link link(bool verbose = false)
    {
        firmware::Link l;
        l.send = [this](const QByteArray& f) {
            events << "send " + hex(f);
            // Read through the pointer at each send, so the event shows the flags of that moment
            // and not a copy from the start.
            if (flags)
                events << "flags " + hex(*flags);
        };
        // Nothing sleeps: a pause becomes text, so the 210 ms cases cost no time.
        l.pause = [this](int ms) { events << QString("pause %1").arg(ms); };
        l.trace = [this](const QStringList& items) { events << "line " + items.join(' '); };
        l.verbose = verbose;
        return l;
    }
    // The prefix goes into the pattern unescaped, so characters special to regular expressions
    // would act as such.
    QStringList filtered(const QString& prefix) const { return events.filter(QRegularExpression("^" + prefix)); }
};

} // namespace

class TestFirmware : public QObject {
    Q_OBJECT
private slots:
    void crc32_data();
    void crc32();
    void smallImages_data();
    void smallImages();
    void chunking_data();
    void chunking();
    void beginEndLinesOnlyWhenVerbose();
    void readySlots_data();
    void readySlots();
};

void TestFirmware::crc32_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << quint32(0xCBF43926u);
    QTest::newRow("empty") << QByteArray() << quint32(0);
    // The explicit length is needed: a "\0" literal would be read as an empty string and repeat
    // the row above.
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << quint32(0xD202EF8Du);
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << quint32(0x414FA339u);
    // The name is in hex: 20 bytes, 00 to 13. The same CRC returns in smallImages_data, low byte
    // first, as A4 FF DD 3B.
    QTest::newRow("00 to 13") << counting(20) << quint32(0x3BDDFFA4u);
}

void TestFirmware::crc32()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, crc);
    QCOMPARE(firmware::crc32(bytes), crc);
}

// A frame is 77, length, 65 for data or 66 for the CRC, slot, payload and a 00 placeholder. The
// length is the payload plus 3, so 8 bytes give 0B and 4 give 07.
void TestFirmware::smallImages_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QStringList>("events");

    // No data frame means no pause either, yet the CRC frame still goes out with the CRC of
    // nothing, 0.
    QTest::newRow("empty: the CRC frame alone") << 2 << QByteArray()
                                                << QStringList { "send 77 07 66 02 00 00 00 00 00",
                                                                 "line fCRC 0 0", "line baCRC 00 00 00 00" };
    QTest::newRow("20 bytes: 8, 8 and 4")
        << 2 << counting(20)
        << QStringList { "send 77 0B 65 02 00 01 02 03 04 05 06 07 00",
                         "pause 10",
                         "send 77 0B 65 02 08 09 0A 0B 0C 0D 0E 0F 00",
                         "pause 10",
                         "send 77 07 65 02 10 11 12 13 00",
                         "pause 10",
                         "send 77 07 66 02 A4 FF DD 3B 00",
                         "line fCRC 1004404644 3BDDFFA4",
                         "line baCRC A4 FF DD 3B" };
    // Nine bytes split into 8 and 1, so the second frame has length 1 + 3 = 04.
    QTest::newRow("digits 1 to 9 in slot 7")
        << 7 << QByteArray("123456789")
        << QStringList { "send 77 0B 65 07 31 32 33 34 35 36 37 38 00", "pause 10", "send 77 04 65 07 39 00",
                         "pause 10", "send 77 07 66 07 26 39 F4 CB 00", "line fCRC 3421780262 CBF43926",
                         "line baCRC 26 39 F4 CB" };
    // A full last chunk is not followed by an empty data frame. Slot 17 appears as 11 hex.
    QTest::newRow("exactly one chunk")
        << 17 << QByteArray::fromHex("FFFEFDFCFBFAF9F8")
        << QStringList { "send 77 0B 65 11 FF FE FD FC FB FA F9 F8 00", "pause 10",
                         "send 77 07 66 11 EA 68 CC CC 00", "line fCRC 3435948266 CCCC68EA",
                         "line baCRC EA 68 CC CC" };
}

void TestFirmware::smallImages()
{
    QFETCH(int, slot);
    QFETCH(QByteArray, image);
    QFETCH(QStringList, events);
    Recorder r;
    firmware::download(slot, image, r.link());
    QCOMPARE(r.events, events);
}

// Chunks start at multiples of 8 and 1000 = 125 * 8, so a chunk starts at 1000 only if the image
// is longer than 1000 bytes. Offset 0 gets no long pause.
void TestFirmware::chunking_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("bigPauseOffsets");

    QTest::newRow("992: no long pause") << 992 << QList<int> {};
    QTest::newRow("1000: the last chunk at 992, no long pause") << 1000 << QList<int> {};
    QTest::newRow("1008: the chunk at 1000") << 1008 << QList<int> { 1000 };
    // The chunk at 2000 holds a single byte and still gets the long pause.
    QTest::newRow("2001: 1000 and 2000") << 2001 << QList<int> { 1000, 2000 };
}

void TestFirmware::chunking()
{
    QFETCH(int, size);
    QFETCH(QList<int>, bigPauseOffsets);
    const QByteArray image = counting(size);
    Recorder r;
    firmware::download(9, image, r.link());

    // Walk the events: each chunk frame, the pauses and lines up to the next frame.
    QByteArray joined;
    int i = 0;
    int offset = 0;
    // Characters 11 and 12 of "send 77 0B 65" are the command byte, so the walk stops at the 66
    // frame.
    while (i < r.events.size() && r.events.at(i).startsWith("send 77") && r.events.at(i).mid(11, 2) == "65") {
        const QByteArray frame = QByteArray::fromHex(r.events.at(i).mid(5).toLatin1());
        const int n = qMin(firmware::ChunkSize, size - offset);
        // Five bytes surround the payload: start, length, command, slot and placeholder. The
        // length byte leaves out the first two, hence n + 3 below.
        QCOMPARE(frame.size(), n + 5);
        QCOMPARE(quint8(frame.at(1)), quint8(n + 3));
        QCOMPARE(quint8(frame.at(3)), quint8(9));
        QCOMPARE(quint8(frame.back()), quint8(0));
        joined += frame.mid(4, n);

        // Pauses are summed, so a long pause may come as one event or several as long as the total
        // is 210.
        int paused = 0;
        QStringList lines;
        // The first step moves past the frame itself; the loop ends with i on the next send, ready
        // for the outer loop.
        for (++i; i < r.events.size() && !r.events.at(i).startsWith("send"); ++i) {
            if (r.events.at(i).startsWith("pause "))
                paused += r.events.at(i).mid(6).toInt();
            else
                lines << r.events.at(i);
        }
        // Looked up before offset advances, so it refers to where this chunk starts.
        const bool big = bigPauseOffsets.contains(offset);
        QVERIFY2(paused == (big ? 210 : 10), qPrintable(QString("offset %1: %2 ms").arg(offset).arg(paused)));
        QCOMPARE(lines, big ? QStringList { QString("line Big delay, i =  %1").arg(offset) } : QStringList());
        offset += n;
    }
    // Equal bytes prove that no chunk was lost, repeated or reordered.
    QCOMPARE(joined, image);
    QCOMPARE(offset, size);
    // Then the CRC frame and its two lines, nothing else.
    QCOMPARE(r.events.size() - i, 3);
    QVERIFY(r.events.at(i).startsWith("send 77 07 66 09 "));
    QCOMPARE(r.filtered("line Big delay").size(), bigPauseOffsets.size());
}

void TestFirmware::beginEndLinesOnlyWhenVerbose()
{
    Recorder quiet;
    firmware::download(3, QByteArray("ab"), quiet.link(false));
    QCOMPARE(quiet.filtered("line sendFirmware"), QStringList());

    Recorder verbose;
    firmware::download(3, QByteArray("ab"), verbose.link(true));
    // The begin line precedes the first frame and the end line follows the CRC lines. Both texts
    // have two spaces before the slot number.
    QCOMPARE(verbose.events.first(), QString("line sendFirmware begin, slot  3"));
    QCOMPARE(verbose.events.last(), QString("line sendFirmware end, slot  3"));
    // The same frames and pauses in between.
    QCOMPARE(verbose.events.mid(1, verbose.events.size() - 2), quiet.events);
}

void TestFirmware::readySlots_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QStringList>("events");

    // One flag for each slot from 0 to 18.
    const QByteArray none(19, '\0');
    // Writing to the copy detaches it, so none stays all zero for the other rows.
    QByteArray two = none;
    two[7] = 1;
    two[2] = 1;
    QByteArray last = none;
    last[18] = 1;

    // Each send is followed by the flags as they stand when it goes out.
    QTest::newRow("none ready: nothing") << none << QStringList();
    // Slot 2 is still flagged during both its sends and cleared by the time slot 7 starts, so a
    // flag falls only after its CRC frame. The CRC bytes match because the image does.
    QTest::newRow("slots 2 and 7: 2 whole, then 7 whole")
        << two
        << QStringList { "send 77 05 65 02 41 42 00", "flags 00 00 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
                         "pause 10", "send 77 07 66 02 07 4C 69 30 00",
                         "flags 00 00 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
                         "send 77 05 65 07 41 42 00", "flags 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00",
                         "pause 10", "send 77 07 66 07 07 4C 69 30 00",
                         "flags 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00" };
    QTest::newRow("slot 18")
        << last
        << QStringList { "send 77 05 65 12 41 42 00", "flags 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01",
                         "pause 10", "send 77 07 66 12 07 4C 69 30 00",
                         "flags 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01" };
}

void TestFirmware::readySlots()
{
    QFETCH(QByteArray, flags);
    QFETCH(QStringList, events);
    Recorder r;
    r.flags = &flags;
    firmware::downloadToReady(flags, QByteArray("AB"), r.link());
    // The fCRC and baCRC lines are left out here; smallImages covers them.
    r.events = r.events.filter(QRegularExpression("^(send|flags|pause)"));
    QCOMPARE(r.events, events);
    // The last slot's clearing follows the final send, so no recorded snapshot shows it and it is
    // checked here.
    QCOMPARE(flags, QByteArray(19, '\0'));
}

QTEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
