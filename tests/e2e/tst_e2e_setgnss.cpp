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

#include <QtTest>

#include <memory>

namespace {

const char* const Inventory = R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])";

using e2e::cleaned;
using e2e::logInAs;
using e2e::Operator;

// Reads one whole reply, up to the prompt that ends it.
QByteArray reply(Operator& op)
{
    QByteArray text;
    for (;;) {
        const QByteArray part = op.client.readUntil(op.prompt(), 15000);
        if (part.isEmpty())
            return cleaned(text + op.client.takeAll(), op.prompt());
        text += part;
        const QByteArray r = cleaned(text, op.prompt());
        if (r.endsWith(op.prompt()))
            return r;
    }
}

QByteArray ask(Operator& op, const QByteArray& line)
{
    op.client.sendLine(line);
    return reply(op);
}

// The frame as the card receives it: the bytes and their CRC-8.
QString withCrc(const char* hexWithoutCrc)
{
    return gnssframes::text(uart::withCrc(QByteArray::fromHex(hexWithoutCrc) + '\0'));
}

} // namespace

class TestE2eSetGnss : public QObject {
    Q_OBJECT
private slots:
    void receiverAndPorts();
};

void TestE2eSetGnss::receiverAndPorts()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eSetGnss));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    Operator admin { {}, "admin" }, sec { {}, "security" };
    QVERIFY(logInAs(zor, admin, port, "admin1"));
    QVERIFY(logInAs(zor, sec, port, "security1"));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));
    FakeGnssCard card(bus);
    card.start();

    const QByteArray PA = admin.prompt(), PS = sec.prompt();
    // Until the interpreter knows the card, a line addressed to it is an
    // address error; then an unusable word gets the closing reply alone.
    QByteArray answer;
    for (int i = 0; i < 60 && answer != "\r\n" + PA; ++i) {
        answer = ask(admin, "A04 set measMode off");
        if (answer != "\r\n" + PA)
            QTest::qWait(500);
    }
    QCOMPARE(answer, "\r\n" + PA);

    const auto rh = [](const QByteArray& line) { return line + "\r\nH"; };
    const QByteArray done = "Command complete\r\n";
    const auto frameSent = [&card](const QString& frame) {
        if (card.waitForReceived(frame, 15000))
            return true;
        qWarning() << "no" << frame << "after" << card.received().mid(card.received().size() - 20);
        return false;
    };
    const auto check = [](const QByteArray& got, const QByteArray& expected) {
        if (got == expected)
            return true;
        qWarning() << "answered" << got << "instead of" << expected;
        return false;
    };

    // Receiver settings.
    QByteArray line = "A04 set measMode ON";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 05 08 04 01 01 E8"));
    line = "A04 set wtBan 60";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 06 08 04 02 FF 0C B6"));
    line = "A04 set wtBan 1279";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 06 08 04 02 FF FF 61"));
    line = "A04 set wtBan 1280";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong wtBan value!\r\n" + PA));
    line = "A04 set wtRT2 60";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 06 08 04 02 02 0C 4B"));
    line = "A04 set tau kp quick 1000";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 0A 08 04 03 00 00 E8 03 00 00 8D"));
    line = "A04 set tau kx quick 1";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong tau value!\r\n" + PA));
    line = "A04 set mode MANUAL 32";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong MANUAL channel value!\r\n" + PA));
    line = "A04 set priT 1,2,256";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong priT val!\r\n" + PA));
    line = "A04 set pdopMask nan";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong pdopMask value!\r\n" + PA));
    line = "A04 set XLatFix -1";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 08 08 04 13 FF FF FF FF 66"));
    QVERIFY(check(ask(admin, "A04 set foo 1"), "\r\n" + PA));
    QVERIFY(check(ask(admin, "A04 set measMode2 ON"), "\r\n" + PA));
    line = "A04 set elevationMask 91";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong elevationMask value!\r\n" + PA));
    line = "A04 set clkClass 13";
    QVERIFY(check(ask(admin, line), rh(line) + "Error\r\n" + PA));

    // The satellite systems: the card bus worker answers and sends the mask.
    line = "A04 set selSys";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong selSys parameters!\r\n" + PA));
    line = "A04 set selSys GPS Glonass";
    QVERIFY(check(ask(admin, line), rh(line) + "Command complete\r\n\r\n" + PA));
    QVERIFY(frameSent(withCrc("770508040C03")));

    // Rights: the defaults are Security's, the MAC address too.
    line = "A04 set resdefault";
    QVERIFY(check(ask(admin, line), rh(line) + "Not allowed to a user with this level!\r\n" + PA));
    QVERIFY(check(ask(sec, line), rh(line) + done + PS));
    QVERIFY(frameSent("77 06 08 04 0D 00 00 02"));
    line = "A04 set gnssport1 macAddress 00:11:22:33:44:5A";
    QVERIFY(check(ask(admin, line), rh(line) + "Not allowed to a user with this level!\r\n" + PA));
    QVERIFY(check(ask(sec, line), rh(line) + done + PS));
    QVERIFY(frameSent("77 0B 08 04 31 01 5A 44 33 22 11 00 FB"));
    line = "A04 set gnssport1 macAddress 00:11:22:33:44:1FF";
    QVERIFY(check(ask(sec, line), rh(line) + "Error\r\n" + PS));

    // Port settings.
    line = "A04 set gnssport0 speedSet 100M";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 06 08 04 33 00 02 C1"));
    line = "A04 set gnssport0 mtu 1500";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 06 08 04 35 00 DC A8"));
    line = "A04 set resetportstat1";
    QVERIFY(check(ask(admin, line), rh(line) + done + PA));
    QVERIFY(frameSent("77 05 08 04 39 01 B9"));

    // Network configurations: a wrong number sends no request; a good one
    // gets the closing reply at once and the card bus worker's answer later,
    // and the worker sends it to the card.
    line = "A04 set clearnetconfig1 abc NET";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong config number!\r\n" + PA));
    line = "A04 set netconfig0 16 NET f";
    QVERIFY(check(ask(admin, line), rh(line) + "Wrong config number!\r\n" + PA));
    line = "A04 set clearnetconfig1 2 XYZ";
    QVERIFY(check(ask(admin, line), rh(line) + "Error\r\n" + PA));
    line = "A04 set clearnetconfig1 2 PTP";
    QVERIFY(check(ask(admin, line), "\r\n" + PA));
    QVERIFY(check(reply(admin), rh(line) + "Command complete\r\n\r\n" + PA));
    // Port 1, number 2: address byte 21h; the clear of the PTP group.
    QVERIFY(frameSent(withCrc("77060804302112")));
    line = "A04 set netconfig0 3 NET 10.1.2.3,255.255.255.0,10.1.2.254,46";
    QVERIFY(check(ask(admin, line), "\r\n" + PA));
    QVERIFY(check(reply(admin), rh(line) + "Command complete\r\nCommand complete\r\n\r\n" + PA));
    QTRY_VERIFY_WITH_TIMEOUT(card.store().isValid(0, 3, FakeGnssStore::Net), 30000);
    QCOMPARE(card.store().parts(0, 3, FakeGnssStore::Net).value(0), QByteArray::fromHex("000302010A"));

    // The refused lines sent nothing.
    const auto count = [&card](const QString& start) {
        int n = 0;
        for (const QString& f : card.received())
            n += f.startsWith(start) ? 1 : 0;
        return n;
    };
    QCOMPARE(count("77 06 08 04 02 FF"), 2); // wtBan 60 and 1279, not 1280
    QCOMPARE(count("77 0A 08 04 03"), 1); // tau kx
    QCOMPARE(count("77 05 08 04 05"), 0); // mode MANUAL 32
    QCOMPARE(count("77 07 08 04 07"), 0); // priT
    QCOMPARE(count("77 06 08 04 09"), 0); // pdopMask nan
    QCOMPARE(count("77 06 08 04 0D"), 1); // resdefault from an Administrator
    QCOMPARE(count("77 0B 08 04 31"), 1); // MAC address: Administrator, 1FF
    QCOMPARE(count("77 05 08 04 01 00"), 0); // measMode off
    QCOMPARE(count("77 05 08 04 08"), 0); // elevationMask 91
    QCOMPARE(count("77 05 08 04 42"), 0); // clkClass 13
    QCOMPARE(count("77 05 08 04 0C"), 1); // selSys without a word

    card.stop();
    admin.client.close();
    sec.client.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eSetGnss)
#include "tst_e2e_setgnss.moc"
