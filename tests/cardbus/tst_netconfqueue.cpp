// The read-back queue of a GNSS card's network configurations, driven tick
// by tick and pass by pass without a worker: queuing the 96 groups, the one
// request of a tick, the release of an unanswered request and its drop at
// the fourth timeout, a card that answers every part, some or none, and the
// loss and return of a card.

#include "netconfqueue.h"

#include "uartframe.h"

#include <QTest>
#include <QSignalSpy>
#include <QRegularExpression>

namespace {

constexpr int Slot = 4;
constexpr int TicksPerPass = 10;

QStringList repeated(int n, const QString& text)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

QString requestText(const NetConfRequest& r)
{
    return QString("%1/%2/%3/%4/%5").arg(r.port).arg(r.configNum).arg(r.kind).arg(r.partsLeft).arg(r.isReq);
}

QStringList requests(const GNSSCard& g)
{
    QStringList out;
    for (const NetConfRequest& r : g.lNetConfReq)
        out << requestText(r);
    return out;
}

NetConfRequest request(const QString& text)
{
    const QStringList v = text.split('/');
    NetConfRequest r;
    r.slot = Slot;
    r.port = v.at(0).toInt();
    r.configNum = v.at(1).toInt();
    r.kind = v.at(2).toInt();
    r.partsLeft = v.at(3).toInt();
    r.isReq = v.at(4).toInt() != 0;
    return r;
}

// The 96 entries of a read-back in their order.
QStringList readBack()
{
    QStringList out;
    for (int port = 0; port < 2; ++port) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int n = 0; n < 16; ++n)
                out << QString("%1/%2/%3/%4/1").arg(port).arg(n).arg(kind).arg(kind == 0 ? 4 : kind == 1 ? 1 : 8);
        }
    }
    return out;
}

// The parts a card answers a read with, all valid and zero.
QList<QByteArray> answerParts(int port, int configNum, int kind)
{
    QList<QByteArray> out;
    const int parts = netconf::partsOf(kind);
    for (int part = 0; part < parts; ++part) {
        QByteArray f = QByteArray::fromHex("7700690400");
        f[4] = char(configNum * 16 + port);
        f.append(char(0x10 + kind));
        if (kind == 1)
            f.append(QByteArray(5, '\0'));
        else
            f.append(char(part)).append(QByteArray(kind == 0 && part == 3 ? 1 : 4, '\0'));
        f.append('\0');
        f[1] = char(f.size() - 2);
        out << uart::withCrc(f);
    }
    return out;
}

// One GNSS card's queue as the worker drives it: a tick takes the read
// request; a pass queues the read-back when asked to and ages the request in
// flight. The card answers the first `answered` parts of each request, and
// only from send number `answerFrom` on.
struct Shelf {
    GNSSCard gnss;
    int answered = 99;
    int answerFrom = 1;
    QStringList sent; // "port/number/kind"
    QStringList dropped;
    QByteArrayList pending; // parts on their way to the next tick

    void tick()
    {
        for (const QByteArray& f : qAsConst(pending)) {
            NetConfRequest answer;
            gnss.parseNetworkConfiguration(f, answer);
        }
        pending.clear();
        NetConfRequest r;
        if (!netconf::takeReadRequest(gnss, r))
            return;
        sent << QString("%1/%2/%3").arg(r.port).arg(r.configNum).arg(r.kind);
        if (sent.size() >= answerFrom)
            pending = answerParts(r.port, r.configNum, r.kind).mid(0, answered);
    }
    void pass()
    {
        if (gnss.readNetConf)
            netconf::fillReadBack(gnss, Slot);
        gnss.readNetConf = false;
        NetConfRequest d;
        if (netconf::ageReadRequest(gnss, d))
            dropped << QString("%1/%2/%3").arg(d.port).arg(d.configNum).arg(d.kind);
    }
    // Ticks with a pass after every tenth, as the polling cycle runs them.
    void run(int count)
    {
        for (int i = 0; i < count; ++i) {
            tick();
            if (++ticks % TicksPerPass == 0)
                pass();
        }
    }
    int ticks = 0;
};

} // namespace

class TestNetConfQueue : public QObject {
    Q_OBJECT
private slots:
    void texts();
    void fill_data();
    void fill();
    void takeRequest_data();
    void takeRequest();
    void cardAnswersAll();
    void silentCardDropsEachRequest();
    void answeredAtTheFourthSend();
    void partAnswerKeepsTheRequestFirst();
    void lossAndReturn();
};

