// The fake GNSS card of the tests: its store's answers frame by frame (reads
// of written, cleared and never written groups, acknowledgements at the end
// of a write, silence), then the card on a pseudo-terminal bus seen from the
// controller's end: keep-alive, given frames with their CRC, answers, the end
// of a PTP write without part 7, silence, and the antenna monitor's answer.

#include "fakegnsscard.h"
#include "gnssframes.h"
#include "uartframe.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QSignalSpy>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// fromHex() skips characters that are not hex digits, so "77 0B" and "770B" give the same bytes.
QByteArray hex(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// The controller's end of the bus: the device the program would open.
class ControllerEnd {
public:
    explicit ControllerEnd(const QString& path)
    {
        // O_NONBLOCK lets take() come back when nothing has arrived. A blocking read would stop
        // the event loop that the card runs on. O_NOCTTY keeps the device from becoming the
        // controlling terminal of the test.
        mFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio {};
        // Without raw mode the terminal layer would act on frame bytes such as 03, 0A or 11 and
        // could echo what the card sends back to it.
        if (mFd >= 0 && ::tcgetattr(mFd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(mFd, TCSANOW, &tio);
        }
    }
    ~ControllerEnd()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool isOpen() const { return mFd >= 0; }
    // True only when the whole frame went out in one call; a partial write counts as a failure.
    bool write(const QByteArray& frame) { return ::write(mFd, frame.constData(), size_t(frame.size())) == frame.size(); }
    // Frames (hex text) arriving until `wanted` has come, at most `ms`;
    // events are served meanwhile, so the card runs.
    QStringList readUntil(const QString& wanted, int ms = 10000)
    {
        // Returns everything that came, also when the time ran out, so the caller still has to
        // check for the wanted frame and can print the rest.
        QStringList out;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QTest::qWait(10);
            out += take();
            if (out.contains(wanted))
                break;
        }
        return out;
    }
    // Waits the full time whatever arrives, which suits checks that something does not come.
    QStringList readFor(int ms)
    {
        QStringList out;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QTest::qWait(10);
            out += take();
        }
        return out;
    }

private:
    QStringList take()
    {
        char buffer[1024];
        ssize_t n;
        // On the non-blocking descriptor an empty bus makes read() return -1, which ends the loop.
        while ((n = ::read(mFd, buffer, sizeof buffer)) > 0)
            mPending.append(buffer, int(n));
        QStringList frames;
        // The second byte counts the bytes after itself, so a frame is that value plus 2: "77 05
        // 69 04 21 F0" with its CRC is 7 bytes. Two bytes must be there before the length can be
        // read, and the unsigned cast keeps lengths above 127 from turning negative. An incomplete
        // frame waits in mPending for the next call.
        while (mPending.size() >= 2 && mPending.size() >= quint8(mPending.at(1)) + 2) {
            const int size = quint8(mPending.at(1)) + 2;
            frames << gnssframes::text(mPending.left(size));
            mPending.remove(0, size);
        }
        return frames;
    }

    int mFd = -1;
    QByteArray mPending;
};

// The sixth byte is the address: high digit the number, low digit the port. In the seventh, the
// high digit is the action (0 write, 1 clear, 2 read) and the low digit the group (0 NET, 1 NTP, 2
// PTP). In a write of NET or PTP the part number follows, then the data. The closing 00 holds the
// CRC's place.
const QString Net21 = "77 0B 08 04 30 21 00 00 03 02 01 0A 00";
const QString Net21Mask = "77 0B 08 04 30 21 00 01 00 FF FF FF 00";
const QString Net21Gateway = "77 0B 08 04 30 21 00 02 FE 02 01 0A 00";
const QString Net21ToS = "77 08 08 04 30 21 00 03 05 00";
const QString ReadNet21 = "77 06 08 04 30 21 20 00";
const QString ReadNet00 = "77 06 08 04 30 00 20 00";

// The length 0B is fixed, so data must be exactly four bytes. Address and part are padded to two
// hex digits, since a single digit would shift the pairs that hex() reads.
QString ptpPart(int address, int part, const QString& data)
{
    return QString("77 0B 08 04 30 %1 02 %2 %3 00").arg(address, 2, 16, QChar('0')).arg(part, 2, 16, QChar('0')).arg(data);
}

} // namespace

