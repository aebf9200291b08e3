// The answer to a change the store keeps leaves a TCP session only once the
// store says the change is stored, and the answers after it follow it in
// order; a change the store has not stored in time, or refused, is answered
// with the error line in place of its answer. TCPprocess runs in its own
// thread with real clients on 127.0.0.1; the test plays the interpreter and
// the store.

#include "logcapture.h"
#include "operatorclient.h"
#include "sandbox.h"
#include "tcpprocess.h"
#include "tcpworkertest.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>

#include <memory>

using tcpworkertest::H;
using tcpworkertest::inWorker;
using tcpworkertest::masked;
using tcpworkertest::prompt;

namespace {

const QByteArray NotStored = "Error, change in effect but not stored yet!";

} // namespace

// Logs every name and password in; records the lines sent to the
// interpreter.
class Interpreter : public QObject {
    Q_OBJECT
public:
    explicit Interpreter(TCPprocess* tcp)
        : mTcp(tcp)
    {
        connect(tcp, &TCPprocess::sLogin, this, [this](qintptr sockId, QString sData, QString, int status) {
            if (status == 0)
                ids << sockId;
            TCPprocess* t = mTcp;
            QMetaObject::invokeMethod(t, [t, sockId, sData] { t->onLoginResult(sockId, sData, true, 0, 1); });
        });
        connect(tcp, &TCPprocess::sParseData, this, [this](QString cmdData, qintptr sockId) {
            lines << cmdData;
            if (!parses)
                return;
            // Each line a change of its own, answered once stored, and
            // parsed.
            TCPprocess* t = mTcp;
            const qulonglong ticket = qulonglong(lines.size());
            QMetaObject::invokeMethod(t, [t, sockId, ticket, cmdData] {
                t->onSendStoredResult(sockId, ticket, cmdData, "Command complete", true, true);
                t->onLineParsed(sockId);
            });
        });
    }
    QStringList lines;
    QList<qintptr> ids;
    // Lines are parsed as changes (otherwise only recorded).
    bool parses = false;

private:
    TCPprocess* mTcp;
};

class TestTcpProcessStored : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete mLog; }
    void init();
    void cleanup();

    void answerFollowsTheStoreInOrder();
    void notStoredAnsweredWithTheError_data();
    void notStoredAnsweredWithTheError();
    void sessionReadsNoFurtherWhileChangesWait_data();
    void sessionReadsNoFurtherWhileChangesWait();
    void sessionReadsOnOnceAnswersWent();
    void eventLevelAnsweredInOrder_data();
    void eventLevelAnsweredInOrder();
    void eventLevelAnswersByTicket();
    void everyAnswerKeepsItsForm_data();
    void everyAnswerKeepsItsForm();
    void heldAnswerHeaderTellsWhenItWent_data();
    void heldAnswerHeaderTellsWhenItWent();

private:
    std::unique_ptr<OperatorClient> logIn(const QByteArray& user, qintptr& sockId);
    // The interpreter has the set line and the get line behind it; its
    // answers go to the session: the set line's waits for ticket 1.
    void sendSetAndGet(OperatorClient& client, qintptr id);
    // True when `client` takes no byte while a probe line reaches `other`
    // after everything sent so far.
    bool silentWhileProbed(OperatorClient& client, OperatorClient& other, qintptr otherId);

    Sandbox mSandbox;
    LogCapture* mLog = nullptr;
    TCPprocess* mTcp = nullptr;
    Interpreter* mInt = nullptr;
    quint16 mPort = 0;
};

void TestTcpProcessStored::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
}

void TestTcpProcessStored::init()
{
    mLog->clear();
    mTcp = new TCPprocess(false);
    mInt = new Interpreter(mTcp);
    mPort = freeLocalPort();
    QVERIFY(mPort != 0);
    const QList<QVariantList> users { { "admin", "adm1", 1, 0 }, { "operator", "op1", 0, 0 } };
    const QList<QVariantList> params { { 0, "SSU" }, { 3, int(mPort) } };
    inWorker(mTcp, [this, users, params] {
        mTcp->setStoreWait(300);
        mTcp->onTableReaded({ { 5, 0, 0 }, { 18, 0, 0 } }, "Slots");
        mTcp->onTableReaded(users, "Users");
        mTcp->onTableReaded(params, "Params");
    });
    QVERIFY(mLog->waitFor("Server started!"));
}

