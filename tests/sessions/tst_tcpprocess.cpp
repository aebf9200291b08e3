// TCPprocess in its own thread with real sockets on 127.0.0.1. The test plays
// the interpreter (login checks, command lines), the store (tables, rows,
// log batches) and the card bus link (card results, alarm lines, presence).
// The worker's clock and timers are the test's: time passes only when the
// test moves it on. That nothing came is shown by what comes after it: a
// later answer holds every byte and row sent before it.

#include "logcapture.h"
#include "operatorclient.h"
#include "sandbox.h"
#include "sessionoutput.h"
#include "silentclient.h"
#include "tcpprocess.h"
#include "tcpworkertest.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QSignalSpy>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <vector>
#include <memory>

using tcpworkertest::H;
using tcpworkertest::inWorker;
using tcpworkertest::masked;
using tcpworkertest::ManualClock;
using tcpworkertest::prompt;

namespace {

using Client = std::unique_ptr<OperatorClient>;


} // namespace

// What the sessions send to the other workers, recorded in the test thread;
// login steps are answered from `accounts` the way the interpreter does,
// unless held.
class Peer : public QObject {
    Q_OBJECT
public:
    struct Account {
        QString passwd;
        qint64 blockTo = 0;
    };

    explicit Peer(TCPprocess* tcp)
        : mTcp(tcp)
    {
        connect(tcp, &TCPprocess::sLogin, this, &Peer::onLogin);
        connect(tcp, &TCPprocess::sParseData, this, &Peer::onParseData);
        connect(tcp, &TCPprocess::sSaveTable, this, &Peer::onSaveTable);
        connect(tcp, &TCPprocess::sSetUserParams, this, &Peer::onSetUserParams);
        connect(tcp, &TCPprocess::sCommand, this, &Peer::onCommand);
        connect(tcp, &TCPprocess::sUsersList, this, &Peer::onUsersList);
        connect(tcp, &TCPprocess::sMakeDbSnapshot, this,
                [this](qintptr, QString path) { snapshots << path; });
    }

    // The verdict on one recorded step [id, data, user, status], sent back.
    void answer(const QVariantList& step)
    {
        const qintptr id = step.at(0).value<qintptr>();
        const QString data = step.at(1).toString();
        const QString user = step.at(2).toString();
        const int status = step.at(3).toInt();
        bool ok = false;
        qint64 blockTo = 0;
        if (status == 0) {
            ok = accounts.contains(data);
            blockTo = accounts.value(data).blockTo;
        } else if (status == 1) {
            ok = accounts.contains(user) && accounts.value(user).passwd == data;
        }
        TCPprocess* tcp = mTcp;
        QMetaObject::invokeMethod(
            tcp, [tcp, id, data, ok, blockTo] { tcp->onLoginResult(id, data, ok, blockTo, 0); }, Qt::QueuedConnection);
    }
    void answerHeld()
    {
        const QList<QVariantList> steps = held;
        held.clear();
        for (const QVariantList& step : steps)
            answer(step);
    }

    QMap<QString, Account> accounts;
    bool holdLogins = false;
    bool answerLines = true;
    QString answerText = "answer"; // the interpreter's answer to every line
    QStringList silentLines; // lines left without an answer
    QStringList snapshots;   // database snapshots asked for
    QList<QVariantList> logins;   // id, data, user, status
    QList<QVariantList> held;
    QList<QVariantList> parsed;   // line, id, user, IP
    QList<QVariantList> rows;     // "UserLog" rows
    QList<QVariantList> blocks;   // id, user, newPass, level, tm1
    QList<QVariantList> commands; // id, strData, command, slot, chan, args
    QList<QVariantList> usersLists;

    QStringList parsedLines() const
    {
        QStringList lines;
        for (const QVariantList& entry : parsed)
            lines << entry.at(0).toString();
        return lines;
    }

public slots:
    void onLogin(qintptr sockId, QString sData, QString user, int status)
    {
        const QVariantList step { QVariant::fromValue(sockId), sData, user, status };
        logins << step;
        if (holdLogins)
            held << step;
        else
            answer(step);
    }
    void onParseData(QString cmdData, qintptr sockId, QString user, QString IP)
    {
        parsed << QVariantList { cmdData, QVariant::fromValue(sockId), user, IP };
        TCPprocess* tcp = mTcp;
        // As the interpreter does, whether it answers or not.
        const auto parsedLine = [tcp, sockId] { tcp->onLineParsed(sockId); };
        if (!answerLines || silentLines.contains(cmdData)) {
            QMetaObject::invokeMethod(tcp, parsedLine, Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            tcp,
            [tcp, sockId, cmdData, parsedLine, text = answerText] {
                tcp->onSendResult(sockId, cmdData, text, true, true);
                parsedLine();
            },
            Qt::QueuedConnection);
    }
    void onSaveTable(QList<QVariantList> lRecs, QString tableName)
    {
        QCOMPARE(tableName, QString("UserLog"));
        rows += lRecs;
    }
    void onSetUserParams(qintptr sockId, QString user, QString newPass, int level, qlonglong tm1)
    {
        blocks << QVariantList { QVariant::fromValue(sockId), user, newPass, level, tm1 };
        if (accounts.contains(user))
            accounts[user].blockTo = tm1;
    }
    void onCommand(qintptr sockId, QString strData, int command, int slot, int chan, QStringList lArgs)
    {
        commands << QVariantList { QVariant::fromValue(sockId), strData, command, slot, chan, lArgs };
    }
    void onUsersList(qintptr sockId, QStringList lUsers)
    {
        usersLists << QVariantList { QVariant::fromValue(sockId), lUsers };
    }

private:
    TCPprocess* mTcp;
};

// Plays the store's side of one log answer to session `id`: a part of
// RowsPerPart rows at each ask of the session, `parts` parts in all, then the
// final one. The first part goes at start().
class LogParts : public QObject {
public:
    static constexpr int RowsPerPart = 1000;
    LogParts(TCPprocess* tcp, qintptr id, const QString& line, int parts)
        : mTcp(tcp)
        , mId(id)
        , mLine(line)
        , mParts(parts)
    {
        connect(tcp, &TCPprocess::sLogPageWanted, this, [this](qintptr sockId) {
            if (sockId == mId) {
                ++asks;
                next();
            }
        });
    }
    void start() { next(); }
    // The text of row `i`.
    static QByteArray rowText(int i) { return QByteArray::number(i) + ", " + QByteArray(60, 'r'); }
    // One part's bytes as the session writes them.
    static qint64 partBytes(const QString& line) { return line.size() + 2 + H.size() + RowsPerPart * 70; }
    int asks = 0;
    int sent = 0;

private:
    void next()
    {
        if (sent > mParts)
            return;
        QList<QVariantList> rows;
        if (sent < mParts) {
            for (int i = sent * RowsPerPart; i < (sent + 1) * RowsPerPart; ++i)
                rows << QVariantList { i, QString(60, 'r') };
        }
        const bool isFinal = sent == mParts;
        ++sent;
        TCPprocess* tcp = mTcp;
        QMetaObject::invokeMethod(
            tcp, [tcp, id = mId, line = mLine, rows, isFinal] { tcp->onLogsReaded(id, line, rows, "EventLog", -1, isFinal); },
            Qt::QueuedConnection);
    }
    TCPprocess* mTcp;
    qintptr mId;
    QString mLine;
    int mParts;
};

// Every row of a log answer of LogParts, in order, once: each part's header
// and rows, then the prompt.
bool wholeLogAnswer(const QByteArray& got, const QByteArray& line, int parts, const QByteArray& user)
{
    QByteArray expected;
    for (int part = 0; part < parts; ++part) {
        expected += line + "\r\n" + H;
        for (int i = part * LogParts::RowsPerPart; i < (part + 1) * LogParts::RowsPerPart; ++i)
            expected += LogParts::rowText(i) + (i + 1 < (part + 1) * LogParts::RowsPerPart ? "\r\n" : "");
        expected += "\r\n";
    }
    expected += line + "\r\n" + H + "\r\n\r\n" + prompt(user);
    return masked(got) == expected;
}

class TestTcpProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete mLog; }
    void init();
    void cleanup();

    void tables();
    void loginDialogue();
    void pipelinedLoginWaitsForEachAnswer();
    void manyLinesWaitBehindALoginStep();
    void staleAnswersReachNoLaterSession();
    void passwordOfAnAccountBlockedMeanwhile();
    void lineTooLong_data();
    void lineTooLong();
    void localForms_data();
    void localForms();
    void bootStateOfACard();
    void setLines_data();
    void setLines();
    void interpreterResults();
    void cardCommandResults();
    void alarmLinesReachLoggedInSessionsOnly();
    void logBatches();
    void loginEventByLevel_data();
    void loginEventByLevel();
    void serviceRestart();
    void accountListAndUserInfo();
    void listenRetriesUntilThePortIsFree();
    void stopWhileWaitingForThePort();
    void uploadHoldOnlyForUploadLines_data();
    void uploadHoldOnlyForUploadLines();
    void answersToEarlierLinesKeepTheHold_data();
    void answersToEarlierLinesKeepTheHold();
    void uploadHoldIsBounded();
    void refusedSizeLine_data();
    void refusedSizeLine();
    void loneCRSizeLineRefusedAtOnce();
    void uploadTimeout_data();
    void uploadTimeout();
    void bytesBehindTheUploadLineAreTheUploads();
    void bytesBehindTheFile_data();
    void bytesBehindTheFile();
    void trailerWaitEnds();
    void oneUploadOfAFileAtATime();
    void sessionEndsOnceItsLinesAreAnswered_data();
    void sessionEndsOnceItsLinesAreAnswered();
    void endWaitsForAnAnswerWithinTheStoreWait();
    void eachAnswerStartsTheEndWaitAgain();
    void resetWhileAnswersAreOwedEndsAtOnce();
    void lastLineWithoutItsEnd_data();
    void lastLineWithoutItsEnd();
    void silentPeerHeldToBoundsThenEnded();
    void slowReaderGetsEveryAnswer();
    void longestSilentGoesFirst();
    void endedSessionsHeldBytesCount();
    void logAnswerAtTheReadersPace();
    void honestReaderBesideSilentSessions();
    void trickleReaderAtTheBound_data();
    void trickleReaderAtTheBound();
    void alarmLinesPastTheBoundCounted();
    void closedSessionOfASilentPeerReset();
    void answersForAnEndedSessionDroppedQuietly_data();
    void answersForAnEndedSessionDroppedQuietly();

private:
    // A connected client greeted with "Login: ", and its session id.
    Client connectClient(qintptr* sockId = nullptr);
    Client loggedIn(const QByteArray& user, const QByteArray& password, qintptr* sockId = nullptr);
    // A Security session whose upload into the application directory's
    // `name`, which holds `old`, has been announced.
    Client uploading(const QString& name, const QByteArray& old, qintptr* sockId = nullptr);
    QList<qintptr> sessionIds();
    // A logged-in session's "help" gets its answer and nothing before it:
    // whatever the worker sent earlier has arrived by then.
    bool answersHelp(OperatorClient& client, const QByteArray& user);
    // The session's input waits for an upload's start.
    bool held(qintptr sockId);
    // The session's upload has all its file bytes and waits for a trailer.
    bool awaitsTrailer(qintptr sockId);
    // The bounds of a session shortened, so that a test fills them fast.
    void smallBounds();
    // A silent client logged in as admin, and its session id.
    std::unique_ptr<SilentClient> silentAdmin(qintptr* sockId);
    // Two such clients, and their session ids.
    struct SilentPair {
        std::unique_ptr<SilentClient> first;
        std::unique_ptr<SilentClient> second;
        qintptr a = 0;
        qintptr b = 0;
    };
    SilentPair silentAdmins();
    // What all sessions may hold set to `bound`, and the bound applied at once.
    void applySessionsBound(qint64 bound);
    // What the session holds: output not taken, input not served; -1 for
    // each when it has ended.
    QPair<qint64, qint64> holding(qintptr sockId, bool* outputHold = nullptr);
    // Sends `line` again and again until the session's output and input are
    // at their bounds and the kernel holds the client back.
    bool fill(SilentClient& client, qintptr sockId, const QByteArray& line = "help");
    // A session ended.
    bool ended(qintptr sockId);
    // When the peer of the session last took bytes while its output was at
    // its bound (-1: it is not at its bound).
    qint64 takenAtBound(qintptr sockId);
    // The session waits to end: "exit" (or the end of the stream) has come,
    // every line has been parsed, answers are still owed.
    bool endPending(qintptr sockId);

    Sandbox mSandbox;
    LogCapture* mLog = nullptr;
    TCPprocess* mTcp = nullptr;
    Peer* mPeer = nullptr;
    quint16 mPort = 0;
    std::shared_ptr<ManualClock> mClock;
};

void TestTcpProcess::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(qEnvironmentVariableIsSet("ZOR_TEST_ECHO"));
}