class TestFakeGnssCard : public QObject {
    Q_OBJECT
private slots:
    void store_data();
    void store();
    void onTheBus();
    void silentAltogether();
    void antennaMonitor();
};

void TestFakeGnssCard::store_data()
{
    QTest::addColumn<bool>("reads");
    QTest::addColumn<bool>("writes");
    // Frames in ("end": the PTP parts are over) and, for each, the frames
    // out without their CRC, joined by " | ".
    QTest::addColumn<QStringList>("in");
    // An empty string means the card stays silent. The list needs one entry for each entry of
    // "in".
    QTest::addColumn<QStringList>("out");

    // In an answer the byte after the address tells whether the group is valid: 00 here with zero
    // data, 10 in storedNet21 with the written bytes.
    const QString freshNet21 = "77 0A 69 04 21 00 00 00 00 00 00 | 77 0A 69 04 21 00 01 00 00 00 00 | "
                               "77 0A 69 04 21 00 02 00 00 00 00 | 77 07 69 04 21 00 03 00";
    const QString storedNet21 = "77 0A 69 04 21 10 00 03 02 01 0A | 77 0A 69 04 21 10 01 00 FF FF FF | "
                                "77 0A 69 04 21 10 02 FE 02 01 0A | 77 07 69 04 21 10 03 05";

    // A read is answered even when nothing was stored. NET gives four frames, NTP a single one
    // without a part number, and PTP eight.
    QTest::newRow("never written: NET, NTP, PTP with zero data")
        << true << true
        << QStringList { ReadNet21, "77 06 08 04 30 F1 21 00", "77 06 08 04 30 30 22 00" }
        << QStringList { freshNet21, "77 0A 69 04 F1 01 00 00 00 00 00",
                         "77 0A 69 04 30 02 00 00 00 00 00 | 77 0A 69 04 30 02 01 00 00 00 00 | "
                         "77 0A 69 04 30 02 02 00 00 00 00 | 77 0A 69 04 30 02 03 00 00 00 00 | "
                         "77 0A 69 04 30 02 04 00 00 00 00 | 77 0A 69 04 30 02 05 00 00 00 00 | "
                         "77 0A 69 04 30 02 06 00 00 00 00 | 77 0A 69 04 30 02 07 00 00 00 00" };
    QTest::newRow("NET write acknowledged at part 3, read back valid")
        << true << true << QStringList { Net21, Net21Mask, Net21Gateway, Net21ToS, ReadNet21 }
        << QStringList { "", "", "", "77 05 69 04 21 F0", storedNet21 };
    QTest::newRow("another port and number stay empty")
        << true << true << QStringList { Net21, Net21Mask, Net21Gateway, Net21ToS, "77 06 08 04 30 20 20 00", ReadNet00 }
        << QStringList { "", "", "", "77 05 69 04 21 F0",
                         "77 0A 69 04 20 00 00 00 00 00 00 | 77 0A 69 04 20 00 01 00 00 00 00 | "
                         "77 0A 69 04 20 00 02 00 00 00 00 | 77 07 69 04 20 00 03 00",
                         "77 0A 69 04 00 00 00 00 00 00 00 | 77 0A 69 04 00 00 01 00 00 00 00 | "
                         "77 0A 69 04 00 00 02 00 00 00 00 | 77 07 69 04 00 00 03 00" };
    // Part 3 alone ends a NET write: the group is acknowledged and reads as valid (10) although
    // part 0 never came.
    QTest::newRow("NET write without part 0: that part reads zero")
        << true << true << QStringList { Net21Mask, Net21Gateway, Net21ToS, ReadNet21 }
        << QStringList { "", "", "77 05 69 04 21 F0",
                         "77 0A 69 04 21 10 00 00 00 00 00 | 77 0A 69 04 21 10 01 00 FF FF FF | "
                         "77 0A 69 04 21 10 02 FE 02 01 0A | 77 07 69 04 21 10 03 05" };
    QTest::newRow("NTP write acknowledged at once")
        << true << true << QStringList { "77 0B 08 04 30 F1 01 03 0C 00 00 80 00", "77 06 08 04 30 F1 21 00" }
        << QStringList { "77 05 69 04 F1 F1", "77 0A 69 04 F1 11 03 0C 00 00 80" };
    QStringList ptpIn;
    QStringList ptpOut;
    QStringList ptpRead;
    for (int part = 0; part < 8; ++part) {
        // Gives each part its own bytes, from "01 00 00 A0" for part 0 to "08 00 00 A7" for part
        // 7, so mixed-up parts would show.
        const QString data = QString("%1 00 00 %2").arg(part + 1, 2, 16, QChar('0')).arg(0xA0 + part, 2, 16, QChar('0'));
        ptpIn << ptpPart(0x30, part, data);
        ptpOut << (part == 7 ? "77 05 69 04 30 F2" : "");
        // arg() writes hex digits in lower case while gnssframes::text() gives upper case, hence
        // toUpper().
        ptpRead << QString("77 0A 69 04 30 12 %1 %2").arg(part, 2, 16, QChar('0')).arg(data).toUpper();
    }
    QTest::newRow("PTP write acknowledged at part 7")
        << true << true << ptpIn + QStringList { "77 06 08 04 30 30 22 00" }
        << ptpOut + QStringList { ptpRead.join(" | ") };
    // Parts 0 to 4 go in. The first "end" acknowledges the write, the second finds nothing pending
    // and stays silent, and parts 5 to 7 read as zero in a valid group.
    QTest::newRow("PTP write ended without part 7")
        << true << true << ptpIn.mid(0, 5) + QStringList { "end", "end", "77 06 08 04 30 30 22 00" }
        << QStringList { "", "", "", "", "", "77 05 69 04 30 F2", "",
                         (ptpRead.mid(0, 5) + QStringList { "77 0A 69 04 30 12 05 00 00 00 00",
                                                            "77 0A 69 04 30 12 06 00 00 00 00",
                                                            "77 0A 69 04 30 12 07 00 00 00 00" })
                             .join(" | ") };
    QTest::newRow("clear acknowledged, the group reads empty")
        << true << true << QStringList { Net21, Net21Mask, Net21Gateway, Net21ToS, "77 06 08 04 30 21 10 00", ReadNet21 }
        << QStringList { "", "", "", "77 05 69 04 21 F0", "77 05 69 04 21 A0", freshNet21 };
    // The NTP group of the same address was written and acknowledged, yet after clear 10 it reads
    // as never written.
    QTest::newRow("a clear of NET empties NTP and PTP too")
        << true << true
        << QStringList { "77 0B 08 04 30 F1 01 03 0C 00 00 80 00", "77 06 08 04 30 F1 10 00", "77 06 08 04 30 F1 21 00" }
        << QStringList { "77 05 69 04 F1 F1", "77 05 69 04 F1 A0", "77 0A 69 04 F1 01 00 00 00 00 00" };
    QTest::newRow("a clear of NTP leaves NET")
        << true << true << QStringList { Net21, Net21Mask, Net21Gateway, Net21ToS, "77 06 08 04 30 21 11 00", ReadNet21 }
        << QStringList { "", "", "", "77 05 69 04 21 F0", "77 05 69 04 21 A1",
                         "77 0A 69 04 21 10 00 03 02 01 0A | 77 0A 69 04 21 10 01 00 FF FF FF | "
                         "77 0A 69 04 21 10 02 FE 02 01 0A | 77 07 69 04 21 10 03 05" };
    QTest::newRow("clear of PTP on port 1, number 15")
        << true << true << QStringList { "77 06 08 04 30 F1 12 00" } << QStringList { "77 05 69 04 F1 A2" };
    // The frames differ from an accepted read in turn by slot 05, port 2, 0C in place of 30, group
    // 3, action 3, and another frame type; the last has 6 bytes where its length asks for 7.
    QTest::newRow("not for this card")
        << true << true
        << QStringList { "77 06 08 05 30 21 20 00", "77 06 08 04 30 22 20 00", "77 06 08 04 0C 21 20 00",
                         "77 06 08 04 30 21 23 00", "77 06 08 04 30 21 30 00", "77 03 3D 04 00", "77 05 08 04 30 21" }
        << QStringList { "", "", "", "", "", "", "" };
    QTest::newRow("silent to reads: writes still acknowledged")
        << false << true << QStringList { "77 0B 08 04 30 F1 01 03 0C 00 00 80 00", "77 06 08 04 30 F1 21 00" }
        << QStringList { "77 05 69 04 F1 F1", "" };
    // The switch covers clears too: clear 11 at the end gets no acknowledgement.
    QTest::newRow("silent to writes: stored all the same")
        << true << false
        << QStringList { "77 0B 08 04 30 F1 01 03 0C 00 00 80 00", "77 06 08 04 30 F1 21 00", "77 06 08 04 30 F1 11 00" }
        << QStringList { "", "77 0A 69 04 F1 11 03 0C 00 00 80", "" };
}

