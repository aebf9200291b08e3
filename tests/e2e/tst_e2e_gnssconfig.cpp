// The built controller in normal mode on a pseudo-terminal card bus with A04 (GNSS card) and A18 in
// its card inventory, the fake GNSS card in slot 4 answering and acknowledging, an operator and a
// security user logged in: an uploaded "ssuConfig.json" with a GNSS card object is pushed to the
// card as register frames in their order, a value that does not fit is refused with its line and no
// frame, and every network configuration of both ports is cleared, the valid ones written (a group
// with a refused value left out) and all of them read back, each read-back raising event 714. The GNSS card object of a "currConfig.json"
// that the controller wrote in emulator mode reads back without an error and is pushed likewise.

#include "e2eshelf.h"
#include "fakegnsscard.h"
#include "ptybus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QSignalSpy>

namespace {

const char* const Inventory = R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])";
const QByteArray HeaderEnd = "ZOR-003, SSU\r\n";
const QString FirstRead = "77 06 08 04 30 00 20 92"; // port 0, number 0, NET
const QString FirstClear = "77 06 08 04 30 00 10 02";

const char* const SsuConfig = R"([{"slot":"A04","cardType":"CardGNSS","serialNum":"G1",
 "mode":"MANUAL-2","measMode":"OFF","wtBan":"600","wtRT":"7 1280 5","power":"ON ON ON","priT":"1 2 3",
 "clkClass":"6 6 6","SMAmode":"ppsAnt","offsetTIE":"0","enableSSM":"OFF",
 "GNSSmodule":{"pdopMask":"2.57","antennaCableDelay":"0","SNR":"300","SNRmask":"0","elevationMask":"5","selSys":"GPS"},
 "AdvancedSet":{"AdvSetMode":"FixPnt","CoordSys":"LatLonAlt","AltInval":"ON","XLatFix":"-1","YLongFix":"0",
                "ZAltFix":"0","precFP":"0","minTAcc":"0","limLocPrec":"0"},
 "GNSSport0":{"speedSet":"100M","mtu":"1500","syncE":"ON","qlMode":"OFF","ptpClock":"MasterGnss","macAddress":"",
   "NetConfigs":[
     {"number":"16","NET":{"valid":"1","ip4":"10.9.9.9"}},
     {"number":"3","NET":{"valid":"1","ip4":"10.1.2.3","mask":"255.255.255.0","gateway":"10.1.2.254","ToS":"0"},
      "NTP":{"valid":"0","stratum":"0","serverRefId":""},
      "PTP":{"valid":"1","txMode":"Unicast","wayMode":"OneWay","syncMode":"OneStep","delayMechanism":"E2E",
             "domainNumber":"0","protocol":"Ipv4","ptpMode":"Master","clockId":"1","announceTimeout":"0",
             "syncInterval":"0","delayRequest":"0","pDelayRequest":"0","priority1":"40000","priority2":"7",
             "clockClass":"6","remoteMasterAddress":"","enableRemoteMAC":"OFF","remoteMasterMAC":""}},
     {"number":"5","NET":{"valid":"0","ToS":"0"},"NTP":{"stratum":"0"},"PTP":{"priority1":"300"}}]},
 "GNSSport1":{"speedSet":"Auto","mtu":"1500","syncE":"OFF","qlMode":"OFF","ptpClock":"Slave","macAddress":"",
   "NetConfigs":[]}},
 {"slot":"A18","cardType":"CardBM"}])";

using e2e::Operator;

QStringList withoutCrc(const QStringList& frames)
{
    QStringList out;
    for (const QString& f : frames)
        out << f.left(f.size() - 3);
    return out;
}

// The transfer's frames (sub-command 30h of slot 4) among `frames`, from the first one that is
// `start` on.
QStringList transfer(const QStringList& frames, const QString& start)
{
    QStringList out;
    for (const QString& f : frames) {
        if (out.isEmpty() && f != start)
            continue;
        if (f.startsWith("77 ") && f.mid(6, 8) == "08 04 30")
            out << f;
    }
    return out;
}

// The frames in the order each was first sent: a frame sent again because
// its answer or confirmation came late (a busy machine) adds nothing.
QStringList firstSendings(const QStringList& frames)
{
    QStringList out;
    for (const QString& f : frames) {
        if (!out.contains(f))
            out << f;
    }
    return out;
}

QString address(int port, int n)
{
    return QString("%1").arg(n * 16 + port, 2, 16, QChar('0')).toUpper();
}

// Serves events until the card has received `n` frames that `match`.
template <typename Match>
bool waitForFrames(FakeGnssCard& card, Match match, int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int count = 0;
        for (const QString& f : card.received())
            count += match(f) ? 1 : 0;
        if (count >= n)
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
}