void TestTcpProcess::init()
{
    mLog->clear();
    mTcp = new TCPprocess(false);
    mPeer = new Peer(mTcp);
    mPeer->accounts = { { "operator", { "op1" } }, { "admin", { "adm1" } }, { "security", { "sec1" } } };

    const QList<QVariantList> users { { "operator", "op1", 0, 0 }, { "admin", "adm1", 1, 0 },
                                      { "security", "sec1", 2, 0 } };
    QList<QVariantList> slotRows;
    for (int slot = 0; slot <= 18; ++slot)
        slotRows << QVariantList { slot, QString::number(slot), "kind" };
    // No port row: the system picks a free port.
    const QList<QVariantList> params = tcpworkertest::loopbackParams();
    mClock = std::make_shared<ManualClock>();
    inWorker(mTcp, [this, users, slotRows, params] {
        mTcp->steadyClock = tcpworkertest::steadyClockOf(mClock);
        mTcp->runAfter = tcpworkertest::runAfterOf(mClock);
        mTcp->onTableReaded(users, "Users");
        mTcp->onTableReaded(slotRows, "Slots");
        mTcp->onTableReaded(params, "Params");
        mPort = mTcp->pServer ? mTcp->pServer->serverPort() : 0;
    });
    QVERIFY(mPort != 0);
}

void TestTcpProcess::cleanup()
{
    delete mTcp;
    mTcp = nullptr;
    delete mPeer;
    mPeer = nullptr;
    mClock.reset();
}

Client TestTcpProcess::connectClient(qintptr* sockId)
{
    Client client(new OperatorClient);
    if (!client->connectTo(mPort) || client->readUntil("Login: ") != "Login: ")
        return nullptr;
    if (sockId)
        inWorker(mTcp, [this, sockId] { *sockId = mTcp->nextSockId - 1; });
    return client;
}

Client TestTcpProcess::loggedIn(const QByteArray& user, const QByteArray& password, qintptr* sockId)
{
    Client client = connectClient(sockId);
    if (!client)
        return nullptr;
    client->sendLine(user);
    if (client->readUntil("Password: ").isEmpty())
        return nullptr;
    client->sendLine(password);
    if (client->readUntil(prompt(user)) != "\r\n" + prompt(user))
        return nullptr;
    return client;
}

Client TestTcpProcess::uploading(const QString& name, const QByteArray& old, qintptr* sockId)
{
    qintptr id = 0;
    Client client = loggedIn("security", "sec1", &id);
    if (sockId)
        *sockId = id;
    if (!client || !mSandbox.writeFile("app/" + name, old))
        return nullptr;
    const QString target = mSandbox.appDir() + "/" + name;
    inWorker(mTcp, [this, id, target] { mTcp->onSetFileCmd(id, target); });
    return client;
}

QList<qintptr> TestTcpProcess::sessionIds()
{
    QList<qintptr> ids;
    inWorker(mTcp, [this, &ids] { ids = mTcp->mapClients.keys(); });
    return ids;
}

bool TestTcpProcess::answersHelp(OperatorClient& client, const QByteArray& user)
{
    client.sendLine("help");
    const QByteArray got = masked(client.readUntil(prompt(user)));
    if (got == "help\r\n" + H + "answer\r\n" + prompt(user))
        return true;
    qWarning("help answered with: %s", got.constData());
    return false;
}

bool TestTcpProcess::held(qintptr sockId)
{
    bool pending = false;
    inWorker(mTcp, [this, sockId, &pending] { pending = mTcp->mapClients.value(sockId).uploadPending; });
    return pending;
}

bool TestTcpProcess::awaitsTrailer(qintptr sockId)
{
    bool waiting = false;
    inWorker(mTcp, [this, sockId, &waiting] {
        const ClientInfo client = mTcp->mapClients.value(sockId);
        waiting = client.upload && client.upload->state() == upload::FileReceiver::Trailer;
    });
    return waiting;
}

void TestTcpProcess::tables()
{
    QStringList slotNums;
    QStringList params;
    inWorker(mTcp, [this, &slotNums, &params] {
        mTcp->onTableReaded({ { "short", "row", 1 } }, "Users");
        mTcp->onTableReaded({ { 5, "05" } }, "Slots");
        mTcp->onTableReaded({ { 7 } }, "Params");
        mTcp->onCardsActualChanged(19, true);
        mTcp->onCardsActualChanged(-1, true);
        slotNums = mTcp->lStrSlotNums;
        params << mTcp->serverParams.name << mTcp->serverParams.addr << mTcp->serverParams.mask
               << mTcp->serverParams.gateway << QString::number(mTcp->serverParams.port);
    });
    QCOMPARE(slotNums.mid(0, 3), (QStringList { "00", "01", "02" }));
    QCOMPARE(slotNums.value(18), QString("18"));
    QCOMPARE(slotNums.size(), 19); // short rows are skipped
    QCOMPARE(params, (QStringList { "SSU", "127.0.0.1", "255.0.0.0", "127.0.0.1", "0" }));
    QCOMPARE(mLog->count("Db table error!  Users"), 1);
    QCOMPARE(mLog->count("Db table error!  Slots"), 1);
    QCOMPARE(mLog->count("Db table error!  Params"), 1);
    // The second "Params" finds the server started.
    QCOMPARE(mLog->count("Error! Server already started!"), 1);
    QCOMPARE(mLog->count("TCPprocess onCardsActualChanged wrong slot number"), 2);
}

void TestTcpProcess::loginDialogue()
{
    qintptr id = 0;
    Client c = connectClient(&id);
    QVERIFY(c);
    c->sendLine("ghost");
    QCOMPARE(c->readUntil("Login: "), QByteArray("ghost\r\nUnknown login!\r\nLogin: "));
    c->sendLine("admin");
    QCOMPARE(c->readUntil("Password: "), QByteArray("admin\r\nPassword: "));
    c->sendLine("wrong-pw");
    QCOMPARE(c->readUntil("Password: "), QByteArray("Unknown password!\r\nPassword: "));
    c->sendLine("adm1");
    QCOMPARE(c->readUntil("-> "), QByteArray("\r\nadmin@SSU-> "));
    QVERIFY(answersHelp(*c, "admin"));

    // The steps went out with the session's state and user.
    QCOMPARE(mPeer->logins.size(), 4);
    QCOMPARE(mPeer->logins.at(0), (QVariantList { QVariant::fromValue(id), "ghost", "", 0 }));
    QCOMPARE(mPeer->logins.at(1), (QVariantList { QVariant::fromValue(id), "admin", "", 0 }));
    QCOMPARE(mPeer->logins.at(2), (QVariantList { QVariant::fromValue(id), "wrong-pw", "admin", 1 }));
    QCOMPARE(mPeer->logins.at(3), (QVariantList { QVariant::fromValue(id), "adm1", "admin", 1 }));

    // One row per attempt and success, slot 18, the address, never a password.
    QCOMPARE(mPeer->rows.size(), 3);
    const QStringList texts { "Login attempt 1 with username ghost", "Login attempt 1, username admin",
                              "Login success, username admin" };
    const QStringList users { "", "admin", "admin" };
    for (int i = 0; i < 3; ++i) {
        const QVariantList row = mPeer->rows.at(i);
        QCOMPARE(row.size(), 6);
        QVERIFY(qAbs(row.at(0).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 60);
        QCOMPARE(row.mid(1), (QVariantList { 18, users.at(i), 1, "127.0.0.1", texts.at(i) }));
    }
    // The login event: command 15 for slot 18 with the level and [user, address].
    QCOMPARE(mPeer->commands.size(), 1);
    QCOMPARE(mPeer->commands.first(),
             (QVariantList { QVariant::fromValue(id), "", 15, 18, 1, QStringList { "admin", "127.0.0.1" } }));
    QVERIFY(!mLog->lines().join('\n').contains("wrong-pw"));
    QVERIFY(!mLog->lines().join('\n').contains("adm1"));
}

void TestTcpProcess::pipelinedLoginWaitsForEachAnswer()
{
    mPeer->holdLogins = true;
    Client c = connectClient();
    QVERIFY(c);
    c->send("admin\r\nadm1\r\nhelp\r\n");
    // Only the name has gone out; the rest waits for its answer.
    QTRY_COMPARE(mPeer->logins.size(), 1);
    QCOMPARE(mPeer->logins.at(0).at(1).toString(), QString("admin"));
    mPeer->answerHeld();
    QCOMPARE(c->readUntil("Password: "), QByteArray("admin\r\nPassword: "));
    QTRY_COMPARE(mPeer->logins.size(), 2);
    QCOMPARE(mPeer->logins.at(1).at(3).toInt(), 1);
    QVERIFY(mPeer->parsed.isEmpty());
    mPeer->answerHeld();
    QCOMPARE(c->readUntil(prompt("admin")), "\r\n" + prompt("admin"));
    QCOMPARE(masked(c->readUntil(prompt("admin"))), "help\r\n" + H + "answer\r\n" + prompt("admin"));
    QCOMPARE(mPeer->parsed.size(), 1);
    QCOMPARE(mPeer->parsed.first().at(0).toString(), QString("help"));
}

void TestTcpProcess::manyLinesWaitBehindALoginStep()
{
    // Far more than the session reads ahead: the rest stays with the
    // client's connection until the login is answered, and none is lost.
    mPeer->holdLogins = true;
    mPeer->answerLines = false;
    Client c = connectClient();
    QVERIFY(c);
    const int count = 30000;
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    c->send("admin\r\nadm1\r\n" + lines);
    QTRY_COMPARE(mPeer->logins.size(), 1);
    mPeer->answerHeld();
    QTRY_COMPARE(mPeer->logins.size(), 2);
    mPeer->answerHeld();
    QTRY_COMPARE_WITH_TIMEOUT(mPeer->parsed.size(), count, 20000);
    QCOMPARE(mPeer->parsed.first().at(0).toString(), QString("line 0"));
    QCOMPARE(mPeer->parsed.last().at(0).toString(), QString("line %1").arg(count - 1));
    for (int i = 0; i < count; i += 997)
        QCOMPARE(mPeer->parsed.at(i).at(0).toString(), QString("line %1").arg(i));
}

void TestTcpProcess::staleAnswersReachNoLaterSession()
{
    mPeer->holdLogins = true;
    qintptr first = 0;
    Client a = connectClient(&first);
    QVERIFY(a);
    a->sendLine("admin");
    QTRY_COMPARE(mPeer->held.size(), 1);
    // Reset: a peer that only ends its stream would still be answered.
    a->reset();
    QTRY_COMPARE(sessionIds().size(), 0);

    // The next session gets a new id, never the closed one's.
    qintptr second = 0;
    Client b = connectClient(&second);
    QVERIFY(b);
    QVERIFY(second > first);
    QVERIFY(first > 0);

    // Every kind of late answer for the closed session.
    mPeer->answerHeld();
    inWorker(mTcp, [this, first] {
        mTcp->onLoginResult(first, "ghost", false, 0, 0);
        mTcp->onSendResult(first, "help", "text", true, true);
        mTcp->onLogsReaded(first, "get log", { { 1, "row" } }, "EventLog", -1, true);
        mTcp->onCommandResult(first, "get inv", 18, 0, { "line" });
        mTcp->onUserInfo(first, "get info");
        mTcp->onGetUsers(first, "get users", 2);
    });
    QCOMPARE(sessionIds(), QList<qintptr> { second });

    // The new session still works, and its first answer is the first thing
    // it gets; no row was written for the closed one.
    b->sendLine("admin");
    QTRY_COMPARE(mPeer->held.size(), 1);
    mPeer->answerHeld();
    QCOMPARE(b->readUntil("Password: "), QByteArray("admin\r\nPassword: "));
    QVERIFY(mPeer->rows.isEmpty());
}

void TestTcpProcess::passwordOfAnAccountBlockedMeanwhile()
{
    Client a = connectClient();
    QVERIFY(a);
    a->sendLine("admin");
    QCOMPARE(a->readUntil("Password: "), QByteArray("admin\r\nPassword: "));

    // Another connection guesses eleven times and blocks the account. The
    // block leaves for the other workers while that connection is still
    // open: whoever sees it close and tries elsewhere meets the block.
    qintptr idB = 0;
    Client b = connectClient(&idB);
    QVERIFY(b);
    std::atomic<int> openAtBlock { -1 };
    const QMetaObject::Connection watch = connect(
        mTcp, &TCPprocess::sSetUserParams, mTcp,
        [this, idB, &openAtBlock](qintptr, QString, QString, int, qlonglong) {
            openAtBlock = mTcp->mapClients.contains(idB) ? 1 : 0;
        },
        Qt::DirectConnection);
    b->sendLine("admin");
    QVERIFY(!b->readUntil("Password: ").isEmpty());
    for (int i = 0; i < 10; ++i) {
        b->sendLine("guess");
        QCOMPARE(b->readUntil("Password: "), QByteArray("Unknown password!\r\nPassword: "));
    }
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    b->sendLine("guess");
    QVERIFY(b->waitForClosed());
    QCOMPARE(b->takeAll(), QByteArray());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QTRY_COMPARE(mPeer->blocks.size(), 1);
    disconnect(watch);
    QCOMPARE(openAtBlock.load(), 1);
    const QVariantList block = mPeer->blocks.first();
    QCOMPARE(block.mid(1, 3), (QVariantList { "admin", "", -1 }));
    const qint64 blockTo = block.at(4).toLongLong();
    QVERIFY(blockTo >= before + 600 && blockTo <= after + 600);
    QCOMPARE(mPeer->rows.last().at(5).toString(), QString("Login attempt 11, username admin"));

    // The first session's right password is not even checked.
    const int steps = mPeer->logins.size();
    a->sendLine("adm1");
    const QByteArray expected = "Blocked till "
        + QDateTime::fromSecsSinceEpoch(blockTo, Qt::UTC).toString("dd.MM.yyyy HH:mm:ss").toUtf8() + "\r\nLogin: ";
    QCOMPARE(a->readUntil("Login: "), expected);
    // Back at the name step, the block applies there as well; that name is
    // the only step that went out.
    a->sendLine("admin");
    QCOMPARE(a->readUntil("Login: "), "admin\r\n" + expected);
    QCOMPARE(mPeer->logins.size(), steps + 1);
    QCOMPARE(mPeer->logins.last().at(1).toString(), QString("admin"));
}

void TestTcpProcess::lineTooLong_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("name step") << 0 << QByteArray("Line too long!\r\nLogin: ") << QByteArray("ghost")
                               << QByteArray("ghost\r\nUnknown login!\r\nLogin: ");
    QTest::newRow("password step") << 1 << QByteArray("Line too long!\r\nPassword: ") << QByteArray("bad")
                                   << QByteArray("Unknown password!\r\nPassword: ");
    QTest::newRow("logged in") << 2 << "Line too long!\r\n" + prompt("admin") << QByteArray("help")
                               << "help\r\n" + H + "answer\r\n" + prompt("admin");
}

