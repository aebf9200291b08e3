// The built controller (emulator mode) in a sandbox whose database copy has a
// free TCP port: scripted operators log in, fail, get blocked, send lines in
// every chunking and read the replies; the sqlite3 shell reads "Users" and
// "UserLog" back.

#include "dbtest.h"
#include "helptext.h"
#include "loopback.h"
#include "operatorclient.h"
#include "sandbox.h"
#include "zorprocess.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QSignalSpy>

#include <csignal>
#include <memory>

namespace {

using Client = std::unique_ptr<OperatorClient>;

// A reply header line with its time masked (see masked()).
const QByteArray H = "<T>, ZOR-003, SSU\r\n";

QByteArray masked(const QByteArray& bytes)
{
    static const QRegularExpression time("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003");
    return QString::fromUtf8(bytes).replace(time, "<T>, ZOR-003").toUtf8();
}

QByteArray prompt(const QByteArray& user)
{
    return user + "@SSU-> ";
}

// Wrong passwords typed below; none may reach the user log.
const QByteArray kWrong = "Wr0ngPass";

// The tests that fail many logins connect from addresses of their own: ten
// failed steps from one address hold its new connections back for a minute.
const QHostAddress kLocal(QHostAddress::LocalHost);
const char* const kUnknownNames = "127.0.0.56";
const char* const kAfterUnknownNames = "127.0.0.57";
const char* const kVictim = "127.0.0.58";
const char* const kAfterVictim = "127.0.0.59";
const char* const kSplit = "127.0.0.60";
const char* const kReset = "127.0.0.61";

// A copy of the shipped database in the sandbox with `port` in "Params" and
// three more accounts.
bool prepareDatabase(const Sandbox& sandbox, quint16 port)
{
    const QString db = sandbox.appDir() + "/ssu.db";
    if (!QFile::copy(dbtest::shippedDb(), db))
        return false;
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    bool ok = false;
    dbtest::sqlite(db,
                   QString("UPDATE Params SET val = %1 WHERE id = 3;"
                           "INSERT INTO Users (name, passwd, level, blockTo) VALUES"
                           " ('victim', 'victim1', 0, 0), ('split', 'split1', 0, 0), ('reset', 'reset1', 0, 0);")
                           .arg(port)
                       + loopback::paramsAddressSql(loopback::E2eSessions),
                   &ok);
    return ok;
}

QString utcText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString("dd.MM.yyyy HH:mm:ss");
}

} // namespace

class TestE2eSessions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void dialogueBytes();
    void eleventhUnknownNameCloses();
    void eleventhWrongPasswordBlocks();
    void guessesCountPerAccountAcrossConnections();
    void successStartsTheCountAgain();
    void framing();
    void helpAndUnknownCommand();
    void localForms();
    void clientsThatLeaveMidLineAndMidLogin();
    void userLogRows();
    void noLoginNoticeWithoutManagementBlock();

    void portTakenThenFree();
    void stopsPromptlyWhileWaitingForThePort();

private:
    Client connectClient(const QHostAddress& source = kLocal);
    Client loggedIn(const QByteArray& user, const QByteArray& password);
    // Gives `count` wrong passwords for `user` on a new connection from
    // `source`, each answered; the connection stays at the password step.
    Client wrongPasswords(const QByteArray& user, int count, const char* source);
    qint64 blockToInDb(const QString& user);

    std::unique_ptr<Sandbox> mSandbox;
    std::unique_ptr<ZorProcess> mZor;
    quint16 mPort = 0;
    QString mDb;
};

void TestE2eSessions::initTestCase()
{
    mSandbox.reset(new Sandbox);
    QVERIFY(mSandbox->isValid());
    mPort = freeLocalPort();
    QVERIFY(mPort != 0);
    QVERIFY(prepareDatabase(*mSandbox, mPort));
    mDb = mSandbox->appDir() + "/ssu.db";

    mZor.reset(new ZorProcess(*mSandbox));
    QVERIFY(mZor->start({ "emul" }));
    QVERIFY2(mZor->waitForLine("Server started! 0.0.0.0 " + QString::number(mPort)),
             qPrintable(mZor->lines().join('\n')));
    QVERIFY(mZor->waitForSignalHandlers());
}

