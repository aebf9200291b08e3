// The built controller in normal mode on a pseudo-terminal card bus with A04 (GNSS card) and A18 in
// its card inventory, the fake GNSS card in slot 4 and an operator logged in: an arriving card has
// its 96 network configuration groups read back one request at a time; a request the card never
// answers goes out four times and is then given up with event 726; a card lost in the middle of its
// read-back is read back once, whole, when it returns; "netcfg" and "netconfig" list what was read.

#include "e2eshelf.h"
#include "fakegnsscard.h"
#include "gnssframes.h"
#include "ptybus.h"
#include "uartframe.h"

#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "operator@SSU-> ";
const QString FirstRead = "77 06 08 04 30 00 20 92"; // port 0, number 0, NET
const QString SecondRead = "77 06 08 04 30 10 20 C5"; // port 0, number 1, NET

QStringList repeated(int n, const QString& text)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QString frameText(const char* hexWithoutCrc)
{
    return gnssframes::text(uart::withCrc(bytes(hexWithoutCrc) + '\0'));
}

// The management block's status request, once every pass.
QString statusRequest()
{
    return frameText("77035D12");
}

bool isRead(const QString& frame)
{
    return frame.startsWith("77 06 08 04 30 ");
}

// The read requests among `frames`, from `from` on.
QStringList reads(const QStringList& frames, int from = 0)
{
    QStringList out;
    for (int i = from; i < frames.size(); ++i) {
        if (isRead(frames.at(i)))
            out << frames.at(i);
    }
    return out;
}

// Every read request of the 96 groups, without its CRC, in the order sent.
QStringList allGroups()
{
    QStringList out;
    for (int port = 0; port < 2; ++port) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int n = 0; n < 16; ++n) {
                const QString address = QString("%1").arg(n * 16 + port, 2, 16, QChar('0'));
                out << QString("77 06 08 04 30 %1 %2").arg(address).arg(0x20 + kind, 2, 16).toUpper();
            }
        }
    }
    return out;
}

QStringList withoutCrc(const QStringList& frames)
{
    QStringList out;
    for (const QString& f : frames)
        out << f.left(f.size() - 3);
    return out;
}

// The lines of the reply to `command`: after its echo and header, up to the
// blank line before the prompt.
QStringList replyLines(const QByteArray& reply, const QString& command)
{
    QString text = QString::fromUtf8(reply);
    const int echo = text.lastIndexOf(command);
    if (echo < 0)
        return { "(no echo)" };
    QStringList lines = text.mid(echo + command.size()).split("\r\n");
    const int header = lines.indexOf(QRegularExpression(".*, ZOR-003, SSU"));
    if (header < 0)
        return { "(no reply header)" };
    lines = lines.mid(header + 1);
    if (lines.size() < 2 || !lines.last().endsWith("-> ") || !lines.at(lines.size() - 2).isEmpty())
        return { "(no closing blank line and prompt)" };
    lines = lines.mid(0, lines.size() - 2);
    return lines == QStringList { QString() } ? QStringList() : lines;
}

QStringList ask(OperatorClient& op, const QByteArray& line)
{
    op.sendLine(line);
    return replyLines(op.readUntil(Prompt, 5000), QString::fromLatin1(line));
}

// Serves events (the fake card's among them) until the log holds `text`.
bool waitForLog(ZorProcess& zor, const QString& text, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (zor.indexOfLine(text) < 0) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Serves events until the card has received `frame` `n` times in all.
bool waitForCount(FakeGnssCard& card, const QString& frame, int n, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (card.received().count(frame) < n) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Serves events until `n` more once-a-second passes have sent their status
// request to the bus: time for anything still due to go out.
bool waitForPasses(FakeGnssCard& card, int n)
{
    return waitForCount(card, statusRequest(), card.received().count(statusRequest()) + n, 30000);
}

struct Shelf {
    Sandbox sandbox;
    quint16 port = 0;
    std::unique_ptr<ZorProcess> zor;
    OperatorClient op;
    std::unique_ptr<PtyBus> bus;
    std::unique_ptr<FakeGnssCard> card;

    bool start()
    {
        if (!e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eNetConf))
            return false;
        zor.reset(new ZorProcess(sandbox));
        if (!zor->start({}) || !e2e::logIn(*zor, op, port))
            return false;
        bus.reset(new PtyBus(sandbox));
        if (!bus->start() || !zor->waitForLine("Port ttymxc1 opened!", 5000))
            return false;
        card.reset(new FakeGnssCard(*bus));
        return true;
    }
};

} // namespace

class TestE2eNetConf : public QObject {
    Q_OBJECT
private slots:
    void readBackOfAnArrivingCard();
    void requestNeverAnswered();
    void cardLostAndBack();
};