void TestTcpProcess::lineTooLong()
{
    QFETCH(int, steps);
    QFETCH(QByteArray, refusal);
    QFETCH(QByteArray, next);
    QFETCH(QByteArray, answer);

    Client c = connectClient();
    QVERIFY(c);
    if (steps >= 1) {
        c->sendLine("admin");
        QVERIFY(!c->readUntil("Password: ").isEmpty());
    }
    if (steps >= 2) {
        c->sendLine("adm1");
        QVERIFY(!c->readUntil(prompt("admin")).isEmpty());
    }
    const int steps0 = mPeer->logins.size();
    c->send(QByteArray(5000, 'x'));
    QCOMPARE(c->readUntil(refusal.right(4)), refusal);
    // The rest of the long line up to its end is dropped with it.
    c->send(QByteArray(3000, 'y') + "\r\n" + next + "\r\n");
    QCOMPARE(masked(c->readUntil(answer.right(4))), answer);
    QVERIFY(c->isConnected());
    // Nothing of the long line went to the interpreter, and no failure was
    // counted for it.
    QCOMPARE(mPeer->logins.size() - steps0, steps < 2 ? 1 : 0);
    if (steps < 2)
        QTRY_VERIFY(!mPeer->rows.isEmpty() && mPeer->rows.last().at(5).toString().startsWith("Login attempt 1"));
    else
        QVERIFY(answersHelp(*c, "admin"));
}

void TestTcpProcess::localForms_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply"); // empty: nothing at all
    QTest::addColumn<bool>("relayed");
    QTest::addColumn<bool>("closed");

    const QByteArray P = prompt("operator");
    const QByteArray relayedReply = "\r\n" + H + "answer\r\n" + P;
    QTest::newRow("exit") << QByteArray("exit") << QByteArray() << false << true;
    QTest::newRow("A18 exit") << QByteArray("A18 exit") << QByteArray() << false << true;
    QTest::newRow("blanks, a18 exit") << QByteArray("  a18  exit") << QByteArray() << false << true;
    QTest::newRow("A05 exit: listed, nothing") << QByteArray("A05 exit") << QByteArray() << false << false;
    QTest::newRow("A99 exit") << QByteArray("A99 exit") << "A99 exit\r\n" + H + "Address error!\r\n" + P << false
                              << false;
    QTest::newRow("exit and blank: relayed") << QByteArray("exit ") << "exit " + relayedReply << true << false;
    QTest::newRow("A05 get inv, no card") << QByteArray("A05 get inv")
                                          << "A05 get inv\r\n" + H + "Address error!\r\n" + P << false << false;
    QTest::newRow("A19 get inv") << QByteArray("A19 get inv") << "A19 get inv\r\n" + H + "Address error!\r\n" + P
                                 << false << false;
    QTest::newRow("get inv: relayed") << QByteArray("get inv") << "get inv" + relayedReply << true << false;
    QTest::newRow("A05 get two arguments: relayed unchecked")
        << QByteArray("A05 get thr 1 2") << "A05 get thr 1 2" + relayedReply << true << false;
    QTest::newRow("keyword with exit: relayed unchecked")
        << QByteArray("A05 get exitinfo") << "A05 get exitinfo" + relayedReply << true << false;
    QTest::newRow("get bootState") << QByteArray("get bootState") << "\r\n" + P << false << false;
    QTest::newRow("A18 get bootStateX") << QByteArray("A18 get bootStateX") << "\r\n" + P << false << false;
    QTest::newRow("A05 get bootState, no card") << QByteArray("A05 get bootState")
                                                << "A05 get bootState\r\n" + H + "Address error!\r\n" + P << false
                                                << false;
    QTest::newRow("Help: relayed") << QByteArray("Help") << "Help" + relayedReply << true << false;
    QTest::newRow("set of a User: refused here") << QByteArray("set name x")
                                                 << "set name x\r\n" + H + "Not allowed to a user with this level!\r\n" + P
                                                 << false << false;
}

void TestTcpProcess::localForms()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    QFETCH(bool, relayed);
    QFETCH(bool, closed);

    qintptr id = 0;
    Client c = loggedIn("operator", "op1", &id);
    QVERIFY(c);
    c->sendLine(line);
    if (closed) {
        QVERIFY(c->waitForClosed());
        QCOMPARE(c->takeAll(), QByteArray());
        QTRY_COMPARE(sessionIds().size(), 0);
        return;
    }
    if (!reply.isEmpty())
        QCOMPARE(masked(c->readUntil("-> ")), reply);
    // The next line's answer is the next thing the session gets.
    QVERIFY(answersHelp(*c, "operator"));
    const QStringList parsed = relayed ? QStringList { QString(line), "help" } : QStringList { "help" };
    QCOMPARE(mPeer->parsedLines(), parsed);
    if (relayed)
        QCOMPARE(mPeer->parsed.first(),
                 (QVariantList { QString(line), QVariant::fromValue(id), "operator", "127.0.0.1" }));
    QVERIFY(c->isConnected());
    QCOMPARE(mPeer->commands.size(), 1); // the login event only
}

void TestTcpProcess::setLines_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply"); // behind the header line; empty: relayed
    QTest::addColumn<int>("rowSlot"); // the user-log row's slot; -99: no row

    const int none = -99;
    const QByteArray notAllowed = "Not allowed to a user with this level!";
    QTest::newRow("User, set freset") << QByteArray("operator") << QByteArray("op1") << QByteArray("set freset")
                                      << notAllowed << none;
    QTest::newRow("User, A19: level first") << QByteArray("operator") << QByteArray("op1")
                                            << QByteArray("A19 set deb ON") << notAllowed << none;
    QTest::newRow("A19") << QByteArray("admin") << QByteArray("adm1") << QByteArray("A19 set deb ON")
                         << QByteArray("Address error!") << 19;
    QTest::newRow("A05, no card") << QByteArray("security") << QByteArray("sec1") << QByteArray("A05 set freset")
                                  << QByteArray("Address error!") << 5;
    QTest::newRow("A02, card: relayed") << QByteArray("admin") << QByteArray("adm1") << QByteArray("A02 set freset")
                                        << QByteArray() << none;
    QTest::newRow("controller: relayed") << QByteArray("admin") << QByteArray("adm1") << QByteArray("set freset")
                                         << QByteArray() << none;
    QTest::newRow("bootmode: answered here") << QByteArray("security") << QByteArray("sec1")
                                             << QByteArray("A02 set bootmode") << QByteArray("Command complete") << 2;
    QTest::newRow("Administrator, bootmode") << QByteArray("admin") << QByteArray("adm1")
                                             << QByteArray("A02 set bootmode") << notAllowed << none;
    QTest::newRow("Administrator, firmware") << QByteArray("admin") << QByteArray("adm1")
                                             << QByteArray("A02 set firmware") << notAllowed << none;
    QTest::newRow("no set grammar: relayed") << QByteArray("operator") << QByteArray("op1")
                                             << QByteArray("set deb ON ") << QByteArray() << none;
    QTest::newRow("User, register: relayed") << QByteArray("operator") << QByteArray("op1")
                                             << QByteArray("A05 R102") << QByteArray() << none;
}

void TestTcpProcess::setLines()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    QFETCH(int, rowSlot);

    qintptr id = 0;
    Client c = loggedIn(user, password, &id);
    QVERIFY(c);
    inWorker(mTcp, [this] { mTcp->onCardsActualChanged(2, true); });
    // The login's row.
    QTRY_COMPARE(mPeer->rows.size(), 1);
    const int rows0 = mPeer->rows.size();
    c->sendLine(line);
    const QByteArray got = masked(c->readUntil("-> "));
    if (reply.isEmpty())
        QCOMPARE(got, line + "\r\n" + H + "answer\r\n" + prompt(user));
    else
        QCOMPARE(got, line + "\r\n" + H + reply + "\r\n" + prompt(user));
    // A row of the line comes before the next line's answer.
    QVERIFY(answersHelp(*c, user));
    QCOMPARE(mPeer->parsed.size(), reply.isEmpty() ? 2 : 1);
    if (rowSlot == -99) {
        QCOMPARE(mPeer->rows.size(), rows0);
        return;
    }
    QCOMPARE(mPeer->rows.size(), rows0 + 1);
    const QVariantList row = mPeer->rows.last();
    QCOMPARE(row.at(1).toInt(), rowSlot);
    QCOMPARE(row.at(2).toString(), QString(user));
    QCOMPARE(row.at(4).toString(), QString("127.0.0.1"));
    QCOMPARE(row.at(5).toString(), QString(line));
}

void TestTcpProcess::bootStateOfACard()
{
    qintptr id = 0;
    Client c = loggedIn("operator", "op1", &id);
    QVERIFY(c);
    inWorker(mTcp, [this] { mTcp->onCardsActualChanged(3, true); });
    c->sendLine("A03 get bootState");
    // Asked of the card bus link; the session's next bytes are its answer.
    QTRY_COMPARE(mPeer->commands.size(), 2);
    QCOMPARE(mPeer->commands.last(),
             (QVariantList { QVariant::fromValue(id), "A03 get bootState", 14, 3, 0, QStringList() }));
    inWorker(mTcp, [this, id] { mTcp->onCommandResult(id, "A03 get bootState", 3, 14, { "A03 boot line" }); });
    QCOMPARE(masked(c->readUntil("-> ")),
             "A03 get bootState\r\n" + H + "A03 boot line\r\n\r\n" + prompt("operator"));

    // With the card present an ordinary get goes to the interpreter; once
    // the card is gone it is refused here again.
    c->sendLine("A03 get inv");
    QVERIFY(!c->readUntil("-> ").isEmpty());
    QCOMPARE(mPeer->parsed.size(), 1);
    inWorker(mTcp, [this] { mTcp->onCardsActualChanged(3, false); });
    c->sendLine("A03 get inv");
    QCOMPARE(masked(c->readUntil("-> ")), "A03 get inv\r\n" + H + "Address error!\r\n" + prompt("operator"));
}

