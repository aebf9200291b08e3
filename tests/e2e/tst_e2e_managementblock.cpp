// The built controller in normal mode on a pseudo-terminal card bus, with A18
// and the power supply position A19 in its card inventory and an operator
// logged in. The test answers every status request of the management block:
// its power and network listings, the hardware requests until the block's
// five parts have come and its inventory line, the power alarms with their
// lines, LEDs, renewed hardware request and "EventLog" row, the gate of the
// second power supply, the sound switch and its indication frame. Then a
// generator card in slot 7 reports its boot state and its hardware
// information.

#include "busframes.h"
#include "dbtest.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A18","cardType":"CardBM"},{"slot":"A19","cardType":""}])";
const QByteArray Prompt = "operator@SSU-> ";

const QString StatusRequest = "77 03 5D 12 76";
const QString HwRequest = "77 03 3D 12 83";
const QString SoundOn = "77 06 08 12 03 03 01 05";
const QString SoundOff = "77 06 08 12 03 03 00 02";

const QByteArray AllGood = QByteArray::fromHex("77075D12030303008B");
const QByteArray Input1Bad = QByteArray::fromHex("77075D12020303009D");
const QByteArray Input2Bad = QByteArray::fromHex("77075D1201030300A7");
const QByteArray Fuse1BadNoSound = QByteArray::fromHex("77065D1203020309"); // 8 bytes: byte 7 is the CRC
const QByteArray Fuse1BadSoundOn = QByteArray::fromHex("77075D1203020301E7");

const QList<QByteArray> BlockParts {
    QByteArray::fromHex("770A7D12000E0F0305020189"), QByteArray::fromHex("77097D12010E39300500AC"),
    QByteArray::fromHex("77097D12020E3A300500ED"),   QByteArray::fromHex("77097D12030E3B300500D2"),
    QByteArray::fromHex("77097D12040E3C3005006F"),
};

const QString Power1 = "TRAP, A18, CardBM, Power input 1 failure, 500, MAJOR";
const QString Power1End = "TRAP, A18, CardBM, END Power input 1 failure, 500, MAJOR";
const QString Fuse1 = "TRAP, A18, CardBM, Fuse 1 failure, 502, MAJOR";

// The card bus as the shelf: answers each status request of the block with
// `answer` (and `extra` behind it), keeps every other frame, and collects
// what the operator's session receives meanwhile.
class Shelf {
public:
    Shelf(PtyBus& bus, OperatorClient& op)
        : mBus(bus)
        , mFrames(bus)
        , mOp(op)
    {
    }

    QByteArray answer;
    QByteArray extra;
    QStringList others; // frames other than the status requests, in order
    QByteArray session; // what the session received while serving

    void serve(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            step();
    }
    // Serves until `frame` is among the others after index `from`.
    bool serveUntilFrame(const QString& frame, int from, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (others.indexOf(frame, from) < 0 && !deadline.hasExpired())
            step();
        return others.indexOf(frame, from) >= 0;
    }
    // Serves until the session received `text`.
    bool serveUntilSession(const QByteArray& text, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!session.contains(text) && !deadline.hasExpired())
            step();
        return session.contains(text);
    }

private:
    void step()
    {
        for (const QString& frame : mFrames.readFor(50)) {
            if (frame != StatusRequest) {
                others << frame;
                continue;
            }
            if (!answer.isEmpty())
                mBus.write(answer);
            if (!extra.isEmpty())
                mBus.write(extra);
        }
        session += mOp.readFor(10);
    }

    PtyBus& mBus;
    BusFrames mFrames;
    OperatorClient& mOp;
};

// The lines of the answer to `line`, between its header and the blank line.
QStringList ask(OperatorClient& op, const QByteArray& line)
{
    op.sendLine(line);
    QByteArray reply;
    for (int i = 0; i < 5; ++i) {
        reply += op.readUntil(Prompt, 10000);
        const int at = reply.indexOf(line + "\r\n");
        if (at < 0)
            continue;
        const int header = reply.indexOf("ZOR-003, SSU\r\n", at);
        const int end = reply.indexOf("\r\n\r\n" + Prompt, header);
        if (header < 0 || end < 0)
            continue;
        const int body = header + int(qstrlen("ZOR-003, SSU\r\n"));
        return QString::fromUtf8(reply.mid(body, end - body)).split("\r\n");
    }
    return { QString::fromUtf8("no answer: " + reply) };
}

