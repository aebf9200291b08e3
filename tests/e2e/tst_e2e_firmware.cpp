// The built controller in normal mode on a pseudo-terminal card bus with A02
// (input card), A04 (GNSS card) and A18 in its inventory and an operator
// logged in. Firmware: a card that announces readiness gets "firmware.hex"
// in the next pass, in 8-byte frames and its CRC-32, once per announcement;
// without the file nothing goes out until it appears; an empty file sends
// the CRC frame alone. Antenna data: the fake GNSS card in slot 4 gets one
// record of "ant.bin" a second, a record with a wrong sum is left out with
// its line, and the antenna monitor counts as gone three passes after its
// last answer.

#include "busframes.h"
#include "e2eshelf.h"
#include "fakegnsscard.h"
#include "ptybus.h"

#include <QFile>
#include <QTest>
#include <QSignalSpy>

#include <functional>

namespace {

const char* const Inventory = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A04","cardType":"CardGNSS"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "operator@SSU-> ";
const QString StatusRequest = "77 03 5D 12 76";
const QByteArray Announce2 = QByteArray::fromHex("77 06 06 02 00 0F 01 71");

// The firmware frames of a list (commands 65h and 66h).
QStringList firmwareOnly(const QStringList& frames)
{
    QStringList out;
    for (const QString& f : frames) {
        if (f.mid(6, 2) == "65" || f.mid(6, 2) == "66")
            out << f;
    }
    return out;
}

// Reads until `passes` more status requests (one per pass) have come; the
// frames read, the status requests left out.
QStringList readPasses(BusFrames& frames, int passes)
{
    const int until = frames.countSeen(StatusRequest) + passes;
    QStringList out;
    QDeadlineTimer deadline(30000);
    while (frames.countSeen(StatusRequest) < until && !deadline.hasExpired())
        out += frames.readFor(100);
    return out;
}

// 219 bytes: the signature, byte k = payload(k) for k = 6 to 216, the sums.
QByteArray antennaRecord(const std::function<int(int)>& payload)
{
    QByteArray r = QByteArray::fromHex("592E29A163DB");
    for (int k = 6; k <= 216; ++k)
        r.append(char(payload(k)));
    quint8 a = 0;
    quint8 b = 0;
    for (const char c : r) {
        a = quint8(a + quint8(c));
        b = quint8(b + a);
    }
    return r + char(a) + char(b);
}

QStringList replyLines(const QByteArray& reply)
{
    QStringList lines = QString::fromUtf8(reply).split("\r\n");
    const int header = lines.indexOf(QRegularExpression(".*, ZOR-003, SSU"));
    if (header < 0)
        return { "(no reply header)" };
    return lines.mid(header + 1);
}

// The first line of the antenna monitor listing. Alarm lines end with a
// prompt of their own: the reply is the one after the command's echo.
QString antennaConnect(OperatorClient& op)
{
    const QByteArray command = "A04 get nostat";
    op.sendLine(command);
    for (;;) {
        const QByteArray part = op.readUntil(Prompt, 10000);
        if (part.isEmpty())
            return "(no reply)";
        const int at = part.indexOf(command + "\r\n");
        if (at >= 0)
            return replyLines(part.mid(at)).value(0);
    }
}

} // namespace

class TestE2eFirmware : public QObject {
    Q_OBJECT
private slots:
    void downloadOnAnnouncement();
    void antennaData();
};