void TestE2eSessions::cleanupTestCase()
{
    if (!mZor)
        return;
    QVERIFY_STOPS(*mZor);
    const QString log = mZor->lines().join('\n');
    // No trace line shows a typed password.
    for (const char* secret : { "admin1", "operator1", "victim1", "split1", "reset1" })
        QVERIFY2(!log.contains(secret), secret);
    QVERIFY(!log.contains(kWrong));
}

Client TestE2eSessions::connectClient(const QHostAddress& source)
{
    Client client(new OperatorClient);
    client->setSourceAddress(source);
    if (!client->connectTo(mPort) || client->readUntil("Login: ") != "Login: ")
        return nullptr;
    return client;
}

Client TestE2eSessions::loggedIn(const QByteArray& user, const QByteArray& password)
{
    Client client = connectClient();
    if (!client)
        return nullptr;
    client->sendLine(user);
    if (client->readUntil("Password: ") != user + "\r\nPassword: ")
        return nullptr;
    client->sendLine(password);
    if (client->readUntil(prompt(user)) != "\r\n" + prompt(user))
        return nullptr;
    return client;
}

Client TestE2eSessions::wrongPasswords(const QByteArray& user, int count, const char* source)
{
    Client client = connectClient(QHostAddress(source));
    if (!client)
        return nullptr;
    client->sendLine(user);
    if (client->readUntil("Password: ") != user + "\r\nPassword: ")
        return nullptr;
    for (int i = 0; i < count; ++i) {
        client->sendLine(kWrong);
        if (client->readUntil("Password: ") != "Unknown password!\r\nPassword: ")
            return nullptr;
    }
    return client;
}

qint64 TestE2eSessions::blockToInDb(const QString& user)
{
    return dbtest::sqlite(mDb, "SELECT blockTo FROM Users WHERE name = '" + user + "';").toLongLong();
}

void TestE2eSessions::dialogueBytes()
{
    Client c = connectClient();
    QVERIFY(c);
    c->sendLine("ghost");
    QCOMPARE(c->readUntil("Login: "), QByteArray("ghost\r\nUnknown login!\r\nLogin: "));
    c->sendLine("admin");
    QCOMPARE(c->readUntil("Password: "), QByteArray("admin\r\nPassword: "));
    c->sendLine(kWrong);
    QCOMPARE(c->readUntil("Password: "), QByteArray("Unknown password!\r\nPassword: "));
    c->sendLine("admin1");
    QCOMPARE(c->readUntil("-> "), "\r\n" + prompt("admin"));
    QCOMPARE(c->readFor(300), QByteArray());
}

void TestE2eSessions::eleventhUnknownNameCloses()
{
    Client c = connectClient(QHostAddress(kUnknownNames));
    QVERIFY(c);
    for (int i = 1; i <= 10; ++i) {
        const QByteArray name = "nobody" + QByteArray::number(i);
        c->sendLine(name);
        QCOMPARE(c->readUntil("Login: "), name + "\r\nUnknown login!\r\nLogin: ");
    }
    c->sendLine("nobody11");
    QVERIFY(c->waitForClosed());
    QCOMPARE(c->takeAll(), QByteArray());
    // The address is held back now, and is told so; another one is greeted.
    OperatorClient held;
    held.setSourceAddress(QHostAddress(kUnknownNames));
    QVERIFY(held.connectTo(mPort));
    QVERIFY(held.waitForClosed());
    QVERIFY(held.takeAll().startsWith("Address held back after failed logins, try again in "));
    QVERIFY(connectClient(QHostAddress(kAfterUnknownNames)));
}

void TestE2eSessions::eleventhWrongPasswordBlocks()
{
    Client c = wrongPasswords("victim", 10, kVictim);
    QVERIFY(c);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    c->sendLine(kWrong);
    QVERIFY(c->waitForClosed());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(c->takeAll(), QByteArray());

    QTRY_VERIFY_WITH_TIMEOUT(blockToInDb("victim") != 0, 10000);
    const qint64 blockTo = blockToInDb("victim");
    QVERIFY2(blockTo >= before + 600 && blockTo <= after + 600, qPrintable(QString::number(blockTo)));

    Client again = connectClient(QHostAddress(kAfterVictim));
    QVERIFY(again);
    again->sendLine("victim");
    QCOMPARE(again->readUntil("Login: "), "victim\r\nBlocked till " + utcText(blockTo).toUtf8() + "\r\nLogin: ");
}