void TestTcpProcessStored::cleanup()
{
    delete mTcp;
    mTcp = nullptr;
    delete mInt;
    mInt = nullptr;
}

std::unique_ptr<OperatorClient> TestTcpProcessStored::logIn(const QByteArray& user, qintptr& sockId)
{
    auto client = std::make_unique<OperatorClient>();
    if (!client->connectTo(mPort) || client->readUntil("Login: ").isEmpty())
        return nullptr;
    client->sendLine(user);
    if (client->readUntil("Password: ").isEmpty())
        return nullptr;
    client->sendLine("pw");
    if (client->readUntil(prompt(user)).isEmpty() || mInt->ids.isEmpty())
        return nullptr;
    sockId = mInt->ids.last();
    return client;
}

void TestTcpProcessStored::sendSetAndGet(OperatorClient& client, qintptr id)
{
    client.sendLine("set channelTags 3 North");
    client.sendLine("get tags");
    QTRY_COMPARE_WITH_TIMEOUT(mInt->lines, (QStringList { "set channelTags 3 North", "get tags" }), 10000);
    inWorker(mTcp, [this, id] {
        mTcp->onSendStoredResult(id, 1, "set channelTags 3 North", "Command complete", true, true);
        mTcp->onSendResult(id, "get tags", "North", true, true);
    });
}

bool TestTcpProcessStored::silentWhileProbed(OperatorClient& client, OperatorClient& other, qintptr otherId)
{
    inWorker(mTcp, [this, otherId] { mTcp->onSendResult(otherId, "probe", "probe", true, true); });
    if (other.readUntil(prompt("operator"), 10000).isEmpty())
        return false;
    return client.readFor(50).isEmpty();
}

void TestTcpProcessStored::answerFollowsTheStoreInOrder()
{
    // The store answers well within the wait here.
    inWorker(mTcp, [this] { mTcp->setStoreWait(60000); });
    qintptr id = 0;
    auto admin = logIn("admin", id);
    QVERIFY(admin);
    qintptr otherId = 0;
    auto other = logIn("operator", otherId);
    QVERIFY(other);
    sendSetAndGet(*admin, id);
    QVERIFY2(silentWhileProbed(*admin, *other, otherId), "no answer before the store's word");
    // A store word for an earlier change releases nothing.
    inWorker(mTcp, [this] { mTcp->onStored(0, true); });
    QVERIFY2(silentWhileProbed(*admin, *other, otherId), "no answer before the store's word on this change");

    inWorker(mTcp, [this] { mTcp->onStored(1, true); });
    const QByteArray P = prompt("admin");
    QByteArray got = admin->readUntil(P, 10000);
    got += admin->readUntil(P, 10000);
    QCOMPARE(masked(got),
             "set channelTags 3 North\r\n" + H + "Command complete\r\n" + P + "get tags\r\n" + H + "North\r\n" + P);
}

void TestTcpProcessStored::notStoredAnsweredWithTheError_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("not stored within the wait") << false;
    QTest::newRow("refused by the store") << true;
}

void TestTcpProcessStored::notStoredAnsweredWithTheError()
{
    QFETCH(bool, refused);
    qintptr id = 0;
    auto admin = logIn("admin", id);
    QVERIFY(admin);
    sendSetAndGet(*admin, id);
    if (refused)
        inWorker(mTcp, [this] { mTcp->onStored(1, false); });
    const QByteArray P = prompt("admin");
    QByteArray got = admin->readUntil(P, 10000);
    got += admin->readUntil(P, 10000);
    QCOMPARE(masked(got), "set channelTags 3 North\r\n" + H + NotStored + "\r\n" + P + "get tags\r\n" + H + "North\r\n" + P);
    // The store's later word adds nothing.
    inWorker(mTcp, [this] { mTcp->onStored(1, true); });
    inWorker(mTcp, [this, id] { mTcp->onSendResult(id, "last", "last", true, true); });
    QCOMPARE(masked(admin->readUntil(P, 10000)), "last\r\n" + H + "last\r\n" + P);
}