void TestTcpProcess::interpreterResults()
{
    qintptr id = 0;
    Client c = loggedIn("admin", "adm1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("admin");
    inWorker(mTcp, [this, id] {
        mTcp->onSendResult(id, "help", "text", true, true);
        mTcp->onSendResult(id, "", "bare", true, true);
        mTcp->onSendResult(id, "cmd", "no flags", false, false);
        mTcp->onSendResult(-8, "help", "console", true, true);
        mTcp->onSendResult(id, "", "end", false, true);
    });
    QCOMPARE(masked(c->readUntil("end" + P)),
             "help\r\n" + H + "text\r\n" + P + "bare\r\n" + P + "cmd\r\n" + H + "no flags" + "end" + P);
    QVERIFY(answersHelp(*c, "admin"));
}

void TestTcpProcess::cardCommandResults()
{
    qintptr id = 0;
    Client c = loggedIn("admin", "adm1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("admin");
    inWorker(mTcp, [this, id] {
        mTcp->onCommandResult(id, "get alarms", 18, 1, {});
        mTcp->onCommandResult(id, "A05 get alarms", 5, 1, { "al 1", "al 2" });
        mTcp->onCommandResult(id, "get inv", 18, 0, { "inv 1", "inv 2" });
        mTcp->onCommandResult(id, "", 18, 0, {});
        mTcp->onCommandResult(-16, "get inv", 18, 0, { "console" });
    });
    const QByteArray expected = "get alarms\r\n" + H + "No active alarms\r\n\r\n" + P
        + "A05 get alarms\r\n" + H + "al 1\r\nal 2\r\n\r\n" + P
        + "get inv\r\n" + H + "inv 1\r\ninv 2\r\n\r\n" + P
        + "\r\n" + H + "\r\n\r\n" + P;
    QByteArray got;
    for (int i = 0; i < 4; ++i)
        got += c->readUntil(P);
    QCOMPARE(masked(got), expected);
    QVERIFY(answersHelp(*c, "admin"));
}

void TestTcpProcess::alarmLinesReachLoggedInSessionsOnly()
{
    Client op = loggedIn("operator", "op1");
    Client adm = loggedIn("admin", "adm1");
    Client waiting = connectClient();
    QVERIFY(op && adm && waiting);
    waiting->sendLine("admin");
    QVERIFY(!waiting->readUntil("Password: ").isEmpty());

    // An empty line is not sent: no header and prompt that answer no line.
    inWorker(mTcp, [this] { mTcp->onTcpAlarmMsgs({ "alarm one", "", "alarm two" }); });
    for (auto* pair : { &op, &adm }) {
        OperatorClient& client = **pair;
        const QByteArray P = prompt(pair == &op ? "operator" : "admin");
        QCOMPARE(masked(client.readUntil(P)), "\r\n" + H + "alarm one\r\n" + P);
        QCOMPARE(masked(client.readUntil(P)), "\r\n" + H + "alarm two\r\n" + P);
    }
    QVERIFY(answersHelp(*op, "operator"));
    QVERIFY(answersHelp(*adm, "admin"));
    // The session still logging in got none: its prompt comes first.
    waiting->sendLine("adm1");
    QCOMPARE(waiting->readUntil(prompt("admin")), "\r\n" + prompt("admin"));
}

void TestTcpProcess::logBatches()
{
    qintptr id = 0;
    Client c = loggedIn("admin", "adm1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("admin");
    inWorker(mTcp, [this, id] {
        mTcp->onLogsReaded(id, "get log", { { 1, "a" }, { 2, QString() } }, "EventLog", -1, false);
        mTcp->onLogsReaded(id, "get log", { { 3, 2.5 } }, "EventLog", -1, false);
        mTcp->onLogsReaded(id, "get log", { { 4, 1e-10 } }, "EventLog", -1, true);
        mTcp->onLogsReaded(-8, "get log", { { 5 } }, "EventLog", -1, true);
    });
    QCOMPARE(masked(c->readUntil(P)), "get log\r\n" + H + "1, a\r\n2, -\r\n" + "get log\r\n" + H + "3, 2.5\r\n"
                 + "get log\r\n" + H + "4, 1e-10\r\n\r\n" + P);
    inWorker(mTcp, [this, id] {
        mTcp->onLogsReaded(id, "get meas list", { { 0 }, { 3 }, { 7 } }, "MeasLog reclist", -1, true);
        mTcp->onLogsReaded(id, "get log", {}, "EventLog", -1, true);
    });
    QCOMPARE(masked(c->readUntil(P)), "get meas list\r\n" + H + "0, 3, 7\r\n\r\n" + P);
    QCOMPARE(masked(c->readUntil(P)), "get log\r\n" + H + "\r\n\r\n" + P);
    QVERIFY(answersHelp(*c, "admin"));
}

void TestTcpProcess::loginEventByLevel_data()
{
    QTest::addColumn<QString>("levelName");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("receivers");

    const QString line = "event 511 line";
    QTest::newRow("User") << "User" << line << QStringList { "admin", "security" };
    QTest::newRow("Administrator") << "Administrator" << line << QStringList { "admin", "security" };
    QTest::newRow("Security") << "Security" << line << QStringList { "security" };
    QTest::newRow("unknown level") << "Boss" << line << QStringList {};
    // The management block is not in the card plan: its event line is empty.
    QTest::newRow("empty line, User") << "User" << QString("") << QStringList {};
    QTest::newRow("empty line, Security") << "Security" << QString("") << QStringList {};
}

void TestTcpProcess::loginEventByLevel()
{
    QFETCH(QString, levelName);
    QFETCH(QString, line);
    QFETCH(QStringList, receivers);

    std::map<QString, Client> clients;
    for (const char* user : { "operator", "admin", "security" }) {
        clients[user] = loggedIn(user, mPeer->accounts.value(user).passwd.toUtf8());
        QVERIFY(clients[user]);
    }
    // A second Security session logs in: the answer for it goes to the
    // others, never to itself.
    qintptr self = 0;
    Client newcomer = loggedIn("security", "sec1", &self);
    QVERIFY(newcomer);
    Client notLoggedIn = connectClient();
    QVERIFY(notLoggedIn);

    inWorker(mTcp, [this, self, levelName, line] { mTcp->onCommandResult(self, "", 18, 15, { levelName, line }); });
    // The line, where it goes, comes before the answer to the next line.
    for (auto& entry : clients) {
        const QByteArray user = entry.first.toUtf8();
        if (receivers.contains(entry.first))
            QCOMPARE(masked(entry.second->readUntil(prompt(user))), "\r\n" + H + line.toUtf8() + "\r\n" + prompt(user));
        QVERIFY(answersHelp(*entry.second, user));
    }
    QVERIFY(answersHelp(*newcomer, "security"));
    notLoggedIn->sendLine("admin");
    QCOMPARE(notLoggedIn->readUntil("Password: "), QByteArray("admin\r\nPassword: "));
}

void TestTcpProcess::serviceRestart()
{
    qintptr id = 0;
    Client c = loggedIn("admin", "adm1", &id);
    QVERIFY(c);
    QFile::remove(mSandbox.path("commands.log"));
    inWorker(mTcp, [this, id] { mTcp->onCommandResult(id, "set cardsConfig", 18, 105, { "event line" }); });
    QVERIFY(answersHelp(*c, "admin"));
    QCOMPARE(mSandbox.commandsLog(), QStringList { "/etc/init.d/S60zor restart" });
    QCOMPARE(mLog->count("Restart application"), 1);
    // A console's id: nothing at all.
    inWorker(mTcp, [this] { mTcp->onCommandResult(-8, "set cardsConfig", 18, 105, {}); });
    QCOMPARE(mSandbox.commandsLog().size(), 1);
}

void TestTcpProcess::accountListAndUserInfo()
{
    qintptr id = 0;
    Client c = loggedIn("security", "sec1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("security");
    inWorker(mTcp, [this, id] {
        mTcp->onLoginsChanged(true, "zed", "pw", 0, -7);
        mTcp->onLoginsChanged(true, "admin", "adm1", 1, 1700000000);
        mTcp->onLoginsChanged(false, "operator", "", 0, 0);
        mTcp->onLoginsChanged(false, "nobody", "", 0, 0);
        mTcp->onGetUsers(id, "get users", 2);
        mTcp->onUserInfo(id, "get user");
        mTcp->onGetUsers(-16, "get users", 2);
    });
    QCOMPARE(masked(c->readUntil(P)), "get users\r\n" + H
                 + "admin, Administrator, 14.11.2023 22:13:20, Disconnected\r\n"
                   "security, Security, 01.01.1970 00:00:00, Connected\r\n"
                   "zed, User, -7, Disconnected\r\n\r\n"
                 + P);
    QCOMPARE(masked(c->readUntil(P)), "get user\r\n" + H + "127.0.0.1, security, Security\r\n\r\n" + P);
    QVERIFY(answersHelp(*c, "security"));
    // A console's list goes to the consoles.
    QCOMPARE(mPeer->usersLists.size(), 1);
    QCOMPARE(mPeer->usersLists.first().at(0).value<qintptr>(), qintptr(-16));
    QCOMPARE(mPeer->usersLists.first().at(1).toStringList(),
             (QStringList { "admin, Administrator, 14.11.2023 22:13:20, Disconnected",
                            "security, Security, 01.01.1970 00:00:00, Connected", "zed, User, -7, Disconnected" }));
}

void TestTcpProcess::listenRetriesUntilThePortIsFree()
{
    QTcpServer holder;
    const quint16 port = holdLocalPort(holder);
    QVERIFY(port);
    auto* tcp = new TCPprocess(false);
    // Queued: the start waits for the port in the worker thread.
    QMetaObject::invokeMethod(tcp, [tcp, port] { tcp->onTableReaded({ { 0, "SSU" }, { 3, int(port) } }, "Params"); },
                              Qt::QueuedConnection);
    QVERIFY(mLog->waitForCount("Unable to start the server", 2, 10000));
    // The worker serves its other slots meanwhile.
    QMetaObject::invokeMethod(tcp, [tcp] { tcp->onCardsActualChanged(25, true); }, Qt::BlockingQueuedConnection);
    QVERIFY(mLog->contains("wrong slot number  25"));
    holder.close();
    QVERIFY(mLog->waitFor("Server started! 0.0.0.0 " + QString::number(port), 10000));
    OperatorClient c;
    QVERIFY(c.connectTo(port));
    QCOMPARE(c.readUntil("Login: "), QByteArray("Login: "));
    delete tcp;
}

void TestTcpProcess::stopWhileWaitingForThePort()
{
    QTcpServer holder;
    const quint16 port = holdLocalPort(holder);
    QVERIFY(port);
    auto* tcp = new TCPprocess(false);
    QMetaObject::invokeMethod(tcp, [tcp, port] { tcp->onTableReaded({ { 3, int(port) } }, "Params"); },
                              Qt::QueuedConnection);
    QVERIFY(mLog->waitFor("Unable to start the server", 10000));
    delete tcp;
    QVERIFY(mLog->contains("Server start given up"));
    QVERIFY(mLog->contains("TCPprocess destructor end"));
    QVERIFY(!mLog->contains("still running"));
}

void TestTcpProcess::uploadHoldOnlyForUploadLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("held");      // the session waits for the upload's start
    QTest::addColumn<bool>("byCardBus"); // answered by the card bus worker, else by the interpreter

    const struct {
        const char* line;
        bool held;
    } lines[] = {
        { "set channelTags 1 ssuDB", false },        // a tag text
        { "set channelTags 2 my_ssuConfig", false }, // a tag text
        { "A04 set AdvSetMode ssuConfig", false },   // a GNSS advanced setting
        { "A04 set AdvSetMode Accum_cardsConfig", false },
        { "set deb cardsConfig", false },            // a value
        { "set ssuConfig", true },
        { "set ssuDB", true },
        { "set cardsConfig", true },
        { "A04 set xssuDBy", false },                // an unknown word that contains one
        { "set ssuConfigX", false },
    };
    for (const auto& row : lines) {
        for (const bool byCardBus : { false, true }) {
            const QByteArray name = QByteArray(row.line) + (byCardBus ? ", card bus" : ", interpreter");
            QTest::newRow(name.constData()) << QByteArray(row.line) << row.held << byCardBus;
        }
    }
}

void TestTcpProcess::uploadHoldOnlyForUploadLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, held);
    QFETCH(bool, byCardBus);

    qintptr id = 0;
    Client c = loggedIn("security", "sec1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("security");
    inWorker(mTcp, [this] { mTcp->onCardsActualChanged(4, true); });
    mPeer->silentLines = QStringList { QString(line) };

    // The line and "help" in one write; the line gets no answer yet.
    c->send(line + "\r\nhelp\r\n");
    if (held) {
        QTRY_COMPARE(mPeer->parsedLines(), QStringList { QString(line) });
        QVERIFY(this->held(id));
    } else {
        QCOMPARE(masked(c->readUntil(P)), "help\r\n" + H + "answer\r\n" + P);
        QCOMPARE(mPeer->parsedLines(), (QStringList { QString(line), "help" }));
    }

    // Its answer comes; a held "help" is answered behind it.
    if (byCardBus)
        inWorker(mTcp, [this, id, line] { mTcp->onCommandResult(id, line, 4, 0, { "Error" }); });
    else
        inWorker(mTcp, [this, id, line] { mTcp->onSendResult(id, line, "Error", true, true); });
    const QByteArray lineReply = line + "\r\n" + H + (byCardBus ? "Error\r\n\r\n" : "Error\r\n") + P;
    QCOMPARE(masked(c->readUntil(P)), lineReply);
    if (held)
        QCOMPARE(masked(c->readUntil(P)), "help\r\n" + H + "answer\r\n" + P);
    QCOMPARE(mPeer->parsedLines(), (QStringList { QString(line), "help" }));
    QVERIFY(answersHelp(*c, "security"));
}

void TestTcpProcess::answersToEarlierLinesKeepTheHold_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("reply"); // the earlier line's answer shown before the prompt

    QTest::newRow("interpreter") << "interpreter" << QByteArray("x\r\n" + H + "Error\r\n");
    QTest::newRow("card bus command result") << "card bus" << QByteArray("x\r\n" + H + "line\r\n\r\n");
    QTest::newRow("log batches") << "log" << QByteArray("x\r\n" + H + "1, a\r\n" + "x\r\n" + H + "2, b\r\n\r\n");
    QTest::newRow("account list") << "users"
                                  << QByteArray("x\r\n" + H + "security, Security, 01.01.1970 00:00:00, Connected\r\n\r\n");
    QTest::newRow("user information") << "user info" << QByteArray("x\r\n" + H + "127.0.0.1, security, Security\r\n\r\n");
    QTest::newRow("configuration download, no file") << "conf json" << QByteArray("\r\n");
    QTest::newRow("database download, no snapshot") << "database" << QByteArray("\r\n");
}

// The answer to an earlier line that comes after the upload line leaves
// the session waiting; the upload line's own answer ends the wait.
void TestTcpProcess::answersToEarlierLinesKeepTheHold()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, reply);

    qintptr id = 0;
    Client c = loggedIn("security", "sec1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("security");
    inWorker(mTcp, [this] {
        mTcp->onLoginsChanged(false, "operator", "", 0, 0);
        mTcp->onLoginsChanged(false, "admin", "", 0, 0);
    });
    mPeer->silentLines = QStringList { "set ssuConfig" };
    c->send("set ssuConfig\r\nhelp\r\n");
    QTRY_COMPARE(mPeer->parsedLines(), QStringList { "set ssuConfig" });
    QVERIFY(held(id));

    if (path == "interpreter") {
        inWorker(mTcp, [this, id] { mTcp->onSendResult(id, "x", "Error", true, true); });
    } else if (path == "card bus") {
        inWorker(mTcp, [this, id] { mTcp->onCommandResult(id, "x", 18, 0, { "line" }); });
    } else if (path == "log") {
        // A batch that is not the last one ends nothing.
        inWorker(mTcp, [this, id] { mTcp->onLogsReaded(id, "x", { { 1, "a" } }, "EventLog", -1, false); });
        QVERIFY(held(id));
        inWorker(mTcp, [this, id] { mTcp->onLogsReaded(id, "x", { { 2, "b" } }, "EventLog", -1, true); });
    } else if (path == "users") {
        inWorker(mTcp, [this, id] { mTcp->onGetUsers(id, "x", 2); });
    } else if (path == "user info") {
        inWorker(mTcp, [this, id] { mTcp->onUserInfo(id, "x"); });
    } else if (path == "conf json") {
        inWorker(mTcp, [this, id] { mTcp->onConfJsonReady(id, "get ssuConfig", false); });
    } else if (path == "database") {
        const QString db = mSandbox.appDir() + "/ssu.db";
        inWorker(mTcp, [this, id, db] { mTcp->onGetFileCmd(id, "get ssuDB", db); });
        QTRY_COMPARE_WITH_TIMEOUT(mPeer->snapshots.size(), 1, 10000);
        const QString snapshot = mPeer->snapshots.first();
        inWorker(mTcp, [this, id, snapshot] { mTcp->onDbSnapshotReady(id, snapshot, false); });
    }
    QCOMPARE(masked(c->readUntil(P)), reply + P);
    QVERIFY(held(id));
    QCOMPARE(mPeer->parsedLines(), QStringList { "set ssuConfig" });

    inWorker(mTcp, [this, id] { mTcp->onSendResult(id, "set ssuConfig", "Error", true, true); });
    QCOMPARE(masked(c->readUntil(P)), "set ssuConfig\r\n" + H + "Error\r\n" + P);
    QCOMPARE(masked(c->readUntil(P)), "help\r\n" + H + "answer\r\n" + P);
    QCOMPARE(mPeer->parsedLines(), (QStringList { "set ssuConfig", "help" }));
}

