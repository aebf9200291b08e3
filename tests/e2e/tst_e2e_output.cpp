// The built controller in normal mode on a pseudo-terminal card bus, on a copy of the shipped
// database, with A10 (output card), A14 (distribution card) and A18 in its card inventory and an
// operator logged in. After the first second an output card in slot 10 sends its first status
// part and its bypass priorities every second: the threshold request goes to it, its threshold
// switch reaches the sessions as the block's event, its threshold replies and a measurement
// block fill "get thresholds" and "get meas", and the listings of both cards answer "get prm"
// and "get inv".

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"
#include "uartframe.h"

#include <QTimer>
#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A10","cardType":"CardOutput"},{"slot":"A14","cardType":"CardDistrib"},)"
                              R"({"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "operator@SSU-> ";
const QString ThresholdRequest = "77 03 03 0A E4";

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// A frame of slot 10 with its CRC.
QByteArray framed(quint8 id, quint8 b4, quint8 b5, quint32 value)
{
    QByteArray f = bytes("7709000A");
    f[2] = char(id);
    f.append(char(b4)).append(char(b5));
    for (int i = 0; i < 4; ++i)
        f.append(char(value >> (8 * i)));
    f.append('\0');
    return uart::withCrc(f);
}

// The lines of a reply, between its header and the prompt.
QStringList replyLines(const QByteArray& reply)
{
    QStringList lines = QString::fromUtf8(reply).split("\r\n");
    const int header = lines.indexOf(QRegularExpression(".*, ZOR-003, SSU"));
    lines = lines.mid(header + 1);
    while (!lines.isEmpty() && (lines.last().isEmpty() || lines.last().endsWith("-> ")))
        lines.removeLast();
    return lines;
}

// Asks again until the reply holds every line of `wanted`; the last reply's lines.
QStringList askUntil(OperatorClient& op, const QByteArray& line, const QStringList& wanted, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    QStringList got;
    do {
        op.sendLine(line);
        // The answer to this line: a late answer to an earlier line, or an
        // alarm line, is passed over.
        QByteArray reply;
        do
            reply = op.readUntil(Prompt, 5000);
        while (!reply.isEmpty() && !reply.startsWith(line + "\r\n") && !deadline.hasExpired());
        got = replyLines(reply);
        bool all = true;
        for (const QString& w : wanted)
            all = all && got.contains(w);
        if (all)
            return got;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return got;
}

} // namespace

class TestE2eOutput : public QObject {
    Q_OBJECT
private slots:
    void outputAndDistributionCards();
};