void TestE2eFirmware::downloadOnAnnouncement()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eFirmware));
    const QString file = sandbox.appDir() + "/firmware.hex";

    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus));
    BusFrames frames(bus);

    // Ready, but no file: nothing in three passes. The frame also reads as an
    // event of the input card, whose type 15 it does not know.
    QVERIFY(bus.write(Announce2));
    QVERIFY(zor.waitForLine("Card 2 ready to get firmware!"));
    QVERIFY(zor.waitForLine("Error! Unknown fault type!  15"));
    QTRY_COMPARE(zor.countLines("ALARM_FIRMWARE  2"), 1);
    QCOMPARE(firmwareOnly(readPasses(frames, 3)), QStringList());

    // The file appears: the next pass sends it, chunks of 8, 8 and 4 bytes,
    // then the CRC-32.
    QByteArray image;
    for (int i = 0; i < 20; ++i)
        image.append(char(i));
    QVERIFY(sandbox.writeFile("app/firmware.hex", image));
    const QStringList download { "77 0B 65 02 00 01 02 03 04 05 06 07 B2", "77 0B 65 02 08 09 0A 0B 0C 0D 0E 0F E7",
                                 "77 07 65 02 10 11 12 13 41", "77 07 66 02 A4 FF DD 3B EE" };
    QCOMPARE(firmwareOnly(frames.readUntil(download.last(), 30000)), download);
    QVERIFY(zor.waitForLine("fCRC 1004404644 3BDDFFA4"));
    QVERIFY(zor.waitForLine("baCRC A4 FF DD 3B"));

    // Once: the flag is cleared; the file stays.
    QCOMPARE(firmwareOnly(readPasses(frames, 3)), QStringList());
    QVERIFY(QFile::exists(file));
    QCOMPARE(sandbox.readFile("app/firmware.hex"), image);

    // Announced anew: the whole download again.
    QVERIFY(bus.write(Announce2));
    QCOMPARE(firmwareOnly(frames.readUntil(download.last(), 30000)), download);
    QCOMPARE(firmwareOnly(readPasses(frames, 2)), QStringList());

    // An empty file: the CRC frame alone, CRC 0.
    QVERIFY(sandbox.writeFile("app/firmware.hex", QByteArray()));
    QVERIFY(bus.write(Announce2));
    const QString emptyCrc = "77 07 66 02 00 00 00 00 90";
    QCOMPARE(firmwareOnly(frames.readUntil(emptyCrc, 30000)), QStringList { emptyCrc });
    QCOMPARE(firmwareOnly(readPasses(frames, 2)), QStringList());
    QCOMPARE(frames.countSeen(download.last()), 2);

    op.close();
    QVERIFY_STOPS(zor);
}

void TestE2eFirmware::antennaData()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eFirmware));
    // Three records: byte k = k, byte k = 255 - k, and the first with its
    // byte 218 one more.
    const QByteArray first = antennaRecord([](int k) { return k; });
    const QByteArray second = antennaRecord([](int k) { return 255 - k; });
    QByteArray third = first;
    third[218] = char(quint8(third.at(218)) + 1);
    QVERIFY(sandbox.writeFile("app/ant.bin", first + second + third));

    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus));
    QVERIFY(zor.waitForLine("Antenna Output Data size  657"));
    FakeGnssCard card(bus);
    card.start();

    // What the card receives, one record a pass, each pass starting with the
    // status request: from the first record, the second, none, the first.
    const QString a1 = "77 09 56 04 00 06 15 16 17 18 6D";
    const QString b1 = "77 0B 56 04 01 1D 1E 25 26 27 38 39 4D";
    const QString a2 = "77 09 56 04 00 F9 EA E9 E8 E7 8A";
    const QString b2 = "77 0B 56 04 01 E2 E1 DA D9 D8 C7 C6 41";
    const auto sequence = [&card] {
        QStringList out;
        for (const QString& f : card.received()) {
            if (f == StatusRequest || f.startsWith("77 09 56") || f.startsWith("77 0B 56"))
                out << f;
        }
        const int from = out.indexOf(QRegularExpression("^77 09 56 .*"));
        return from < 0 ? QStringList() : out.mid(from);
    };
    const QStringList wanted { a1, b1, StatusRequest, a2, b2, StatusRequest, StatusRequest, a1, b1 };
    QTRY_VERIFY_WITH_TIMEOUT(sequence().size() >= wanted.size(), 30000);
    QCOMPARE(sequence().mid(0, wanted.size()), wanted);
    QVERIFY(zor.waitForLine("AntData CRC Error  12 234 , Calc  12 233"));
    QTRY_COMPARE(zor.countLines("AntData CRC Error "), 1);

    // An antenna monitor that answers every record stays connected, also
    // over the pass whose record is left out.
    QCOMPARE(antennaConnect(op), QString("antKomConnect, OFF"));
    card.setAntennaMonitor(true);
    QTRY_COMPARE_WITH_TIMEOUT(antennaConnect(op), QString("antKomConnect, ON"), 15000);
    const int records = card.received().count(a1) + card.received().count(a2);
    QTRY_VERIFY_WITH_TIMEOUT(card.received().count(a1) + card.received().count(a2) >= records + 4, 30000);
    QCOMPARE(antennaConnect(op), QString("antKomConnect, ON"));

    // Silent after one more answer: gone three passes later.
    card.setAntennaMonitor(false);
    QVERIFY(card.send(QByteArray::fromHex("77 08 57 04 00 0A 14 01 00 C3")));
    QTRY_COMPARE_WITH_TIMEOUT(antennaConnect(op), QString("antKomConnect, OFF"), 30000);
    QCOMPARE(zor.countLines("No update card"), 0);

    card.stop();
    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eFirmware)
#include "tst_e2e_firmware.moc"