void TestTcpProcess::uploadHoldIsBounded()
{
    constexpr qint64 bound = TCPprocess::UploadHoldMs;
    qintptr id = 0;
    Client c = loggedIn("security", "sec1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("security");
    // No answer ever comes: the session reads on once the bound has passed.
    mPeer->silentLines = QStringList { "set ssuDB" };
    c->send("set ssuDB\r\nhelp\r\n");
    QTRY_COMPARE(mPeer->parsedLines(), QStringList { "set ssuDB" });
    mClock->advance(mTcp, bound - 1);
    QVERIFY2(held(id), "the hold ended before its bound");
    mClock->advance(mTcp, 1);
    QVERIFY2(!held(id), "the hold outlived its bound");
    QCOMPARE(masked(c->readUntil(P)), "help\r\n" + H + "answer\r\n" + P);
    QCOMPARE(mLog->count("No upload started on session"), 1);

    // The bound of a hold that its answer ended does not end a later one.
    c->send("set ssuDB\r\n");
    QTRY_COMPARE(mPeer->parsedLines().size(), 3);
    mClock->advance(mTcp, bound / 2);
    inWorker(mTcp, [this, id] { mTcp->onSendResult(id, "set ssuDB", "Error", true, true); });
    QCOMPARE(masked(c->readUntil(P)), "set ssuDB\r\n" + H + "Error\r\n" + P);
    c->send("set ssuDB\r\nhelp\r\n");
    QTRY_COMPARE(mPeer->parsedLines().size(), 4);
    mClock->advance(mTcp, bound / 2);
    QVERIFY2(held(id), "an earlier hold's bound ended a later hold");
    // Its own answer ends it: the answer, then the held line's.
    inWorker(mTcp, [this, id] { mTcp->onSendResult(id, "set ssuDB", "Error", true, true); });
    QCOMPARE(masked(c->readUntil(P)), "set ssuDB\r\n" + H + "Error\r\n" + P);
    QCOMPARE(masked(c->readUntil(P)), "help\r\n" + H + "answer\r\n" + P);
    QCOMPARE(mPeer->parsedLines(), (QStringList { "set ssuDB", "help", "set ssuDB", "set ssuDB", "help" }));
    // Nor does its own bound, once passed, do anything more.
    mClock->advance(mTcp, bound);
    QVERIFY(answersHelp(*c, "security"));
    QCOMPARE(mLog->count("No upload started on session"), 1);
}

void TestTcpProcess::refusedSizeLine_data()
{
    QTest::addColumn<QByteArray>("bytes"); // sent after the upload's start

    QTest::newRow("negative") << QByteArray("File size -1\n");
    QTest::newRow("no number") << QByteArray("File size many\r\n");
    QTest::newRow("above 2^31-1") << QByteArray("File size 2147483648\n");
    QTest::newRow("only CR LF") << QByteArray("\r\n");
    QTest::newRow("ended by a CR alone") << QByteArray("File size 5\r");
    QTest::newRow("overlong") << "File size 5" + QByteArray(5000, ' ') + "\n";
    QTest::newRow("no File size tag") << QByteArray("Size 5\n");
}

void TestTcpProcess::refusedSizeLine()
{
    QFETCH(QByteArray, bytes);

    Client c = uploading("ssuConfig.json", "old");
    QVERIFY(c);
    const QByteArray P = prompt("security");
    const QString target = mSandbox.appDir() + "/ssuConfig.json";

    // The refusal, then the session takes commands again.
    c->send(bytes);
    c->sendLine("get inventory");
    QCOMPARE(masked(c->readUntil(P)), "Error, wrong file size!\r\n" + P);
    QCOMPARE(masked(c->readUntil(P)), "get inventory\r\n" + H + "answer\r\n" + P);
    QCOMPARE(mPeer->parsedLines(), QStringList { "get inventory" });
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    QVERIFY(!QFile::exists(target + ".part"));
    QVERIFY(answersHelp(*c, "security"));
}

void TestTcpProcess::loneCRSizeLineRefusedAtOnce()
{
    qintptr id = 0;
    Client c = loggedIn("security", "sec1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("security");
    const QString target = mSandbox.appDir() + "/cardsConfig.json";
    inWorker(mTcp, [this, id, target] { mTcp->onSetFileCmd(id, target); });

    // Only a CR: refused without waiting for the byte behind it; an LF
    // that follows belongs to it and is no command line.
    c->send("\r");
    QCOMPARE(masked(c->readUntil(P)), "Error, wrong file size!\r\n" + P);
    c->send("\nhelp\r\n");
    QCOMPARE(masked(c->readUntil(P)), "help\r\n" + H + "answer\r\n" + P);
    QCOMPARE(mPeer->parsedLines(), QStringList { "help" });
    QVERIFY(!QFile::exists(target));
}

void TestTcpProcess::uploadTimeout_data()
{
    QTest::addColumn<QByteArray>("bytes"); // sent after the upload's start

    QTest::newRow("part of the file, then commands") << QByteArray("File size 100\n0123456789help\r\nget inventory\r\n");
    QTest::newRow("part of the size line") << QByteArray("File si");
    QTest::newRow("nothing") << QByteArray();
}

// An upload that receives no byte within the time limit ends with an
// error line and the prompt; the old file stays and commands are read again.
void TestTcpProcess::uploadTimeout()
{
    QFETCH(QByteArray, bytes);

    inWorker(mTcp, [this] { mTcp->mUploadTimeoutMs = 1000; });
    Client c = uploading("cardsConfig.json", "old plan");
    QVERIFY(c);
    const QByteArray P = prompt("security");
    const QString target = mSandbox.appDir() + "/cardsConfig.json";

    c->send(bytes);
    QCOMPARE(masked(c->readUntil(P, 15000)), "Error, upload timeout!\r\n" + P);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old plan"));
    QVERIFY(!QFile::exists(target + ".part"));
    for (const QVariantList& command : qAsConst(mPeer->commands))
        QVERIFY(command.at(2).toInt() != 105); // no restart
    c->sendLine("get inventory");
    QCOMPARE(masked(c->readUntil(P)), "get inventory\r\n" + H + "answer\r\n" + P);
    QCOMPARE(mPeer->parsedLines(), QStringList { "get inventory" });
}

// A client that sends the upload line, its size line and the file in one
// write: the bytes behind the line wait for the upload's start and are then
// the upload's, byte for byte.
void TestTcpProcess::bytesBehindTheUploadLineAreTheUploads()
{
    qintptr id = 0;
    Client c = loggedIn("security", "sec1", &id);
    QVERIFY(c);
    const QByteArray P = prompt("security");
    const QString target = mSandbox.appDir() + "/ssuConfig.json";
    mPeer->silentLines = QStringList { "set ssuConfig" };
    // Line ends of every kind and a NUL inside the file.
    const QByteArray data = QByteArray::fromHex("5b0d0a7b7d0d5d0a00");
    c->send("set ssuConfig\r\nFile size 9\r\n" + data);
    QTRY_COMPARE_WITH_TIMEOUT(mPeer->parsedLines(), QStringList { "set ssuConfig" }, 10000);

    // The interpreter's open answer and the announcement.
    inWorker(mTcp, [this, id, target] {
        mTcp->onSendResult(id, "set ssuConfig", "", true, false);
        mTcp->onSetFileCmd(id, target);
    });
    // Nothing behind the file: complete once the wait for a trailer is over.
    QTRY_VERIFY_WITH_TIMEOUT(awaitsTrailer(id), 10000);
    mClock->advance(mTcp, 2000);
    QCOMPARE(masked(c->readUntil(P, 10000)), "set ssuConfig\r\n" + H + "\r\nCommand complete\r\n" + P);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);
    QCOMPARE(mPeer->parsedLines(), QStringList { "set ssuConfig" });
}

// The bytes behind the last file byte, sent in a write of their own once
// the file is in, after the clock has moved on: a trailer is compared, a
// malformed one refuses the file, anything else is a command line.
void TestTcpProcess::bytesBehindTheFile_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("replies"); // each ended by the prompt
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("parsed");

    const QByteArray file = "[1,2]";
    const QByteArray md5 = QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex();
    const QByteArray complete = "Command complete\r\n";
    const QByteArray wrong = "Error, wrong file hash!\r\n";
    const QByteArray help = "help\r\n" + H + "answer\r\n";
    QTest::newRow("a command line at once") << 0 << QByteArray("help\r\n") << QByteArrayList { complete, help }
                                            << true << QStringList { "help" };
    QTest::newRow("a command line 100 ms later") << 100 << QByteArray("help\r\n") << QByteArrayList { complete, help }
                                                 << true << QStringList { "help" };
    QTest::newRow("a right hash 1.9 s later") << 1900 << "File hash " + md5 + "\r\n" << QByteArrayList { complete }
                                              << true << QStringList();
    QTest::newRow("a right hash, a command behind it")
        << 0 << "File hash " + md5.toUpper() + "\r\nhelp\r\n" << QByteArrayList { complete, help } << true
        << QStringList { "help" };
    QTest::newRow("a wrong hash 1 s later") << 1000 << "File hash " + QByteArray(32, '0') + "\r\n"
                                            << QByteArrayList { wrong } << false << QStringList();
    QTest::newRow("a hash cut short") << 0 << QByteArray("File hash 0000\r\n") << QByteArrayList { wrong } << false
                                      << QStringList();
    QTest::newRow("a hash cut short, a command behind it")
        << 500 << QByteArray("File hash 0000\nhelp\r\n") << QByteArrayList { wrong, help } << false
        << QStringList { "help" };
}

