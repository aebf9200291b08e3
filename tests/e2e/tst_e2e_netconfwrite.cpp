// The built controller in normal mode on a pseudo-terminal card bus with A04 (GNSS card) and A18 in
// its card inventory, and the fake GNSS card in slot 4 holding NET, NTP and PTP of configuration 2
// of port 0 and acknowledging every write and clear. After a fresh start (the record of the slot
// holds nothing), an Administrator sets that configuration's NET group over TCP: a refused line answers
// "Error" and sends the card nothing; a taken one sends the NET clear (which empties the whole
// configuration on the card), then writes NET, NTP and PTP, each once the card has acknowledged
// the one before, so the card ends up holding all three groups.

#include "e2eshelf.h"
#include "fakegnsscard.h"
#include "gnssframes.h"
#include "ptybus.h"
#include "uartframe.h"

#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "admin@SSU-> ";
const QString StatusRequest = "77 03 5D 12 76";

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// A frame as the card receives it, with its CRC-8.
QString withCrc(const char* hexWithoutCrc)
{
    return gnssframes::text(uart::withCrc(bytes(hexWithoutCrc) + '\0'));
}

// The writes that gave the card configuration 2 of port 0 (address byte
// 20h): NET 10.1.2.3/255.255.255.0/10.1.2.254 ToS 46; NTP stratum 4 and
// reference id 0A0B0C0D; PTP a Master with the clock id 0102030405060708.
const char* const Held[] = {
    "770B0804302000000302010A", "770B08043020000100FFFFFF", "770B0804302000 02FE02010A", "77080804302000 032E",
    "770B080430200104 0D0C0B0A", "770B0804302002 00 9A050100", "770B0804302002 01 08070605",
    "770B0804302002 02 04030201", "770B0804302002 03 03FE0100", "770B0804302002 04 807F0600",
    "770B0804302002 05 00000000", "770B0804302002 06 00000000", "770B0804302002 07 00000000",
};

// The transfer frames (sub-command 30h of slot 4) among `frames`, from `from` on.
QStringList transfer(const QStringList& frames, int from)
{
    QStringList out;
    for (int i = from; i < frames.size(); ++i) {
        if (frames.at(i).mid(6, 8) == "08 04 30")
            out << frames.at(i);
    }
    return out;
}

// The lines of the replies that came before the prompt `n` times (the
// prompts of alarm and event lines not counted), without the echo, the
// header lines and blank lines.
QStringList replyLines(OperatorClient& op, int n)
{
    QByteArray text;
    for (int i = 0; i < n; ++i) {
        const QByteArray part = e2e::readPastTraps(op, Prompt, 15000);
        if (part.isEmpty())
            return { "(no prompt after: " + QString::fromUtf8(text + op.takeAll()) + ")" };
        text += part;
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text).split("\r\n")) {
        if (line.isEmpty() || line.contains(", ZOR-003, SSU") || line.contains(Prompt) || line.startsWith("TRAP, ")
            || line.startsWith("A04 set "))
            continue;
        lines << line;
    }
    return lines;
}

bool waitForPasses(FakeGnssCard& card, int n)
{
    const int target = card.received().count(StatusRequest) + n;
    return QTest::qWaitFor([&] { return card.received().count(StatusRequest) >= target; }, 30000);
}

} // namespace

class TestE2eNetConfWrite : public QObject {
    Q_OBJECT
private slots:
    void netWriteKeepsNtpAndPtp();
};

