// The GNSS write codes through the worker manager's wiring, on a
// pseudo-terminal bus in normal mode: A04 (GNSS) and A18 in the card
// inventory, the fake GNSS card in slot 4 and an operator logged in over
// TCP. Once the card's arrival read-back is over, the codes are given to the
// running card bus worker: 111 and 117 put their frame on the bus; a NET
// configuration set by 112 is cleared and written group by group, confirmed
// by the card and read back (event 714 to the session, the event log and the
// card model); with the card silent to writes the clear goes four times and
// is given up with event 726; 113 follows a refused 112 at once; refused
// codes answer "Error" alone and queue nothing, so the card keeps what it
// holds.

#include "dbtest.h"
#include "loopback.h"
#include "fakegnsscard.h"
#include "logcapture.h"
#include "operatorclient.h"
#include "portprocess.h"
#include "ptybus.h"
#include "sandbox.h"
#include "shippeddb.h"
#include "threadmanager.h"
#include "uartframe.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

namespace {

const char* const Inventory = R"([{"slot":"A04","cardType":"CardGNSS"},{"slot":"A18","cardType":"CardBM"}])";
const QByteArray Prompt = "operator@SSU-> ";
const QStringList NetWrite { "77 06 08 04 30 21 10 B9", "77 0B 08 04 30 21 00 00 03 02 01 0A 70",
                             "77 0B 08 04 30 21 00 01 00 FF FF FF D2", "77 0B 08 04 30 21 00 02 FE 02 01 0A 49",
                             "77 08 08 04 30 21 00 03 00 9D" };
const QStringList ReadBack { "77 06 08 04 30 21 20 29", "77 06 08 04 30 21 21 2E", "77 06 08 04 30 21 22 27" };

// Port 1, number 15, PTP: the last request of the arrival read-back.
QString lastRead()
{
    return QString::fromLatin1(uart::withCrc(QByteArray::fromHex("77060804 30F12200")).toHex(' ').toUpper());
}

QStringList mid(const QStringList& list, int from)
{
    return list.mid(from);
}

// Serves events until the card has received `frame` `n` times in all.
bool waitForCount(FakeGnssCard& card, const QString& frame, int n, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return card.received().count(frame) >= n; }, timeoutMs);
}

} // namespace

// Receives the card bus worker's answers in the test thread, queued.
class AnswerRelay : public QObject {
    Q_OBJECT
signals:
    void result(qintptr sockId, QString strData, int slot, int command, QStringList lData);
};

class TestThreadManagerGnssWrite : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writeCodesAndConfirmedTransfer();
    void transferToASilentCard();

private:
    // The answer lines of one code given to the worker.
    QStringList run(int command, int chan, const QStringList& words);
    // The controller's workers on a pseudo-terminal bus, an operator logged
    // in and the card's arrival read-back drained; what did not happen when
    // it fails.
    QString start();

    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<PtyBus> bus;
    std::unique_ptr<ThreadManager> manager;
    std::unique_ptr<FakeGnssCard> card;
    std::unique_ptr<AnswerRelay> relay;
    std::unique_ptr<QSignalSpy> answers;
    OperatorClient* op = nullptr;
    PortProcess* worker = nullptr;
    QString db;
};

void TestThreadManagerGnssWrite::init()
{
    op = new OperatorClient;
}

void TestThreadManagerGnssWrite::cleanup()
{
    if (card)
        card->stop();
    op->close();
    delete op;
    op = nullptr;
    answers.reset();
    relay.reset();
    manager.reset();
    card.reset();
    bus.reset();
    log.reset();
    sandbox.reset();
}