void TestTcpProcess::bytesBehindTheFile()
{
    QFETCH(int, lateMs);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, replies);
    QFETCH(bool, saved);
    QFETCH(QStringList, parsed);

    qintptr id = 0;
    Client c = uploading("ssuConfig.json", "[]", &id);
    QVERIFY(c);
    const QByteArray P = prompt("security");
    c->send("File size 5\n[1,2]");
    QTRY_VERIFY_WITH_TIMEOUT(awaitsTrailer(id), 10000);
    mClock->advance(mTcp, lateMs);
    c->send(bytes);
    for (const QByteArray& reply : replies)
        QCOMPARE(masked(c->readUntil(P)), reply + P);
    QCOMPARE(mPeer->parsedLines(), parsed);
    QFile file(mSandbox.appDir() + "/ssuConfig.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(saved ? "[1,2]" : "[]"));
    QVERIFY(QDir(mSandbox.appDir()).entryList({ "ssuConfig.json.part*" }).isEmpty());
    QVERIFY(answersHelp(*c, "security"));
}

// Nothing behind the file: the upload completes when the wait for a
// trailer, 2 s on the session's clock, is over.
void TestTcpProcess::trailerWaitEnds()
{
    qintptr id = 0;
    Client c = uploading("ssuConfig.json", "[]", &id);
    QVERIFY(c);
    const QByteArray P = prompt("security");
    c->send("File size 5\n[1,2]");
    QTRY_VERIFY_WITH_TIMEOUT(awaitsTrailer(id), 10000);
    mClock->advance(mTcp, 1999);
    QVERIFY2(awaitsTrailer(id), "the wait ended before 2 s");
    mClock->advance(mTcp, 1);
    QCOMPARE(masked(c->readUntil(P)), "Command complete\r\n" + P);
    QFile file(mSandbox.appDir() + "/ssuConfig.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[1,2]"));
    file.close();
    QVERIFY(answersHelp(*c, "security"));

    // A trailer begun 1.5 s after the file: its rest is waited for 2 s
    // from its last byte.
    inWorker(mTcp, [this, id] { mTcp->onSetFileCmd(id, mSandbox.appDir() + "/ssuConfig.json"); });
    c->send("File size 5\n[3,4]");
    QTRY_VERIFY_WITH_TIMEOUT(awaitsTrailer(id), 10000);
    mClock->advance(mTcp, 1500);
    const auto due = [this, id] {
        qint64 at = 0;
        inWorker(mTcp, [this, id, &at] { at = mTcp->mapClients.value(id).trailerDue; });
        return at;
    };
    const qint64 firstDue = due();
    c->send("File ha");
    QTRY_VERIFY_WITH_TIMEOUT(due() > firstDue, 10000);
    mClock->advance(mTcp, 1999);
    QVERIFY2(awaitsTrailer(id), "the wait did not start again at the trailer's bytes");
    c->send("sh " + QCryptographicHash::hash("[3,4]", QCryptographicHash::Md5).toHex() + "\r\n");
    QCOMPARE(masked(c->readUntil(P)), "Command complete\r\n" + P);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[3,4]"));
}

// A second session's upload of a file whose upload is in progress is
// refused at its start; its bytes are no commands; the first one's file is
// installed whole, and no temporary file is left.
void TestTcpProcess::oneUploadOfAFileAtATime()
{
    qintptr a = 0;
    Client first = uploading("ssu_rec.db", "old", &a);
    QVERIFY(first);
    const QByteArray P = prompt("security");
    const QByteArray header = QByteArray::fromHex("53514c69746520666f726d6174203300"); // "SQLite format 3" NUL
    const QByteArray fileA = header + QByteArray(100000, 'A');
    const QByteArray fileB = header + "set deb 1\r\nuser list\r\n" + QByteArray(100000, 'B');
    const auto hashLine = [](const QByteArray& bytes) {
        return "File hash " + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + "\r\n";
    };
    first->send("File size " + QByteArray::number(fileA.size()) + "\n" + fileA.left(50000));
    QTRY_VERIFY_WITH_TIMEOUT(mLog->contains("New file size " + QString::number(fileA.size())), 10000);

    qintptr b = 0;
    Client second = loggedIn("security", "sec1", &b);
    QVERIFY(second);
    const QString target = mSandbox.appDir() + "/ssu_rec.db";
    inWorker(mTcp, [this, b, target] { mTcp->onSetFileCmd(b, target); });
    QCOMPARE(masked(second->readUntil(P)), "Error, another upload of this file is in progress!\r\n" + P);
    second->send("File size " + QByteArray::number(fileB.size()) + "\n" + fileB + hashLine(fileB));
    QVERIFY(answersHelp(*second, "security"));
    QCOMPARE(mPeer->parsedLines(), QStringList { "help" });

    first->send(fileA.mid(50000) + hashLine(fileA));
    QCOMPARE(masked(first->readUntil(P)), "Command complete\r\n" + P);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fileA);
    file.close();
    QVERIFY(QDir(mSandbox.appDir()).entryList({ "ssu_rec.db.part*" }).isEmpty());

    // Then the second session's upload goes in.
    inWorker(mTcp, [this, b, target] { mTcp->onSetFileCmd(b, target); });
    second->send("File size " + QByteArray::number(fileB.size()) + "\n" + fileB + hashLine(fileB));
    QCOMPARE(masked(second->readUntil(P)), "Command complete\r\n" + P);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fileB);
    QCOMPARE(mPeer->parsedLines(), QStringList { "help" });
}

// "exit" right behind a line, or the peer's end of stream after it, ends the
// session only once the line's answer has gone, whichever worker gives it
// after the line is parsed: the interpreter, the store's log query (in
// batches) or the card bus link.
enum class Answerer { Interpreter, LogQuery, CardBus, BootState };
Q_DECLARE_METATYPE(Answerer)

void TestTcpProcess::sessionEndsOnceItsLinesAreAnswered_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Answerer>("answerer");
    QTest::addColumn<bool>("halfClose"); // else "exit" in the same write
    QTest::addColumn<QByteArray>("answer");
    const QByteArray P = prompt("admin");
    const QByteArray help = "help\r\n" + H + "answer\r\n" + P;
    const QByteArray log = "get log\r\n" + H + "1, first\r\n" + "get log\r\n" + H + "2, second\r\n\r\n" + P;
    const QByteArray alarms = "get alarms\r\n" + H + "alarm one\r\n\r\n" + P;
    for (const bool halfClose : { false, true }) {
        const char* end = halfClose ? ", end of stream" : ", exit";
        QTest::newRow(QByteArray("interpreter") + end) << QByteArray("help") << Answerer::Interpreter << halfClose << help;
        QTest::newRow(QByteArray("log query") + end) << QByteArray("get log") << Answerer::LogQuery << halfClose << log;
        QTest::newRow(QByteArray("card bus link") + end)
            << QByteArray("get alarms") << Answerer::CardBus << halfClose << alarms;
        // Answered by the card bus link without the interpreter.
        QTest::newRow(QByteArray("card's boot state") + end)
            << QByteArray("A05 get bootState") << Answerer::BootState << halfClose
            << "A05 get bootState\r\n" + H + "boot line\r\n\r\n" + P;
    }
}

void TestTcpProcess::sessionEndsOnceItsLinesAreAnswered()
{
    QFETCH(QByteArray, line);
    QFETCH(Answerer, answerer);
    QFETCH(bool, halfClose);
    QFETCH(QByteArray, answer);
    if (answerer != Answerer::Interpreter)
        mPeer->silentLines << QString::fromUtf8(line);
    qintptr id = 0;
    Client c = loggedIn("admin", "adm1", &id);
    QVERIFY(c);
    if (answerer == Answerer::BootState)
        inWorker(mTcp, [this] { mTcp->onCardsActualChanged(5, true); });
    if (halfClose) {
        QVERIFY(c->send(line + "\r\n"));
        QVERIFY(c->shutdownSending());
    } else {
        QVERIFY(c->send(line + "\r\nexit\r\n"));
    }
    if (answerer == Answerer::BootState)
        QTRY_COMPARE(mPeer->commands.size(), 2); // the login event, the request
    else
        QTRY_COMPARE(mPeer->parsedLines(), QStringList { QString::fromUtf8(line) });
    if (answerer != Answerer::Interpreter) {
        // The line is parsed and the end read before the answer comes.
        const auto ending = [this, id] {
            bool pending = true;
            inWorker(mTcp, [this, id, &pending] {
                const auto it = mTcp->mapClients.constFind(id);
                pending = it == mTcp->mapClients.constEnd() || (it->exitPending && it->linesAtInterpreter.isEmpty());
            });
            return pending;
        };
        QTRY_VERIFY(ending());
        inWorker(mTcp, [this, id, line, answerer] {
            const QString cmd = QString::fromUtf8(line);
            if (answerer == Answerer::LogQuery) {
                mTcp->onLogsReaded(id, cmd, { { 1, "first" } }, "EventLog", 0, false);
                mTcp->onLogsReaded(id, cmd, { { 2, "second" } }, "EventLog", 0, true);
            } else if (answerer == Answerer::BootState) {
                mTcp->onCommandResult(id, cmd, 5, 14, { "boot line" });
            } else {
                mTcp->onCommandResult(id, cmd, 18, 1, { "alarm one" });
            }
        });
    }
    QVERIFY(c->waitForClosed(10000));
    QCOMPARE(masked(c->takeAll()), answer);
    QTRY_COMPARE(sessionIds(), QList<qintptr>());
}

// An answer owed by another worker that never comes holds the end of the
// session for the store wait only.
void TestTcpProcess::endWaitsForAnAnswerWithinTheStoreWait()
{
    mPeer->silentLines << "get alarms";
    qintptr id = 0;
    Client c = loggedIn("admin", "adm1", &id);
    QVERIFY(c);
    QVERIFY(c->send("get alarms\r\nexit\r\n"));
    const auto ending = [this, id] { return endPending(id); };
    QTRY_VERIFY(ending());
    mClock->advance(mTcp, SessionOutput::StoreWaitMs - 1);
    QVERIFY(ending());
    mClock->advance(mTcp, 1);
    QVERIFY(c->waitForClosed(10000));
    QCOMPARE(c->takeAll(), QByteArray());
    QCOMPARE(mLog->count("ends without 1 answers"), 1);
}

// Each answer that comes starts the store wait again: a session whose
// owed answers keep coming is not ended in the middle of them.
void TestTcpProcess::eachAnswerStartsTheEndWaitAgain()
{
    mPeer->silentLines << "get alarms" << "get inv";
    qintptr id = 0;
    Client c = loggedIn("admin", "adm1", &id);
    QVERIFY(c);
    QVERIFY(c->send("get alarms\r\nget inv\r\nexit\r\n"));
    const auto ending = [this, id] { return endPending(id); };
    QTRY_VERIFY(ending());
    const int wait = SessionOutput::StoreWaitMs;
    mClock->advance(mTcp, wait - 1000);
    inWorker(mTcp, [this, id] { mTcp->onCommandResult(id, "get alarms", 18, 1, { "alarm one" }); });
    const QByteArray P = prompt("admin");
    QCOMPARE(masked(c->readUntil(P)), "get alarms\r\n" + H + "alarm one\r\n\r\n" + P);
    // Past the wait from "exit", within it from that answer.
    mClock->advance(mTcp, wait - 1000);
    QVERIFY2(ending(), "the session ended within the store wait of an answer");
    mClock->advance(mTcp, 1000);
    QVERIFY(c->waitForClosed(10000));
    QCOMPARE(c->takeAll(), QByteArray());
    QCOMPARE(mLog->count("ends without 1 answers"), 1);
}

// A peer that resets the connection while answers to its lines are owed:
// nothing can reach it, so the session ends at once, without the store
// wait (the clock never moves here). The line and the reset are both there
// before the session reads.
void TestTcpProcess::resetWhileAnswersAreOwedEndsAtOnce()
{
    mPeer->silentLines << "get alarms";
    qintptr id = 0;
    SilentClient client;
    QVERIFY(client.connectTo(mPort));
    QVERIFY(client.sendAll("admin\r\nadm1\r\n"));
    QVERIFY(!client.readUntil(prompt("admin")).isEmpty());
    inWorker(mTcp, [this, &id] { id = mTcp->nextSockId - 1; });
    inWorker(mTcp, [this, id, &client] {
        QTcpSocket* socket = mTcp->mapClients.value(id).socket;
        client.sendSome("get alarms\r\n");
        const linger reset { 1, 0 };
        ::setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(client.fd);
        client.fd = -1;
        QDeadlineTimer deadline(5000);
        tcp_info info {};
        socklen_t size = sizeof info;
        while (!deadline.hasExpired()
               && (::getsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0
                   || info.tcpi_state != TCP_CLOSE))
            QThread::msleep(1);
    });
    QTRY_COMPARE(mPeer->parsedLines(), QStringList { "get alarms" });
    QTRY_VERIFY(ended(id));
}

enum class StreamEnd { HalfClose, Close, Reset };
Q_DECLARE_METATYPE(StreamEnd)