void TestE2eNetConf::readBackOfAnArrivingCard()
{
    Shelf shelf;
    QVERIFY(shelf.start());
    FakeGnssCard& card = *shelf.card;
    // Port 0, number 0 holds a valid NET group: 10.1.2.3, 255.255.255.0, 10.1.2.254, ToS 46.
    for (const char* part : { "770B080430000000030201 0A", "770B0804300000 0100FFFFFF", "770B0804300000 02FE02010A",
                              "7708080430000003 2E" }) {
        QByteArray write = bytes(part);
        card.store().take(uart::withCrc(write + '\0'));
    }
    QVERIFY(card.store().isValid(0, 0, FakeGnssStore::Net));
    // What the card answers the first read with.
    QStringList answer;
    for (const QByteArray& f : card.store().take(QByteArray::fromHex("7706080430002092")))
        answer << gnssframes::text(f);
    QCOMPARE(answer, (QStringList { "77 0A 69 04 00 10 00 03 02 01 0A BD", "77 0A 69 04 00 10 01 00 FF FF FF 1F",
                                    "77 0A 69 04 00 10 02 FE 02 01 0A 84", "77 07 69 04 00 10 03 2E 1C" }));

    card.start();
    QVERIFY(card.waitForReceived(FirstRead, 15000));
    // One request at a time: the next only once the card has answered the first.
    QVERIFY(card.waitForReceived(SecondRead, 15000));
    QCOMPARE(reads(card.received()).mid(0, 2), (QStringList { FirstRead, SecondRead }));

    QTRY_VERIFY_WITH_TIMEOUT(reads(card.received()).size() >= 96, 120000);
    QVERIFY(waitForPasses(card, 3));
    const QStringList sent = reads(card.received());
    QCOMPARE(withoutCrc(sent), allGroups());

    QCOMPARE(shelf.zor->countLines("GNSS NETCONF READ DROPPED"), 0);
    const QByteArray seen = shelf.op.takeAll();
    QVERIFY2(!seen.contains(", 714,"), seen.constData());

    const QStringList config = ask(shelf.op, "A04 get netcfg0 0");
    QCOMPARE(config.size(), 29);
    for (const char* line : { "ip4, 10.1.2.3", "mask, 255.255.255.0", "gateway, 10.1.2.254", "ToS, 46", "netValid, 1",
                              "ntpValid, 0", "ptpValid, 0" })
        QVERIFY2(config.contains(line), qPrintable(QString(line) + "\nnot in\n" + config.join('\n')));
    const QStringList verbose = ask(shelf.op, "A04 get netconfig0 0");
    QCOMPARE(verbose.size(), 29);
    QCOMPARE(verbose.mid(0, 6), (QStringList { "ip4, IPv4 Address, 10.1.2.3, RW", "mask, Mask, 255.255.255.0, RW",
                                               "gateway, Gateway, 10.1.2.254, RW", "ToS, Type of Service, 46, RW",
                                               "netValid, NET Validity, 1, RO", "NTP params:" }));
    QCOMPARE(ask(shelf.op, "A04 get netcfg1 15").size(), 29);
    QCOMPARE(ask(shelf.op, "A04 get netcfg0 16"), QStringList());
    QVERIFY(waitForLog(*shelf.zor, "GNSSCard getPortStatistics error, wrong configNum  16"));

    card.stop();
    shelf.op.close();
    QVERIFY_STOPS(*shelf.zor);
}

void TestE2eNetConf::requestNeverAnswered()
{
    Shelf shelf;
    QVERIFY(shelf.start());
    FakeGnssCard& card = *shelf.card;
    card.setSilentToReads(true);
    card.start();

    QVERIFY(waitForLog(*shelf.zor, "GNSS NETCONF READ DROPPED for slot  4 0 0 NET", 60000));
    const QByteArray trap = "TRAP, A04, CardGNSS, GNSS configuration transfer failed, 726, MINOR, chan 0, 0, NET\r\n";
    QVERIFY(!shelf.op.readUntil(trap, 15000).isEmpty());
    // Four sends of the first request, then the next one.
    QVERIFY(card.waitForReceived(SecondRead, 15000));
    QCOMPARE(reads(card.received()).mid(0, 5), repeated(4, FirstRead) << SecondRead);
    QCOMPARE(card.received().count(FirstRead), 4);

    const QString db = shelf.sandbox.appDir() + "/ssu.db";
    const QString query = "SELECT sec_beg = sec_end, sec_beg > 0, slot, type, code, chan, text FROM EventLog "
                          "WHERE code = 726;";
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, query), QStringList { "1|1|4|7|726|0|0, NET" }, 15000);

    card.stop();
    shelf.op.close();
    QVERIFY_STOPS(*shelf.zor);
}

void TestE2eNetConf::cardLostAndBack()
{
    Shelf shelf;
    QVERIFY(shelf.start());
    FakeGnssCard& card = *shelf.card;
    card.setSilentToReads(true);
    card.start();
    QVERIFY(card.waitForReceived(FirstRead, 15000));

    // Silent altogether, until the controller gives the card up.
    card.setSilent(true);
    QVERIFY(waitForLog(*shelf.zor, "No update card 4, disable"));
    const int returned = card.received().size();
    card.setSilentToReads(false);
    card.setSilent(false);

    QTRY_VERIFY_WITH_TIMEOUT(reads(card.received(), returned).size() >= 96, 120000);
    QVERIFY(waitForPasses(card, 3));
    QCOMPARE(withoutCrc(reads(card.received(), returned)), allGroups());
    QCOMPARE(shelf.zor->countLines("GNSS NETCONF READ DROPPED"), 0);

    card.stop();
    shelf.op.close();
    QVERIFY_STOPS(*shelf.zor);
}

QTEST_GUILESS_MAIN(TestE2eNetConf)
#include "tst_e2e_netconf.moc"
