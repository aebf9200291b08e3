// The sending side of a GNSS card's network configuration transfer, driven
// tick by tick and pass by pass without a worker: which group of which item
// a tick sends, the card's confirmations moving the items on, the release of
// an unconfirmed write as clear then write, the drop at the fourth timeout,
// a write with nothing to send, and the read-backs held back until every
// write is done.

#include "netconfqueue.h"
#include "netconftext.h"

#include "uartframe.h"

#include <QTest>
#include <QSignalSpy>
#include <QRegularExpression>

namespace {

constexpr int Slot = 4;
constexpr int TicksPerPass = 10;

// "port/number/NET NTP PTP" with each group as set, clear, done (0 or 1).
NetConfSendItem item(const QString& text)
{
    const QStringList v = text.split(QRegularExpression("[/ ]"));
    NetConfSendItem i;
    i.port = v.at(0).toInt();
    i.configNum = v.at(1).toInt();
    const auto flag = [&v](int group, int at) { return v.at(2 + group).at(at) == '1'; };
    i.netSet = flag(0, 0);
    i.netClear = flag(0, 1);
    i.netDone = flag(0, 2);
    i.ntpSet = flag(1, 0);
    i.ntpClear = flag(1, 1);
    i.ntpDone = flag(1, 2);
    i.ptpSet = flag(2, 0);
    i.ptpClear = flag(2, 1);
    i.ptpDone = flag(2, 2);
    return i;
}

// The card's confirmation: 77 05 69 s a (F0h write, A0h clear + kind).
QByteArray confirmation(int port, int configNum, int kind, bool clear)
{
    QByteArray f = QByteArray::fromHex("7705690400 0000");
    f[4] = char(configNum * 16 + port);
    f[5] = char((clear ? 0xA0 : 0xF0) + kind);
    return uart::withCrc(f);
}

QString sendText(int port, int configNum, int kind, bool clear)
{
    return QString("%1 %2/%3/%4").arg(clear ? "clear" : "write").arg(port).arg(configNum).arg(netconf::kindName(kind));
}

// One card's transfer as the worker drives it: a tick takes the write or
// clear and, with nothing to send for it, marks it unsent; a pass ages the
// unconfirmed one. The card confirms from send number `confirmFrom` on.
struct Shelf {
    GNSSCard gnss;
    int confirmFrom = 1;
    QStringList unsendable; // "port/number/kind": a write of it sends no frame
    QStringList sent;
    QStringList reads;
    int expired = 0;
    QStringList dropped;
    QByteArrayList pending;
    int ticks = 0;

    void tick()
    {
        for (const QByteArray& f : qAsConst(pending)) {
            NetConfRequest answer;
            gnss.parseNetworkConfiguration(f, answer);
        }
        pending.clear();
        NetConfSendItem i;
        int kind = 0;
        bool clear = false;
        if (netconf::takeSend(gnss, i, kind, clear)) {
            if (!clear && unsendable.contains(QString("%1/%2/%3").arg(i.port).arg(i.configNum).arg(kind))) {
                netconf::markUnsent(gnss, i.port, i.configNum, kind, clear);
            } else {
                sent << sendText(i.port, i.configNum, kind, clear);
                if (sent.size() >= confirmFrom)
                    pending << confirmation(i.port, i.configNum, kind, clear);
            }
        }
        NetConfRequest r;
        if (netconf::takeReadRequest(gnss, r))
            reads << QString("%1/%2/%3").arg(r.port).arg(r.configNum).arg(r.kind);
    }
    void pass()
    {
        NetConfSendItem d;
        int kind = -1;
        switch (netconf::ageSend(gnss, d, kind)) {
        case netconf::SendAge::Waiting:
            break;
        case netconf::SendAge::Expired:
            ++expired;
            break;
        case netconf::SendAge::Dropped:
            ++expired;
            dropped << QString("%1/%2/%3").arg(d.port).arg(d.configNum).arg(netconf::kindName(kind));
            break;
        }
    }
    void run(int count)
    {
        for (int i = 0; i < count; ++i) {
            tick();
            if (++ticks % TicksPerPass == 0)
                pass();
        }
    }
};

} // namespace

