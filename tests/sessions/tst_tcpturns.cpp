// The sessions' turns at the interpreter: TCPprocess in its own thread with
// real clients on loopback, the test playing an interpreter that parses the
// lines and login steps in the order they reach it, one at a time when the
// test says. Sessions that flood it with lines leave a login step behind at
// most one session's window and one round of their lines, and they are
// served in turn.

#include "logcapture.h"
#include "operatorclient.h"
#include "sandbox.h"
#include "sessionoutput.h"
#include "tcpprocess.h"
#include "tcpworkertest.h"

#include <QHostAddress>
#include <QSet>
#include <QTest>

#include <memory>
#include <vector>

using tcpworkertest::inWorker;
using tcpworkertest::prompt;

namespace {

// The accounts of the flooding sessions: more than one account's share of
// the logged-in sessions is needed.
constexpr int kAccounts = 8;

QByteArray accountName(int i)
{
    return "user" + QByteArray::number(i % kAccounts);
}

} // namespace

// What reaches the interpreter, in the order it comes: lines and login
// steps. Each is answered as the interpreter does (the line's answer and its
// parsed word; the login step's verdict) when the test serves it, or at
// once while `atOnce`.
class Interpreter : public QObject {
    Q_OBJECT
public:
    struct Entry {
        bool login = false;
        qintptr sockId = 0;
        QString data;
        QString user;
        int status = 0;
    };

    explicit Interpreter(TCPprocess* tcp)
        : mTcp(tcp)
    {
        connect(tcp, &TCPprocess::sLogin, this, &Interpreter::onLogin);
        connect(tcp, &TCPprocess::sParseData, this, &Interpreter::onParseData);
    }

    std::vector<Entry> entries;
    int served = 0;
    bool atOnce = true;
    QMap<QString, QString> passwords;

    int pending() const { return int(entries.size()) - served; }
    void serveOne()
    {
        const Entry e = entries.at(size_t(served++));
        TCPprocess* tcp = mTcp;
        if (e.login) {
            const bool ok = e.status == 0 ? passwords.contains(e.data) : passwords.value(e.user) == e.data;
            QMetaObject::invokeMethod(
                tcp, [tcp, e, ok] { tcp->onLoginResult(e.sockId, e.data, ok, 0, 0); }, Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            tcp,
            [tcp, e] {
                tcp->onSendResult(e.sockId, e.data, "answer", true, true);
                tcp->onLineParsed(e.sockId);
            },
            Qt::QueuedConnection);
    }

public slots:
    void onLogin(qintptr sockId, QString sData, QString user, int status)
    {
        entries.push_back({ true, sockId, sData, user, status });
        if (atOnce)
            serveOne();
    }
    void onParseData(QString cmdData, qintptr sockId, QString /*user*/, QString /*IP*/)
    {
        entries.push_back({ false, sockId, cmdData, QString(), 0 });
        if (atOnce)
            serveOne();
    }

private:
    TCPprocess* mTcp;
};

class TestTcpTurns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete mLog; }
    void init();
    void cleanup();

    void loginStepWaitsBehindOneRound_data();
    void loginStepWaitsBehindOneRound();

private:
    // A client from `source` logged in as `user`, its id in `sockId`.
    std::unique_ptr<OperatorClient> loggedIn(const QString& source, const QByteArray& user, qintptr* sockId);

    Sandbox mSandbox;
    LogCapture* mLog = nullptr;
    TCPprocess* mTcp = nullptr;
    Interpreter* mCm = nullptr;
    quint16 mPort = 0;
};

void TestTcpTurns::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
}

void TestTcpTurns::init()
{
    mTcp = new TCPprocess(false);
    mCm = new Interpreter(mTcp);
    QList<QVariantList> users { { "security", "sec1", 2, 0 } };
    mCm->passwords.insert("security", "sec1");
    for (int i = 0; i < kAccounts; ++i) {
        users << QVariantList { QString(accountName(i)), "pw", 0, 0 };
        mCm->passwords.insert(accountName(i), "pw");
    }
    QList<QVariantList> slotRows;
    for (int slot = 0; slot <= 18; ++slot)
        slotRows << QVariantList { slot, QString::number(slot), "kind" };
    mPort = freeLocalPort();
    QVERIFY(mPort != 0);
    QList<QVariantList> params = tcpworkertest::loopbackParams();
    params << QVariantList { 3, int(mPort) };
    inWorker(mTcp, [this, users, slotRows, params] {
        mTcp->onTableReaded(users, "Users");
        mTcp->onTableReaded(slotRows, "Slots");
        mTcp->onTableReaded(params, "Params");
    });
}

void TestTcpTurns::cleanup()
{
    delete mTcp;
    mTcp = nullptr;
    delete mCm;
    mCm = nullptr;
}

