// The built controller in normal mode on a pseudo-terminal card bus with A04 (GNSS card) and A18 in
// its card inventory, the fake GNSS card in slot 4 and an operator logged in. The card's satellite,
// port statistics and antenna monitor frames reach the listings the operator reads ("sat", "stls",
// "prtstat", "portstat", "nostat"); short and wrong frames change nothing and leave their debug
// lines; the port listing answers for ports 0 and 1 only.

#include "e2eshelf.h"
#include "fakegnsscard.h"
#include "ptybus.h"
#include "uartframe.h"

#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "operator@SSU-> ";

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The lines of a reply, between its header and the blank line that closes
// it before the prompt; empty lines of the answer kept.
QStringList replyLines(const QByteArray& reply)
{
    QStringList lines = QString::fromUtf8(reply).split("\r\n");
    const int header = lines.indexOf(QRegularExpression(".*, ZOR-003, SSU"));
    if (header < 0)
        return { "(no reply header)" };
    lines = lines.mid(header + 1);
    if (lines.size() < 2 || !lines.last().endsWith("-> ") || !lines.at(lines.size() - 2).isEmpty())
        return { "(no closing blank line and prompt)" };
    lines = lines.mid(0, lines.size() - 2);
    // An empty answer reads as one empty line on the wire.
    return lines == QStringList { QString() } ? QStringList() : lines;
}

QStringList ask(OperatorClient& op, const QByteArray& line)
{
    op.sendLine(line);
    return replyLines(op.readUntil(Prompt, 5000));
}

// Asks again until `done` holds for the reply; the last reply's lines.
template <typename Done>
QStringList askUntil(OperatorClient& op, const QByteArray& line, Done done, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    QStringList got;
    do {
        got = ask(op, line);
        if (done(got))
            return got;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return got;
}

} // namespace

class TestE2eGnssDetail : public QObject {
    Q_OBJECT
private slots:
    void detailReplies();
};

void TestE2eGnssDetail::detailReplies()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eGnssDetail));

    ZorProcess zor(sandbox);
    OperatorClient op;
    PtyBus bus(sandbox);
    QVERIFY(e2e::startShelf(zor, op, port, bus));
    FakeGnssCard card(bus);
    card.start();

    // The keep-alive makes the card present.
    const QStringList inventory = askUntil(op, "A04 get inv", [](const QStringList& l) {
        return l.size() == 1 && l.first().startsWith("A04, CardGNSS");
    });
    QVERIFY2(inventory.value(0).startsWith("A04, CardGNSS"), qPrintable(inventory.join('\n')));

    // Each frame below goes out exactly as written, CRC included.
    const auto sendAsIs = [&card](const char* hex) {
        const QByteArray f = bytes(hex);
        return uart::withCrc(f) == f && card.send(f);
    };

    // A satellite.
    QVERIFY(sendAsIs("77 09 51 04 23 2D BC 03 03 00 FF"));
    const QStringList terse { "7, 3, 60, 90, 35, 0" };
    QCOMPARE(askUntil(op, "A04 get stls", [&](const QStringList& l) { return l == terse; }), terse);
    const QStringList verbose { "ID, 7", "type, Galileo", "elevation, 60", "azimuth, 90", "snr, 35", "tracked, 0", "" };
    QCOMPARE(ask(op, "A04 get sat"), verbose);
    // Ten bytes: byte 9 is the CRC; refused.
    QVERIFY(sendAsIs("77 08 51 04 23 2D BC 03 03 5B"));
    QVERIFY(zor.waitForLine("51 h GNSSCard Satellite Parse error, short message!"));
    const int shortLine = zor.indexOfLine("51 h GNSSCard Satellite Parse error, short message!");
    QVERIFY(zor.waitForLine("10  <=  10"));
    QCOMPARE(zor.lines().value(shortLine + 1), QString("10  <=  10"));
    QCOMPARE(ask(op, "A04 get stls"), terse);
    QCOMPARE(ask(op, "A04 get sat"), verbose);

    // Port statistics of port 1: the first counter (index 0), the two halves of delayT2T1_ToD, then
    // UTCoffset and clockVariance. The counter of index 0 is rxL2MIIcounter; rxL2Good (index 1) stays 0.
    QVERIFY(sendAsIs("77 09 52 04 01 00 05 00 00 00 8F"));
    QVERIFY(sendAsIs("77 09 52 04 01 31 01 00 00 00 E3"));
    QVERIFY(sendAsIs("77 09 52 04 01 32 02 00 00 00 7F"));
    QVERIFY(sendAsIs("77 09 52 04 01 2B 25 00 FF FF BE"));
    const QStringList wanted { "rxL2MIIcounter, 5", "rxL2Good, 0", "delayT2T1_ToD, 8589934593", "UTCoffset, 37",
                               "clockVariance, 65535" };
    const QStringList stats = askUntil(op, "A04 get prtstat1", [&](const QStringList& l) {
        for (const QString& w : wanted) {
            if (!l.contains(w))
                return false;
        }
        return true;
    });
    QCOMPARE(stats.size(), 55);
    for (const QString& w : wanted)
        QVERIFY2(stats.contains(w), qPrintable(w + "\nnot in\n" + stats.join('\n')));
    const QStringList statsVerbose = ask(op, "A04 get portstat1");
    QCOMPARE(statsVerbose.size(), 55);
    for (int i = 0; i < stats.size(); ++i) {
        const QString key = stats.at(i).section(", ", 0, 0);
        QCOMPARE(statsVerbose.at(i), key + ", " + key + ", " + stats.at(i).section(", ", 1) + ", RO");
    }
    QVERIFY(statsVerbose.contains("rxL2MIIcounter, rxL2MIIcounter, 5, RO"));
    QVERIFY(statsVerbose.contains("rxL2Good, rxL2Good, 0, RO"));
    // Port 2: refused.
    QVERIFY(sendAsIs("77 09 52 04 02 31 01 00 00 00 98"));
    QVERIFY(zor.waitForLine("52 h GNSSCard error, wrong port number  2"));
    QCOMPARE(ask(op, "A04 get prtstat1"), stats);
    QCOMPARE(ask(op, "A04 get prtstat0").size(), 55);

    // The antenna monitor's thresholds and flags.
    QVERIFY(sendAsIs("77 08 57 04 00 0A 14 01 00 C3"));
    const QStringList antenna { "antKomConnect, ON", "thrGlonass, 10", "thrGPS, 20", "antKomEnable, ON",
                                "NoiseThrBan, OFF" };
    const QStringList noise = askUntil(op, "A04 get nostat", [&](const QStringList& l) { return l.mid(0, 5) == antenna; });
    QCOMPARE(noise.mid(0, 5), antenna);

    // The port listing: ports 0 and 1 only.
    const QStringList port0 = ask(op, "A04 get gnprt0");
    QCOMPARE(port0.size(), 8);
    QCOMPARE(port0.mid(0, 2), (QStringList { "speedCurr, NoConnection", "speedSet, Auto" }));
    QCOMPARE(ask(op, "A04 get gnprt2"), QStringList());
    QVERIFY(zor.waitForLine("GNSSCard getPort error, wrong portNum  2"));

    card.stop();
    op.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eGnssDetail)
#include "tst_e2e_gnssdetail.moc"