void TestFakeGnssCard::store()
{
    QFETCH(bool, reads);
    QFETCH(bool, writes);
    QFETCH(QStringList, in);
    QFETCH(QStringList, out);
    // Guards out.at(i) below against a data row with lists of unequal length.
    QCOMPARE(in.size(), out.size());

    // One store takes all the frames of a row, so each answer depends on the frames before it.
    FakeGnssStore card(4);
    card.setAnswersReads(reads);
    card.setAnswersWrites(writes);
    for (int i = 0; i < in.size(); ++i) {
        const QList<QByteArray> answers = in.at(i) == "end" ? card.completePtpWrites() : card.take(hex(in.at(i)));
        QStringList got;
        for (const QByteArray& a : answers) {
            // withCrc() puts the CRC into the last byte, so an unchanged frame already carried the
            // right one. checkFrame() is no substitute: it also accepts the emulator's frames,
            // which have 0 in that place.
            QVERIFY2(uart::withCrc(a) == a, qPrintable("CRC of " + gnssframes::text(a)));
            QCOMPARE(uart::checkFrame(a), int(uart::chkOk));
            got << gnssframes::text(a.chopped(1));
        }
        // The input stands on both sides so that a failure names the frame that was answered
        // wrongly.
        QCOMPARE(in.at(i) + " => " + got.join(" | "), in.at(i) + " => " + out.at(i));
    }
    // Holds because each row that sends PTP parts finishes with part 7 or "end".
    QVERIFY(!card.ptpPending());
}