void TestTcpProcess::lastLineWithoutItsEnd_data()
{
    QTest::addColumn<bool>("login");      // logged in as admin first
    QTest::addColumn<QByteArray>("bytes"); // then the end of the stream
    QTest::addColumn<StreamEnd>("end");
    QTest::addColumn<QByteArray>("last");  // what is read last before the close (half-close only)
    QTest::addColumn<QStringList>("parsed");
    QTest::addColumn<QString>("logged");   // the log line on the text not run; empty: none
    QTest::addColumn<int>("passwords");    // password steps tried
    const QByteArray P = prompt("admin");
    const QByteArray notRun = "\r\nNot run: the line had no line end\r\n";
    const QString typed = "inside a line, not run: \"set name sh\"";

    // A typist's half command: never run, however the stream ends.
    QTest::newRow("half-typed command, half-close: told")
        << true << QByteArray("set name sh") << StreamEnd::HalfClose << notRun << QStringList() << "ended " + typed << 1;
    QTest::newRow("half-typed command, close")
        << true << QByteArray("set name sh") << StreamEnd::Close << QByteArray() << QStringList() << "ended " + typed << 1;
    QTest::newRow("half-typed command, reset")
        << true << QByteArray("set name sh") << StreamEnd::Reset << QByteArray() << QStringList() << "reset " + typed << 1;
    QTest::newRow("lines answered, the half line behind them not run")
        << true << QByteArray("help\r\nset name sh") << StreamEnd::HalfClose << "help\r\n" + H + "answer\r\n" + P + notRun
        << QStringList { "help" } << "ended " + typed << 1;
    QTest::newRow("half-typed password: not tried, not shown")
        << false << QByteArray("admin\r\nadm1") << StreamEnd::HalfClose << "Password: " + notRun << QStringList()
        << QString("ended inside a line, not run: (a password, not shown)") << 0;
    QTest::newRow("a NUL inside, no line end")
        << true << QByteArray::fromHex("68656c70006a756e6b") << StreamEnd::HalfClose << notRun << QStringList()
        << QString("ended inside a line, not run: \"help\"") << 1;
    QTest::newRow("other bytes shown in hex, a long text cut")
        << true << "set name \x7f" + QByteArray(40, 'n') << StreamEnd::HalfClose << notRun << QStringList()
        << QString("ended inside a line, not run: \"set name \\x7fnnnnnnnnnnnnnn\" (50 bytes)") << 1;
    // Answered already as refused: nothing more.
    QTest::newRow("too long: refused, nothing run")
        << true << QByteArray(5000, 'x') << StreamEnd::HalfClose << "Line too long!\r\n" + P << QStringList()
        << QString() << 1;
    // A script whose last line has its end is answered in full.
    QTest::newRow("a script's last line with its end: answered")
        << false << QByteArray("admin\r\nadm1\r\nhelp\r\n") << StreamEnd::HalfClose << "help\r\n" + H + "answer\r\n" + P
        << QStringList { "help" } << QString() << 1;
}

// Text without a line end before the end of the stream, or before a reset,
// is no line: it is never run (an operator who typed half a command and
// closed the window). A peer that still reads is told so; the log says so
// with the text's first characters (never a password's).
void TestTcpProcess::lastLineWithoutItsEnd()
{
    QFETCH(bool, login);
    QFETCH(QByteArray, bytes);
    QFETCH(StreamEnd, end);
    QFETCH(QByteArray, last);
    QFETCH(QStringList, parsed);
    QFETCH(QString, logged);
    QFETCH(int, passwords);
    qintptr id = 0;
    Client c = login ? loggedIn("admin", "adm1", &id) : connectClient(&id);
    QVERIFY(c);
    QVERIFY(c->send(bytes));
    if (end == StreamEnd::HalfClose) {
        QVERIFY(c->shutdownSending());
        QVERIFY(c->waitForClosed(10000));
        const QByteArray got = masked(c->takeAll());
        QVERIFY2(got.endsWith(last), got.constData());
    } else {
        // The text has reached the session, behind its last line.
        const auto holding = [this, id, &bytes] {
            bool held = false;
            inWorker(mTcp, [this, id, &held, &bytes] {
                const auto it = mTcp->mapClients.constFind(id);
                held = it != mTcp->mapClients.constEnd() && it->input.hasBytes()
                    && it->input.pendingBytes() == 0 && it->linesAtInterpreter.isEmpty();
            });
            return held;
        };
        QTRY_VERIFY(holding());
        if (end == StreamEnd::Close)
            c->close();
        else
            c->reset();
    }
    QTRY_COMPARE(sessionIds(), QList<qintptr>());
    QCOMPARE(mPeer->parsedLines(), parsed);
    if (logged.isEmpty()) {
        QCOMPARE(mLog->count("not run"), 0);
    } else {
        QTRY_COMPARE(mLog->count(logged), 1);
        QCOMPARE(mLog->count("not run"), 1);
    }
    // A password is never tried nor logged.
    int tried = 0;
    for (const QVariantList& step : qAsConst(mPeer->logins))
        tried += step.at(3).toInt() == 1;
    QCOMPARE(tried, passwords);
    QVERIFY(!mLog->lines().join('\n').contains("adm1"));
}

void TestTcpProcess::smallBounds()
{
    // Far above what the kernel holds for a client whose receive buffer is
    // 4 kB, far below the real bounds.
    inWorker(mTcp, [this] {
        mTcp->mOutputBound = 256 * 1024;
        mTcp->mInputBound = 256 * 1024;
    });
    mPeer->answerText = QString(1000, 'a');
}

std::unique_ptr<SilentClient> TestTcpProcess::silentAdmin(qintptr* sockId)
{
    auto client = std::make_unique<SilentClient>();
    if (!client->connectTo(mPort) || client->readUntil("Login: ").isEmpty())
        return nullptr;
    // The kernel's send buffer of the session kept small too, as the
    // client's receive buffer: what the peer does not take waits in the
    // session (on loopback the kernel would otherwise take megabytes).
    inWorker(mTcp, [this, sockId] {
        *sockId = mTcp->nextSockId - 1;
        const int small = 16384;
        ::setsockopt(int(mTcp->mapClients.value(*sockId).socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small,
                     sizeof small);
    });
    if (!client->sendAll("admin\r\nadm1\r\n") || client->readUntil(prompt("admin")).isEmpty())
        return nullptr;
    return client;
}

TestTcpProcess::SilentPair TestTcpProcess::silentAdmins()
{
    SilentPair pair;
    pair.first = silentAdmin(&pair.a);
    pair.second = silentAdmin(&pair.b);
    return pair;
}

void TestTcpProcess::applySessionsBound(qint64 bound)
{
    inWorker(mTcp, [this, bound] {
        mTcp->mSessionsBound = bound;
        mTcp->boundSessions();
    });
}

QPair<qint64, qint64> TestTcpProcess::holding(qintptr sockId, bool* outputHold)
{
    QPair<qint64, qint64> bytes { -1, -1 };
    inWorker(mTcp, [this, sockId, &bytes, outputHold] {
        const auto it = mTcp->mapClients.constFind(sockId);
        if (it == mTcp->mapClients.constEnd())
            return;
        bytes = { it->output->heldBytes(), it->input.pendingBytes() };
        if (outputHold)
            *outputHold = it->outputHold;
    });
    return bytes;
}

bool TestTcpProcess::fill(SilentClient& client, qintptr sockId, const QByteArray& line)
{
    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += line + "\r\n";
    qint64 inputBound = 0;
    inWorker(mTcp, [this, &inputBound] { inputBound = mTcp->mInputBound; });
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (client.sendSome(lines) > 0)
            continue;
        QCoreApplication::processEvents();
        bool outputHold = false;
        const QPair<qint64, qint64> bytes = holding(sockId, &outputHold);
        if (outputHold && bytes.second >= inputBound && client.heldBack())
            return true;
    }
    return false;
}

bool TestTcpProcess::ended(qintptr sockId)
{
    return !sessionIds().contains(sockId);
}

bool TestTcpProcess::endPending(qintptr sockId)
{
    bool pending = false;
    inWorker(mTcp, [this, sockId, &pending] {
        const auto it = mTcp->mapClients.constFind(sockId);
        pending = it != mTcp->mapClients.constEnd() && it->exitPending && it->linesAtInterpreter.isEmpty();
    });
    return pending;
}

// A peer that sends lines and takes nothing: the session holds its output
// and its input to their bounds (the kernel then holds the client back),
// and once the peer has taken no byte for the stall time the session ends
// with a line that says why, behind every answer it had.
void TestTcpProcess::silentPeerHeldToBoundsThenEnded()
{
    smallBounds();
    qintptr id = 0;
    std::unique_ptr<SilentClient> client = silentAdmin(&id);
    QVERIFY(client);
    QVERIFY(fill(*client, id));
    const qint64 bound = 256 * 1024;
    // Past the output's bound only the answers to lines already handed on
    // (and the one that crossed it, and one whose first bytes the kernel
    // took as the bound was crossed again).
    const qint64 answer = QByteArray("help\r\n" + H + QByteArray(1000, 'a') + "\r\n" + prompt("admin")).size();
    QPair<qint64, qint64> bytes = holding(id);
    QVERIFY2(bytes.first >= bound && bytes.first <= bound + (SessionOutput::MaxWaitingAnswers + 2) * answer,
             qPrintable(QString("%1 held, answers of %2 bytes").arg(bytes.first).arg(answer)));
    QCOMPARE(bytes.second, bound);
    // The client keeps trying: nothing more is taken.
    for (int i = 0; i < 5; ++i)
        QVERIFY(client->sendSome("help\r\n") == 0 || client->heldBack());
    QCOMPARE(holding(id).second, bound);

    mClock->advance(mTcp, TCPprocess::OutputStallMs - 1);
    QVERIFY(!ended(id));
    mClock->advance(mTcp, 1);
    QVERIFY(ended(id));
    QVERIFY(mLog->contains(QString("Session %1 from 127.0.0.1 ended: its client took no output for 120 s").arg(id)));
    // Behind every answer, whole, the line; then the end of the stream.
    const QByteArray got = masked(client->readUntil(QByteArray()));
    QVERIFY(client->closed);
    const QByteArray end = "\r\nSession closed: the client took no output for 120 s\r\n";
    QVERIFY2(got.endsWith(end), got.right(200).constData());
    const QByteArray answers = got.left(got.size() - end.size());
    QVERIFY(answers.size() % answer == 0);
    QCOMPARE(answers.count("help\r\n" + H), int(answers.size() / answer));
    QVERIFY(answers.size() / answer >= bound / answer);
}

// A terminal paused for a minute, then read again: every answer, in order;
// the session goes on.
void TestTcpProcess::slowReaderGetsEveryAnswer()
{
    smallBounds();
    qintptr id = 0;
    std::unique_ptr<SilentClient> client = silentAdmin(&id);
    QVERIFY(client);
    const int count = 1500; // 1.5 MB of answers, far past the output's bound
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    QVERIFY(client->sendAll(lines));
    bool outputHold = false;
    QTRY_VERIFY_WITH_TIMEOUT((holding(id, &outputHold), outputHold), 20000);
    mClock->advance(mTcp, 60000);
    QVERIFY(!ended(id));
    const QByteArray P = prompt("admin");
    for (int i = 0; i < count; ++i) {
        const QByteArray line = "line " + QByteArray::number(i);
        const QByteArray got = masked(client->readUntil(P));
        QVERIFY2(got == line + "\r\n" + H + QByteArray(1000, 'a') + "\r\n" + P, qPrintable(QString::number(i)));
    }
    QVERIFY(!ended(id));
    QVERIFY(!mLog->contains("ended:"));
}

// All sessions together past their bound: the session whose peer has
// taken nothing for the longest ends first (not the one holding the most),
// with its line and a log line, once it has taken nothing for 10 s; the
// others go on. The bound acts from the sessions' own output, not by a call.
void TestTcpProcess::longestSilentGoesFirst()
{
    smallBounds();
    // Each silent session holds its output's bound and a little more (the
    // answers to lines handed on, up to 100 of them) and its input's: at
    // least 512 kB, the second at most 812 kB. One of two must go, not both.
    inWorker(mTcp, [this] { mTcp->mSessionsBound = 1000 * 1024; });
    auto [first, second, a, b] = silentAdmins();
    QVERIFY(first && second);
    QVERIFY(fill(*first, a));
    mClock->advance(mTcp, 5000);
    // The later one mostly holds more (its answers are larger).
    mPeer->answerText = QString(3000, 'a');
    QVERIFY(fill(*second, b, "help with more words"));
    mClock->advance(mTcp, 4999);
    QVERIFY(!ended(a));
    QVERIFY(!ended(b));
    mClock->advance(mTcp, 1);
    QVERIFY(ended(a));
    QVERIFY(!ended(b));
    QVERIFY(mLog->contains(QString("Session %1 from 127.0.0.1 ended: the sessions hold").arg(a)));
    QVERIFY(mLog->contains("its client took none of it for 10 s, the longest"));
    first->readUntil(QByteArray());
    QVERIFY(first->closed);
    // Under the bound now: the other one stays.
    mClock->advance(mTcp, 60000);
    QVERIFY(!ended(b));
}