void TestE2eSessions::guessesCountPerAccountAcrossConnections()
{
    // Six wrong on one connection and five on the next block the account.
    Client first = wrongPasswords("split", 6, kSplit);
    QVERIFY(first);
    first->close();
    Client second = wrongPasswords("split", 4, kSplit);
    QVERIFY(second);
    second->sendLine(kWrong);
    QVERIFY(second->waitForClosed());
    QCOMPARE(second->takeAll(), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(blockToInDb("split") != 0, 10000);
}

void TestE2eSessions::successStartsTheCountAgain()
{
    // Three wrong, the right one, then eleven wrong: ten answers first.
    Client first = wrongPasswords("reset", 3, kReset);
    QVERIFY(first);
    first->sendLine("reset1");
    QCOMPARE(first->readUntil("-> "), "\r\n" + prompt("reset"));
    first->close();
    Client second = wrongPasswords("reset", 10, kReset);
    QVERIFY(second);
    second->sendLine(kWrong);
    QVERIFY(second->waitForClosed());
    QTRY_VERIFY_WITH_TIMEOUT(blockToInDb("reset") != 0, 10000);
}

void TestE2eSessions::framing()
{
    const QByteArray P = prompt("admin");
    const QByteArray help = "help\r\n" + H + helpText(1).toUtf8() + "\r\n" + P;

    // Name, password and a command in one write.
    Client c = connectClient();
    QVERIFY(c);
    c->send("admin\r\nadmin1\r\nhelp\r\n");
    QCOMPARE(c->readUntil(P), "admin\r\nPassword: \r\n" + P);
    QCOMPARE(masked(c->readUntil(P)), help);

    // A line over two writes, and each line end alone, make one line each.
    const QList<QList<QByteArray>> writes {
        { "he", "lp\r\n" },
        { "help\r" },
        { "help\n" },
        { "help\r\n" },
    };
    for (const QList<QByteArray>& parts : writes) {
        for (const QByteArray& part : parts) {
            c->send(part);
            QTest::qWait(50);
        }
        QCOMPARE(masked(c->readUntil(P)), help);
        QCOMPARE(c->readFor(200), QByteArray());
    }

    // Two lines in one write: two replies in order.
    c->send("help\r\nHelp\r\n");
    QCOMPARE(masked(c->readUntil(P)), help);
    QCOMPARE(masked(c->readUntil(P)), "Help\r\n" + H + "Unknown command!\r\n" + P);

    // 5000 bytes without a line end are refused at once; the session goes on.
    c->send(QByteArray(5000, 'z'));
    QCOMPARE(c->readUntil(P), "Line too long!\r\n" + P);
    c->send("\r\nhelp\r\n");
    QCOMPARE(masked(c->readUntil(P)), help);
    QCOMPARE(c->readFor(200), QByteArray());
}

void TestE2eSessions::helpAndUnknownCommand()
{
    Client c = loggedIn("operator", "operator1");
    QVERIFY(c);
    const QByteArray P = prompt("operator");
    c->sendLine("help");
    const QByteArray reply = c->readUntil(P);
    QCOMPARE(masked(reply), "help\r\n" + H + helpText(0).toUtf8() + "\r\n" + P);
    // The header time is UTC, now.
    const QDateTime shown = QDateTime::fromString(QString::fromUtf8(reply.mid(6, 19)), "dd.MM.yyyy HH:mm:ss");
    QVERIFY(shown.isValid());
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(QDateTime(shown.date(), shown.time(), Qt::UTC))) < 60);

    c->sendLine("Help");
    QCOMPARE(masked(c->readUntil(P)), "Help\r\n" + H + "Unknown command!\r\n" + P);
}

void TestE2eSessions::localForms()
{
    Client c = loggedIn("operator", "operator1");
    QVERIFY(c);
    const QByteArray P = prompt("operator");
    c->sendLine("A99 exit");
    QCOMPARE(masked(c->readUntil(P)), "A99 exit\r\n" + H + "Address error!\r\n" + P);
    c->sendLine("A05 exit");
    QCOMPARE(c->readFor(300), QByteArray());
    c->sendLine("A05 get inv");
    QCOMPARE(masked(c->readUntil(P)), "A05 get inv\r\n" + H + "Address error!\r\n" + P);
    c->sendLine("get bootState");
    QCOMPARE(c->readUntil(P), "\r\n" + P);
    c->sendLine("exit");
    QVERIFY(c->waitForClosed());
    QCOMPARE(c->takeAll(), QByteArray());

    Client d = loggedIn("operator", "operator1");
    QVERIFY(d);
    d->sendLine("A18 exit");
    QVERIFY(d->waitForClosed());
    QCOMPARE(d->takeAll(), QByteArray());
}