QString TestThreadManagerGnssWrite::start()
{
    sandbox.reset(new Sandbox);
    const quint16 port = prepareShippedDb(*sandbox, loopback::ThreadManagerGnssWrite);
    db = sandbox->appDir() + "/ssu.db";
    if (port == 0)
        return "no database with a free port in the sandbox";
    if (!sandbox->writeFile("app/cardsConfig.json", Inventory))
        return "no card plan in the sandbox";
    bus.reset(new PtyBus(*sandbox));
    if (!bus->start())
        return "the pseudo-terminal bus did not start";
    log.reset(new LogCapture(false));

    manager.reset(new ThreadManager(false));
    worker = qobject_cast<PortProcess*>(manager->workers().at(2));
    if (!worker)
        return "no card bus worker";
    relay.reset(new AnswerRelay);
    connect(worker, &PortProcess::sCommandResult, relay.get(), &AnswerRelay::result);
    answers.reset(new QSignalSpy(relay.get(), &AnswerRelay::result));
    if (!log->waitFor("Port ttymxc1 opened!", 60000))
        return "the card bus port was not opened";
    if (!log->waitFor("Server started!", 60000))
        return "the TCP server did not start";
    if (!op->connectTo(port, 20000) || op->readUntil("Login: ", 20000).isEmpty())
        return "no login prompt on the TCP port";
    op->sendLine("operator");
    if (op->readUntil("Password: ", 20000).isEmpty())
        return "no password prompt";
    op->sendLine("operator1");
    if (op->readUntil(Prompt, 20000).isEmpty())
        return "no prompt after the login";

    card.reset(new FakeGnssCard(*bus));
    card->start();
    // The arrival read-back drained: its last request answered, and a few
    // passes more.
    if (!card->waitForReceived(lastRead(), 180000))
        return "the card's arrival read-back did not reach its last request";
    return QString();
}

QStringList TestThreadManagerGnssWrite::run(int command, int chan, const QStringList& words)
{
    const int before = answers->count();
    PortProcess* w = worker;
    QMetaObject::invokeMethod(
        w, [w, command, chan, words] { w->onCommand(41, "cmd", command, 4, chan, words); }, Qt::QueuedConnection);
    // Answers to the session's own commands can still be on their way to the
    // relay: the one that counts is the first for this code and this caller.
    int found = -1;
    const bool answered = QTest::qWaitFor(
        [&] {
            for (int i = before; i < answers->count() && found < 0; ++i) {
                const QList<QVariant>& args = answers->at(i);
                if (args.at(0).value<qintptr>() == 41 && args.at(3).toInt() == command)
                    found = i;
            }
            return found >= 0;
        },
        30000);
    if (!answered)
        return { "(no answer)" };
    return answers->at(found).at(4).toStringList();
}