void TestNetConfQueue::texts()
{
    QCOMPARE(netconf::kindName(0), QString("NET"));
    QCOMPARE(netconf::kindName(1), QString("NTP"));
    QCOMPARE(netconf::kindName(2), QString("PTP"));
    QCOMPARE(netconf::kindName(3), QString());
    QCOMPARE(netconf::kindName(-1), QString());
    QCOMPARE(netconf::eventText(3, 0), QString("3, NET"));
    QCOMPARE(netconf::eventText(15, 2), QString("15, PTP"));
    QCOMPARE(netconf::eventText(0, 7), QString("0, "));
}

void TestNetConfQueue::fill_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("inFlightAfter"); // the age follows it: 0 when it went to 0, else kept

    const QStringList all = readBack();
    QTest::newRow("empty") << QStringList() << 0 << all << 0;
    QTest::newRow("a second call replaces the first") << all << 1 << all << 0;
    QTest::newRow("a read-back half done")
        << all.mid(40).replaceInStrings(QRegularExpression("^1/3/0/4/1$"), "1/3/0/2/1") << 1 << all << 0;
    QTest::newRow("the requests of a change stay first, in their order")
        << QStringList { "1/3/0/4/0", "0/0/0/4/1", "0/2/2/8/0", "1/1/1/1/1" } << 1
        << QStringList { "1/3/0/4/0", "0/2/2/8/0" } + all << 1;
    QTest::newRow("the request of a change behind a read-back")
        << QStringList { "0/0/0/3/1", "1/3/0/4/0" } << 1 << QStringList { "1/3/0/4/0" } + all << 0;
}

void TestNetConfQueue::fill()
{
    QFETCH(QStringList, before);
    QFETCH(int, inFlight);
    QFETCH(QStringList, after);
    QFETCH(int, inFlightAfter);

    GNSSCard g;
    for (const QString& r : before)
        g.lNetConfReq << request(r);
    g.netConfReqInFlight = inFlight;
    g.netConfReqAge = 1;
    netconf::fillReadBack(g, Slot);
    QCOMPARE(requests(g), after);
    QCOMPARE(g.netConfReqInFlight, inFlightAfter);
    QCOMPARE(g.netConfReqAge, inFlightAfter == inFlight ? 1 : 0);
    for (const NetConfRequest& r : g.lNetConfReq) {
        if (r.isReq) {
            QCOMPARE(r.slot, Slot);
            QCOMPARE(r.timeouts, 0);
            QCOMPARE(r.confirmCode, 0);
            QVERIFY(!r.valid && !r.completed);
        }
    }
}

void TestNetConfQueue::takeRequest_data()
{
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<bool>("writeWaits");
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<bool>("readNetConf");
    QTest::addColumn<QString>("sent"); // empty: none

    const QStringList two { "0/5/1/1/1", "1/3/0/4/0" };
    QTest::newRow("the first entry") << two << false << 0 << false << "0/5/1/1/1";
    QTest::newRow("nothing queued") << QStringList() << false << 0 << false << "";
    QTest::newRow("a write waits") << two << true << 0 << false << "";
    QTest::newRow("a read in flight") << two << false << 1 << false << "";
    QTest::newRow("a read-back about to be queued anew") << two << false << 0 << true << "";
}

void TestNetConfQueue::takeRequest()
{
    QFETCH(QStringList, queue);
    QFETCH(bool, writeWaits);
    QFETCH(int, inFlight);
    QFETCH(bool, readNetConf);
    QFETCH(QString, sent);

    GNSSCard g;
    for (const QString& r : queue)
        g.lNetConfReq << request(r);
    if (writeWaits)
        g.lNetConfSend << NetConfSendItem();
    g.netConfReqInFlight = inFlight;
    g.readNetConf = readNetConf;
    NetConfRequest r;
    const bool taken = netconf::takeReadRequest(g, r);
    QCOMPARE(taken ? requestText(r) : QString(), sent);
    QCOMPARE(g.netConfReqInFlight, inFlight + (taken ? 1 : 0));
    QCOMPARE(requests(g), queue); // the entry stays first until answered
}