void TestE2eNetConfWrite::netWriteKeepsNtpAndPtp()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eNetConfWrite));
    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus, "admin", "admin1"));
    FakeGnssCard card(bus);
    for (const char* write : Held)
        card.store().take(uart::withCrc(bytes(write) + '\0'));
    for (int kind : { FakeGnssStore::Net, FakeGnssStore::Ntp, FakeGnssStore::Ptp })
        QVERIFY(card.store().isValid(0, 2, kind));

    // The arrival read-back, to its last request (port 1, number 15, PTP).
    card.start();
    QVERIFY(card.waitForReceived(withCrc("7706080430F122"), 180000));
    QVERIFY(waitForPasses(card, 2));
    op.takeAll();
    op.sendLine("A04 get netcfg0 2");
    const QStringList before = replyLines(op, 1);
    for (const char* line : { "ip4, 10.1.2.3", "netValid, 1", "ntpValid, 1", "ptpValid, 1", "clockId, 1690906084281096" })
        QVERIFY2(before.contains(line), qPrintable(QString(line) + "\nnot in\n" + before.join('\n')));

    // The ToS forgotten, a ToS of 300, a kind that is no group, an address
    // of three parts: "Error" alone, and the card is sent nothing.
    int seen = card.received().size();
    for (const QByteArray& line : { QByteArray("A04 set netconfig0 2 NET 10.1.2.9,255.255.255.0,10.1.2.254"),
                                    QByteArray("A04 set netconfig0 2 NET 10.1.2.9,255.255.255.0,10.1.2.254,300"),
                                    QByteArray("A04 set netconfig0 2 NET 10.1.2,255.255.255.0,10.1.2.254,5") }) {
        op.sendLine(line);
        QCOMPARE(replyLines(op, 2), QStringList { "Error" });
    }
    QVERIFY(waitForPasses(card, 4));
    QCOMPARE(transfer(card.received(), seen), QStringList());
    for (int kind : { FakeGnssStore::Net, FakeGnssStore::Ntp, FakeGnssStore::Ptp })
        QVERIFY(card.store().isValid(0, 2, kind));

    // A NET group taken: the clear, then NET, NTP and PTP written again.
    seen = card.received().size();
    op.sendLine("A04 set netconfig0 2 NET 10.1.2.9,255.255.255.0,10.1.2.254,5");
    QCOMPARE(replyLines(op, 2), (QStringList { "Command complete", "Command complete" }));
    const QStringList expected {
        withCrc("770608043020 10"),
        withCrc("770B0804302000 0009 02010A"),
        withCrc("770B08043020000100FFFFFF"),
        withCrc("770B0804302000 02FE02010A"),
        withCrc("77080804302000 0305"),
        withCrc("770B080430200104 0D0C0B0A"),
        withCrc("770B0804302002 00 9A050100"),
        withCrc("770B0804302002 01 08070605"),
        withCrc("770B0804302002 02 04030201"),
        withCrc("770B0804302002 03 03FE0100"),
        withCrc("770B0804302002 04 807F0600"),
        withCrc("770B0804302002 05 00000000"),
        withCrc("770B0804302002 06 00000000"),
        withCrc("770B0804302002 07 00000000"),
        withCrc("770608043020 20"),
        withCrc("770608043020 21"),
        withCrc("770608043020 22"),
    };
    QVERIFY(card.waitForReceived(expected.last(), 60000));
    QVERIFY(waitForPasses(card, 3));
    QCOMPARE(transfer(card.received(), seen), expected);
    QCOMPARE(zor.countLines("GNSS WAIT_CONFIRM EXPIRED"), 0);
    for (int kind : { FakeGnssStore::Net, FakeGnssStore::Ntp, FakeGnssStore::Ptp })
        QVERIFY(card.store().isValid(0, 2, kind));

    // The listing once the read-back of the three groups has ended: the
    // event of its last group, PTP, is raised after its last part is taken.
    const QByteArray readBack = op.readUntil(", 2, PTP\r\n" + Prompt, 60000);
    QVERIFY2(!readBack.isEmpty(), op.takeAll().constData());
    QCOMPARE(readBack.count(" read back, 714, "), 3);
    QVERIFY2(readBack.contains(", 2, NET\r\n") && readBack.contains(", 2, NTP\r\n"), readBack.constData());
    op.takeAll();
    op.sendLine("A04 get netcfg0 2");
    const QStringList after = replyLines(op, 1);
    for (const char* line : { "ip4, 10.1.2.9", "ToS, 5", "netValid, 1", "stratum, 4", "serverRefId, 168496141",
                              "ntpValid, 1", "ptpMode, Master", "priority1, 128", "ptpValid, 1" })
        QVERIFY2(after.contains(line), qPrintable(QString(line) + "\nnot in\n" + after.join('\n')));

    card.stop();
    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eNetConfWrite)
#include "tst_e2e_netconfwrite.moc"