std::unique_ptr<OperatorClient> TestTcpTurns::loggedIn(const QString& source, const QByteArray& user,
                                                      qintptr* sockId)
{
    auto client = std::make_unique<OperatorClient>();
    client->setSourceAddress(QHostAddress(source));
    if (!client->connectTo(mPort) || client->readUntil("Login: ", 10000).isEmpty())
        return nullptr;
    client->sendLine(user);
    if (client->readUntil("Password: ", 10000).isEmpty())
        return nullptr;
    *sockId = mCm->entries.back().sockId;
    client->sendLine(user == "security" ? "sec1" : "pw");
    if (client->readUntil(prompt(user), 10000).isEmpty())
        return nullptr;
    return client;
}

void TestTcpTurns::loginStepWaitsBehindOneRound_data()
{
    QTest::addColumn<int>("sessions");
    // The lines a login step may wait behind: one session's window of lines
    // waiting for their answers (another session gets its line in beside
    // it) and one round, a line of each flooding session.
    QTest::addColumn<int>("round");
    const int window = SessionOutput::MaxWaitingAnswers;
    QTest::newRow("three sessions") << 3 << window + 3;
    QTest::newRow("more sessions than a session's window") << 120 << window + 120;
}

void TestTcpTurns::loginStepWaitsBehindOneRound()
{
    QFETCH(int, sessions);
    QFETCH(int, round);
    // Each flooding session sends three times the lines of a session's
    // window at once.
    const int lines = 3 * SessionOutput::MaxWaitingAnswers;

    std::vector<std::unique_ptr<OperatorClient>> flooders;
    QList<qintptr> ids;
    for (int i = 0; i < sessions; ++i) {
        qintptr id = 0;
        flooders.push_back(loggedIn(QString("127.0.4.%1").arg(1 + i), accountName(i), &id));
        QVERIFY2(flooders.back(), qPrintable(QString("session %1 not logged in").arg(i)));
        ids << id;
    }
    QCOMPARE(mCm->pending(), 0);

    // The interpreter now parses only when the test serves a line.
    mCm->atOnce = false;
    for (int i = 0; i < sessions; ++i) {
        QByteArray text;
        for (int n = 0; n < lines; ++n)
            text += "s" + QByteArray::number(i) + " l" + QByteArray::number(n) + "\r\n";
        QVERIFY(flooders[size_t(i)]->send(text));
    }
    QTRY_VERIFY_WITH_TIMEOUT(mCm->pending() >= round, 20000);

    // Security gives its name: the step reaches the interpreter behind at
    // most that many lines.
    OperatorClient security;
    security.setSourceAddress(QHostAddress("127.0.4.250"));
    QVERIFY(security.connectTo(mPort));
    QVERIFY(!security.readUntil("Login: ", 10000).isEmpty());
    const size_t before = mCm->entries.size();
    security.sendLine("security");
    const auto loginAt = [this, before] {
        for (size_t i = before; i < mCm->entries.size(); ++i) {
            if (mCm->entries[i].login)
                return int(i);
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(loginAt() >= 0, 20000);
    const int ahead = loginAt() - mCm->served;
    QVERIFY2(ahead <= round, qPrintable(QString("%1 lines ahead of the login step").arg(ahead)));

    // The interpreter parses what is ahead of it, then the step: Security
    // is asked for its password.
    while (mCm->served <= loginAt())
        mCm->serveOne();
    QVERIFY(!security.readUntil("Password: ", 10000).isEmpty());

    // The interpreter goes on until the windows filled at first are parsed
    // too: the lines that came since come in turn, every session once in
    // each run of as many lines as there are sessions.
    const int target = loginAt() + 1 + 2 * SessionOutput::MaxWaitingAnswers + 2 * sessions;
    while (mCm->served < target) {
        QTRY_VERIFY_WITH_TIMEOUT(mCm->pending() > 0, 20000);
        mCm->serveOne();
    }
    // Each parsed line's room taken again.
    QTRY_VERIFY_WITH_TIMEOUT(mCm->pending() >= round, 20000);
    QList<qintptr> turns;
    for (size_t i = mCm->entries.size() - size_t(2 * sessions); i < mCm->entries.size(); ++i)
        turns << mCm->entries[i].sockId;
    for (int start = 0; start + sessions <= turns.size(); ++start) {
        const QSet<qintptr> run(turns.begin() + start, turns.begin() + start + sessions);
        QVERIFY2(run.size() == sessions,
                 qPrintable(QString("%1 sessions in a run of %2 lines").arg(run.size()).arg(sessions)));
    }

    // A session's lines reach the interpreter in their order, none lost:
    // each session's first ones, as far as they have come.
    QMap<qintptr, int> next;
    for (const Interpreter::Entry& e : mCm->entries) {
        if (e.login)
            continue;
        const int i = ids.indexOf(e.sockId);
        QVERIFY(i >= 0);
        QCOMPARE(e.data, QString("s%1 l%2").arg(i).arg(next[e.sockId]++));
    }
}

QTEST_GUILESS_MAIN(TestTcpTurns)
#include "tst_tcpturns.moc"