void TestNetConfQueue::cardAnswersAll()
{
    Shelf s;
    s.gnss.readNetConf = true;
    s.pass();
    QCOMPARE(s.gnss.lNetConfReq.size(), 96);
    s.run(400);
    QStringList wanted;
    for (const QString& r : readBack())
        wanted << r.section('/', 0, 2);
    QCOMPARE(s.sent, wanted);
    QVERIFY(s.gnss.lNetConfReq.isEmpty());
    QCOMPARE(s.gnss.netConfReqInFlight, 0);
    QVERIFY(s.dropped.isEmpty());
    // Each group was stored, valid.
    for (int port = 0; port < 2; ++port) {
        for (const GnssNetConfig& c : s.gnss.ports.at(port).netConfigs)
            QVERIFY(c.netValid && c.ntpValid && c.ptpValid);
    }
}

void TestNetConfQueue::silentCardDropsEachRequest()
{
    Shelf s;
    s.answered = 0;
    s.gnss.readNetConf = true;
    s.pass();
    // The request goes out, is released every second pass, and the fourth
    // timeout drops it; the next request follows at the next tick.
    s.run(8 * TicksPerPass);
    QCOMPARE(s.sent, repeated(4, "0/0/0"));
    QCOMPARE(s.dropped, QStringList { "0/0/0" });
    QCOMPARE(s.gnss.netConfReqInFlight, 0);
    QCOMPARE(s.gnss.lNetConfReq.size(), 95);
    QCOMPARE(requestText(s.gnss.lNetConfReq.first()), QString("0/1/0/4/1"));
    s.run(1);
    QCOMPARE(s.sent.last(), QString("0/1/0"));
    QCOMPARE(s.sent.size(), 5);
    // Two seconds between the sends: each release takes two passes.
    s.run(8 * TicksPerPass - 1);
    QCOMPARE(s.sent.mid(4), repeated(4, "0/1/0"));
    QCOMPARE(s.dropped, (QStringList { "0/0/0", "0/1/0" }));
}

void TestNetConfQueue::answeredAtTheFourthSend()
{
    Shelf s;
    s.answerFrom = 4;
    s.gnss.lNetConfReq << request("1/3/0/4/0") << request("1/4/1/1/0");
    s.run(8 * TicksPerPass);
    QCOMPARE(s.sent, (QStringList { "1/3/0", "1/3/0", "1/3/0", "1/3/0", "1/4/1" }));
    QVERIFY(s.dropped.isEmpty());
    QVERIFY(s.gnss.lNetConfReq.isEmpty());
}

void TestNetConfQueue::partAnswerKeepsTheRequestFirst()
{
    // Three of the four NET parts: the request stays first and goes again;
    // the resend's parts complete it.
    Shelf s;
    s.answered = 3;
    s.gnss.lNetConfReq << request("0/2/0/4/0") << request("0/2/1/1/0");
    s.run(2 * TicksPerPass);
    QCOMPARE(s.sent.value(0), QString("0/2/0"));
    QCOMPARE(requests(s.gnss).value(0), QString("0/2/0/1/0"));
    s.run(4 * TicksPerPass);
    QCOMPARE(s.sent.mid(0, 3), (QStringList { "0/2/0", "0/2/0", "0/2/1" }));
    QVERIFY(s.dropped.isEmpty());
    QVERIFY(s.gnss.lNetConfReq.isEmpty());
}

void TestNetConfQueue::lossAndReturn()
{
    Shelf s;
    s.answered = 0;
    s.gnss.lNetConfReq << request("1/3/0/4/0");
    s.gnss.readNetConf = true;
    s.pass();
    s.run(3);
    QCOMPARE(s.sent, QStringList { "1/3/0" });

    // Lost: the reset zeroes the counters and keeps both lists.
    s.gnss.reset();
    QCOMPARE(s.gnss.netConfReqInFlight, 0);
    QCOMPARE(s.gnss.lNetConfReq.size(), 97);

    // Back: the card asks for a read-back; nothing is sent until the pass
    // of the tenth tick has queued it.
    s.answered = 99;
    s.gnss.readNetConf = true;
    s.sent.clear();
    s.run(TicksPerPass - s.ticks);
    QVERIFY(s.sent.isEmpty());
    QCOMPARE(requests(s.gnss), QStringList { "1/3/0/4/0" } + readBack());
    s.run(400);
    QStringList wanted { "1/3/0" };
    for (const QString& r : readBack())
        wanted << r.section('/', 0, 2);
    QCOMPARE(s.sent, wanted);
    QVERIFY(s.dropped.isEmpty());
}

QTEST_APPLESS_MAIN(TestNetConfQueue)
#include "tst_netconfqueue.moc"