class TestNetConfSend : public QObject {
    Q_OBJECT
private slots:
    void takeSend_data();
    void takeSend();
    void confirmedClearThenWrite();
    void silentCardDropsAfterFourSends();
    void writeReleasedAsClearThenWrite();
    void confirmedAtTheFourthSend();
    void nothingToSendFinishesTheGroup();
    void readBacksWaitForTheWrites();
};

void TestNetConfSend::takeSend_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QString>("taken"); // empty: nothing
    QTest::addColumn<QStringList>("after");

    QTest::newRow("empty") << QStringList() << 0 << "" << QStringList();
    QTest::newRow("NET both flags: clear first") << QStringList { "1/2/110 001 001" } << 0 << "clear 1/2/NET"
                                                 << QStringList { "1/2/110 001 001" };
    QTest::newRow("NET write") << QStringList { "1/2/100 001 001" } << 0 << "write 1/2/NET"
                               << QStringList { "1/2/100 001 001" };
    QTest::newRow("NTP write after NET done") << QStringList { "0/3/001 100 100" } << 0 << "write 0/3/NTP"
                                              << QStringList { "0/3/001 100 100" };
    QTest::newRow("PTP clear") << QStringList { "0/3/001 001 010" } << 0 << "clear 0/3/PTP"
                               << QStringList { "0/3/001 001 010" };
    QTest::newRow("a confirmation waits: nothing, finished removed")
        << QStringList { "0/0/001 001 001", "1/2/110 001 001" } << 1 << "" << QStringList { "1/2/110 001 001" };
    QTest::newRow("finished and idle items removed, the rest in order")
        << QStringList { "0/0/001 001 001", "0/1/000 000 000", "0/2/001 010 001", "0/3/100 001 001" } << 0
        << "clear 0/2/NTP" << QStringList { "0/2/001 010 001", "0/3/100 001 001" };
}

void TestNetConfSend::takeSend()
{
    QFETCH(QStringList, before);
    QFETCH(int, waiting);
    QFETCH(QString, taken);
    QFETCH(QStringList, after);
    GNSSCard g;
    for (const QString& t : before)
        g.lNetConfSend << item(t);
    g.waitConfirmCounter = waiting;
    NetConfSendItem i;
    int kind = -1;
    bool clear = false;
    const bool took = netconf::takeSend(g, i, kind, clear);
    QCOMPARE(took ? sendText(i.port, i.configNum, kind, clear) : QString(), taken);
    QCOMPARE(netconftext::items(g), after);
    QCOMPARE(g.waitConfirmCounter, waiting + (took ? 1 : 0));
}

void TestNetConfSend::confirmedClearThenWrite()
{
    Shelf s;
    s.gnss.lNetConfSend << item("1/2/110 001 001") << item("0/3/001 100 001");
    s.run(20);
    QCOMPARE(s.sent, (QStringList { "clear 1/2/NET", "write 1/2/NET", "write 0/3/NTP" }));
    QVERIFY(s.gnss.lNetConfSend.isEmpty());
    QCOMPARE(s.gnss.waitConfirmCounter, 0);
    QCOMPARE(s.expired, 0);
}

void TestNetConfSend::silentCardDropsAfterFourSends()
{
    Shelf s;
    s.confirmFrom = 99;
    s.gnss.lNetConfSend << item("1/2/010 001 001") << item("0/3/001 100 001");
    s.run(12 * TicksPerPass + 1);
    // Three passes without confirmation each, four sends of the clear, then
    // the next item, which is dropped in turn.
    QCOMPARE(s.sent.mid(0, 5), (QStringList { "clear 1/2/NET", "clear 1/2/NET", "clear 1/2/NET", "clear 1/2/NET",
                                              "write 0/3/NTP" }));
    QCOMPARE(s.dropped.first(), QString("1/2/NET"));
    s.run(12 * TicksPerPass);
    QCOMPARE(s.dropped, (QStringList { "1/2/NET", "0/3/NTP" }));
    QCOMPARE(s.expired, 8);
    QVERIFY(s.gnss.lNetConfSend.isEmpty());
    QCOMPARE(s.gnss.waitConfirmCounter, 0);
    QCOMPARE(s.sent.size(), 8);
}