void TestE2eOutput::outputAndDistributionCards()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eOutput));
    const QString db = sandbox.appDir() + "/ssu.db";

    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus));
    BusFrames frames(bus);

    // The first pass reports both configured cards missing.
    QVERIFY2(!op.readUntil("TRAP, A14, CardDistrib, Card removed, 1, MAJOR", 20000).isEmpty(), op.takeAll().constData());
    op.readUntil(Prompt);

    // The output card from now on: its first status part and its bypass priorities every second.
    QTimer feed;
    const auto send = [&bus] {
        bus.write(bytes("770C440A0011034040151617 22E2"));
        bus.write(bytes("7706450A01040153"));
    };
    connect(&feed, &QTimer::timeout, send);
    send();
    feed.start(1000);
    QVERIFY2(!op.readUntil("TRAP, A10, CardOutput, Card inserted, 0, NOT_ALARM", 15000).isEmpty(),
             op.takeAll().constData());
    const QStringList untilRequest = frames.readUntil(ThresholdRequest);
    QVERIFY2(untilRequest.value(untilRequest.size() - 1) == ThresholdRequest, qPrintable(untilRequest.join(" | ")));

    // The threshold switch of the card, on and off: the block's event each
    // time, and the block's listing shows the switch.
    const auto blockShows = [&op](const QString& line) { return askUntil(op, "get prm", { line }).contains(line); };
    QVERIFY(blockShows("enableThrs, OFF"));
    QVERIFY(bus.write(bytes("7707440A02000004D0")));
    QVERIFY2(!op.readUntil("TRAP, A18, CardBM, Threshold alarms enabled, 513, NOT_ALARM, 1", 15000).isEmpty(),
             op.takeAll().constData());
    QVERIFY(blockShows("enableThrs, ON"));
    QVERIFY(bus.write(bytes("7707440A02000000CC")));
    QVERIFY2(!op.readUntil("TRAP, A18, CardBM, Threshold alarms enabled, 513, NOT_ALARM, 0", 15000).isEmpty(),
             op.takeAll().constData());
    QVERIFY(blockShows("enableThrs, OFF"));
    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqliteRows(db, "SELECT slot, type, code, chan, text FROM EventLog WHERE code = 513 ORDER BY rowid;"),
        (QStringList { "18|5|513|-1|1", "18|5|513|-1|0" }), 15000);

    // Fifteen threshold replies for channel 2 after the request: value 10 * kind + tau + 1.
    QByteArray replies;
    for (int kind = 0; kind < 3; ++kind) {
        for (int tau = 0; tau < 5; ++tau)
            replies += framed(0x43, 0x12, quint8(kind << 6 | tau), quint32(10 * kind + tau + 1));
    }
    QVERIFY(replies.startsWith(bytes("7709430A120001000000 30")));
    QVERIFY(bus.write(replies));
    const QStringList channel2 { "2, TDEV_thr, 1, 2, 3, 4, 5", "2, MTIE_thr, 11, 12, 13, 14, 15",
                                 "2, df_F_thr, 21, 22, 23, 24, 25" };
    QCOMPARE(askUntil(op, "get thresholds 2", channel2), channel2);
    QCOMPARE(askUntil(op, "get thresholds 3", {}),
             (QStringList { "3, TDEV_thr, 0, 0, 0, 0, 0", "3, MTIE_thr, 0, 0, 0, 0, 0", "3, df_F_thr, 0, 0, 0, 0, 0" }));

    // A measurement block of one channel: TDEV 1.0 at tau 1 s, the rest zero.
    QByteArray block = bytes("77053A0A88014A");
    for (int tau = 0; tau < 5; ++tau) {
        for (int part = 0; part < 4; ++part)
            block += framed(0x3A, 3, quint8(part << 6 | tau), tau == 0 && part == 1 ? 0x3FF00000 : 0);
    }
    QVERIFY(block.contains(bytes("77093A0A03400000F03FFE")));
    QVERIFY(bus.write(block));
    const QStringList meas { "3, TDEV, 1, 0, 0, 0, 0", "3, MTIE, 0, 0, 0, 0, 0", "3, df_F, 0, 0, 0, 0, 0" };
    QCOMPARE(askUntil(op, "get meas", meas), meas);

    // The distribution card announces itself and sends its last part: its listing.
    QVERIFY(bus.write(bytes("770C440E0005034004051617221E")));
    QVERIFY(bus.write(bytes("770C440E0805034004051617 22DF")));
    const QStringList distrib = askUntil(op, "A14 get prm",
                                         { "enableOuts, 1", "stateOut, 1 0 1 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0 0",
                                           "led3, OFF" });
    QCOMPARE(distrib.size(), 29);
    QVERIFY2(distrib.contains("stateOut, 1 0 1 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0 0"), qPrintable(distrib.join('\n')));
    QVERIFY(distrib.contains("led3, OFF"));
    // Announced as an output card, it is one at once.
    QVERIFY(bus.write(bytes("770C440E0005034004041617 2208")));
    const QStringList inventory = askUntil(op, "A14 get inv", { "A14, CardOutput, SN 0, SW , HW " });
    QCOMPARE(inventory, QStringList { "A14, CardOutput, SN 0, SW , HW " });

    // The output card's listing.
    const QStringList output =
        askUntil(op, "A10 get prm",
                 { "actH, 3", "bkpH, 64", "priBypass, 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4 0 1 0 ", "led1, YELLOW" });
    QCOMPARE(output.size(), 43);
    QVERIFY2(output.contains("priBypass, 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4 0 1 0 "), qPrintable(output.join('\n')));
    QVERIFY(output.contains("led1, YELLOW"));

    feed.stop();
    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eOutput)
#include "tst_e2e_output.moc"
