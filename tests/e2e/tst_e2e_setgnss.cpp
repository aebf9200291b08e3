// The built controller in normal mode on a pseudo-terminal card bus, with
// the fake GNSS card in slot 4 keeping itself present. An Administrator and
// a Security user set receiver and port parameters over TCP: the frames the
// card receives (with their CRC-8), the replies with their header and
// prompt, the lines refused with no frame, and the satellite systems and
// network configurations handed to the card bus worker, which answers the
// session itself and sends them to the card.

#include "e2eshelf.h"
#include "fakegnsscard.h"
#include "gnssframes.h"
#include "ptybus.h"
#include "uartframe.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

const char* const Inventory = R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])";

using e2e::ask;
using e2e::logInAs;
using e2e::Operator;
using e2e::readReply;

// The frame as the card receives it: the bytes and their CRC-8.
QString withCrc(const char* hexWithoutCrc)
{
    return gnssframes::text(uart::withCrc(QByteArray::fromHex(hexWithoutCrc) + '\0'));
}

// A reply's start: the line's echo and the header line ("H" once cleaned).
QByteArray rh(const QByteArray& line)
{
    return line + "\r\nH";
}

bool check(const QByteArray& got, const QByteArray& expected)
{
    if (got == expected)
        return true;
    qWarning() << "answered" << got << "instead of" << expected;
    return false;
}

// The interpreter's closing reply and the card bus worker's answer come
// from two threads, in either order.
bool twoReplies(Operator& op, const QByteArray& line, const QByteArray& workerAnswer)
{
    op.client.sendLine(line);
    const QByteArray first = readReply(op);
    const QByteArray second = readReply(op);
    const QByteArray closing = "\r\n" + op.prompt();
    if ((first == closing && second == workerAnswer) || (first == workerAnswer && second == closing))
        return true;
    qWarning() << "answered" << first << "and" << second << "instead of" << closing << "and" << workerAnswer;
    return false;
}

} // namespace

class TestE2eSetGnss : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lines_data();
    void lines();
    void handedToTheWorker();
    void refusedLinesSendNothing();

private:
    bool frameSent(const QString& frame);
    // Frames received that begin with `start`.
    int count(const QString& start) const;

    Sandbox sandbox;
    std::unique_ptr<ZorProcess> zor;
    std::unique_ptr<PtyBus> bus;
    std::unique_ptr<FakeGnssCard> card;
    Operator admin { {}, "admin" };
    Operator sec { {}, "security" };
};

bool TestE2eSetGnss::frameSent(const QString& frame)
{
    if (card->waitForReceived(frame, 15000))
        return true;
    qWarning() << "no" << frame << "after" << card->received().mid(card->received().size() - 20);
    return false;
}

int TestE2eSetGnss::count(const QString& start) const
{
    int n = 0;
    for (const QString& f : card->received())
        n += f.startsWith(start) ? 1 : 0;
    return n;
}

void TestE2eSetGnss::initTestCase()
{
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eSetGnss));
    zor.reset(new ZorProcess(sandbox));
    QVERIFY(zor->start({}));
    QVERIFY(logInAs(*zor, admin, port, "admin1"));
    QVERIFY(logInAs(*zor, sec, port, "security1"));
    bus.reset(new PtyBus(sandbox));
    QVERIFY(bus->start());
    QVERIFY(zor->waitForLine("Port ttymxc1 opened!", 5000));
    card.reset(new FakeGnssCard(*bus));
    card->start();

    // Until the interpreter knows the card, a line addressed to it is an
    // address error; then an unusable word gets the closing reply alone.
    const QByteArray closing = "\r\n" + admin.prompt();
    QByteArray answer;
    for (int i = 0; i < 60 && answer != closing; ++i) {
        answer = ask(admin, "A04 set measMode off");
        if (answer != closing)
            QTest::qWait(500);
    }
    QCOMPARE(answer, closing);
}