void TestFakeGnssCard::onTheBus()
{
    Sandbox sandbox;
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    ControllerEnd controller(bus.devicePath());
    QVERIFY(controller.isOpen());
    FakeGnssCard card(bus);
    card.start();

    // The keep-alive, at once and again.
    const QString keepAlive = "77 0C 44 04 0B 05 03 06 03 05 16 17 22 64";
    QStringList got = controller.readUntil(keepAlive);
    QVERIFY2(got.contains(keepAlive), qPrintable(got.join('\n')));
    // The first keep-alive has already been taken off the bus, so this call needs a further one.
    got = controller.readUntil(keepAlive);
    QVERIFY2(got.contains(keepAlive), qPrintable(got.join('\n')));

    // A given frame goes out with its CRC.
    QVERIFY(card.send(hex("77095104232DBC03030000")));
    const QString satellite = "77 09 51 04 23 2D BC 03 03 00 FF";
    got = controller.readUntil(satellite);
    QVERIFY2(got.contains(satellite), qPrintable(got.join('\n')));

    // A read from the controller is recorded and answered.
    QVERIFY(controller.write(uart::withCrc(hex("7706080430F12100"))));
    const QString answer = gnssframes::text(uart::withCrc(hex("770A6904F1010000000000 00")));
    got = controller.readUntil(answer);
    QVERIFY2(got.contains(answer), qPrintable(got.join('\n')));
    QVERIFY(card.waitForReceived(gnssframes::text(uart::withCrc(hex("7706080430F12100")))));

    // A PTP write without part 7 is acknowledged after its last part.
    QByteArray parts;
    // All five parts go out in a single write, 65 bytes, so the card has to cut the stream into
    // frames itself.
    for (int part = 0; part < 5; ++part)
        parts += uart::withCrc(hex(ptpPart(0x30, part, "01 02 03 04")));
    QVERIFY(controller.write(parts));
    const QString ack = gnssframes::text(uart::withCrc(hex("7705690430F200")));
    got = controller.readUntil(ack);
    QVERIFY2(got.contains(ack), qPrintable(got.join('\n')));
    // Address 30 is port 0, number 3.
    QVERIFY(card.store().isValid(0, 3, FakeGnssStore::Ptp));
    // A stored part starts with its own number, so part 4 reads 04 and then its four data bytes.
    QCOMPARE(card.store().parts(0, 3, FakeGnssStore::Ptp).value(4), hex("04 01 02 03 04"));
    // One read and five PTP parts; what the card sends itself is not counted.
    QCOMPARE(card.received().size(), 6);
    card.stop();
}