QStringList powerLines(const QString& pwr1, const QString& sound, const QString& led5)
{
    return { "enableThrs, ON", "pwr1, " + pwr1, "pwr2, true", "fuse1, true", "fuse2, true", "pwrBlock1, true",
             "pwrBlock2, true", "alarmSound, " + sound, "led0, GREEN", "led1, OFF", "led2, OFF", "led3, OFF",
             "led4, OFF", "led5, " + led5, "led6, GREEN" };
}

} // namespace

class TestE2eManagementBlock : public QObject {
    Q_OBJECT
private slots:
    void powerHardwareAndBootState();
    void alarmInTheFirstSecond();
};

void TestE2eManagementBlock::powerHardwareAndBootState()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eManagementBlock));
    const QString db = sandbox.appDir() + "/ssu.db";

    // No bus yet: the listings before any status reply.
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    OperatorClient op;
    QVERIFY(e2e::logIn(zor, op, port));
    const QString addr = loopback::E2eManagementBlock;
    const QStringList net { "name, SSU", "addr, " + addr, "mask, 255.0.0.0", "gateway, 127.0.0.1",
                            "port, " + QString::number(port) };
    QCOMPARE(ask(op, "get prm"), net + powerLines("true", "ON", "GREEN"));

    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!"));
    Shelf shelf(bus, op);

    // The first answer switches the sound off; the block has answered, so
    // its hardware is asked for once a second.
    shelf.answer = AllGood;
    QVERIFY(shelf.serveUntilFrame(HwRequest, 0));
    QCOMPARE(ask(op, "get prm"), net + powerLines("true", "OFF", "GREEN"));
    QCOMPARE(ask(op, "get par"),
             (QStringList { "name, Name block, SSU, RW", "addr, Address device, " + addr + ", RW",
                            "mask, Address mask, 255.0.0.0, RW", "gateway, Gateway device, 127.0.0.1, RW",
                            "port, Socket port, " + QString::number(port) + ", RW",
                            "enableThrs, Enable thresholds, ON, RW", "pwr1, Power 1, true, RO",
                            "pwr2, Power 2, true, RO", "fuse1, Fuse 1, true, RO", "fuse2, Fuse 2, true, RO",
                            "pwrBlock1, Power Block 1, true, RO", "pwrBlock2, Power Block 2, true, RO",
                            "alarmSound, Sound Alarm, OFF, RW" }));
    QVERIFY(shelf.serveUntilFrame(HwRequest, shelf.others.indexOf(HwRequest) + 1));

    // The five parts: the inventory line, and no more requests.
    for (const QByteArray& part : BlockParts)
        QVERIFY(bus.write(part));
    const QString inventory = "A18, CardBM, SN 12345 2005, SW 1.2 15.03.2025, rackSN 12346 2005, "
                              "pb1SN 12347 2005, pb2SN 12348 2005, bmSW 1.26.05.172";
    QTRY_COMPARE_WITH_TIMEOUT(ask(op, "get inv"), QStringList { inventory }, 10000);
    shelf.serve(1500); // a request already on its way
    const int requests = shelf.others.count(HwRequest);
    shelf.serve(2500);
    QCOMPARE(shelf.others.count(HwRequest), requests);

    // Power input 1 fails and comes back: the alarm's lines, the LED, and
    // the hardware is asked for again.
    shelf.answer = Input1Bad;
    QVERIFY2(shelf.serveUntilSession(Power1.toLatin1()), shelf.session.constData());
    QStringList prm = ask(op, "get prm");
    QCOMPARE(prm.value(6), QString("pwr1, false"));
    QCOMPARE(prm.value(18), QString("led5, RED"));
    const int before = shelf.others.size();
    shelf.answer = AllGood;
    QVERIFY2(shelf.serveUntilSession(Power1End.toLatin1()), shelf.session.constData());
    QVERIFY(shelf.serveUntilFrame(HwRequest, before));
    prm = ask(op, "get prm");
    QCOMPARE(prm.value(6), QString("pwr1, true"));
    QCOMPARE(prm.value(18), QString("led5, GREEN"));

    // The block's confirmation stores the ended alarm.
    QVERIFY(bus.write(QByteArray::fromHex("77035512DE")));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, "SELECT count(*) FROM EventLog;"), QStringList { "1" }, 10000);
    const QStringList row =
        dbtest::sqliteRows(db, "SELECT sec_beg, sec_end, slot, type, code, chan, text FROM EventLog;").value(0).split('|');
    QCOMPARE(row.mid(2), (QStringList { "18", "5", "500", "-1", "" }));
    QVERIFY(row.at(0).toLongLong() <= row.at(1).toLongLong());
    QVERIFY(qAbs(row.at(0).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 3600);

    // Input 2 has no power supply position in the inventory: no line.
    shelf.session.clear();
    shelf.answer = Input2Bad;
    shelf.serve(2500);
    QCOMPARE(ask(op, "get prm").value(7), QString("pwr2, false"));
    shelf.serve(500);
    QVERIFY2(!shelf.session.contains("TRAP"), shelf.session.constData());

    // Fuse 1 fails in 8-byte answers: the sound stays off, the line comes
    // once, and that tick's recount sends the sound off.
    const int fuseFrom = shelf.others.size();
    shelf.answer = Fuse1BadNoSound;
    QVERIFY2(shelf.serveUntilSession(Fuse1.toLatin1()), shelf.session.constData());
    QVERIFY(shelf.serveUntilFrame(SoundOff, fuseFrom));
    shelf.session.clear();
    shelf.serve(2500);
    QVERIFY2(!shelf.session.contains("TRAP"), shelf.session.constData());
    QCOMPARE(ask(op, "get prm").value(12), QString("alarmSound, OFF"));

    // Byte 7 switches the sound on: no line, the sound frame on.
    const int soundFrom = shelf.others.size();
    shelf.answer = Fuse1BadSoundOn;
    QVERIFY(shelf.serveUntilFrame(SoundOn, soundFrom));
    QCOMPARE(ask(op, "get prm").value(12), QString("alarmSound, ON"));
    QVERIFY2(!shelf.session.contains("TRAP"), shelf.session.constData());

    // A generator card in slot 7, announced with every status answer: its
    // boot state, and its hardware information.
    shelf.extra = QByteArray::fromHex("77043F07022C");
    shelf.serve(1500);
    QVERIFY(bus.write(QByteArray::fromHex("770B6307040F030507020128DD")));
    shelf.serve(500);
    const QStringList boot { "CardClock, SW 2.7 15.03.2025", "BLState 1", "Progress 40" };
    QTRY_COMPARE_WITH_TIMEOUT(ask(op, "A07 get bootState"), boot, 10000);
    QVERIFY(bus.write(QByteArray::fromHex("770A6307040F0305070201DC"))); // byte 11 is the CRC
    QVERIFY(bus.write(QByteArray::fromHex("77096307040F03050702CF"))); // too short
    shelf.serve(1200);
    QCOMPARE(ask(op, "A07 get bootState"), boot);
    QVERIFY(bus.write(QByteArray::fromHex("770A7D0700020F030502010A")));
    QVERIFY(bus.write(QByteArray::fromHex("77097D0702023930050038")));
    QTRY_COMPARE_WITH_TIMEOUT(ask(op, "A07 get inv"),
                              QStringList { "A07, CardClock, SN 12345 2005, SW 1.2 15.03.2025, HW " }, 10000);

    QCOMPARE(zor.countLines("Wrong message"), 0);
    op.close();
    QVERIFY_STOPS(zor);
}

// The status reply's alarm is sent at once, also before the first
// once-a-second pass has ended the quiet start.
void TestE2eManagementBlock::alarmInTheFirstSecond()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eManagementBlock));
    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus));
    QVERIFY(bus.write(Input1Bad));
    const QByteArray line = op.readUntil(Power1.toLatin1() + "\r\n" + Prompt, 20000);
    QVERIFY2(!line.isEmpty(), op.takeAll().constData());
    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eManagementBlock)
#include "tst_e2e_managementblock.moc"