// The socket of a session ended for a silent peer still holds what it
// could not send, until its final wait: those bytes count towards what all
// sessions hold, and once they are over the bound that connection is reset
// at once (the wait's clock stands still), before any session.
void TestTcpProcess::endedSessionsHeldBytesCount()
{
    smallBounds();
    auto [first, second, a, b] = silentAdmins();
    QVERIFY(first && second);
    QVERIFY(fill(*first, a));
    mClock->advance(mTcp, TCPprocess::OutputStallMs);
    QVERIFY(ended(a));
    applySessionsBound(1);
    QVERIFY(mLog->contains("Closed session's connection reset:"));
    first->readUntil(QByteArray());
    QVERIFY(first->closed);
    // The session that holds nothing goes on.
    QVERIFY(!ended(b));
}

// Alarm lines to a session whose peer takes nothing: past the output's
// bound they are dropped and counted; once the peer takes its output, a
// line says how many, so that every alarm line is either there or counted;
// the session goes on.
void TestTcpProcess::alarmLinesPastTheBoundCounted()
{
    smallBounds();
    qintptr id = 0;
    std::unique_ptr<SilentClient> client = silentAdmin(&id);
    QVERIFY(client);
    const QString alarm = QString(1000, 'x');
    const int pushed = 600; // twice the output's bound
    int dropped = 0;
    for (int i = 0; i < pushed; ++i)
        inWorker(mTcp, [this, id, alarm, &dropped] {
            mTcp->onTcpAlarmMsgs({ alarm });
            // The count goes back to 0 each time the kernel took bytes
            // between two pushes and the count line went: the most seen.
            dropped = qMax(dropped, mTcp->mapClients.value(id).linesDropped);
        });
    QVERIFY(dropped > 0);
    const QByteArray P = prompt("admin");
    QVERIFY(client->sendAll("help\r\n"));
    int alarms = 0;
    int counted = 0;
    static const QRegularExpression countLine("^\r\n<T>, ZOR-003, SSU\r\n(\\d+) alarm and event lines dropped: "
                                              "the client took no output\r\nadmin@SSU-> $");
    for (;;) {
        const QByteArray got = masked(client->readUntil(P));
        QVERIFY(!got.isEmpty());
        if (got == "\r\n" + H + alarm.toUtf8() + "\r\n" + P) {
            ++alarms;
            continue;
        }
        const QRegularExpressionMatch count = countLine.match(QString::fromUtf8(got));
        if (count.hasMatch()) {
            counted += count.captured(1).toInt();
            continue;
        }
        QCOMPARE(got, "help\r\n" + H + QByteArray(1000, 'a') + "\r\n" + P);
        break;
    }
    QVERIFY(counted > 0);
    QCOMPARE(alarms + counted, pushed);
    QVERIFY(alarms >= 256);
}

// "exit" behind lines whose answers the peer does not take: the session
// ends, its socket still holds them for the peer; once the peer has taken
// none of them for the stall time the connection is reset.
void TestTcpProcess::closedSessionOfASilentPeerReset()
{
    smallBounds();
    qintptr id = 0;
    std::unique_ptr<SilentClient> client = silentAdmin(&id);
    QVERIFY(client);
    QByteArray lines;
    for (int i = 0; i < 150; ++i)
        lines += "help\r\n";
    QVERIFY(client->sendAll(lines + "exit\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(ended(id), 20000);
    mClock->advance(mTcp, TCPprocess::OutputStallMs - 1);
    QVERIFY(!mLog->contains("Closed session's connection reset"));
    // (The kernel may still have taken some of it just after the close:
    // then the wait starts again from there.)
    mClock->advance(mTcp, 1);
    if (!mLog->contains("Closed session's connection reset"))
        mClock->advance(mTcp, TCPprocess::OutputStallMs);
    QVERIFY(mLog->contains("Closed session's connection reset"));
    client->readUntil(QByteArray());
    QVERIFY(client->closed);
}

qint64 TestTcpProcess::takenAtBound(qintptr sockId)
{
    qint64 at = -2;
    inWorker(mTcp, [this, sockId, &at] {
        const auto it = mTcp->mapClients.constFind(sockId);
        if (it != mTcp->mapClients.constEnd())
            at = it->takenAt;
    });
    return at;
}

// A log answer far larger than the output's bound, to a peer that reads
// nothing: the session asks for a part only while it holds less than its
// bound, so it holds at most that and one part; once the peer reads, every
// part follows in order, then the prompt.
void TestTcpProcess::logAnswerAtTheReadersPace()
{
    smallBounds();
    qintptr id = 0;
    std::unique_ptr<SilentClient> client = silentAdmin(&id);
    QVERIFY(client);
    const QByteArray line = "get log 01.01.2020 00:00:00";
    mPeer->silentLines << line;
    const int parts = 100; // 7 MB
    LogParts store(mTcp, id, line, parts);
    QVERIFY(client->sendAll(line + "\r\n"));
    QTRY_COMPARE(mPeer->parsedLines(), QStringList { QString(line) });
    store.start();
    bool due = false;
    QTRY_VERIFY_WITH_TIMEOUT((inWorker(mTcp, [&] { due = mTcp->mapClients.value(id).logPageDue; }), due), 20000);
    const qint64 bound = 256 * 1024;
    const qint64 part = LogParts::partBytes(line);
    const qint64 held = holding(id).first;
    QVERIFY2(held >= bound && held <= bound + part, qPrintable(QString::number(held)));
    // No part is asked for while the peer takes nothing.
    const int sent = store.sent;
    QVERIFY(sent < 10);
    mClock->advance(mTcp, 60000);
    QCOMPARE(store.sent, sent);
    QVERIFY(!ended(id));

    const QByteArray got = client->readUntil(prompt("admin"), 60000);
    QVERIFY(wholeLogAnswer(got, line, parts, "admin"));
    QCOMPARE(store.sent, parts + 1);
    QVERIFY(!ended(id));
}

// A reader that takes 2 kB a second of a large log answer, beside sessions
// that read nothing, past the bound of all sessions: the bound ends only
// silent ones, no sooner than 10 s after they went silent, only as many
// as bring the total under it; the reader gets the whole answer.
void TestTcpProcess::honestReaderBesideSilentSessions()
{
    smallBounds();
    // Each silent session holds 512 kB to 620 kB, the reader its output's
    // bound and at most a part (256 kB to 330 kB): one silent session must
    // go, a second must not.
    inWorker(mTcp, [this] { mTcp->mSessionsBound = 1700 * 1024; });
    std::vector<std::unique_ptr<SilentClient>> silent;
    QList<qintptr> silentIds;
    for (int i = 0; i < 3; ++i) {
        qintptr id = 0;
        silent.push_back(silentAdmin(&id));
        QVERIFY(silent.back());
        QVERIFY(fill(*silent.back(), id));
        silentIds << id;
    }
    qintptr readerId = 0;
    std::unique_ptr<SilentClient> reader = silentAdmin(&readerId);
    QVERIFY(reader);
    const QByteArray line = "get log 01.01.2020 00:00:00";
    mPeer->silentLines << line;
    const int parts = 40; // 2.7 MB
    LogParts store(mTcp, readerId, line, parts);
    QVERIFY(reader->sendAll(line + "\r\n"));
    QTRY_VERIFY(mPeer->parsedLines().contains(QString(line)));
    store.start();
    QTRY_VERIFY_WITH_TIMEOUT(holding(readerId).first >= 256 * 1024, 20000);

    const auto endedCount = [&] {
        int count = 0;
        for (const qintptr id : silentIds)
            count += ended(id) ? 1 : 0;
        return count;
    };
    QByteArray got;
    // (Short of the stall time, which ends the silent ones anyway.)
    for (int second = 1; second <= 110; ++second) {
        if (!reader->waitReadable())
            QFAIL("the reader got nothing");
        got += reader->takeSome(2048);
        mClock->advance(mTcp, 1000);
        QVERIFY2(!ended(readerId), qPrintable(QString("ended at %1 s").arg(second)));
        if (second < 10)
            QCOMPARE(endedCount(), 0);
    }
    QCOMPARE(endedCount(), 1);
    QVERIFY(mLog->contains("the sessions hold"));
    got += reader->readUntil(prompt("admin"), 60000);
    QVERIFY(wholeLogAnswer(got, line, parts, "admin"));
}

void TestTcpProcess::trickleReaderAtTheBound_data()
{
    QTest::addColumn<bool>("realBounds");
    QTest::newRow("small bounds") << false;
    QTest::newRow("the real bounds") << true;
}

// A peer at its output's bound that takes a little at 30 s and at 90 s:
// each time the stall time starts again, so it is still there at 120 s and
// ends 120 s after its last byte, not sooner. With the real bounds the
// session holds 1 MiB of output (and an answer more) and 1 MiB of input,
// and all sessions together may hold 32 MiB.
void TestTcpProcess::trickleReaderAtTheBound()
{
    QFETCH(bool, realBounds);
    mPeer->answerText = QString(1000, 'a');
    qint64 bound = 1024 * 1024;
    if (!realBounds) {
        smallBounds();
        bound = 256 * 1024;
    } else {
        qint64 sessionsBound = 0;
        inWorker(mTcp, [this, &sessionsBound] { sessionsBound = mTcp->mSessionsBound; });
        QCOMPARE(sessionsBound, qint64(32 * 1024 * 1024));
    }
    qintptr id = 0;
    std::unique_ptr<SilentClient> client = silentAdmin(&id);
    QVERIFY(client);
    QVERIFY(fill(*client, id));
    const QPair<qint64, qint64> held = holding(id);
    QVERIFY2(held.first >= bound && held.first <= bound + (SessionOutput::MaxWaitingAnswers + 2) * 1100,
             qPrintable(QString::number(held.first)));
    QCOMPARE(held.second, bound);
    const qint64 start = mClock->now();
    QCOMPARE(takenAtBound(id), start);

    const auto takeSome = [&] {
        // More than the kernel holds on both sides: the session's socket
        // takes more of its output.
        qint64 taken = 0;
        while (taken < 64 * 1024) {
            if (!client->waitReadable())
                return false;
            taken += client->takeSome(4096).size();
        }
        const qint64 now = mClock->now();
        QDeadlineTimer deadline(20000);
        while (takenAtBound(id) != now) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(1);
        }
        return true;
    };
    mClock->advance(mTcp, 30000);
    QVERIFY(takeSome());
    mClock->advance(mTcp, 60000);
    QVERIFY(takeSome());
    mClock->advance(mTcp, 30000);
    QVERIFY(!ended(id)); // 120 s after the first moment at the bound
    mClock->advance(mTcp, 89999);
    QVERIFY(!ended(id));
    mClock->advance(mTcp, 1);
    // (Bytes the kernel moved on after the last look, seen by the session
    // only once the clock had moved on, start the time again from there.)
    if (!ended(id))
        mClock->advance(mTcp, 30000);
    QVERIFY(ended(id));
    QVERIFY(mLog->contains(QString("Session %1 from 127.0.0.1 ended: its client took no output for 120 s").arg(id)));
}

// The other workers answer the lines a session sent before it ended, often
// thousands: each answer is dropped without a line of its own; one line
// counts them once the window has passed.
void TestTcpProcess::answersForAnEndedSessionDroppedQuietly_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("exit") << "exit";
    QTest::newRow("reset by its peer") << "reset";
    QTest::newRow("ended for taking no output") << "took nothing";
}

void TestTcpProcess::answersForAnEndedSessionDroppedQuietly()
{
    QFETCH(QString, end);
    qintptr id = 0;
    std::unique_ptr<SilentClient> silent;
    Client client;
    if (end == "took nothing") {
        smallBounds();
        silent = silentAdmin(&id);
        QVERIFY(silent);
        QVERIFY(fill(*silent, id));
        mClock->advance(mTcp, TCPprocess::OutputStallMs);
    } else {
        client = loggedIn("admin", "adm1", &id);
        QVERIFY(client);
        if (end == "exit")
            QVERIFY(client->sendLine("exit"));
        else
            client->reset();
    }
    QTRY_VERIFY(ended(id));
    // Answers still on their way have come, and their count has gone by.
    QCoreApplication::processEvents();
    inWorker(mTcp, [] {});
    mClock->advance(mTcp, 1000);
    mLog->clear();

    const int answers = 500;
    inWorker(mTcp, [this, id] {
        for (int i = 0; i < answers; ++i)
            mTcp->onSendResult(id, "help", "text", true, true);
    });
    QCOMPARE(mLog->count("onTCPwrite error"), 0);
    mClock->advance(mTcp, 999);
    QCOMPARE(mLog->count("Answers for ended sessions dropped"), 0);
    mClock->advance(mTcp, 1);
    QCOMPARE(mLog->lines().filter("Answers for ended sessions dropped"),
             QStringList { QString("Answers for ended sessions dropped: %1 for session %2").arg(answers).arg(id) });
    QCOMPARE(mLog->count("onTCPwrite error"), 0);
}

QTEST_GUILESS_MAIN(TestTcpProcess)
#include "tst_tcpprocess.moc"