// Sends the line that starts an upload and waits for its open answer.
bool openUpload(Operator& op, const QByteArray& line)
{
    op.client.sendLine(line);
    if (op.client.readUntil(line + "\r\n", 10000).isEmpty())
        return false;
    return !op.client.readUntil(HeaderEnd + "\r\n", 10000).isEmpty();
}

// A normal-mode controller with the fake GNSS card answering in slot 4,
// an operator and a security user logged in.
struct Shelf {
    Sandbox sandbox;
    quint16 port = 0;
    std::unique_ptr<ZorProcess> zor;
    OperatorClient op;
    Operator sec { {}, "security" };
    std::unique_ptr<PtyBus> bus;
    std::unique_ptr<FakeGnssCard> card;

    bool start(const char* address)
    {
        if (!e2e::prepareShelf(sandbox, Inventory, port, address))
            return false;
        zor.reset(new ZorProcess(sandbox));
        if (!zor->start({}) || !e2e::logIn(*zor, op, port) || !e2e::logInAs(*zor, sec, port, "security1"))
            return false;
        bus.reset(new PtyBus(sandbox));
        if (!bus->start() || !zor->waitForLine("Port ttymxc1 opened!", 5000))
            return false;
        card.reset(new FakeGnssCard(*bus));
        return true;
    }

    bool upload(const QByteArray& file)
    {
        if (!openUpload(sec, "set ssuConfig"))
            return false;
        sec.client.send("File size " + QByteArray::number(file.size()) + "\n" + file);
        return !sec.client.readUntil("Command complete\r\n", 15000).isEmpty();
    }
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestE2eGnssConfig : public QObject {
    Q_OBJECT
private slots:
    void pushToAnAnsweringCard();
    void currentConfigurationReadBack();
};

void TestE2eGnssConfig::currentConfigurationReadBack()
{
    // The emulated shelf writes its current configuration.
    QByteArray a04;
    {
        Sandbox sandbox;
        quint16 port = 0;
        QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port,
                                  loopback::E2eGnssConfigEmulated));
        ZorProcess zor(sandbox);
        QVERIFY(zor.start({ "emul" }));
        Operator sec { {}, "security" };
        QVERIFY(e2e::logInAs(zor, sec, port, "security1"));
        QTRY_VERIFY_WITH_TIMEOUT(
            (sec.client.sendLine("A04 get prm"), sec.client.readUntil(sec.prompt(), 15000)).contains("SMAmode, ppsPtp1"),
            20000);
        const QString path = sandbox.appDir() + "/currConfig.json";
        sec.client.sendLine("get ssuConfig");
        QVERIFY(!sec.client.readUntil(", ZOR-003, SSU\r\n\r\n", 15000).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path) && QJsonDocument::fromJson(readFile(path)).isArray(), 15000);
        for (const QJsonValue& v : QJsonDocument::fromJson(readFile(path)).array()) {
            if (v.toObject().value("slot").toString() == "A04")
                a04 = QJsonDocument(QJsonArray { v }).toJson();
        }
        sec.client.close();
        QVERIFY_STOPS(zor);
    }
    QVERIFY(a04.contains("\"CardGNSS\""));

    Shelf shelf;
    QVERIFY(shelf.start(loopback::E2eGnssConfig));
    shelf.card->start();
    QVERIFY(shelf.card->waitForReceived(FirstRead, 15000));
    QVERIFY(shelf.upload(a04));
    // The emulated card's SMA mode ppsPtp1 and TIE offset 22.
    QVERIFY(shelf.card->waitForReceived("77 05 08 04 38 03 A2", 30000));
    QVERIFY(shelf.card->waitForReceived("77 05 08 04 41 16 D6", 30000));
    QVERIFY(shelf.card->waitForReceived(FirstClear, 30000));
    QVERIFY(shelf.zor->indexOfLine("SMAmode ppsPtp1") >= 0);
    QCOMPARE(shelf.zor->countLines("JSON config error"), 0);
    QCOMPARE(shelf.zor->countLines("JSON error"), 0);

    shelf.card->stop();
    shelf.op.close();
    shelf.sec.client.close();
    QVERIFY_STOPS(*shelf.zor);
}

