// Who may connect to TCPprocess, with real sockets and the server's own clock
// set by the test: connections that do not log in within the login time are
// closed by the server's own timer; a newcomer waits, not greeted, while the
// places to log in are full and is greeted when one is freed; those beyond
// the queue, beyond an address's share, and those of an address held back
// after ten failed login steps read the line that says why and are closed;
// logins that succeed and probes hold nothing back; a connection that typed
// no account name gives its place to a newcomer; an attacker that types a
// known name and comes again every 19 s neither keeps a newcomer out nor
// escapes the hold; the rows of connections not logged in are bounded for
// the whole server, with their login names cut; logged-in sessions are
// capped, per account too, with places that only Security accounts take;
// a server out of descriptors pauses its accepting; one address past its
// held refusals and resets is paced while others are greeted; a connection
// out of login time reads the time that applied; the listen queue the
// kernel holds is the system's largest, as the log says. Clients come from
// loopback addresses of their own.

#include "logcapture.h"
#include "operatorclient.h"
#include "placefill.h"
#include "sandbox.h"
#include "silentclient.h"
#include "tcpprocess.h"
#include "tcpworkertest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QSignalSpy>

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

using tcpworkertest::inWorker;
using tcpworkertest::prompt;

namespace {

using Client = std::unique_ptr<OperatorClient>;

// The clients' own addresses.
const QHostAddress kFirst("127.0.0.56");
const QHostAddress kSecond("127.0.0.57");
const QHostAddress kThird("127.0.0.58");

// Further client addresses, for as many as a test needs.
QHostAddress client(int i)
{
    return QHostAddress(QString("127.0.4.%1").arg(i));
}

// "UserLog" rows of connections not logged in, in any minute.
constexpr int kRowBound = 60;
// The places to log in, and those that unknown addresses may take.
constexpr int kPlaces = admission::MaxLoggingIn;
constexpr int kUnknownPlaces = admission::MaxLoggingIn - admission::KnownPlaces;
constexpr int kUnknownWaiting = admission::MaxWaiting - admission::KnownWaiting;

// Addresses an operator has logged in from (known from the start of each
// test), and the address of the i-th connection that fills the places:
// four an address, the last eight from the known ones.
const QHostAddress kKnownFirst("127.0.5.1");
const QHostAddress kKnownSecond("127.0.5.2");
// An address another account's operator logged in from.
const QHostAddress kKnownOther("127.0.5.3");
QHostAddress placeFrom(int i)
{
    return i < kUnknownPlaces ? client(1 + i / 4) : (i < kUnknownPlaces + 4 ? kKnownFirst : kKnownSecond);
}

} // namespace

// The interpreter (login checks against `accounts`) and the store ("UserLog"
// rows), in the test thread.
class AdmissionPeer : public QObject {
    Q_OBJECT
public:
    explicit AdmissionPeer(TCPprocess* tcp)
        : mTcp(tcp)
    {
        connect(tcp, &TCPprocess::sLogin, this, &AdmissionPeer::onLogin);
        connect(tcp, &TCPprocess::sSaveTable, this, &AdmissionPeer::onSaveTable);
        connect(tcp, &TCPprocess::sParseData, this, &AdmissionPeer::onParseData);
    }

    QMap<QString, QString> accounts { { "operator", "op1" }, { "admin", "ad1" }, { "sec", "se1" } };
    QList<QVariantList> rows;
    // The answer to each command line.
    QString answerText = "answer";

public slots:
    void onLogin(qintptr sockId, QString sData, QString user, int status)
    {
        const bool ok = status == 0 ? accounts.contains(sData) : accounts.value(user) == sData && !sData.isEmpty();
        TCPprocess* tcp = mTcp;
        QMetaObject::invokeMethod(
            tcp, [tcp, sockId, sData, ok] { tcp->onLoginResult(sockId, sData, ok, 0, 0); }, Qt::QueuedConnection);
    }
    void onSaveTable(QList<QVariantList> lRecs, QString tableName)
    {
        QCOMPARE(tableName, QString("UserLog"));
        rows += lRecs;
    }
    void onParseData(QString cmdData, qintptr sockId, QString, QString)
    {
        TCPprocess* tcp = mTcp;
        const QString text = answerText;
        QMetaObject::invokeMethod(
            tcp,
            [tcp, sockId, cmdData, text] {
                tcp->onSendResult(sockId, cmdData, text, true, true);
                tcp->onLineParsed(sockId);
            },
            Qt::QueuedConnection);
    }

private:
    TCPprocess* mTcp;
};

class TestTcpAdmission : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete mLog; }
    void init();
    void cleanup();

    void lateLoginsAreClosed();
    void shorterLoginTimeSaid();
    void newcomerWaitsForAPlace();
    void queueFullAndShareRefusedWithALine();
    void successfulLoginsHoldNothingBack();
    void heldAddressAfterTenFailures_data();
    void heldAddressAfterTenFailures();
    void shareOfOneAddress();
    void expiredLoginsHoldTheAddress();
    void unnamedConnectionGivesItsPlace();
    void steppingAttacker();
    void rowBoundForTheWholeServer();
    void loginNameCutInTheRow_data();
    void loginNameCutInTheRow();
    void loggedInSessionsCapped();
    void shareOfAnAccountAndSecurityPlaces();
    void acceptPausedWithoutDescriptors();
    void closedWaiterLeaves_data();
    void closedWaiterLeaves();
    void halfClosedWaiterKeepsItsPlace();
    void waiterReadsAheadOnly();
    void knownAddressHasItsPlaces();
    void displacedConnectionReadsWhy_data();
    void displacedConnectionReadsWhy();

    // On the server's own clock and timers, driven by the test.
    void closedWaiterGoneWithinASecondAndAHalf();
    void refusalHoldOnOneClock();
    void knownGreetingLoopPaced();
    void reloginLoopHoldsAccount();
    void listenQueueTheKernelHolds();

private:
    Client connectFrom(const QHostAddress& source);
    // A client connected from `source` that is neither greeted nor closed:
    // it waits for a place.
    Client waitingFrom(const QHostAddress& source);
    // `count` greeted connections, the i-th from placeFrom(i); empty, with
    // a warning that names the first not greeted, when one is not.
    std::vector<Client> fillPlaces(int count);
    // A plain connection from `source` that the server takes as waiting;
    // -1 when it does not.
    int rawWaitingFrom(const QHostAddress& source);
    // What `client` reads once its login as `user` with `password` is
    // refused, after the password prompt; its close awaited.
    QByteArray refusedLogin(OperatorClient& client, const QByteArray& user, const QByteArray& password);
    // What a client from `source` reads before the server closes its
    // connection; "(not closed)" when it is not closed.
    QByteArray refusal(const QHostAddress& source);
    bool logIn(OperatorClient& client);
    bool logInAs(OperatorClient& client, const QByteArray& user, const QByteArray& password);
    // A logged-in client's "help" is relayed and answered.
    bool answers(OperatorClient& client, const QByteArray& user = "operator");
    int loggingIn();
    int waiting();
    // The server put on a clock of the test's from now on: its steady clock
    // and its timers move only as the test says.
    std::shared_ptr<tcpworkertest::ManualClock> manualClock();
    QStringList rowTexts() const;
    // A client from 127.0.0.1 with a small receive buffer, logged in as
    // operator, whose session's send buffer in the kernel is kept small
    // too, so that what the peer does not take waits in the session; null
    // when a step failed.
    std::unique_ptr<SilentClient> silentOperator(qintptr* sockId);
    // Sends "help" lines until the session's output is at its bound and it
    // serves no further line.
    bool fillOutput(SilentClient& client, qintptr sockId);
    bool sessionOpen(qintptr sockId);

    Sandbox mSandbox;
    LogCapture* mLog = nullptr;
    TCPprocess* mTcp = nullptr;
    AdmissionPeer* mPeer = nullptr;
    quint16 mPort = 0;
    // The server's steady clock, in milliseconds.
    std::shared_ptr<std::atomic<qint64>> mNow;
};