void TestFakeGnssCard::silentAltogether()
{
    Sandbox sandbox;
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    ControllerEnd controller(bus.devicePath());
    QVERIFY(controller.isOpen());
    FakeGnssCard card(bus);
    // Set before start(), because the first keep-alive goes out at once.
    card.setSilent(true);
    card.start();

    const QString read = gnssframes::text(uart::withCrc(hex("7706080430F12100")));
    QVERIFY(controller.write(hex(read)));
    // Silence stops the answers only: incoming frames are still recorded.
    QVERIFY(card.waitForReceived(read));
    // Neither the keep-alive (due twice meanwhile) nor an answer.
    QCOMPARE(controller.readFor(3 * FakeGnssCard::KeepAliveMs), QStringList());
    // A frame the test gives still goes out.
    QVERIFY(card.send(hex("77095104232DBC03030000")));
    const QString satellite = "77 09 51 04 23 2D BC 03 03 00 FF";
    // Compares the whole list, so a keep-alive or a late answer arriving along with the frame
    // would fail the test.
    QCOMPARE(controller.readUntil(satellite), QStringList { satellite });
    card.stop();
}

void TestFakeGnssCard::antennaMonitor()
{
    Sandbox sandbox;
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    ControllerEnd controller(bus.devicePath());
    QVERIFY(controller.isOpen());
    FakeGnssCard card(bus);
    card.start();
    const QString answer = "77 08 57 04 00 0A 14 01 00 C3";
    // A record is two frames sent in one write, numbered 00 and 01 after the slot.
    const QByteArray record = uart::withCrc(hex("77 09 56 04 00 06 15 16 17 18 00"))
        + uart::withCrc(hex("77 0B 56 04 01 1D 1E 25 26 27 38 39 00"));
    const QString second = "77 0B 56 04 01 1D 1E 25 26 27 38 39 4D";

    // Off: the record is taken, nothing answers it.
    QVERIFY(controller.write(record));
    // Once the second frame is in, the whole record has been taken, so the wait for a missing
    // answer starts at the right moment.
    QVERIFY(card.waitForReceived(second));
    // Looks for the answer alone, since keep-alives go on arriving in this test.
    QVERIFY(!controller.readFor(300).contains(answer));

    // On: one answer a record; a record for another slot gets none.
    card.setAntennaMonitor(true);
    QVERIFY(controller.write(record));
    QStringList got = controller.readUntil(answer);
    QVERIFY2(got.contains(answer), qPrintable(got.join('\n')));
    QVERIFY(controller.write(uart::withCrc(hex("77 09 56 05 00 06 15 16 17 18 00"))));
    QVERIFY(card.waitForReceived(gnssframes::text(uart::withCrc(hex("77 09 56 05 00 06 15 16 17 18 00")))));
    got += controller.readFor(300);
    // Counts over both reads since the monitor was switched on: one answer for the two frames of
    // slot 4, none for slot 5.
    QCOMPARE(got.count(answer), 1);
    card.stop();
}

QTEST_GUILESS_MAIN(TestFakeGnssCard)
#include "tst_fakegnsscard.moc"