void TestE2eSetGnss::cleanupTestCase()
{
    if (card)
        card->stop();
    admin.client.close();
    sec.client.close();
    if (zor)
        QVERIFY_STOPS(*zor);
}

// Each line's answer after its echo and header line ("" for the closing
// reply alone) and the frame the card receives for it, CRC-8 included
// (none for a refused line).
void TestE2eSetGnss::lines_data()
{
    QTest::addColumn<bool>("security");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("frame");

    const QByteArray done = "Command complete\r\n";
    const QByteArray none;
    auto row = [](const char* name, bool security, const QByteArray& line, const QByteArray& answer,
                  const QByteArray& frame) { QTest::newRow(name) << security << line << answer << frame; };

    // Receiver settings.
    row("measMode", false, "A04 set measMode ON", done, QByteArray::fromHex("77050804 0101E8"));
    row("wtBan", false, "A04 set wtBan 60", done, QByteArray::fromHex("77060804 02FF0CB6"));
    row("wtBan largest", false, "A04 set wtBan 1279", done, QByteArray::fromHex("77060804 02FFFF61"));
    row("wtBan too large", false, "A04 set wtBan 1280", "Wrong wtBan value!\r\n", none);
    row("wtRT", false, "A04 set wtRT2 60", done, QByteArray::fromHex("77060804 02020C4B"));
    row("reswtRT", false, "A04 set reswtRT1", done, QByteArray::fromHex("77060804 0401002D"));
    row("tau", false, "A04 set tau kp quick 1000", done, QByteArray::fromHex("770A0804 030000E80300008D"));
    row("tau word", false, "A04 set tau kx quick 1", "Wrong tau value!\r\n", none);
    row("manual channel largest", false, "A04 set mode MANUAL 31", done, QByteArray::fromHex("77050804 05F95A"));
    row("manual channel", false, "A04 set mode MANUAL 32", "Wrong MANUAL channel value!\r\n", none);
    row("priT", false, "A04 set priT 1,2,3", done, QByteArray::fromHex("77070804 07010203 05"));
    row("priT part", false, "A04 set priT 1,2,256", "Wrong priT val!\r\n", none);
    row("priT negative", false, "A04 set priT 1,2,-1", "Wrong priT val!\r\n", none);
    row("pdopMask", false, "A04 set pdopMask 2.55", done, QByteArray::fromHex("77060804 09190043"));
    row("pdopMask nan", false, "A04 set pdopMask nan", "Wrong pdopMask value!\r\n", none);
    row("pdopMask inf", false, "A04 set pdopMask inf", "Wrong pdopMask value!\r\n", none);
    row("pdopMask negative", false, "A04 set pdopMask -1", "Wrong pdopMask value!\r\n", none);
    row("pdopMask too large", false, "A04 set pdopMask 6553.6", "Wrong pdopMask value!\r\n", none);
    row("XLatFix", false, "A04 set XLatFix -1", done, QByteArray::fromHex("77080804 13FFFFFFFF66"));
    row("unknown word", false, "A04 set foo 1", "", none);
    row("receiver word with digits", false, "A04 set measMode2 ON", "", none);
    row("elevationMask", false, "A04 set elevationMask 91", "Wrong elevationMask value!\r\n", none);
    row("clkClass", false, "A04 set clkClass 13", "Error\r\n", none);
    row("selSys without words", false, "A04 set selSys", "Wrong selSys parameters!\r\n", none);

    // Rights: the defaults are Security's, the MAC address too.
    const QByteArray refused = "Not allowed to a user with this level!\r\n";
    row("resdefault Administrator", false, "A04 set resdefault", refused, none);
    row("resdefault Security", true, "A04 set resdefault", done, QByteArray::fromHex("77060804 0D000002"));
    const QByteArray mac = "A04 set gnssport1 macAddress 00:11:22:33:44:5A";
    row("MAC Administrator", false, mac, refused, none);
    row("MAC Security", true, mac, done, QByteArray::fromHex("770B0804 31015A4433221100FB"));
    row("MAC group", true, "A04 set gnssport1 macAddress 00:11:22:33:44:1FF", "Error\r\n", none);

    // Port settings and network configuration numbers.
    row("speedSet", false, "A04 set gnssport0 speedSet 100M", done, QByteArray::fromHex("77060804 330002C1"));
    row("mtu low byte", false, "A04 set gnssport0 mtu 1500", done, QByteArray::fromHex("77060804 3500DCA8"));
    row("resetportstat", false, "A04 set resetportstat1", done, QByteArray::fromHex("77050804 3901B9"));
    row("clear number", false, "A04 set clearnetconfig1 abc NET", "Wrong config number!\r\n", none);
    row("netconfig number", false, "A04 set netconfig0 16 NET f", "Wrong config number!\r\n", none);
    row("clear kind", false, "A04 set clearnetconfig1 2 XYZ", "Error\r\n", none);
}