void TestTcpAdmission::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
}

void TestTcpAdmission::init()
{
    mLog->clear();
    mTcp = new TCPprocess(false);
    mPeer = new AdmissionPeer(mTcp);
    mNow = std::make_shared<std::atomic<qint64>>(1000000);
    const QList<QVariantList> users { { "operator", "op1", 0, 0 }, { "admin", "ad1", 1, 0 }, { "sec", "se1", 2, 0 } };
    const QList<QVariantList> params = tcpworkertest::loopbackParams();
    const auto now = mNow;
    inWorker(mTcp, [this, users, params, now] {
        mTcp->steadyClock = [now] { return now->load(); };
        // Each draw takes the first candidate: the one that waited longest.
        mTcp->mAdmission.setDraw([](int) { return 0; });
        // Refusals without the line are reset at once: the test's clock
        // would never end their hold.
        mTcp->mRefusalHold.setHoldMs(0);
        mTcp->mAdmission.loggedInFrom(kKnownFirst.toString(), now->load());
        mTcp->mAdmission.loggedInFrom(kKnownSecond.toString(), now->load());
        mTcp->onTableReaded(users, "Users");
        mTcp->onTableReaded(params, "Params");
        mPort = mTcp->pServer ? mTcp->pServer->serverPort() : 0;
    });
    QVERIFY(mPort != 0);
}

void TestTcpAdmission::cleanup()
{
    delete mTcp;
    mTcp = nullptr;
    delete mPeer;
    mPeer = nullptr;
}

Client TestTcpAdmission::connectFrom(const QHostAddress& source)
{
    return placefill::greetedFrom(source, mPort);
}

Client TestTcpAdmission::waitingFrom(const QHostAddress& source)
{
    const int before = waiting();
    Client client(new OperatorClient);
    client->setSourceAddress(source);
    if (!client->connectTo(mPort))
        return nullptr;
    // Taken by the server as waiting: it would have been greeted by then.
    if (!QTest::qWaitFor([&] { return waiting() > before; }, 10000))
        return nullptr;
    if (!client->takeAll().isEmpty() || !client->isConnected())
        return nullptr;
    return client;
}

std::vector<Client> TestTcpAdmission::fillPlaces(int count)
{
    int failed = -1;
    std::vector<Client> inPlace = placefill::fill(mPort, count, placeFrom, &failed);
    if (inPlace.empty())
        qWarning("connection %d not greeted", failed);
    return inPlace;
}