void TestE2eSessions::clientsThatLeaveMidLineAndMidLogin()
{
    Client midName = connectClient();
    QVERIFY(midName);
    midName->send("adm");
    QTest::qWait(100);
    midName->close();

    Client midPassword = connectClient();
    QVERIFY(midPassword);
    midPassword->sendLine("admin");
    QCOMPARE(midPassword->readUntil("Password: "), QByteArray("admin\r\nPassword: "));
    midPassword->send("adm");
    QTest::qWait(100);
    midPassword->close();

    // Gone before the answer to its name arrives.
    Client midAnswer = connectClient();
    QVERIFY(midAnswer);
    midAnswer->send("admin\r\nadmin1\r\nhelp\r\n");
    midAnswer->close();

    // A half-typed command is not run however its client goes: reset,
    // closed, or its sending side shut (that one is told so).
    Client midCommandReset = loggedIn("admin", "admin1");
    QVERIFY(midCommandReset);
    QVERIFY(midCommandReset->send("set name sh"));
    midCommandReset->reset();
    QVERIFY(mZor->waitForLine("reset inside a line, not run: \"set name sh\""));

    Client midCommandClose = loggedIn("admin", "admin1");
    QVERIFY(midCommandClose);
    QVERIFY(midCommandClose->send("set name sh"));
    midCommandClose->close();
    QVERIFY(mZor->waitForLine("ended inside a line, not run: \"set name sh\""));

    Client midCommandHalf = loggedIn("admin", "admin1");
    QVERIFY(midCommandHalf);
    QVERIFY(midCommandHalf->send("set name sh"));
    QVERIFY(midCommandHalf->shutdownSending());
    QVERIFY(midCommandHalf->waitForClosed(10000));
    QCOMPARE(midCommandHalf->takeAll(), QByteArray("\r\nNot run: the line had no line end\r\n"));

    // The device name is what it was.
    Client c = loggedIn("admin", "admin1");
    QVERIFY(c);
    c->sendLine("help");
    QVERIFY(!c->readUntil(prompt("admin")).isEmpty());
}