void TestNetConfSend::writeReleasedAsClearThenWrite()
{
    Shelf s;
    s.confirmFrom = 99;
    s.gnss.lNetConfSend << item("0/5/001 001 100");
    s.run(3 * TicksPerPass);
    QCOMPARE(s.expired, 1);
    QCOMPARE(netconftext::items(s.gnss), QStringList { "0/5/001 001 110" });
    s.run(TicksPerPass);
    QCOMPARE(s.sent, (QStringList { "write 0/5/PTP", "clear 0/5/PTP" }));
    // Now confirmed: the clear, then the write goes.
    s.confirmFrom = 1;
    s.run(3 * TicksPerPass);
    QCOMPARE(s.sent, (QStringList { "write 0/5/PTP", "clear 0/5/PTP", "clear 0/5/PTP", "write 0/5/PTP" }));
    QVERIFY(s.gnss.lNetConfSend.isEmpty());
    QVERIFY(s.dropped.isEmpty());

    // A NET write released: its clear empties the whole configuration.
    GNSSCard g;
    g.lNetConfSend << item("0/0/100 100 001");
    g.waitConfirmCounter = 1;
    NetConfSendItem d;
    int kind = -1;
    QCOMPARE(netconf::ageSend(g, d, kind), netconf::SendAge::Waiting);
    QCOMPARE(netconf::ageSend(g, d, kind), netconf::SendAge::Waiting);
    QCOMPARE(netconf::ageSend(g, d, kind), netconf::SendAge::Expired);
    QCOMPARE(netconftext::items(g), QStringList { "0/0/110 100 001" });
    QCOMPARE(g.waitConfirmCounter, 0);
    QCOMPARE(g.confirmWaitTime, 0);
}

void TestNetConfSend::confirmedAtTheFourthSend()
{
    Shelf s;
    s.confirmFrom = 4;
    s.gnss.lNetConfSend << item("1/2/010 001 001");
    s.run(15 * TicksPerPass);
    QCOMPARE(s.sent, (QStringList { "clear 1/2/NET", "clear 1/2/NET", "clear 1/2/NET", "clear 1/2/NET" }));
    QCOMPARE(s.expired, 3);
    QVERIFY(s.dropped.isEmpty());
    QVERIFY(s.gnss.lNetConfSend.isEmpty());
}

void TestNetConfSend::nothingToSendFinishesTheGroup()
{
    Shelf s;
    s.unsendable << "0/3/1";
    s.gnss.lNetConfSend << item("0/3/001 100 001") << item("0/4/001 001 100");
    s.run(3);
    QCOMPARE(s.sent, QStringList { "write 0/4/PTP" });
    QVERIFY(s.gnss.lNetConfSend.isEmpty());
    QCOMPARE(s.expired, 0);

    GNSSCard g;
    g.lNetConfSend << item("0/3/010 100 001");
    g.waitConfirmCounter = 1;
    netconf::markUnsent(g, 0, 3, 0, true);
    QCOMPARE(netconftext::items(g), QStringList { "0/3/001 100 001" });
    QCOMPARE(g.waitConfirmCounter, 0);
}

void TestNetConfSend::readBacksWaitForTheWrites()
{
    Shelf s;
    s.gnss.lNetConfSend << item("1/2/110 001 001");
    for (int k = 0; k < 3; ++k) {
        NetConfRequest r;
        r.slot = Slot;
        r.port = 1;
        r.configNum = 2;
        r.kind = k;
        r.partsLeft = netconf::partsOf(k);
        s.gnss.lNetConfReq << r;
    }
    s.run(1);
    QCOMPARE(s.reads, QStringList());
    s.run(1);
    QCOMPARE(s.reads, QStringList());
    // The write is confirmed at the third tick: the finished item goes, and
    // the first read request with it.
    s.run(2);
    QCOMPARE(s.sent, (QStringList { "clear 1/2/NET", "write 1/2/NET" }));
    QCOMPARE(s.reads, QStringList { "1/2/0" });
}

QTEST_GUILESS_MAIN(TestNetConfSend)
#include "tst_netconfsend.moc"