int TestTcpAdmission::rawWaitingFrom(const QHostAddress& source)
{
    const int before = waiting();
    const int fd = placefill::rawConnectFrom(source, mPort);
    if (fd >= 0 && !QTest::qWaitFor([&] { return waiting() == before + 1; }, 10000)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray TestTcpAdmission::refusedLogin(OperatorClient& client, const QByteArray& user, const QByteArray& password)
{
    client.sendLine(user);
    if (client.readUntil("Password: ") != user + "\r\nPassword: ")
        return "(no password prompt)";
    client.sendLine(password);
    if (!client.waitForClosed())
        return "(not closed)";
    return client.takeAll();
}

QByteArray TestTcpAdmission::refusal(const QHostAddress& source)
{
    OperatorClient client;
    client.setSourceAddress(source);
    if (!client.connectTo(mPort))
        return "(not connected)";
    if (!client.waitForClosed(10000))
        return "(not closed)";
    return client.takeAll();
}

bool TestTcpAdmission::logIn(OperatorClient& client)
{
    return logInAs(client, "operator", "op1");
}

bool TestTcpAdmission::logInAs(OperatorClient& client, const QByteArray& user, const QByteArray& password)
{
    client.sendLine(user);
    if (client.readUntil("Password: ") != user + "\r\nPassword: ")
        return false;
    client.sendLine(password);
    return client.readUntil(prompt(user)) == "\r\n" + prompt(user);
}

bool TestTcpAdmission::answers(OperatorClient& client, const QByteArray& user)
{
    client.sendLine("help");
    return client.readUntil(prompt(user)).endsWith("answer\r\n" + prompt(user));
}

std::shared_ptr<tcpworkertest::ManualClock> TestTcpAdmission::manualClock()
{
    const auto clock = std::make_shared<tcpworkertest::ManualClock>(mNow->load());
    inWorker(mTcp, [this, clock] {
        mTcp->steadyClock = tcpworkertest::steadyClockOf(clock);
        mTcp->runAfter = tcpworkertest::runAfterOf(clock);
    });
    return clock;
}

int TestTcpAdmission::waiting()
{
    int count = -1;
    inWorker(mTcp, [this, &count] { count = mTcp->mAdmission.waiting(); });
    return count;
}

int TestTcpAdmission::loggingIn()
{
    int count = -1;
    inWorker(mTcp, [this, &count] { count = mTcp->mAdmission.loggingIn(); });
    return count;
}

QStringList TestTcpAdmission::rowTexts() const
{
    QStringList texts;
    for (const QVariantList& row : mPeer->rows)
        texts << row.value(5).toString();
    return texts;
}

void TestTcpAdmission::lateLoginsAreClosed()
{
    // A short login time: the server's timer looks again at least that
    // often, and the test's clock says when the time has run out.
    constexpr qint64 grace = 300;
    inWorker(mTcp, [this] { mTcp->mAdmission.setLoginGrace(grace); });
    Client atName = connectFrom(kFirst);
    QVERIFY(atName);
    Client atPassword = connectFrom(kSecond);
    QVERIFY(atPassword);
    atPassword->sendLine("operator");
    QCOMPARE(atPassword->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
    Client operatorIn = connectFrom(kFirst);
    QVERIFY(operatorIn);
    QVERIFY(logIn(*operatorIn));
    QCOMPARE(loggingIn(), 2);
    // Its login row comes through a queued call, maybe after the prompt.
    QTRY_VERIFY(!mPeer->rows.isEmpty() && mPeer->rows.last().value(5).toString().startsWith("Login success"));
    const int rowsBefore = mPeer->rows.size();

    // A newer connection, halfway through the login time of the others.
    *mNow += grace / 2;
    Client newer = connectFrom(kFirst);
    QVERIFY(newer);
    QCOMPARE(loggingIn(), 3);

    // The login time of the first two runs out: the timer closes them
    // with a line that says why.
    *mNow += grace / 2;
    QVERIFY2(atName->waitForClosed(20000), "the connection at the name step was not closed");
    QVERIFY2(atPassword->waitForClosed(20000), "the connection at the password step was not closed");
    QCOMPARE(atName->takeAll(), QByteArray("\r\nNo login within 1 s, connection closed!\r\n"));
    QCOMPARE(atPassword->takeAll(), QByteArray("\r\nNo login within 1 s, connection closed!\r\n"));
    // The newer one still has its time: it logs in. Its login row is the
    // only row since the others were closed.
    QVERIFY(logIn(*newer));
    QCOMPARE(loggingIn(), 0);
    QTRY_COMPARE(mPeer->rows.size(), rowsBefore + 1);
    QVERIFY2(mPeer->rows.last().value(5).toString().startsWith("Login success"), qPrintable(rowTexts().join('\n')));
    // Logged-in sessions have no login time.
    *mNow += 10 * grace;
    QVERIFY(answers(*operatorIn));
    QVERIFY(answers(*newer));
}

void TestTcpAdmission::shorterLoginTimeSaid()
{
    // One place for unknown addresses, a login time of 2 s and of 1 s
    // while others wait: while kSecond waits, kFirst's login time is the
    // shorter one, and the line and the log say so.
    inWorker(mTcp, [this] {
        admission::Admission::Tuning tuning;
        tuning.unknownPlaces = 1;
        tuning.busyGraceMs = 1000;
        mTcp->mAdmission.setTuning(tuning);
        mTcp->mAdmission.setLoginGrace(2000);
    });
    Client first = connectFrom(kFirst);
    QVERIFY(first);
    Client second = waitingFrom(kSecond);
    QVERIFY(second);
    *mNow += 1000;
    QVERIFY2(first->waitForClosed(20000), "not closed at 1 s");
    QCOMPARE(first->takeAll(), QByteArray("\r\nNo login within 1 s, connection closed!\r\n"));
    QVERIFY(mLog->contains("closed: no login within 1 s"));
    QCOMPARE(second->readUntil("Login: "), QByteArray("Login: "));
}

void TestTcpAdmission::newcomerWaitsForAPlace()
{
    std::vector<Client> inPlace = fillPlaces(kPlaces);
    QVERIFY(!inPlace.empty());
    QCOMPARE(loggingIn(), kPlaces);
    // The 33rd and 34th wait, not greeted: accepted, no row.
    Client first = waitingFrom(kFirst);
    QVERIFY(first);
    Client second = waitingFrom(kSecond);
    QVERIFY(second);
    // A script sends its name at once; it is answered once it has a place.
    second->sendLine("operator");
    // Sessions in place log in, and each one that does gives its place to
    // the one that has waited longest.
    QVERIFY(logIn(*inPlace.front()));
    QCOMPARE(first->readUntil("Login: "), QByteArray("Login: "));
    QCOMPARE(second->takeAll(), QByteArray());
    QCOMPARE(waiting(), 1);
    // One that leaves makes room too (an unknown address's place: the
    // known ones' are not for the newcomers).
    inPlace.at(kUnknownPlaces - 1)->close();
    QCOMPARE(second->readUntil("Password: "), QByteArray("Login: operator\r\nPassword: "));
    QCOMPARE(waiting(), 0);
    QCOMPARE(loggingIn(), kPlaces);
    QVERIFY(logIn(*first));
    second->sendLine("op1");
    QCOMPARE(second->readUntil(prompt("operator")), "\r\n" + prompt("operator"));
    // A waiting one that goes gives up its turn without a cost: the next
    // one after it takes the place.
    for (int i = 0; i < 2; ++i) {
        inPlace.push_back(connectFrom(client(101 + i)));
        QVERIFY(inPlace.back());
    }
    Client third = waitingFrom(kThird);
    QVERIFY(third);
    Client fourth = waitingFrom(client(100));
    QVERIFY(fourth);
    third->close();
    QTRY_COMPARE(waiting(), 1);
    QVERIFY(logIn(*inPlace.at(1)));
    QCOMPARE(fourth->readUntil("Login: "), QByteArray("Login: "));
    // Logged-in sessions are never held up. The answer comes after every
    // admission, and so would a row of theirs: the only rows are the logins.
    QVERIFY(answers(*inPlace.front()));
    QCOMPARE(mPeer->rows.size(), 4);
    QCOMPARE(rowTexts().filter("Login success").size(), 4);
}

void TestTcpAdmission::queueFullAndShareRefusedWithALine()
{
    std::vector<Client> inPlace = fillPlaces(kPlaces);
    QVERIFY(!inPlace.empty());
    // An address with four in place, or with one waiting, is refused with
    // the line that says why.
    const QByteArray share = "Too many connections from this address logging in, try later!\r\n";
    QCOMPARE(refusal(client(1)), share);
    Client first = waitingFrom(kFirst);
    QVERIFY(first);
    QCOMPARE(refusal(kFirst), share);
    // The queue holds kUnknownWaiting from unknown addresses; the next one
    // takes the place of one drawn by lot (here the latest), which reads
    // why and is closed.
    inWorker(mTcp, [this] { mTcp->mAdmission.setDraw([](int bound) { return bound - 1; }); });
    std::vector<Client> queue;
    for (int i = 0; i < kUnknownWaiting - 1; ++i) {
        queue.push_back(waitingFrom(client(100 + i)));
        QVERIFY2(queue.back(), qPrintable(QString::number(i)));
    }
    OperatorClient second;
    second.setSourceAddress(kSecond);
    QVERIFY(second.connectTo(mPort));
    const QByteArray full = "Too many connections logging in, try later!\r\n";
    QVERIFY(queue.back()->waitForClosed(10000));
    QCOMPARE(queue.back()->takeAll(), full);
    QCOMPARE(waiting(), kUnknownWaiting);
    // Coming again at once, it puts no other out: refused, with the line
    // once, then without it for the rest of the second.
    const QHostAddress putOut = client(100 + kUnknownWaiting - 2);
    QCOMPARE(refusal(putOut), full);
    QCOMPARE(refusal(putOut), QByteArray());
    QCOMPARE(waiting(), kUnknownWaiting);
    // The places go by lot, among those waiting and those put out or
    // refused for a full queue lately: the draw takes the latest, the one
    // put out. The place is kept for it: it is greeted when it comes again.
    QVERIFY(logIn(*inPlace.front()));
    Client back = connectFrom(putOut);
    QVERIFY2(back, "the address drawn had no place kept for it");
    QCOMPARE(second.takeAll(), QByteArray());
    // The next place goes to the latest waiting.
    QVERIFY(logIn(*inPlace.at(1)));
    QCOMPARE(second.readUntil("Login: "), QByteArray("Login: "));
    QCOMPARE(first->takeAll(), QByteArray());
    QVERIFY(mLog->contains("its share of those logging in"));
    // The logins' rows come through a queued call, maybe after the prompt.
    QTRY_COMPARE(mPeer->rows.size(), 2);
}

void TestTcpAdmission::successfulLoginsHoldNothingBack()
{
    // Ten logins from one address, each on a connection of its own within
    // the penalty window: none of them is a failed step.
    for (int i = 0; i < admission::PenaltyFailures; ++i) {
        Client client = connectFrom(kFirst);
        QVERIFY2(client, qPrintable(QString("connection %1 was not greeted").arg(i + 1)));
        QVERIFY2(logIn(*client), qPrintable(QString("login %1 failed").arg(i + 1)));
        *mNow += 1000;
    }
    // The eleventh is greeted and logs in too.
    Client eleventh = connectFrom(kFirst);
    QVERIFY2(eleventh, "the eleventh connection was refused");
    QVERIFY(logIn(*eleventh));
    QVERIFY(answers(*eleventh));
    QTRY_COMPARE(rowTexts().filter("Login success").size(), 11);
    QCOMPARE(rowTexts().filter("held back").size(), 0);
}

void TestTcpAdmission::heldAddressAfterTenFailures_data()
{
    QTest::addColumn<int>("unknownNames");
    QTest::addColumn<int>("wrongPasswords");

    QTest::newRow("ten unknown names") << 10 << 0;
    QTest::newRow("ten wrong passwords") << 0 << 10;
    QTest::newRow("five of each") << 5 << 5;
}

void TestTcpAdmission::heldAddressAfterTenFailures()
{
    QFETCH(int, unknownNames);
    QFETCH(int, wrongPasswords);

    // Failures spread over two connections of the same address.
    Client first = connectFrom(kFirst);
    QVERIFY(first);
    Client second = connectFrom(kFirst);
    QVERIFY(second);
    Client third;
    for (int i = 0; i < unknownNames; ++i) {
        first->sendLine("ghost");
        QCOMPARE(first->readUntil("Login: "), QByteArray("ghost\r\nUnknown login!\r\nLogin: "));
        if (i == 0) {
            // Nine failures so far hold nothing back.
            third = connectFrom(kFirst);
            QVERIFY(third);
        }
    }
    if (wrongPasswords > 0) {
        second->sendLine("operator");
        QCOMPARE(second->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
        for (int i = 0; i < wrongPasswords; ++i) {
            second->sendLine("bad");
            QCOMPARE(second->readUntil("Password: "), QByteArray("Unknown password!\r\nPassword: "));
        }
    }

    // One row says the address is held back, and till when.
    QTRY_COMPARE(rowTexts().filter("held back").size(), 1);
    const QVariantList held = mPeer->rows.last();
    QCOMPARE(held.value(1).toInt(), 18);
    QCOMPARE(held.value(2).toString(), QString());
    QCOMPARE(held.value(3).toInt(), 1);
    QCOMPARE(held.value(4).toString(), kFirst.toString());
    const qint64 rowTime = held.value(0).toLongLong();
    QVERIFY(qAbs(rowTime - QDateTime::currentSecsSinceEpoch()) < 60);
    const QString text = held.value(5).toString();
    static const QRegularExpression form(
        "^Address 127\\.0\\.0\\.56 held back till (\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)"
        " after 10 failed logins within 120 s$");
    const QRegularExpressionMatch match = form.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    const QDateTime till = QDateTime::fromString(match.captured(1), "dd.MM.yyyy HH:mm:ss");
    QVERIFY(till.isValid());
    const qint64 tillSecs = QDateTime(till.date(), till.time(), Qt::UTC).toSecsSinceEpoch();
    QVERIFY2(tillSecs >= rowTime + 59 && tillSecs <= rowTime + 61, qPrintable(text));
    QCOMPARE(rowTexts().filter("Login attempt").size(), 10);

    // New connections of that address read the line that says so (once a
    // second) and are closed, without a row; other addresses are greeted.
    const int rows = mPeer->rows.size();
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(refusal(kFirst),
                 QString("Address held back after failed logins, try again in %1 s!\r\n").arg(60 - i).toLatin1());
        QCOMPARE(refusal(kFirst), QByteArray());
        *mNow += 1000;
    }
    QVERIFY(connectFrom(kSecond) != nullptr);
    // The connections the address already had go on.
    first->sendLine("operator");
    QCOMPARE(first->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
    first->sendLine("op1");
    QCOMPARE(first->readUntil(prompt("operator")), "\r\n" + prompt("operator"));
    // The login's row, after every refusal: they wrote none.
    QTRY_COMPARE(mPeer->rows.size(), rows + 1);
    QVERIFY(mPeer->rows.last().value(5).toString().startsWith("Login success"));
    QCOMPARE(rowTexts().filter("held back").size(), 1);

    // 60 s after the hold began on the server's clock (5 s of it passed
    // above) the address is greeted again.
    *mNow += 59001 - 5000;
    QCOMPARE(refusal(kFirst), QByteArray("Address held back after failed logins, try again in 1 s!\r\n"));
    *mNow += 998;
    QCOMPARE(refusal(kFirst), QByteArray()); // no second line within the second
    *mNow += 1;
    QVERIFY(connectFrom(kFirst) != nullptr);
}

void TestTcpAdmission::shareOfOneAddress()
{
    std::vector<Client> four;
    for (int i = 0; i < admission::MaxLoggingInPerAddress; ++i) {
        four.push_back(connectFrom(kFirst));
        QVERIFY2(four.back(), qPrintable(QString::number(i)));
    }
    // A fifth from that address is refused with the line that says why,
    // once a second however often it comes; the others within the second
    // are closed without it. Another address is greeted.
    const QByteArray line = "Too many connections from this address logging in, try later!\r\n";
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(refusal(kFirst), i % 4 == 0 ? line : QByteArray());
        *mNow += 333;
    }
    Client other = connectFrom(kSecond);
    QVERIFY(other);
    QCOMPARE(loggingIn(), 5);
    // One that logs in gives the address its place back; the refusals
    // counted no failure, so the address is not held back.
    QVERIFY(logIn(*four.front()));
    QVERIFY(connectFrom(kFirst) != nullptr);
    // The answer comes after every admission, and so would a row of theirs.
    QVERIFY(answers(*four.front()));
    QCOMPARE(mPeer->rows.size(), 1); // the login
    QVERIFY(mLog->contains("its share of those logging in"));
}

void TestTcpAdmission::expiredLoginsHoldTheAddress()
{
    // A connection whose login time runs out costs its address five failed
    // steps: the first expiry holds nothing back, the second does.
    Client first = connectFrom(kFirst);
    QVERIFY(first);
    *mNow += admission::LoginGraceMs;
    inWorker(mTcp, [this] { mTcp->closeLateLogins(); });
    QVERIFY(first->waitForClosed());
    Client second = connectFrom(kFirst);
    QVERIFY(second);
    *mNow += admission::LoginGraceMs;
    inWorker(mTcp, [this] { mTcp->closeLateLogins(); });
    QVERIFY(second->waitForClosed());
    QCOMPARE(refusal(kFirst), QByteArray("Address held back after failed logins, try again in 60 s!\r\n"));
    QTRY_COMPARE(rowTexts().filter("held back").size(), 1);
    QVERIFY2(rowTexts().last().startsWith("Address 127.0.0.56 held back till "), qPrintable(rowTexts().last()));
    Client other = connectFrom(kSecond);
    QVERIFY(other);
    // A probe that reads the greeting and goes costs nothing, however often.
    for (int i = 0; i < 30; ++i) {
        Client probe = connectFrom(kThird);
        QVERIFY2(probe, qPrintable(QString("probe %1 was not greeted").arg(i + 1)));
        probe->close();
        QTRY_COMPARE(loggingIn(), 1);
        *mNow += 1000;
    }
    QVERIFY(connectFrom(kThird) != nullptr);
    QCOMPARE(rowTexts().filter("held back").size(), 1);
}

void TestTcpAdmission::unnamedConnectionGivesItsPlace()
{
    std::vector<Client> waiting = fillPlaces(kPlaces);
    QVERIFY(!waiting.empty());
    // The first one gives its name 10 s later; the second gives an unknown
    // one, which is no account name.
    *mNow += 10000;
    waiting.front()->sendLine("operator");
    QCOMPARE(waiting.front()->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
    waiting.at(1)->sendLine("ghost");
    QCOMPARE(waiting.at(1)->readUntil("Login: "), QByteArray("ghost\r\nUnknown login!\r\nLogin: "));
    // Nobody has held a place for 20 s yet: the newcomer waits.
    *mNow += 9999;
    Client newcomer = waitingFrom(kFirst);
    QVERIFY(newcomer);
    // Then it takes the place of the one longest in place without an
    // account name: the second.
    *mNow += 1;
    QCOMPARE(newcomer->readUntil("Login: "), QByteArray("Login: "));
    QVERIFY(waiting.at(1)->waitForClosed());
    QCOMPARE(waiting.at(1)->takeAll(), QByteArray("\r\nNo account name within 20 s while others wait, connection closed!\r\n"));
    QVERIFY(waiting.front()->isConnected());
    QVERIFY(waiting.at(2)->isConnected());
    QCOMPARE(loggingIn(), kPlaces);
    QVERIFY(mLog->contains("closed for a newcomer"));
    // 9 s later the next newcomer takes the next place without a name; the
    // one at the password step keeps its own and logs in (within the 30 s
    // an unknown address's connection has while others wait).
    *mNow += 9000;
    Client next = connectFrom(kSecond);
    QVERIFY(next);
    QVERIFY(waiting.at(2)->waitForClosed());
    QVERIFY(waiting.front()->isConnected());
    waiting.front()->sendLine("op1");
    QCOMPARE(waiting.front()->readUntil(prompt("operator")), "\r\n" + prompt("operator"));
}

void TestTcpAdmission::steppingAttacker()
{
    // Addresses with four connections each (the places unknown addresses
    // may take) type a known name at once and close after 19 s, then come
    // again.
    const auto attacker = [](int i) { return client(60 + i / 4); };
    std::vector<Client> places;
    for (int i = 0; i < kUnknownPlaces; ++i) {
        places.push_back(connectFrom(attacker(i)));
        QVERIFY2(places.back(), qPrintable(QString::number(i)));
        places.back()->sendLine("operator");
        QCOMPARE(places.back()->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
    }
    // A newcomer from another address waits; it is not kept out.
    *mNow += 1000;
    Client newcomer = waitingFrom(kFirst);
    QVERIFY(newcomer);
    *mNow += 18000;
    for (Client& place : places)
        place->close();
    QCOMPARE(newcomer->readUntil("Login: "), QByteArray("Login: "));
    QVERIFY(logIn(*newcomer));
    QTRY_COMPARE(loggingIn(), 0);
    // Each close after 19 s in place costs a failed step: in the third
    // round every attacker address is held back.
    for (int round = 2; round <= 3; ++round) {
        places.clear();
        for (int i = 0; i < kUnknownPlaces; ++i) {
            places.push_back(connectFrom(attacker(i)));
            QVERIFY2(places.back(), qPrintable(QString("round %1, %2").arg(round).arg(i)));
            places.back()->sendLine("operator");
            QCOMPARE(places.back()->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
        }
        *mNow += 19000;
        for (Client& place : places)
            place->close();
        QTRY_COMPARE(loggingIn(), 0);
    }
    for (int a = 0; a < kUnknownPlaces / 4; ++a)
        QCOMPARE(refusal(attacker(4 * a)), QByteArray("Address held back after failed logins, try again in 60 s!\r\n"));
    QTRY_COMPARE(rowTexts().filter("held back").size(), kUnknownPlaces / 4);
    QVERIFY(connectFrom(kSecond) != nullptr);
}

void TestTcpAdmission::rowBoundForTheWholeServer()
{
    // Seven addresses, ten unknown names each: ten rows and the row that
    // holds the address back, 77 in all within the minute.
    for (int a = 11; a <= 17; ++a) {
        Client guesser = connectFrom(client(a));
        QVERIFY(guesser);
        for (int i = 1; i <= 10; ++i) {
            const QByteArray name = "ghost" + QByteArray::number(i);
            guesser->sendLine(name);
            QCOMPARE(guesser->readUntil("Login: "), name + "\r\nUnknown login!\r\nLogin: ");
        }
    }
    QTRY_COMPARE(mPeer->rows.size(), kRowBound);
    // The first five addresses in full, the sixth's first five attempts.
    QCOMPARE(rowTexts().filter("Login attempt").size(), 55);
    QCOMPARE(rowTexts().filter("held back").size(), 5);
    QCOMPARE(rowTexts().last(), QString("Login attempt 5 with username ghost5"));
    QCOMPARE(mPeer->rows.last().value(4).toString(), client(16).toString());
    // A login is always written.
    Client op = connectFrom(kSecond);
    QVERIFY(op);
    QVERIFY(logIn(*op));
    QTRY_COMPARE(mPeer->rows.size(), kRowBound + 1);
    QCOMPARE(rowTexts().last(), QString("Login success, username operator"));

    // A minute after the first row left out, one row says how many were
    // not written, and from how many addresses.
    *mNow += admission::RowWindowMs;
    inWorker(mTcp, [this] { mTcp->writeRowSummary(); });
    QTRY_COMPARE(mPeer->rows.size(), kRowBound + 2);
    const QVariantList summary = mPeer->rows.last();
    QCOMPARE(summary.value(1).toInt(), 18);
    QCOMPARE(summary.value(2).toString(), QString());
    QCOMPARE(summary.value(4).toString(), QString());
    QCOMPARE(summary.value(5).toString(),
             QString("Rows not written: 17 from 2 addresses not logged in, over 60 within 60 s"));
    // The minute has passed: rows are written again.
    Client later = connectFrom(client(18));
    QVERIFY(later);
    later->sendLine("ghost");
    QCOMPARE(later->readUntil("Login: "), QByteArray("ghost\r\nUnknown login!\r\nLogin: "));
    QTRY_COMPARE(mPeer->rows.size(), kRowBound + 3);
    QCOMPARE(rowTexts().last(), QString("Login attempt 1 with username ghost"));
}

void TestTcpAdmission::loginNameCutInTheRow_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("row");

    QTest::newRow("64 characters") << QByteArray(64, 'n')
                                   << "Login attempt 1 with username " + QString(64, 'n');
    QTest::newRow("65 characters") << QByteArray(65, 'n')
                                   << "Login attempt 1 with username " + QString(64, 'n')
            + "... [cut from 65 characters]";
    QTest::newRow("4,000 characters") << QByteArray(4000, 'x')
                                      << "Login attempt 1 with username " + QString(64, 'x')
            + "... [cut from 4000 characters]";
}

void TestTcpAdmission::loginNameCutInTheRow()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, row);

    Client guesser = connectFrom(kFirst);
    QVERIFY(guesser);
    guesser->sendLine(name);
    // The echo is whole; the row is not.
    QCOMPARE(guesser->readUntil("Login: "), name + "\r\nUnknown login!\r\nLogin: ");
    QTRY_COMPARE(mPeer->rows.size(), 1);
    QCOMPARE(rowTexts().first(), row);
}

namespace {

// Room for the clients' and the server's descriptors while the test runs.
class MoreDescriptors {
public:
    MoreDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &mBefore);
        rlimit limit = mBefore;
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 2048)
            limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 2048 : qMin<rlim_t>(2048, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ok = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 1024;
    }
    ~MoreDescriptors() { ::setrlimit(RLIMIT_NOFILE, &mBefore); }
    bool ok = false;

private:
    rlimit mBefore {};
};

} // namespace

void TestTcpAdmission::loggedInSessionsCapped()
{
    MoreDescriptors descriptors;
    QVERIFY2(descriptors.ok, "too few descriptors for the test");
    // 248 sessions of User and Administrator accounts, each within its
    // share of 32 (accounts of the test's own besides these two).
    std::vector<Client> in;
    for (int i = 0; i < 248; ++i) {
        const QByteArray user = "user" + QByteArray::number(i / 31);
        mPeer->accounts.insert(user, "pw");
        inWorker(mTcp, [this, user] { mTcp->onLoginsChanged(true, user, "pw", 0, 0); });
    }
    for (int i = 0; i < 248; ++i) {
        in.push_back(connectFrom(client(20 + i % 8)));
        QVERIFY2(in.back() && logInAs(*in.back(), "user" + QByteArray::number(i / 31), "pw"), qPrintable(QString::number(i)));
    }
    // The places left are Security's: a User and an Administrator who give
    // a right password get the refusal line instead of the prompt, then the
    // session ends.
    for (const QByteArray& user : { QByteArray("operator"), QByteArray("admin") }) {
        Client over = connectFrom(kFirst);
        QVERIFY(over);
        QCOMPARE(refusedLogin(*over, user, mPeer->accounts.value(user).toUtf8()),
                 QByteArray("\r\nToo many sessions logged in, try later!\r\n"));
    }
    // A Security operator gets in, up to 256.
    for (int i = 248; i < admission::MaxLoggedIn; ++i) {
        in.push_back(connectFrom(kSecond));
        QVERIFY2(in.back() && logInAs(*in.back(), "sec", "se1"), qPrintable(QString::number(i)));
    }
    Client over = connectFrom(kFirst);
    QVERIFY(over);
    QCOMPARE(refusedLogin(*over, "sec", "se1"), QByteArray("\r\nToo many sessions logged in, try later!\r\n"));
    QTRY_COMPARE(rowTexts().filter("Login success").size(), admission::MaxLoggedIn);
    // The sessions in go on; one that leaves makes room.
    QVERIFY(answers(*in.back(), "sec"));
    in.front()->close();
    const auto loggedIn = [this] {
        int count = 0;
        inWorker(mTcp, [this, &count] { count = mTcp->loggedInSessions().size(); });
        return count;
    };
    QTRY_COMPARE(loggedIn(), admission::MaxLoggedIn - 1);
    Client next = connectFrom(kFirst);
    QVERIFY(next);
    QVERIFY(logInAs(*next, "sec", "se1"));
    in.clear();
}

void TestTcpAdmission::shareOfAnAccountAndSecurityPlaces()
{
    MoreDescriptors descriptors;
    QVERIFY2(descriptors.ok, "too few descriptors for the test");
    // One account logs in 32 times; its 33rd session is refused with the
    // line that says why, other accounts log in.
    std::vector<Client> in;
    for (int i = 0; i < admission::MaxLoggedInPerAccount; ++i) {
        in.push_back(connectFrom(client(20 + i % 8)));
        QVERIFY2(in.back() && logIn(*in.back()), qPrintable(QString::number(i)));
    }
    Client over = connectFrom(kFirst);
    QVERIFY(over);
    QCOMPARE(refusedLogin(*over, "operator", "op1"),
             QByteArray("\r\nToo many sessions of this account logged in, try later!\r\n"));
    Client admin = connectFrom(kFirst);
    QVERIFY(admin && logInAs(*admin, "admin", "ad1"));
    Client security = connectFrom(kSecond);
    QVERIFY(security && logInAs(*security, "sec", "se1"));
    // One of the account's sessions leaves: room for one more of it.
    in.back()->close();
    const auto loggedIn = [this] {
        int count = 0;
        inWorker(mTcp, [this, &count] { count = mTcp->loggedInSessions().size(); });
        return count;
    };
    QTRY_COMPARE(loggedIn(), admission::MaxLoggedInPerAccount + 1);
    Client again = connectFrom(kThird);
    QVERIFY(again && logIn(*again));
    QVERIFY(answers(*again));
}

void TestTcpAdmission::acceptPausedWithoutDescriptors()
{
    // A connection first: accepting it ends on an empty queue, after which
    // the socket layer takes every failed accept for a passing one.
    {
        Client first = connectFrom(kFirst);
        QVERIFY(first);
    }
    // Six clients connect while the server has room for two descriptors;
    // made before the limit is lowered, since they need descriptors too.
    constexpr int kClients = 6;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        clients.push_back(fd);
        sockaddr_in from {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(client(40 + i).toIPv4Address());
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        const timeval bound { 10, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    const auto closeClients = [&clients] {
        for (const int fd : clients)
            ::close(fd);
    };
    rlimit limit {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit before = limit;
    limit.rlim_cur = rlim_t(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size() + 2);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(mPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const int fd : clients)
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);

    // The third accept runs out of descriptors: accepting pauses, once
    // logged, and is tried again a second later, not at once.
    const bool paused = mLog->waitFor("Accepting connections paused:", 15000);
    int pauses = 0;
    const bool again = paused && QTest::qWaitFor([&] {
        inWorker(mTcp, [this, &pauses] { pauses = mTcp->acceptPauses; });
        return pauses >= 2;
    }, 15000);
    // (A descriptor the first connection freed late may let one more in,
    // which ends a run of pauses: each run is logged once.)
    const int lines = mLog->count("Accepting connections paused:");
    const int runsEnded = mLog->count("Accepting connections again after");
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
    if (!paused || !again)
        closeClients();
    QVERIFY2(paused, "no pause of accepting");
    QVERIFY2(again, "no second try after the pause");
    QVERIFY2(pauses <= 3, qPrintable(QString("%1 pauses").arg(pauses)));
    QCOMPARE(lines, runsEnded + 1);

    // With descriptors again, every client is greeted.
    for (int i = 0; i < kClients; ++i) {
        char greeting[16] = {};
        const ssize_t got = ::recv(clients.at(i), greeting, 7, MSG_WAITALL);
        if (got != 7 || QByteArray(greeting, 7) != "Login: ")
            closeClients();
        QVERIFY2(got == 7, qPrintable(QString("client %1 not greeted").arg(i)));
        QCOMPARE(QByteArray(greeting, 7), QByteArray("Login: "));
    }
    QVERIFY(mLog->waitFor("Accepting connections again after", 15000));
    closeClients();
}

namespace {

// Sends `bytes` bytes of lines of 'x' on `fd`; false when the kernel took
// fewer within 10 s.
bool sendLines(int fd, int bytes)
{
    QByteArray data(bytes, 'x');
    for (int i = 78; i < bytes; i += 80)
        data[i] = '\r', data[i + 1 < bytes ? i + 1 : i] = '\n';
    const timeval bound { 10, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    int sent = 0;
    while (sent < bytes) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(bytes - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += int(n);
    }
    return true;
}

} // namespace

void TestTcpAdmission::closedWaiterLeaves_data()
{
    // A waiting connection sends `bytes` and ends its side: a close (end of
    // stream) or a reset.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("reset");

    // One that sent something and ended its stream waits for its answers
    // (halfClosedWaiterKeepsItsPlace).
    QTest::newRow("nothing sent, closed") << 0 << false;
    QTest::newRow("8 KB sent, reset") << 8192 << true;
    QTest::newRow("64 KB sent, reset") << 65536 << true;
}

void TestTcpAdmission::closedWaiterLeaves()
{
    QFETCH(int, bytes);
    QFETCH(bool, reset);

    std::vector<Client> inPlace = fillPlaces(kUnknownPlaces);
    QVERIFY(!inPlace.empty());
    const int fd = rawWaitingFrom(kFirst);
    QVERIFY(fd >= 0);
    Client behind = waitingFrom(kSecond);
    QVERIFY(behind);
    const bool sent = sendLines(fd, bytes);
    if (reset) {
        const linger now { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(fd);
    QVERIFY(sent);
    // It leaves the queue, however much it sent: the place freed next goes
    // to the one behind it.
    QTRY_COMPARE(waiting(), 1);
    QVERIFY(logIn(*inPlace.front()));
    QCOMPARE(behind->readUntil("Login: "), QByteArray("Login: "));
    QCOMPARE(waiting(), 0);
    // It cost its address nothing.
    Client again = waitingFrom(kFirst);
    QVERIFY(again);
}

void TestTcpAdmission::waiterReadsAheadOnly()
{
    std::vector<Client> inPlace = fillPlaces(kUnknownPlaces);
    QVERIFY(!inPlace.empty());
    const int fd = rawWaitingFrom(kFirst);
    QVERIFY(fd >= 0);
    QVERIFY(sendLines(fd, 65536));
    // What the server has of it: read by its socket, and still in the
    // kernel.
    const auto held = [this](qint64& read, int& queued) {
        inWorker(mTcp, [this, &read, &queued] {
            QTcpSocket* socket = mTcp->waitingSockets.value(mTcp->waitingSockets.keys().value(0));
            read = socket ? socket->bytesAvailable() : -1;
            queued = -1;
            if (socket)
                ::ioctl(int(socket->socketDescriptor()), FIONREAD, &queued);
        });
    };
    qint64 read = 0;
    int queued = 0;
    QTRY_VERIFY((held(read, queued), read + queued == 65536));
    // Every byte has reached the server: however often its event loop
    // turns, the socket reads at most 4 KB ahead.
    for (int i = 0; i < 20; ++i) {
        held(read, queued);
        QVERIFY2(read <= 4096, qPrintable(QString("%1 bytes read ahead").arg(read)));
    }
    ::close(fd);
}

void TestTcpAdmission::knownAddressHasItsPlaces()
{
    // The places for unknown addresses are full, and one waits.
    std::vector<Client> inPlace = fillPlaces(kUnknownPlaces);
    QVERIFY(!inPlace.empty());
    Client waiter = waitingFrom(kFirst);
    QVERIFY(waiter);
    // An address an operator logged in from is greeted at once.
    Client known = connectFrom(kKnownFirst);
    QVERIFY(known);
    QVERIFY(logIn(*known));
    // A login from kSecond, once it has a place, makes it known: its next
    // connection is greeted while the others wait.
    Client second = waitingFrom(kSecond);
    QVERIFY(second);
    QVERIFY(logIn(*inPlace.at(0)));
    QCOMPARE(waiter->readUntil("Login: "), QByteArray("Login: "));
    QVERIFY(logIn(*inPlace.at(1)));
    QCOMPARE(second->readUntil("Login: "), QByteArray("Login: "));
    QVERIFY(logIn(*second));
    Client filler = connectFrom(client(50));
    QVERIFY(filler);
    Client other = waitingFrom(kThird);
    QVERIFY(other);
    Client again = connectFrom(kSecond);
    QVERIFY2(again, "the address logged in from was not greeted");
    QCOMPARE(other->takeAll(), QByteArray());
}

// A connection that gives its place to a newcomer reads why, on a line of
// its own, before the end of its stream: one that typed no account name for
// 20 s while others wait, and one at the password prompt whose account's
// addresses hold the most known places when another account's operator
// comes back.
void TestTcpAdmission::displacedConnectionReadsWhy_data()
{
    QTest::addColumn<bool>("forShare");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no account name within 20 s")
        << false << QByteArray("\r\nNo account name within 20 s while others wait, connection closed!\r\n")
        << "closed for a newcomer: no account name within 20 s";
    QTest::newRow("its account holds the most known places")
        << true
        << QByteArray("\r\nPlace given to another account's waiting connection: this account holds the most, "
                      "connection closed!\r\n")
        << "closed for a newcomer: its account holds the most known places";
}

void TestTcpAdmission::displacedConnectionReadsWhy()
{
    QFETCH(bool, forShare);
    QFETCH(QByteArray, line);
    QFETCH(QString, logged);

    // Every place taken; the known ones by two accounts' addresses, four
    // each. The one that gives its place: the first of the unknown
    // addresses' (no name for 20 s), or the first of the known ones, at the
    // password prompt.
    std::vector<Client> inPlace = fillPlaces(kPlaces);
    QVERIFY(!inPlace.empty());
    const size_t out = forShare ? size_t(kUnknownPlaces) : 0;
    QHostAddress newcomerFrom = kFirst;
    if (forShare) {
        inPlace.at(out)->sendLine("operator");
        QCOMPARE(inPlace.at(out)->readUntil("Password: "), QByteArray("operator\r\nPassword: "));
        inWorker(mTcp, [this] { mTcp->mAdmission.loggedInFrom("admin", kKnownOther.toString(), mNow->load()); });
        newcomerFrom = kKnownOther;
    } else {
        *mNow += admission::DisplaceUnnamedMs;
    }
    Client newcomer = connectFrom(newcomerFrom);
    QVERIFY(newcomer);
    QVERIFY(inPlace.at(out)->waitForClosed());
    QCOMPARE(inPlace.at(out)->takeAll(), line);
    QCOMPARE(mLog->count(logged), 1);
    for (size_t i = 0; i < inPlace.size(); ++i)
        QVERIFY2(i == out || inPlace.at(i)->isConnected(), qPrintable(QString::number(i)));
    QCOMPARE(loggingIn(), kPlaces);
}

// A waiting connection that sent its login and lines and then ended its
// stream (a script piped into a client) keeps its waiting place: once
// seated it is logged in, every line answered, then closed.
void TestTcpAdmission::halfClosedWaiterKeepsItsPlace()
{
    std::vector<Client> inPlace;
    for (int i = 0; i < kUnknownPlaces; ++i) {
        inPlace.push_back(connectFrom(placeFrom(i)));
        QVERIFY2(inPlace.back(), qPrintable(QString::number(i)));
    }
    Client waiter = waitingFrom(kFirst);
    QVERIFY(waiter);
    QVERIFY(waiter->send("operator\r\nop1\r\nhelp\r\nget alarms\r\n"));
    QVERIFY(waiter->shutdownSending());
    // The worker's side has met the end of the stream; the check of the
    // waiting connections runs on it.
    const auto endSeen = [this] {
        bool seen = false;
        inWorker(mTcp, [this, &seen] {
            for (QTcpSocket* socket : qAsConst(mTcp->waitingSockets)) {
                pollfd fd { int(socket->socketDescriptor()), POLLRDHUP, 0 };
                seen = ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLRDHUP);
            }
        });
        return seen;
    };
    QTRY_VERIFY(endSeen());
    inWorker(mTcp, [this] { mTcp->checkWaitingClosed(); });
    QCOMPARE(waiting(), 1);
    // A place is freed: the waiter takes it and is served.
    QVERIFY(logIn(*inPlace.front()));
    QVERIFY(waiter->waitForClosed(10000));
    const QByteArray P = prompt("operator");
    QCOMPARE(tcpworkertest::masked(waiter->takeAll()),
             "Login: operator\r\nPassword: \r\n" + P + "help\r\n" + tcpworkertest::H + "answer\r\n" + P
                 + "get alarms\r\n" + tcpworkertest::H + "answer\r\n" + P);
    QCOMPARE(waiting(), 0);
}

void TestTcpAdmission::closedWaiterGoneWithinASecondAndAHalf()
{
    const auto clock = manualClock();
    std::vector<Client> inPlace = fillPlaces(kUnknownPlaces);
    QVERIFY(!inPlace.empty());
    // A waiter sends more than its socket reads ahead, so that only the
    // server's check sees its end, and resets the connection (a waiter that
    // sent its lines and only ended its stream keeps its place).
    const int fd = rawWaitingFrom(kFirst);
    QVERIFY(fd >= 0);
    const bool sent = sendLines(fd, 8192);
    const linger reset { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    QVERIFY(sent);
    // Gone within 1.5 s of the server's clock.
    clock->advance(mTcp, 1500);
    QCOMPARE(waiting(), 0);
}

void TestTcpAdmission::refusalHoldOnOneClock()
{
    const auto clock = manualClock();
    inWorker(mTcp, [this] { mTcp->mRefusalHold.setHoldMs(admission::RefusalHoldMs); });
    // Held refusals of one address, at most.
    constexpr int kHeldPerAddress = 64;
    const auto held = [this] {
        int count = -1;
        inWorker(mTcp, [this, &count] { count = mTcp->mRefusalHold.held(); });
        return count;
    };
    // kFirst has its share of four in place; the first refusal reads why.
    std::vector<Client> share;
    for (int i = 0; i < admission::MaxLoggingInPerAddress; ++i) {
        share.push_back(connectFrom(kFirst));
        QVERIFY(share.back());
    }
    QCOMPARE(refusal(kFirst), QByteArray("Too many connections from this address logging in, try later!\r\n"));
    // 64 more within the second are held, unread and open; the next one is
    // reset at once.
    std::vector<int> fds;
    const auto closeAll = [&fds] {
        for (const int fd : fds)
            ::close(fd);
    };
    for (int i = 0; i < kHeldPerAddress; ++i) {
        fds.push_back(placefill::rawConnectFrom(kFirst, mPort));
        QVERIFY(fds.back() >= 0);
    }
    QTRY_COMPARE(held(), kHeldPerAddress);
    const int last = placefill::rawConnectFrom(kFirst, mPort);
    QVERIFY(last >= 0);
    const auto resetWithin = [](int fd, int ms) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char byte;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == ECONNRESET;
    };
    const bool lastReset = resetWithin(last, 10000);
    ::close(last);
    if (!lastReset)
        closeAll();
    QVERIFY2(lastReset, "the refusal past the bound was not reset at once");
    // 63 more are reset at once; past them kFirst is paced: its next
    // connection is held 100 ms before its reset, while a returning
    // operator from another address is greeted on the spot.
    int resetAtOnce = 1;
    for (int i = 1; i < admission::ResetsAtOnce; ++i) {
        const int fd = placefill::rawConnectFrom(kFirst, mPort);
        resetAtOnce += fd >= 0 && resetWithin(fd, 10000);
        ::close(fd);
    }
    const int paced = placefill::rawConnectFrom(kFirst, mPort);
    fds.push_back(paced);
    const bool pacedHeld = QTest::qWaitFor([&] { return held() == kHeldPerAddress + 1; }, 10000);
    Client returning = connectFrom(kKnownFirst);
    const bool greeted = bool(returning);
    const bool openAt99 = (clock->advance(mTcp, 99), !resetWithin(paced, 0));
    const bool resetAt100 = (clock->advance(mTcp, 1), resetWithin(paced, 10000));
    fds.pop_back();
    ::close(paced);
    if (resetAtOnce != admission::ResetsAtOnce || !pacedHeld || !greeted || !openAt99 || !resetAt100)
        closeAll();
    QCOMPARE(resetAtOnce, admission::ResetsAtOnce);
    QVERIFY2(pacedHeld, "the connection past the resets at once was not held for the pace");
    QVERIFY2(greeted, "the returning operator waited on the flood");
    QVERIFY2(openAt99, "the paced connection was reset before the pace was over");
    QVERIFY2(resetAt100, "the paced connection was not reset when the pace was over");
    // Open at 0.9 s.
    clock->advance(mTcp, 800);
    QCOMPARE(held(), kHeldPerAddress);
    int open = 0;
    for (const int fd : fds) {
        pollfd p { fd, POLLIN, 0 };
        open += ::poll(&p, 1, 0) == 0;
    }
    // All reset by 1.2 s.
    clock->advance(mTcp, 300);
    QCOMPARE(held(), 0);
    int reset = 0;
    for (const int fd : fds)
        reset += resetWithin(fd, 10000);
    closeAll();
    QCOMPARE(open, kHeldPerAddress);
    QCOMPARE(reset, kHeldPerAddress);
}

std::unique_ptr<SilentClient> TestTcpAdmission::silentOperator(qintptr* sockId)
{
    auto client = std::make_unique<SilentClient>();
    if (!client->connectTo(mPort) || client->readUntil("Login: ").isEmpty())
        return nullptr;
    inWorker(mTcp, [this, sockId] {
        *sockId = mTcp->nextSockId - 1;
        const int small = 16384;
        ::setsockopt(int(mTcp->mapClients.value(*sockId).socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small,
                     sizeof small);
    });
    if (!client->sendAll("operator\r\nop1\r\n") || client->readUntil(prompt("operator")).isEmpty())
        return nullptr;
    return client;
}

bool TestTcpAdmission::fillOutput(SilentClient& client, qintptr sockId)
{
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "help\r\n";
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        bool held = false;
        inWorker(mTcp, [this, sockId, &held] {
            const auto it = mTcp->mapClients.constFind(sockId);
            held = it != mTcp->mapClients.constEnd() && it->outputHold;
        });
        if (held)
            return true;
        client.sendSome(lines);
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
    return false;
}

bool TestTcpAdmission::sessionOpen(qintptr sockId)
{
    bool open = false;
    inWorker(mTcp, [this, sockId, &open] { open = mTcp->mapClients.contains(sockId); });
    return open;
}

void TestTcpAdmission::knownGreetingLoopPaced()
{
    // A known address's connections that close once greeted: 32 within
    // the second are greeted, the next one reads why it is refused; the
    // other known address is greeted meanwhile, and so is the first once
    // the second is over. The test's clock stands still meanwhile.
    for (int i = 0; i < admission::GreetsPerKnownAddress; ++i) {
        Client greeted = connectFrom(kKnownFirst);
        QVERIFY2(greeted, qPrintable(QString("greeting %1").arg(i + 1)));
        greeted->close();
        // Its place freed before the next: the address's share never
        // refuses one.
        QTRY_COMPARE(loggingIn(), 0);
    }
    QCOMPARE(refusal(kKnownFirst), QByteArray("Too many connections from this address, try later!\r\n"));
    Client other = connectFrom(kKnownSecond);
    QVERIFY(other);
    *mNow += admission::GreetWindowMs;
    Client again = connectFrom(kKnownFirst);
    QVERIFY(again);
    QVERIFY(logIn(*again));
}

void TestTcpAdmission::reloginLoopHoldsAccount()
{
    // Ten sessions of operator that read nothing are ended at the stall
    // time on the server's clock: the account's logins are held back 60 s,
    // with a line that says so; its session that reads goes on, and
    // another account logs in from the same address meanwhile.
    const auto clock = manualClock();
    inWorker(mTcp, [this] { mTcp->mOutputBound = 64 * 1024; });
    mPeer->answerText = QString(1000, 'a');
    std::vector<std::unique_ptr<SilentClient>> silent;
    QList<qintptr> ids;
    for (int i = 0; i < admission::PenaltyFailures; ++i) {
        qintptr id = 0;
        silent.push_back(silentOperator(&id));
        QVERIFY2(silent.back(), qPrintable(QString("silent session %1 not logged in").arg(i + 1)));
        QVERIFY2(fillOutput(*silent.back(), id), qPrintable(QString("silent session %1 not full").arg(i + 1)));
        ids << id;
    }
    mPeer->answerText = "answer";
    Client reader = connectFrom(kFirst);
    QVERIFY(reader);
    QVERIFY(logIn(*reader));

    clock->advance(mTcp, TCPprocess::OutputStallMs);
    for (const qintptr id : qAsConst(ids))
        QVERIFY2(!sessionOpen(id), qPrintable(QString("session %1 not ended").arg(id)));
    QVERIFY(mLog->contains("Logins of operator held back for 60 s: 10 of its sessions ended for taking no output "
                           "within 120 s"));
    Client refused = connectFrom(kFirst);
    QVERIFY(refused);
    QCOMPARE(refusedLogin(*refused, "operator", "op1"),
             QByteArray("\r\nAccount held back after sessions that took no output, try again in 60 s!\r\n"));
    QVERIFY(answers(*reader));
    Client admin = connectFrom(kFirst);
    QVERIFY(admin);
    QVERIFY(logInAs(*admin, "admin", "ad1"));
    QVERIFY(answers(*admin, "admin"));

    clock->advance(mTcp, admission::PenaltyHoldMs - 1);
    Client stillHeld = connectFrom(kFirst);
    QVERIFY(stillHeld);
    QCOMPARE(refusedLogin(*stillHeld, "operator", "op1"),
             QByteArray("\r\nAccount held back after sessions that took no output, try again in 1 s!\r\n"));
    clock->advance(mTcp, 1);
    Client back = connectFrom(kFirst);
    QVERIFY(back);
    QVERIFY(logIn(*back));
    QVERIFY(answers(*back));
}

// The listen queue the kernel holds for the server, read from the kernel
// (a listening socket's TCP_INFO gives it as tcpi_sacked): 65535 asked, so
// the system's largest (net.core.somaxconn of this network namespace) up to
// that; the log says so.
void TestTcpAdmission::listenQueueTheKernelHolds()
{
    QFile somaxconn("/proc/sys/net/core/somaxconn");
    QVERIFY(somaxconn.open(QIODevice::ReadOnly));
    const int largest = somaxconn.readAll().trimmed().toInt();
    QVERIFY(largest > 0);
    const int expected = qMin(65535, largest);
    int held = -1;
    inWorker(mTcp, [this, &held] {
        tcp_info info {};
        socklen_t size = sizeof info;
        if (::getsockopt(int(mTcp->pServer->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) == 0)
            held = int(info.tcpi_sacked);
    });
    QCOMPARE(held, expected);
    const QString line = expected < 65535
        ? QString("Listen queue: %1 connections, the system's largest (65535 asked)").arg(expected)
        : QString("Listen queue: 65535 connections (65535 asked)");
    QCOMPARE(mLog->count(line), 1);
}

QTEST_MAIN(TestTcpAdmission)
#include "tst_tcpadmission.moc"