void TestE2eSessions::userLogRows()
{
    // The store writes the rows in its own thread; wait for the last ones.
    QTRY_VERIFY_WITH_TIMEOUT(
        dbtest::sqlite(mDb, "SELECT count(*) FROM UserLog WHERE command = 'Login attempt 11, username reset';")
            == "1",
        10000);
    const QStringList rows = dbtest::sqliteRows(mDb, "SELECT slot, user, kind, address, command FROM UserLog;");
    const QStringList expected {
        "18||1|127.0.0.1|Login attempt 1 with username ghost",
        "18|admin|1|127.0.0.1|Login attempt 1, username admin",
        "18|admin|1|127.0.0.1|Login success, username admin",
        "18||1|127.0.0.56|Login attempt 11 with username nobody11",
        "18|victim|1|127.0.0.58|Login attempt 11, username victim",
        "18|split|1|127.0.0.60|Login attempt 6, username split",
        "18|split|1|127.0.0.60|Login attempt 11, username split",
        "18|reset|1|127.0.0.61|Login attempt 3, username reset",
        "18|reset|1|127.0.0.61|Login success, username reset",
        "18|reset|1|127.0.0.61|Login attempt 10, username reset",
        "18|operator|1|127.0.0.1|Login success, username operator",
    };
    for (const QString& row : expected)
        QVERIFY2(rows.contains(row), qPrintable(row + "\n" + rows.join('\n')));
    // Every attempt has its row: 11 unknown names, 1 + 11 + 11 + 14 wrong
    // passwords; the name and the password that two clients left without
    // their line end were never tried; no row holds a password.
    QCOMPARE(rows.filter("Login attempt").size(), 1 + 11 + 1 + 11 + 11 + 14);
    QVERIFY(!rows.contains("18||1|127.0.0.1|Login attempt 1 with username adm"));
    // One row for each address held back after its tenth failure.
    const QStringList held = rows.filter(" held back till ");
    QCOMPARE(held.size(), 4);
    for (const char* address : { kUnknownNames, kVictim, kSplit, kReset })
        QCOMPARE(held.filter(QString("18||1|%1|Address %1 held back till ").arg(address)).size(), 1);
    QCOMPARE(dbtest::sqlite(mDb, "SELECT count(*) FROM UserLog WHERE command LIKE '%password%'"
                                 " OR command LIKE '%Wr0ng%' OR command LIKE '%admin1%' OR command LIKE '%operator1%'"
                                 " OR command LIKE '%reset1%';"),
             QString("0"));
    // Rows written before a name was accepted hold an empty text, not NULL.
    QCOMPARE(dbtest::sqlite(mDb, "SELECT count(*) FROM UserLog WHERE user IS NULL;"), QString("0"));
    QCOMPARE(dbtest::sqliteRows(mDb, "SELECT DISTINCT typeof(user) FROM UserLog;"), QStringList { "text" });
    const QString unnamed = dbtest::sqlite(mDb, "SELECT count(*) FROM UserLog WHERE user = '';");
    QVERIFY(unnamed.toInt() > 0);
    QCOMPARE(unnamed.toInt(),
             dbtest::sqlite(mDb, "SELECT count(*) FROM UserLog WHERE command LIKE '% with username %';").toInt()
                 + held.size());
    // The sectime of the rows is now.
    const qint64 newest = dbtest::sqlite(mDb, "SELECT max(sectime) FROM UserLog;").toLongLong();
    QVERIFY(qAbs(newest - QDateTime::currentSecsSinceEpoch()) < 120);
}

// No card plan, so the management block is not configured and its login
// event line is empty: a Security session hears nothing of another login.
void TestE2eSessions::noLoginNoticeWithoutManagementBlock()
{
    Client security = loggedIn("security", "security1");
    QVERIFY(security);
    Client admin = loggedIn("admin", "admin1");
    QVERIFY(admin);
    QCOMPARE(security->readFor(1000), QByteArray());
    // The session still answers.
    security->sendLine("help");
    QVERIFY(!security->readUntil(prompt("security")).isEmpty());
}

void TestE2eSessions::portTakenThenFree()
{
    Sandbox sandbox;
    QTcpServer holder;
    const quint16 port = holdLocalPort(holder);
    QVERIFY(port);
    QVERIFY(prepareDatabase(sandbox, port));

    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    QVERIFY(zor.waitForLine("Unable to start the server"));
    QElapsedTimer clock;
    clock.start();
    while (zor.countLines("Unable to start the server") < 2 && clock.elapsed() < 10000)
        zor.waitForLine("no such line", 100);
    QVERIFY(zor.countLines("Unable to start the server") >= 2);
    QCOMPARE(zor.countLines("Server started!"), 0);

    holder.close();
    QVERIFY(zor.waitForLine("Server started! 0.0.0.0 " + QString::number(port)));
    OperatorClient c;
    QVERIFY(c.connectTo(port));
    QCOMPARE(c.readUntil("Login: "), QByteArray("Login: "));

    QVERIFY_STOPS(zor);
}

void TestE2eSessions::stopsPromptlyWhileWaitingForThePort()
{
    Sandbox sandbox;
    QTcpServer holder;
    QVERIFY(holdLocalPort(holder));
    QVERIFY(prepareDatabase(sandbox, holder.serverPort()));

    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    QVERIFY(zor.waitForSignalHandlers());
    QVERIFY(zor.waitForLine("Unable to start the server"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(zor.sendSignal(SIGTERM));
    QVERIFY(zor.waitForExit());
    qInfo() << "stopped in" << clock.elapsed() << "ms";
    QCOMPARE(zor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(zor.exitCode(), 0);
    QVERIFY(zor.indexOfLine("TCPprocess destructor end") > zor.indexOfLine("TCPprocess destructor begin"));
    QCOMPARE(zor.countLines("still running after 5 s"), 0);
    QCOMPARE(zor.countLines("Server started!"), 0);
}

QTEST_GUILESS_MAIN(TestE2eSessions)
#include "tst_e2e_sessions.moc"