void TestE2eSetGnss::lines()
{
    QFETCH(bool, security);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, frame);

    Operator& op = security ? sec : admin;
    const QByteArray expected = answer.isEmpty() ? "\r\n" + op.prompt() : rh(line) + answer + op.prompt();
    QVERIFY(check(ask(op, line), expected));
    if (!frame.isEmpty())
        QVERIFY(frameSent(gnssframes::text(frame)));
}

// The satellite systems and the network configurations: the card bus
// worker answers the session itself and sends them to the card.
void TestE2eSetGnss::handedToTheWorker()
{
    const QByteArray PA = admin.prompt();
    QByteArray line = "A04 set selSys GPS Glonass";
    QVERIFY(check(ask(admin, line), rh(line) + "Command complete\r\n\r\n" + PA));
    QVERIFY(frameSent(withCrc("770508040C03")));

    // A good number gets the closing reply and the worker's answer.
    line = "A04 set clearnetconfig1 2 PTP";
    QVERIFY(twoReplies(admin, line, rh(line) + "Command complete\r\n\r\n" + PA));
    // Port 1, number 2: address byte 21h; the clear of the PTP group.
    QVERIFY(frameSent(withCrc("77060804302112")));
    line = "A04 set netconfig0 3 NET 10.1.2.3,255.255.255.0,10.1.2.254,46";
    QVERIFY(twoReplies(admin, line, rh(line) + "Command complete\r\nCommand complete\r\n\r\n" + PA));
    QTRY_VERIFY_WITH_TIMEOUT(card->store().isValid(0, 3, FakeGnssStore::Net), 30000);
    QCOMPARE(card->store().parts(0, 3, FakeGnssStore::Net).value(0), QByteArray::fromHex("000302010A"));
}

// The refused lines sent nothing.
void TestE2eSetGnss::refusedLinesSendNothing()
{
    QCOMPARE(count("77 06 08 04 02 FF"), 2); // wtBan 60 and 1279, not 1280
    QCOMPARE(count("77 0A 08 04 03"), 1); // tau kx
    QCOMPARE(count("77 05 08 04 05"), 1); // mode MANUAL 31, not 32
    QCOMPARE(count("77 07 08 04 07"), 1); // priT 1,2,3 only
    QCOMPARE(count("77 06 08 04 09"), 1); // pdopMask 2.55 only
    QCOMPARE(count("77 06 08 04 0D"), 1); // resdefault from an Administrator
    QCOMPARE(count("77 0B 08 04 31"), 1); // MAC address: Administrator, 1FF
    QCOMPARE(count("77 05 08 04 01 00"), 0); // measMode off
    QCOMPARE(count("77 05 08 04 08"), 0); // elevationMask 91
    QCOMPARE(count("77 05 08 04 42"), 0); // clkClass 13
    QCOMPARE(count("77 05 08 04 0C"), 1); // selSys without a word
}

QTEST_GUILESS_MAIN(TestE2eSetGnss)
#include "tst_e2e_setgnss.moc"