// A session that sends its lines at once reads no further while 100 of them
// wait: at the interpreter (not parsed yet) or with their answers held for
// the store. Another session reads on meanwhile.
void TestTcpProcessStored::sessionReadsNoFurtherWhileChangesWait_data()
{
    QTest::addColumn<bool>("parses");
    QTest::newRow("answers wait for the store") << true;
    QTest::newRow("lines wait at the interpreter") << false;
}

void TestTcpProcessStored::sessionReadsNoFurtherWhileChangesWait()
{
    QFETCH(bool, parses);
    const int bound = 100; // the bound the sessions keep to
    mInt->parses = parses;
    // The answers wait longer than the test.
    inWorker(mTcp, [this] { mTcp->setStoreWait(3600000); });
    qintptr id = 0;
    auto admin = logIn("admin", id);
    QVERIFY(admin);
    qintptr otherId = 0;
    auto other = logIn("operator", otherId);
    QVERIFY(other);
    QByteArray lines;
    for (int i = 1; i <= 150; ++i)
        lines += "set channelTags 3 t" + QByteArray::number(i) + "\r\n";
    admin->send(lines);
    QTRY_COMPARE_WITH_TIMEOUT(mInt->lines.size(), bound, 10000);
    other->sendLine("help");
    QTRY_COMPARE_WITH_TIMEOUT(mInt->lines.size(), bound + 1, 10000);
    QCOMPARE(mInt->lines.last(), QString("help"));
    inWorker(mTcp, [] {});
    QCOMPARE(mInt->lines.size(), bound + 1);

    // The first 30 changes stored (or parsed): 30 more lines are read.
    if (parses) {
        inWorker(mTcp, [this] { mTcp->onStored(30, true); });
    } else {
        inWorker(mTcp, [this, id] {
            for (int i = 0; i < 30; ++i)
                mTcp->onLineParsed(id);
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(mInt->lines.size(), bound + 31, 10000);
    inWorker(mTcp, [] {});
    QCOMPARE(mInt->lines.size(), bound + 31);
    QCOMPARE(mInt->lines.last(), QString("set channelTags 3 t130"));
}

// In a storage outage the answers go with the error line after the store
// wait, and then hold nothing back: the session reads on past 100 changes
// that are not stored (the interpreter refuses what its own bound does not
// take), and answers its reads and "exit" without a word from the store.
void TestTcpProcessStored::sessionReadsOnOnceAnswersWent()
{
    mInt->parses = true;
    qintptr id = 0;
    auto admin = logIn("admin", id);
    QVERIFY(admin);
    QByteArray lines;
    for (int i = 1; i <= 110; ++i)
        lines += "set channelTags 3 t" + QByteArray::number(i) + "\r\n";
    admin->send(lines + "get tags\r\nexit\r\n");
    const QByteArray P = prompt("admin");
    for (int i = 1; i <= 110; ++i) {
        const QByteArray got = masked(admin->readUntil(P, 10000));
        QCOMPARE(got, "set channelTags 3 t" + QByteArray::number(i) + "\r\n" + H + NotStored + "\r\n" + P);
    }
    QTRY_COMPARE_WITH_TIMEOUT(mInt->lines.size(), 111, 10000);
    QCOMPARE(mInt->lines.last(), QString("get tags"));
    QCOMPARE(masked(admin->readUntil(P, 10000)), "get tags\r\n" + H + NotStored + "\r\n" + P);
    // "exit" is the session's own: it closes once every answer before it
    // has gone.
    QVERIFY(admin->waitForClosed(10000));
    QCOMPARE(admin->takeAll(), QByteArray());
}

// The answer to an event level comes from the card bus link once the store
// has taken it; the session keeps its place, so the next line's answer
// follows it. Not given within the store wait, the error line says that the
// level takes effect once stored, and a late answer adds nothing.
void TestTcpProcessStored::eventLevelAnsweredInOrder_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered once stored") << true;
    QTest::newRow("not stored within the wait") << false;
}

void TestTcpProcessStored::eventLevelAnsweredInOrder()
{
    QFETCH(bool, answered);
    if (answered)
        inWorker(mTcp, [this] { mTcp->setStoreWait(60000); });
    qintptr id = 0;
    auto admin = logIn("admin", id);
    QVERIFY(admin);
    qintptr otherId = 0;
    auto other = logIn("operator", otherId);
    QVERIFY(other);
    admin->sendLine("set eve 513 MINOR");
    admin->sendLine("help");
    QTRY_COMPARE_WITH_TIMEOUT(mInt->lines, (QStringList { "set eve 513 MINOR", "help" }), 10000);
    inWorker(mTcp, [this, id] {
        mTcp->onSendAwaitedResult(id, 1, "set eve 513 MINOR");
        mTcp->onSendResult(id, "help", "help text", true, true);
    });
    const QByteArray P = prompt("admin");
    if (answered) {
        QVERIFY2(silentWhileProbed(*admin, *other, otherId), "no answer before the level's");
        inWorker(mTcp,
                 [this, id] { mTcp->onCommandResult(id, "set eve 513 MINOR", 18, 109, { "Command complete" }, 1); });
    }
    QByteArray got = admin->readUntil(P, 10000);
    got += admin->readUntil(P, 10000);
    // The card bus link's answer ends with an empty line, as every card
    // command result does; the error line in its place as every other one.
    const QByteArray level
        = answered ? "Command complete\r\n" : "Error, change not stored yet, in effect once stored!";
    QCOMPARE(masked(got), "set eve 513 MINOR\r\n" + H + level + "\r\n" + P + "help\r\n" + H + "help text\r\n" + P);
    if (answered)
        return;
    inWorker(mTcp, [this, id] {
        mTcp->onCommandResult(id, "set eve 513 MINOR", 18, 109, { "Command complete" }, 1);
        mTcp->onSendResult(id, "last", "last", true, true);
    });
    QCOMPARE(masked(admin->readUntil(P, 10000)), "last\r\n" + H + "last\r\n" + P);
}

// Two event levels whose answers come the other way round, the second
// twice: each answer is on its own line, the doubled one is dropped with a
// debug line, and the line after them follows.
void TestTcpProcessStored::eventLevelAnswersByTicket()
{
    inWorker(mTcp, [this] { mTcp->setStoreWait(60000); });
    qintptr id = 0;
    auto admin = logIn("admin", id);
    QVERIFY(admin);
    admin->sendLine("set eve 513 MINOR");
    admin->sendLine("set eve 514 MAJOR");
    admin->sendLine("help");
    QTRY_COMPARE_WITH_TIMEOUT(mInt->lines, (QStringList { "set eve 513 MINOR", "set eve 514 MAJOR", "help" }),
                              10000);
    inWorker(mTcp, [this, id] {
        mTcp->onSendAwaitedResult(id, 7, "set eve 513 MINOR");
        mTcp->onSendAwaitedResult(id, 8, "set eve 514 MAJOR");
        mTcp->onSendResult(id, "help", "help text", true, true);
        mTcp->onCommandResult(id, "set eve 514 MAJOR", 18, 109, { "Second level" }, 8);
        mTcp->onCommandResult(id, "set eve 514 MAJOR", 18, 109, { "Second level again" }, 8);
        mTcp->onCommandResult(id, "set eve 513 MINOR", 18, 109, { "First level" }, 7);
    });
    const QByteArray P = prompt("admin");
    QByteArray got;
    for (int i = 0; i < 3; ++i)
        got += admin->readUntil(P, 10000);
    QCOMPARE(masked(got),
             "set eve 513 MINOR\r\n" + H + "First level\r\n\r\n" + P + "set eve 514 MAJOR\r\n" + H
                 + "Second level\r\n\r\n" + P + "help\r\n" + H + "help text\r\n" + P);
    QCOMPARE(mLog->count("Answer of change 8 matches no waiting place, dropped"), 1);
}

// Every answer to a line, whoever gives it, has the form of any reply: the
// line's echo, the header line, the text and the prompt. So do the error
// lines of changes not stored in time, whatever parts the answer has, and
// the session's own refusals.
enum class Answer {
    Session,       // the session answers the line itself
    Reply,         // the interpreter's answer
    Held,          // an answer held for a change the store does not store in time
    HeldReplyR,    // the same, a reply R and the closing reply
    HeldClosing,   // a network change's closing reply alone
    HeldPlace,     // an event level's place, its answer never given
    StoredReplyR,  // a reply R and the closing reply, stored in time
    CardBus,       // the card bus link's answer
    LogRows,       // a log query's rows
    UserInfo,      // the user request's answer
};
Q_DECLARE_METATYPE(Answer)

void TestTcpProcessStored::everyAnswerKeepsItsForm_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("text"); // between the header line and the prompt's line end
    const QByteArray notAllowed = "Not allowed to a user with this level!";
    const QByteArray effectWaits = "Error, change not stored yet, in effect once stored!";
    QTest::newRow("set of a User") << QByteArray("operator") << QByteArray("set channelTags 3 X") << Answer::Session
                                   << notAllowed;
    QTest::newRow("set, no card") << QByteArray("admin") << QByteArray("A07 set channelTags 3 X") << Answer::Session
                                  << QByteArray("Address error!");
    QTest::newRow("get, no card") << QByteArray("admin") << QByteArray("A07 get inv") << Answer::Session
                                  << QByteArray("Address error!");
    QTest::newRow("exit, no slot") << QByteArray("admin") << QByteArray("A07 exit") << Answer::Session
                                   << QByteArray("Address error!");
    QTest::newRow("bootmode of an Administrator") << QByteArray("admin") << QByteArray("A05 set bootmode")
                                                  << Answer::Session << notAllowed;
    QTest::newRow("bootmode of the controller") << QByteArray("admin") << QByteArray("set bootmode")
                                                << Answer::Session << QByteArray("Address error!");
    QTest::newRow("firmware of an Administrator") << QByteArray("admin") << QByteArray("set firmware")
                                                  << Answer::Session << notAllowed;
    QTest::newRow("interpreter's refusal") << QByteArray("admin") << QByteArray("set channelTags 3 Y")
                                           << Answer::Reply
                                           << QByteArray("Error, too many changes not stored yet, change not applied!");
    QTest::newRow("held answer") << QByteArray("admin") << QByteArray("set channelTags 3 North") << Answer::Held
                                 << NotStored;
    QTest::newRow("held reply R") << QByteArray("admin") << QByteArray("set name Shelf") << Answer::HeldReplyR
                                  << NotStored;
    QTest::newRow("held network change") << QByteArray("admin") << QByteArray("set port 2323")
                                         << Answer::HeldClosing << effectWaits;
    QTest::newRow("held event level") << QByteArray("admin") << QByteArray("set eve 513 MINOR") << Answer::HeldPlace
                                      << effectWaits;
    QTest::newRow("stored reply R") << QByteArray("admin") << QByteArray("set name Shelf") << Answer::StoredReplyR
                                    << QByteArray("Command complete");
    QTest::newRow("card bus link") << QByteArray("admin") << QByteArray("A05 get inv") << Answer::CardBus
                                   << QByteArray("inventory\r\n");
    QTest::newRow("log rows") << QByteArray("admin") << QByteArray("get log") << Answer::LogRows
                              << QByteArray("1, row\r\n");
    QTest::newRow("user request") << QByteArray("admin") << QByteArray("get user") << Answer::UserInfo
                                  << QByteArray("127.0.0.1, admin, Administrator\r\n");
}

void TestTcpProcessStored::everyAnswerKeepsItsForm()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, line);
    QFETCH(Answer, answer);
    QFETCH(QByteArray, text);
    inWorker(mTcp, [this] { mTcp->onCardsActualChanged(5, true); });
    qintptr id = 0;
    auto client = logIn(user, id);
    QVERIFY(client);
    client->sendLine(line);
    const QString cmd = QString::fromUtf8(line);
    if (answer != Answer::Session)
        QTRY_COMPARE_WITH_TIMEOUT(mInt->lines, QStringList { cmd }, 10000);
    inWorker(mTcp, [this, id, cmd, answer, text] {
        switch (answer) {
        case Answer::Session:
            break;
        case Answer::Reply:
            mTcp->onSendResult(id, cmd, QString::fromUtf8(text), true, true);
            break;
        case Answer::Held:
            mTcp->onSendStoredResult(id, 1, cmd, "Command complete", true, true);
            break;
        case Answer::HeldReplyR:
        case Answer::StoredReplyR:
            mTcp->onSendStoredResult(id, 1, cmd, "Command complete", false, false);
            mTcp->onSendStoredResult(id, 1, QString(), QString(), true, true);
            if (answer == Answer::StoredReplyR)
                mTcp->onStored(1, true);
            break;
        case Answer::HeldClosing:
            mTcp->onSendStoredResult(id, 1, QString(), QString(), true, true, true);
            break;
        case Answer::HeldPlace:
            mTcp->onSendAwaitedResult(id, 1, cmd);
            break;
        case Answer::CardBus:
            mTcp->onCommandResult(id, cmd, 5, 3, { "inventory" });
            break;
        case Answer::LogRows:
            mTcp->onLogsReaded(id, cmd, { { 1, "row" } }, "EventLog", 0, true);
            break;
        case Answer::UserInfo:
            mTcp->onUserInfo(id, cmd);
            break;
        }
    });
    const QByteArray P = prompt(user);
    QCOMPARE(masked(client->readUntil(P, 10000)), line + "\r\n" + H + text + "\r\n" + P);
    if (answer == Answer::Session)
        QCOMPARE(mInt->lines, QStringList());
}