void TestE2eGnssConfig::pushToAnAnsweringCard()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, Inventory, port, loopback::E2eGnssConfig));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    OperatorClient op;
    QVERIFY(e2e::logIn(zor, op, port));
    Operator sec { {}, "security" };
    QVERIFY(e2e::logInAs(zor, sec, port, "security1"));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));
    FakeGnssCard card(bus);
    // Silent to the read-back of an arriving card until the push's first
    // clear has reached it: a read of that read-back may still be on the line
    // when the push begins, and an answer to it would serve the push's read
    // of the same group. The push's own reads follow its clears.
    card.setSilentToReads(true);
    card.start();
    QVERIFY(card.waitForReceived(FirstRead, 15000));

    QVERIFY(openUpload(sec, "set ssuConfig"));
    const QByteArray file(SsuConfig);
    sec.client.send("File size " + QByteArray::number(file.size()) + "\n" + file);
    QVERIFY(!sec.client.readUntil("Command complete\r\n", 15000).isEmpty());
    QVERIFY(card.waitForReceived(FirstClear, 30000));
    card.setSilentToReads(false);

    // The register frames in their order, one wtRT channel refused.
    const QStringList pushed { "77 05 08 04 05 11 CC",       "77 06 08 04 02 FF 78 FD", "77 06 08 04 02 01 01 57",
                               "77 06 08 04 02 03 01 7D",    "77 05 08 04 38 01 AC",    "77 06 08 04 09 19 00 43",
                               "77 08 08 04 12 02 00 03 00 C9", "77 08 08 04 13 FF FF FF FF 66",
                               "77 06 08 04 33 00 02 C1",    "77 06 08 04 35 00 DC A8", "77 06 08 04 34 00 01 DE",
                               "77 06 08 04 40 00 00 15",    "77 06 08 04 32 00 02 AA" };
    QVERIFY(card.waitForReceived(pushed.last(), 30000));
    const QStringList received = card.received();
    int at = received.indexOf(pushed.first());
    QVERIFY(at >= 0);
    for (const QString& frame : pushed) {
        const int next = received.indexOf(frame, at);
        QVERIFY2(next >= at, qPrintable(frame + " missing or out of order"));
        at = next;
    }
    const QStringList registers = received.filter(QRegularExpression("^77 .. 08 04 02 02 "));
    QCOMPARE(registers, QStringList()); // no frame for wtRT channel 2
    QVERIFY(zor.indexOfLine("JSON config error. Wrong wtRT value 1280") >= 0);
    // SNR 300 is refused: no frame of sub-register 0Ah, the others of the module go.
    QCOMPARE(received.filter(QRegularExpression("^77 05 08 04 0A ")), QStringList());
    QCOMPARE(received.filter(QRegularExpression("^77 05 08 04 0B 00 ")).size(), 1);
    QVERIFY(zor.indexOfLine("JSON config error. Wrong SNR value 300") >= 0);
    QVERIFY(zor.indexOfLine("JSON error, wrong net config number 16") >= 0);
    QVERIFY(zor.indexOfLine("JSON config error. Wrong priority1 value 40000") >= 0);
    QVERIFY(zor.indexOfLine("JSON config error. Wrong priority1 value 300") >= 0);

    // The transfer: 32 clears, the write of the one valid configuration
    // (NET alone: its PTP group, with priority1 40000 refused, is not
    // valid), then the 96 read-backs of the push, each frame first sent in
    // this order and each read-back ended once.
    // Each read-back the card answered in full raised event 714: in the
    // session and in "EventLog".
    const QString db = sandbox.appDir() + "/ssu.db";
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqlite(db, "SELECT count(*) FROM EventLog WHERE code = 714;"), QString("96"),
                              180000);
    QByteArray seen;
    QDeadlineTimer deadline(15000);
    while (seen.count(", 714,") < 96 && !deadline.hasExpired()) {
        QTest::qWait(20);
        seen += op.takeAll();
    }
    QCOMPARE(seen.count(", 714,"), 96);
    QVERIFY(waitForFrames(card, [](const QString& f) { return f == "77 03 5D 12 76"; },
                          card.received().count("77 03 5D 12 76") + 2, 30000));
    QStringList expected;
    for (int p = 0; p < 2; ++p) {
        for (int n = 0; n < 16; ++n)
            expected << QString("77 06 08 04 30 %1 10").arg(address(p, n));
    }
    expected << "77 0B 08 04 30 30 00 00 03 02 01 0A"
             << "77 0B 08 04 30 30 00 01 00 FF FF FF"
             << "77 0B 08 04 30 30 00 02 FE 02 01 0A"
             << "77 08 08 04 30 30 00 03 00";
    for (int p = 0; p < 2; ++p) {
        for (int n = 0; n < 16; ++n) {
            for (int kind = 0; kind < 3; ++kind)
                expected << QString("77 06 08 04 30 %1 2%2").arg(address(p, n)).arg(kind);
        }
    }
    QCOMPARE(withoutCrc(firstSendings(transfer(card.received(), FirstClear))), expected);
    QVERIFY(card.store().isValid(0, 3, FakeGnssStore::Net));
    QVERIFY(!card.store().isValid(0, 3, FakeGnssStore::Ptp));
    QCOMPARE(dbtest::sqlite(db, "SELECT count(*) FROM EventLog WHERE code = 714;"), QString("96"));
    QCOMPARE((seen + op.takeAll()).count(", 714,"), 96);

    card.stop();
    op.close();
    sec.client.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eGnssConfig)
#include "tst_e2e_gnssconfig.moc"