void TestThreadManagerGnssWrite::writeCodesAndConfirmedTransfer()
{
    const QString failed = start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    int seen = card->received().size();

    QCOMPARE(run(111, 0, { "gps", "GLONASS" }), QStringList { "Command complete" });
    QVERIFY(card->waitForReceived("77 05 08 04 0C 03 0F"));
    QVERIFY(log->contains("77 05 08 04 0C 03 00"));
    QCOMPARE(run(111, 0, { "GPS", "Beidu" }), (QStringList { "Wrong GNSS value2!", "Error" }));
    QCOMPARE(run(117, 0, { "FixPnt" }), QStringList { "Command complete" });
    QVERIFY(card->waitForReceived("77 08 08 04 12 02 00 00 00 F6"));
    QCOMPARE(run(117, 3, { "FixPnt" }), QStringList { "Error" });
    QCOMPARE(card->received().count("77 05 08 04 0C 03 0F"), 1);
    for (const QString& f : mid(card->received(), seen))
        QVERIFY2(!f.startsWith("77 05 08 04 0C 01") && !f.startsWith("77 05 08 04 0C 05"), qPrintable(f));

    seen = card->received().size();
    op->takeAll();
    QCOMPARE(run(112, 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,0" }),
             (QStringList { "Command complete", "Command complete" }));
    const QByteArray trap = "TRAP, A04, CardGNSS, GNSS network configuration read back, 714, NOT_ALARM, chan 1, 2, ";
    QVERIFY(!op->readUntil(trap + "PTP\r\n", 60000).isEmpty());
    QStringList sent;
    for (const QString& f : mid(card->received(), seen)) {
        if (f.startsWith("77 ") && f.mid(6, 8) == "08 04 30")
            sent << f;
    }
    QCOMPARE(sent, NetWrite + ReadBack);
    QVERIFY(card->store().isValid(1, 2, FakeGnssStore::Net));
    QCOMPARE(log->count("GNSS WAIT_CONFIRM EXPIRED"), 0);

    const QString query = "SELECT sec_beg = sec_end, sec_beg > 0, slot, type, code, chan, text FROM EventLog "
                          "WHERE code = 714 ORDER BY rowid;";
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, query),
                              (QStringList { "1|1|4|7|714|1|2, NET", "1|1|4|7|714|1|2, NTP", "1|1|4|7|714|1|2, PTP" }),
                              15000);
    op->takeAll();
    op->sendLine("A04 get netcfg1 2");
    const QByteArray listing = op->readUntil(Prompt, 5000);
    QVERIFY2(listing.contains("ip4, 10.1.2.3\r\n"), listing.constData());

    // A refused NTP value: nothing stored, nothing queued, "Error" alone; a
    // clear behind it goes out at once.
    QCOMPARE(run(112, 0, { "3", "1", "5,abc" }), QStringList { "Error" });
    QCOMPARE(run(113, 0, { "4", "2" }), QStringList { "Command complete" });
    QVERIFY(card->waitForReceived("77 06 08 04 30 40 12 57", 15000));
    // Its read-back, answered, and the passes after it.
    const QString status = "77 03 5D 12 76";
    QVERIFY(card->waitForReceived("77 06 08 04 30 40 22 C7", 15000));
    QVERIFY(waitForCount(*card, status, card->received().count(status) + 3));

    // Refused codes: nothing queued. A refused NET value above all must not
    // clear what the card holds.
    seen = card->received().size();
    QCOMPARE(run(112, 1, { "2", "5", "1,2" }), QStringList { "Error" });
    QCOMPARE(run(113, 2, { "2", "0" }), QStringList { "Error" });
    QCOMPARE(run(113, 0, { "16", "0" }), QStringList { "Error" });
    QCOMPARE(run(113, 0, { "2", "3" }), QStringList { "Error" });
    QCOMPARE(run(112, 1, { "2", "0", "10.1.2.9,255.255.255.0,10.1.2.254,300" }), QStringList { "Error" });
    QCOMPARE(run(112, 1, { "2", "0", "10.1.2.9,255.255.255.0,10.1.2.254" }), QStringList { "Error" });
    QCOMPARE(run(112, 1, { "2", "x", "10.1.2.9,255.255.255.0,10.1.2.254,0" }), QStringList { "Error" });
    QCOMPARE(run(112, 1, { "2", "0", "10.1.2,255.255.255.0,10.1.2.254,0" }), QStringList { "Error" });
    // Passes enough for anything queued to go out.
    QVERIFY(waitForCount(*card, status, card->received().count(status) + 4));
    for (const QString& f : mid(card->received(), seen))
        QVERIFY2(f.mid(6, 8) != "08 04 30", qPrintable(f));
    QCOMPARE(card->received().count(NetWrite.first()), 1);
    QVERIFY(card->store().isValid(1, 2, FakeGnssStore::Net));
    QCOMPARE(card->store().parts(1, 2, FakeGnssStore::Net).value(0), QByteArray::fromHex("000302010A"));
}

void TestThreadManagerGnssWrite::transferToASilentCard()
{
    const QString failed = start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    card->setSilentToWrites(true);
    const int seen = card->received().size();
    op->takeAll();
    QCOMPARE(run(112, 1, { "2", "0", "10.1.2.3,255.255.255.0,10.1.2.254,0" }),
             (QStringList { "Command complete", "Command complete" }));
    const QByteArray trap = "TRAP, A04, CardGNSS, GNSS configuration transfer failed, 726, MINOR, chan 1, 2, NET\r\n";
    QVERIFY(!op->readUntil(trap, 90000).isEmpty());
    QCOMPARE(log->count("GNSS WAIT_CONFIRM EXPIRED for slot 4!!!"), 4);
    QVERIFY(log->contains("GNSS NETCONF SEND DROPPED for slot"));
    QVERIFY(waitForCount(*card, ReadBack.last(), 2));
    QStringList sent;
    for (const QString& f : mid(card->received(), seen)) {
        if (f.mid(6, 8) == "08 04 30")
            sent << f;
    }
    QCOMPARE(sent, (QStringList { NetWrite.first(), NetWrite.first(), NetWrite.first(), NetWrite.first() } + ReadBack));
}

QTEST_GUILESS_MAIN(TestThreadManagerGnssWrite)
#include "tst_threadmanager_gnsswrite.moc"