// The header line of a held answer carries the time it was written, as
// every other reply's does, not the time its line was answered: an answer
// released in a later second shows that second.
void TestTcpProcessStored::heldAnswerHeaderTellsWhenItWent_data()
{
    QTest::addColumn<bool>("place");
    QTest::newRow("answer held for the store") << false;
    QTest::newRow("event level's place") << true;
}

void TestTcpProcessStored::heldAnswerHeaderTellsWhenItWent()
{
    QFETCH(bool, place);
    inWorker(mTcp, [this] { mTcp->setStoreWait(60000); });
    qintptr id = 0;
    auto admin = logIn("admin", id);
    QVERIFY(admin);
    // An event level's place, filled at once, goes behind the answer held
    // before it.
    QStringList lines { "set channelTags 3 North" };
    if (place)
        lines << "set eve 513 MINOR";
    for (const QString& line : lines)
        admin->sendLine(line.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(mInt->lines, lines, 10000);
    // The answers are given now, but cannot go before the store's word.
    inWorker(mTcp, [this, id, lines] {
        mTcp->onSendStoredResult(id, 1, lines.at(0), "Command complete", true, true);
        if (lines.size() > 1) {
            mTcp->onSendAwaitedResult(id, 2, lines.at(1));
            mTcp->onCommandResult(id, lines.at(1), 18, 109, { "Command complete" }, 2);
        }
    });
    const qint64 given = QDateTime::currentSecsSinceEpoch();
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > given, 5000);
    inWorker(mTcp, [this] { mTcp->onStored(1, true); });
    QByteArray got;
    for (int i = 0; i < lines.size(); ++i)
        got += admin->readUntil(prompt("admin"), 10000);
    QRegularExpressionMatchIterator times
        = QRegularExpression("\\r\\n(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d), ZOR-003").globalMatch(QString::fromUtf8(got));
    int headers = 0;
    while (times.hasNext()) {
        QDateTime written = QDateTime::fromString(times.next().captured(1), "dd.MM.yyyy HH:mm:ss");
        written.setTimeSpec(Qt::UTC);
        QVERIFY2(written.toSecsSinceEpoch() > given, got.constData());
        ++headers;
    }
    QCOMPARE(headers, lines.size());
}

QTEST_GUILESS_MAIN(TestTcpProcessStored)
#include "tst_tcpprocess_stored.moc"
