// ConsoleProcess in its own thread on a socat pseudo-terminal pair linked as
// its board device, with the real command interpreter (without a thread) as
// its peer; the test plays the terminal, the card bus link and the store.
// The dialogue, the replies for the console's own id only, uploads with a
// shortened time limit, the configuration download, the far end going and
// coming back, the open retries, passwords kept out of the debug output,
// a pasted script served at the pace of the store's group commits, and the
// port read at a pace of its own while what is typed is held at its bound.

#include "commandsmanager.h"
#include "consoleprocess.h"
#include "helptext.h"
#include "logcapture.h"
#include "logindialogue.h"
#include "consoleterminal.h"
#include "operatorclient.h"
#include "sandbox.h"
#include "sessionoutput.h"
#include "tcpprocess.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

const QByteArray H = console::MaskedHeader;

using console::prompt;

// What the console sends to the card bus link, recorded in the test thread.
class Recorder : public QObject {
    Q_OBJECT
public:
    QStringList configReads;
    QList<int> commands;

public slots:
    void onReadJSConfig(QString path) { configReads << path; }
    void onCommand(qintptr, QString, int command, int, int, QStringList) { commands << command; }
};

// The store as the program has it: the changes marked since its last
// commit are stored together by one commit, queued behind the calls already
// waiting in its thread; held, it commits nothing until let go.
class GroupStore : public QObject {
    Q_OBJECT
public:
    explicit GroupStore(CommandsManager* cm)
        : mCm(cm)
    {
    }
    int commits = 0;
    int marks = 0;
    bool held = false;

    void mark(qulonglong ticket)
    {
        if (ticket == 0)
            return;
        ++marks;
        mLast = qMax(mLast, ticket);
        if (mQueued || held)
            return;
        mQueued = true;
        QMetaObject::invokeMethod(this, [this] { commit(); }, Qt::QueuedConnection);
    }
    void letGo()
    {
        held = false;
        commit();
    }

private:
    void commit()
    {
        mQueued = false;
        if (held || mLast == mStored)
            return;
        ++commits;
        mStored = mLast;
        mCm->onStored(mStored, true);
    }

    CommandsManager* mCm;
    qulonglong mLast = 0;
    qulonglong mStored = 0;
    bool mQueued = false;
};

// A console on `device` with a pseudo-terminal linked there (unless told
// not to), the interpreter with three accounts, and the terminal's input.
struct RigSandbox {
    explicit RigSandbox(bool echoLog)
        : log(echoLog)
    {
    }
    LogCapture log; // the console's debug lines, from before it starts to after it ends
    Sandbox sandbox;
};

struct Rig : RigSandbox, ConsoleTerminal {
    CommandsManager cm { CommandsManager::WithoutThread {} };
    Recorder recorder;
    std::unique_ptr<ConsoleProcess> console;
    QString device;
    qintptr id;

    // Without `echoLog` the debug lines are only captured (a flood of them).
    explicit Rig(const QString& dev = "ttymxc0", qintptr clientId = -8, bool echoLog = true)
        : RigSandbox(echoLog)
        , ConsoleTerminal(sandbox, dev)
        , device(dev)
        , id(clientId)
    {
        sandbox.applyToEnvironment();
        QDir(sandbox.root()).mkpath("dev");
        QDir(sandbox.root()).mkpath("app");
        cm.onStarted();
        cm.onTableReaded({ { "usr", "Secr3tPw", 0, 0 }, { "adm", "adm1", 1, 0 }, { "sec", "sec1", 2, 0 } }, "Users");
    }

    // Starts the console (after the pair when `withDevice`) and wires it as
    // the program does.
    // Without `tablesSent` the console serves nothing typed until told
    // that the store's start-up tables are sent.
    bool start(bool emulator = true, bool withDevice = true, bool tablesSent = true)
    {
        if (withDevice && !plugIn())
            return false;
        console.reset(new ConsoleProcess(device, id, emulator));
        ConsoleProcess* c = console.get();
        QObject::connect(c, &ConsoleProcess::sParseData, &cm, &CommandsManager::onParseData);
        QObject::connect(c, &ConsoleProcess::sLogin, &cm, &CommandsManager::onLogin);
        QObject::connect(&cm, &CommandsManager::sLoginResult, c, &ConsoleProcess::onLoginResult);
        QObject::connect(&cm, &CommandsManager::sendResult, c, &ConsoleProcess::onSendResult);
        QObject::connect(&cm, &CommandsManager::sendStoredResult, c, &ConsoleProcess::onSendStoredResult);
        QObject::connect(&cm, &CommandsManager::sLineParsed, c, &ConsoleProcess::onLineParsed);
        // The store: every change stored as soon as its mark comes, while
        // the file takes writes (storeUp).
        QObject::connect(&cm, &CommandsManager::sStoreMark, &cm, [this](qulonglong ticket) {
            if (ticket != 0)
                lastMark = ticket;
            if (storeUp)
                cm.onStored(ticket, true);
        });
        QObject::connect(&cm, &CommandsManager::sStored, c, &ConsoleProcess::onStored);
        QObject::connect(&cm, &CommandsManager::sSetFileCmd, c, &ConsoleProcess::onSetFileCmd);
        QObject::connect(&cm, &CommandsManager::sGetFileCmd, c, &ConsoleProcess::onGetFileCmd);
        QObject::connect(&cm, &CommandsManager::sUserInfo, c, &ConsoleProcess::onUserInfo);
        QObject::connect(c, &ConsoleProcess::sReadJSConfig, &recorder, &Recorder::onReadJSConfig);
        QObject::connect(c, &ConsoleProcess::sCommand, &recorder, &Recorder::onCommand);
        QMetaObject::invokeMethod(c, "onSendServerParams", Qt::QueuedConnection, Q_ARG(QString, "SSU"),
                                  Q_ARG(QString, "127.0.0.1"), Q_ARG(QString, "255.0.0.0"), Q_ARG(int, 5000),
                                  Q_ARG(int, 0), Q_ARG(QString, "127.0.0.1"));
        // The store's start-up tables are the Users row list above.
        if (tablesSent)
            QMetaObject::invokeMethod(c, "onStartupTablesSent", Qt::QueuedConnection);
        return !withDevice || log.waitFor("Port " + device + " opened!", 10000);
    }

    // Started as above, with `user` logged in.
    bool startLoggedIn(const QByteArray& user, const QByteArray& password)
    {
        return start() && logIn(user, password);
    }

    QString appFile(const QString& name) const { return sandbox.appDir() + "/" + name; }

    // The answers of changes that wait for the store reach the console, as
    // in the program.
    void wireAwaitedResults()
    {
        QObject::connect(&cm, &CommandsManager::sendAwaitedResult, console.get(),
                         &ConsoleProcess::onSendAwaitedResult);
    }

    // The card bus link's answer to `line` (its command code, its lines and
    // the change's ticket), queued to the console as the program sends it.
    void answerLater(const QString& line, int command, const QStringList& lines, qulonglong ticket = 0)
    {
        ConsoleProcess* c = console.get();
        QMetaObject::invokeMethod(
            c, [c, id = id, line, command, lines, ticket] { c->onCommandResult(id, line, 18, command, lines, ticket); },
            Qt::QueuedConnection);
    }

    // The file takes writes again: every change so far is stored.
    void storeComesBack()
    {
        storeUp = true;
        cm.onStored(lastMark, true);
    }

    bool storeUp = true;
    qulonglong lastMark = 0; // in the test's thread
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

} // namespace

class TestConsoleProcess : public QObject {
    Q_OBJECT
private slots:
    void dialogue();
    void loginWithoutCountingOrBlocking();
    void linesAndExit();
    void repliesForOwnIdOnly();
    void uploads();
    void uploadTimeout();
    void configurationDownload();
    void farEndGoesAndComesBack();
    void passwordsStayOutOfTheLog();
    void openRetries();
    void uploadHoldOnlyForUploadLines();
    void everyAnswerWithThePromptEndsTheHold_data();
    void everyAnswerWithThePromptEndsTheHold();
    void refusedSizeLines();
    void databaseDownloadAnswered();
    void bytesBehindTheFile();
    void oneUploadOfAFileWithATcpSession();
    void pastedScript();
    void outputWaitsForTheLine();
    void trailerWaitOfItsOwn();
    void outageKeepsTheConsoleAnswering();
    void eventLevelAnswersByTicket();
    void readsNoFurtherWhileAnswersWait();
    void eventLevelsKeepTheirPlaces();
    void exitBehindAnEventLevel();
    void lineWithoutPromptReleasesTheNext();
    void nextEchoFollowsTheCardAnswer();
    void nextLineWaitsForTheParse();
    void heldLinesAllAnswered_data();
    void heldLinesAllAnswered();
    void typedPastTheBoundDropped();
    void readPaceAtTheBound();

private:
    // In the console's thread: how long the next line waits for a reply
    // once its line is parsed.
    static void tuneReplyWait(ConsoleProcess* console, int ms)
    {
        QMetaObject::invokeMethod(
            console, [console, ms] { console->mReplyWaitMs = ms; }, Qt::BlockingQueuedConnection);
    }
    // Whether the console's output waits for the line (asked in its thread).
    static bool outputWaits(ConsoleProcess* console)
    {
        bool held = false;
        QMetaObject::invokeMethod(
            console, [console, &held] { held = console->bOutputHold; }, Qt::BlockingQueuedConnection);
        return held;
    }
    // In the console's thread: how long its answers wait for the store.
    static void tuneStoreWait(ConsoleProcess* console, int ms)
    {
        QMetaObject::invokeMethod(
            console, [console, ms] { console->mOutput->setStoreWait(ms); }, Qt::BlockingQueuedConnection);
    }
    // In the console's thread: the upload time limit and the debug flag.
    static void tune(ConsoleProcess* console, int uploadTimeoutMs, bool debug)
    {
        QMetaObject::invokeMethod(
            console,
            [console, uploadTimeoutMs, debug] {
                console->mUploadTimeoutMs = uploadTimeoutMs;
                console->bDebug = debug;
            },
            Qt::BlockingQueuedConnection);
    }
    // In the console's thread: the wait for a trailer behind the file.
    static void tuneTrailerWait(ConsoleProcess* console, int ms)
    {
        QMetaObject::invokeMethod(
            console, [console, ms] { console->mTrailerWaitMs = ms; }, Qt::BlockingQueuedConnection);
    }
};

void TestConsoleProcess::dialogue()
{
    Rig rig;
    QVERIFY(rig.start());

    // Nothing before the first line, which only brings the login question.
    QCOMPARE(rig.readFor(300), QByteArray());
    rig.send("\r");
    QCOMPARE(rig.readUntil("Login: "), QByteArray("Login: "));
    rig.send("usr\r");
    QCOMPARE(rig.readUntil("Password: "), QByteArray("usr\r\nPassword: "));
    rig.send("Secr3tPw\r");
    QCOMPARE(rig.readUntil(prompt("usr")), "\r\n" + prompt("usr"));

    // One line in two reads; the echo and the header line come first.
    rig.send("help\r");
    QTest::qWait(100);
    rig.send("\n");
    QCOMPARE(rig.readUntil(prompt("usr")), "help\r\n" + H + helpText(0).toUtf8() + "\r\n" + prompt("usr"));
    QCOMPARE(rig.readFor(300), QByteArray());

    QCOMPARE(rig.ask("get userinfo", "usr"), "get userinfo\r\n" + H + "USB, usr, User\r\n\r\n" + prompt("usr"));

    // Two lines in one read: two echoes, two header lines, two answers.
    rig.send("help\rhelp\r");
    QByteArray both = rig.readUntil(prompt("usr"));
    both += rig.readUntil(prompt("usr"));
    QCOMPARE(both.count("help\r\n" + H), 2);
    QCOMPARE(both.count(helpText(0).toUtf8()), 2);

    // Out and in again: lines that arrive while one is answered wait for
    // it; name and password in one read.
    for (int i = 0; i < 5; ++i) {
        rig.send("exit\r");
        rig.send("\r");
        QCOMPARE(rig.readUntil("Login: "), "exit\r\n" + H + "Login: ");
        rig.send("usr\r");
        rig.send("Secr3tPw\r");
        QCOMPARE(rig.readUntil(prompt("usr")), "usr\r\nPassword: \r\n" + prompt("usr"));
    }
    rig.send("exit\r");
    rig.send("\r");
    QCOMPARE(rig.readUntil("Login: "), "exit\r\n" + H + "Login: ");
    rig.send("adm\radm1\r");
    QCOMPARE(rig.readUntil(prompt("adm")), "adm\r\nPassword: \r\n" + prompt("adm"));
    QCOMPARE(rig.ask("get userinfo", "adm"),
             "get userinfo\r\n" + H + "USB, adm, Administrator\r\n\r\n" + prompt("adm"));
}

void TestConsoleProcess::loginWithoutCountingOrBlocking()
{
    Rig rig("ttymxc2", -16);
    QVERIFY(rig.start());
    rig.send("\r");
    QCOMPARE(rig.readUntil("Login: "), QByteArray("Login: "));

    // Names: echoed, unknown ones asked again without end.
    for (int i = 0; i < 12; ++i) {
        rig.send("nobody\r");
        QCOMPARE(rig.readUntil("Login: "), QByteArray("nobody\r\nUnknown login!\r\nLogin: "));
    }
    rig.send("usr\r");
    QCOMPARE(rig.readUntil("Password: "), QByteArray("usr\r\nPassword: "));
    // Passwords: never echoed, never counted, the account never blocked.
    for (int i = 0; i < 11; ++i) {
        rig.send("wrong\r");
        QCOMPARE(rig.readUntil("Password: "), QByteArray("Unknown password!\r\nPassword: "));
    }
    QCOMPARE(rig.cm.account("usr").blockTo, qint64(0));
    rig.send("Secr3tPw\r");
    QCOMPARE(rig.readUntil(prompt("usr")), "\r\n" + prompt("usr"));
    QCOMPARE(rig.ask("get userinfo", "usr"), "get userinfo\r\n" + H + "RS232, usr, User\r\n\r\n" + prompt("usr"));

    // An account blocked elsewhere is refused at the name.
    const qint64 blockTo = QDateTime::currentSecsSinceEpoch() + 600;
    rig.cm.onSetUserParams(0, "adm", QString(), -1, blockTo);
    rig.send("exit\r");
    rig.readUntil(H);
    rig.send("\radm\r");
    const QByteArray blocked = "Login: adm\r\nBlocked till "
        + QDateTime::fromSecsSinceEpoch(blockTo, Qt::UTC).toString("dd.MM.yyyy HH:mm:ss").toUtf8() + "\r\nLogin: ";
    QCOMPARE(rig.readUntil("\r\nLogin: "), blocked);
}

void TestConsoleProcess::linesAndExit()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("adm", "adm1"));

    // Only the exit command logs out.
    QCOMPARE(rig.ask("set channelTags 1 myexit", "adm"),
             "set channelTags 1 myexit\r\n" + H + "Command complete\r\n" + prompt("adm"));
    QCOMPARE(rig.cm.tags(0).value(1), QString("myexit"));

    // A line above 4096 bytes is refused once; the next line is served.
    rig.send(QByteArray(5000, 'a'));
    QCOMPARE(rig.readUntil(prompt("adm")), "Line too long!\r\n" + prompt("adm"));
    rig.send(QByteArray(100, 'a') + "\r");
    QCOMPARE(rig.ask("help", "adm"), "help\r\n" + H + helpText(1).toUtf8() + "\r\n" + prompt("adm"));

    // An upload word refused: the line behind it waits for the refusal only.
    rig.send("set ssuConfig\rhelp\r");
    QCOMPARE(rig.readUntil(prompt("adm")),
             "set ssuConfig\r\n" + H + "Not allowed to a user with this level!\r\n" + prompt("adm"));
    QCOMPARE(rig.readUntil(prompt("adm")), "help\r\n" + H + helpText(1).toUtf8() + "\r\n" + prompt("adm"));

    rig.send("A05 exit\r");
    QCOMPARE(rig.readUntil(H), "A05 exit\r\n" + H);
    QCOMPARE(rig.readFor(300), QByteArray());
    // A line too long at the name step asks for the name again.
    rig.send("\r");
    QCOMPARE(rig.readUntil("Login: "), QByteArray("Login: "));
    rig.send(QByteArray(5000, 'b') + "\r");
    QCOMPARE(rig.readUntil("Login: "), QByteArray("Line too long!\r\nLogin: "));
    QCOMPARE(rig.readFor(300), QByteArray());
}

void TestConsoleProcess::repliesForOwnIdOnly()
{
    Rig rig;
    QVERIFY(rig.start());
    ConsoleProcess* c = rig.console.get();
    const auto commandResult = [c](qintptr id, int command, const QStringList& lines) {
        QMetaObject::invokeMethod(c, [=] { c->onCommandResult(id, "get x", 18, command, lines); });
    };

    // Not logged in: no reply is shown.
    commandResult(-8, 0, { "early" });
    QCOMPARE(rig.readFor(300), QByteArray());
    QVERIFY(rig.logIn("usr", "Secr3tPw"));
    const QByteArray P = prompt("usr");

    // Other ids change nothing here.
    commandResult(-16, 0, { "other console" });
    commandResult(7, 0, { "a TCP session" });
    QMetaObject::invokeMethod(c, [c] { c->onSendResult(-16, "help", "x", true, true); });
    QMetaObject::invokeMethod(c, [c] { c->onUsersList(5, { "u" }); });
    QMetaObject::invokeMethod(c, [c] { c->onConfJsonReady(-16, "get ssuConfig", false); });
    QCOMPARE(rig.readFor(300), QByteArray());

    commandResult(-8, 1, {});
    QCOMPARE(rig.readUntil(P), "No active alarms\r\n\r\n" + P);
    commandResult(-8, 1, { "alarm 1", "alarm 2" });
    QCOMPARE(rig.readUntil(P), "alarm 1\r\nalarm 2\r\n\r\n" + P);
    commandResult(-8, 0, { "A18, CardBM" });
    QCOMPARE(rig.readUntil(P), "A18, CardBM\r\n\r\n" + P);

    // A log reply in two batches: the prompt once, at the end; no header.
    QMetaObject::invokeMethod(c, [c] {
        c->onLogsReaded(-8, "get log", { { qint64(1), QString(), 0.1234567 } }, "EventLog", 0, false);
        c->onLogsReaded(-8, "get log", { { qint64(2), QString("x"), 2.0 } }, "EventLog", 0, true);
    });
    QCOMPARE(rig.readUntil(P), "1, -, 0.123457\r\n2, x, 2\r\n\r\n" + P);

    QMetaObject::invokeMethod(c, [c] { c->onUsersList(-8, { "usr, User", "adm, Administrator" }); });
    QCOMPARE(rig.readUntil(P), "usr, User\r\nadm, Administrator\r\n\r\n" + P);

    // The configuration was applied: the service restarts (in the sandbox,
    // a line of commands.log).
    commandResult(-8, 105, {});
    QCOMPARE(rig.readUntil(P), "\r\n" + P);
    QCOMPARE(rig.sandbox.commandsLog(), QStringList { "/etc/init.d/S60zor restart" });
    QCOMPARE(rig.readFor(300), QByteArray());
}

void TestConsoleProcess::uploads()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("sec", "sec1"));
    const QByteArray P = prompt("sec");
    const QByteArray complete = "Command complete\r\n" + P;

    rig.send("set ssuConfig\r");
    QCOMPARE(rig.readUntil(H + "\r\n"), "set ssuConfig\r\n" + H + "\r\n");
    rig.send("File size 5\n[{ }]");
    QCOMPARE(rig.readUntil(P), complete);
    QCOMPARE(fileBytes(rig.appFile("ssuConfig.json")), QByteArray("[{ }]"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.configReads, QStringList { rig.appFile("ssuConfig.json") }, 15000);

    // Command, size line and bytes in one write: the bytes wait for the
    // upload to start. CR and NUL are file bytes (the reader stops at the NUL).
    const QByteArray data = QByteArray::fromHex("5b0d0a5d00");
    rig.send("set ssuConfig\rFile size 5\n" + data);
    QCOMPARE(rig.readUntil(P), "set ssuConfig\r\n" + H + "\r\n" + complete);
    QCOMPARE(fileBytes(rig.appFile("ssuConfig.json")), data);

    // The size line in two writes, a trailer, then a command again.
    const QByteArray plan = R"([{"slot":"A06","cardType":"CardClock"}])";
    rig.send("set cardsConfig\r");
    rig.readUntil(H + "\r\n");
    rig.send("File si");
    QTest::qWait(100);
    rig.send("ze " + QByteArray::number(plan.size()) + "\n" + plan + "File hash "
             + QCryptographicHash::hash(plan, QCryptographicHash::Md5).toHex() + "\r\n");
    QCOMPARE(rig.readUntil(P), complete);
    QCOMPARE(fileBytes(rig.appFile("cardsConfig.json")), plan);
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.commands, QList<int> { 105 }, 15000);
    QCOMPARE(rig.ask("help", "sec"), "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P);

    // The database upload triggers nothing.
    const QByteArray database = QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\x01');
    rig.send("set ssuDB\r");
    rig.readUntil(H + "\r\n");
    rig.send("File size 100\n" + database);
    QCOMPARE(rig.readUntil(P), complete);
    QCOMPARE(fileBytes(rig.appFile("ssu_rec.db")), database);

    // A target that cannot be written: the bytes are taken, not run.
    QVERIFY(QFile::remove(rig.appFile("ssuConfig.json")));
    QVERIFY(QDir(rig.sandbox.appDir()).mkdir("ssuConfig.json"));
    rig.send("set ssuConfig\r");
    rig.readUntil(H + "\r\n");
    rig.send("File size 5\n[{ }]");
    QCOMPARE(rig.readUntil(P), "Error, file not saved!\r\n" + P);
    QCOMPARE(rig.readFor(300), QByteArray());

    // A card plan its reader refuses, or bytes whose hash differs: the old
    // plan stays and nothing follows.
    for (const QByteArray& bad : { QByteArray("File size 2\n[]"), QByteArray("File size 11\n[{\"foo\":1}]"),
                                   QByteArray("File size 4\n[{}]File hash 00000000000000000000000000000000") }) {
        rig.send("set cardsConfig\r");
        rig.readUntil(H + "\r\n");
        rig.send(bad);
        QCOMPARE(rig.readUntil(P), QByteArray(bad.contains("hash") ? "Error, wrong file hash!\r\n"
                                                                    : "Error, wrong file format!\r\n") + P);
        QCOMPARE(fileBytes(rig.appFile("cardsConfig.json")), plan);
    }
    // A wrong hash in a write of its own after the last file byte.
    rig.send("set cardsConfig\r");
    rig.readUntil(H + "\r\n");
    rig.send("File size 6\n[{  }]");
    QVERIFY(rig.log.waitFor("New file size 6", 10000));
    rig.send("File hash " + QByteArray(32, '0'));
    QCOMPARE(rig.readUntil(P), "Error, wrong file hash!\r\n" + P);
    QCOMPARE(fileBytes(rig.appFile("cardsConfig.json")), plan);
    QCOMPARE(rig.recorder.configReads.size(), 2);
    QCOMPARE(rig.recorder.commands, QList<int> { 105 });
}

void TestConsoleProcess::uploadTimeout()
{
    Rig rig;
    QVERIFY(rig.start());
    tune(rig.console.get(), 2000, false);
    QVERIFY(rig.sandbox.writeFile("app/cardsConfig.json", "old plan"));
    QVERIFY(rig.logIn("sec", "sec1"));
    const QByteArray P = prompt("sec");

    // Part of the file, then nothing: abandoned, the old file kept.
    rig.send("set cardsConfig\r");
    rig.readUntil(H + "\r\n");
    rig.send("File size 100\n0123456789");
    QCOMPARE(rig.readUntil(P), "Error, upload timeout!\r\n" + P);
    QCOMPARE(fileBytes(rig.appFile("cardsConfig.json")), QByteArray("old plan"));
    QVERIFY(!QFile::exists(rig.appFile("cardsConfig.json.part")));
    QCOMPARE(rig.recorder.commands, QList<int> {});

    // No size line at all.
    rig.send("set ssuConfig\r");
    rig.readUntil(H + "\r\n");
    QCOMPARE(rig.readUntil(P), "Error, upload timeout!\r\n" + P);

    // Commands again, and uploads.
    QCOMPARE(rig.ask("help", "sec"), "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P);
    const QByteArray plan = R"([{"slot":"A06","cardType":"CardClock"}])";
    rig.send("set cardsConfig\r");
    rig.readUntil(H + "\r\n");
    rig.send("File size " + QByteArray::number(plan.size()) + "\n" + plan);
    QCOMPARE(rig.readUntil(P), "Command complete\r\n" + P);
    QCOMPARE(fileBytes(rig.appFile("cardsConfig.json")), plan);
}

void TestConsoleProcess::configurationDownload()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("sec", "sec1"));
    ConsoleProcess* c = rig.console.get();
    const QByteArray P = prompt("sec");

    QByteArray json = "[";
    for (int i = 0; i < 5000; ++i)
        json += "{\"slot\":\"A06\",\"cardType\":\"CardClock\"},";
    json += "{}]";
    QVERIFY(rig.sandbox.writeFile("app/currConfig.json", json));
    // A reply given while the file goes out follows its prompt.
    QMetaObject::invokeMethod(c, [c] {
        c->onConfJsonReady(-8, "get ssuConfig", true);
        c->onCommandResult(-8, "get x", 18, 0, { "after" });
    });
    const QByteArray expected = "File size " + QByteArray::number(json.size()) + "\r\n" + json + "File hash "
        + QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex() + "\r\n" + P;
    QCOMPARE(rig.readUntil(P, 30000), expected);
    QCOMPARE(rig.readUntil(P), "after\r\n\r\n" + P);

    // The file could not be written: only the prompt.
    QMetaObject::invokeMethod(c, [c] { c->onConfJsonReady(-8, "get ssuConfig", false); });
    QCOMPARE(rig.readUntil(P), "\r\n" + P);
    // A file that cannot be opened: the same.
    QVERIFY(QFile::remove(rig.appFile("currConfig.json")));
    QMetaObject::invokeMethod(c, [c] { c->onConfJsonReady(-8, "get ssuConfig", true); });
    QCOMPARE(rig.readUntil(P), "\r\n" + P);
}

void TestConsoleProcess::farEndGoesAndComesBack()
{
    Rig rig;
    QVERIFY(rig.start(false));
    QVERIFY(rig.logIn("usr", "Secr3tPw"));

    rig.unplug();
    QVERIFY(rig.log.waitFor("Port ttymxc0 closed", 10000));
    // The port is tried again once a second.
    QVERIFY(rig.log.waitForCount("Can't open ttymxc0", 2, 10000));
    QCOMPARE(rig.log.count("Port ttymxc0 closed"), 1);
    QCOMPARE(rig.log.count("Can't write2"), 0);

    // A new line in its place: opened again, the session starts anew.
    QVERIFY(rig.plugIn());
    QVERIFY(rig.log.waitForCount("Port ttymxc0 opened!", 2, 10000));
    rig.send("\r");
    QCOMPARE(rig.readUntil("Login: "), QByteArray("Login: "));
    rig.send("usr\rSecr3tPw\r");
    QCOMPARE(rig.readUntil(prompt("usr")), "usr\r\nPassword: \r\n" + prompt("usr"));
}

void TestConsoleProcess::passwordsStayOutOfTheLog()
{
    Rig rig;
    QVERIFY(rig.start());
    tune(rig.console.get(), ConsoleProcess::UploadTimeoutMs, true);
    QVERIFY(rig.logIn("usr", "Secr3tPw"));
    rig.send("exit\r");
    rig.readUntil(H);
    QVERIFY(rig.logIn("sec", "sec1"));
    rig.send("user add bob Bob5ecret User\r");
    QVERIFY(!rig.readUntil(prompt("sec")).isEmpty());
    rig.send("user setpass bob An0therPw\r");
    QVERIFY(!rig.readUntil(prompt("sec")).isEmpty());

    QVERIFY(rig.log.contains("Get Command "));
    QVERIFY(rig.log.contains("sendToClient write "));
    QVERIFY(rig.log.contains("!!!Port data "));
    const QString text = rig.log.lines().join('\n');
    for (const char* secret : { "Secr3tPw", "sec1", "Bob5ecret", "An0therPw" })
        QVERIFY2(!text.contains(secret), secret);
}

void TestConsoleProcess::openRetries()
{
    {
        // Normal mode: once a second without end, until the worker stops.
        Rig rig("ttymxc2", -16);
        QVERIFY(rig.start(false, false));
        QVERIFY(rig.log.waitForCount("Can't open ttymxc2", 3, 15000));
        rig.console.reset();
        QCOMPARE(rig.log.count("still running"), 0);
        QCOMPARE(rig.log.count("Port ttymxc2 opened!"), 0);
    }
    {
        // Emulator mode: one failure, no retry.
        Rig rig("ttymxc2", -16);
        QVERIFY(rig.start(true, false));
        QVERIFY(rig.log.waitFor("Can't open ttymxc2", 10000));
        QTest::qWait(2500);
        QCOMPARE(rig.log.count("Can't open ttymxc2"), 1);
    }
}

void TestConsoleProcess::uploadHoldOnlyForUploadLines()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.cm.onCardsActualChanged(4, true);
    QVERIFY(rig.logIn("sec", "sec1"));
    const QByteArray P = prompt("sec");
    const QByteArray help = "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P;

    // An upload word in a tag text: both lines are answered (a console
    // does not wait for an answer before it takes the next line).
    rig.send("set channelTags 1 ssuConfig\rhelp\r");
    QByteArray both = rig.readUntil(P);
    both += rig.readUntil(P);
    QVERIFY2(both.startsWith("set channelTags 1 ssuConfig\r\n" + H) && both.contains("Command complete\r\n" + P)
                 && both.contains(helpText(2).toUtf8() + "\r\n" + P),
             both.constData());
    QCOMPARE(rig.cm.tags(0).value(1), QString("ssuConfig"));

    // In a GNSS advanced setting the card bus worker answers, later: "help"
    // does not wait for it.
    for (const QByteArray line : { "A04 set AdvSetMode ssuConfig", "A04 set AdvSetMode Accum_cardsConfig" }) {
        rig.send(line + "\rhelp\r");
        QCOMPARE(rig.readUntil(P), line + "\r\n" + H + help);
        ConsoleProcess* c = rig.console.get();
        QMetaObject::invokeMethod(c, [c, line] { c->onCommandResult(-8, line, 4, 0, { "Error" }); });
        QCOMPARE(rig.readUntil(P), "Error\r\n\r\n" + P);
    }
    QCOMPARE(rig.readFor(300), QByteArray());
}

void TestConsoleProcess::everyAnswerWithThePromptEndsTheHold_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("reply"); // the answer shown before the prompt

    QTest::newRow("interpreter") << "interpreter" << QByteArray("Error\r\n");
    QTest::newRow("card bus command result") << "card bus" << QByteArray("line\r\n\r\n");
    QTest::newRow("log batches") << "log" << QByteArray("1, a\r\n2, b\r\n\r\n");
    QTest::newRow("account list") << "users" << QByteArray("sec, Security\r\n\r\n");
    QTest::newRow("user information") << "user info" << QByteArray("USB, sec, Security\r\n\r\n");
    QTest::newRow("configuration download, no file") << "conf json" << QByteArray("\r\n");
    QTest::newRow("database download") << "database" << QByteArray("\r\n");
}

void TestConsoleProcess::everyAnswerWithThePromptEndsTheHold()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, reply);

    Rig rig;
    QVERIFY(rig.startLoggedIn("sec", "sec1"));
    const QByteArray P = prompt("sec");
    ConsoleProcess* c = rig.console.get();

    // An upload line waits for its answer (here none comes from the
    // interpreter): "help" waits behind it.
    QMetaObject::invokeMethod(c, [c] { c->markUploadPending("set ssuConfig"); }, Qt::BlockingQueuedConnection);
    rig.send("help\r");
    QCOMPARE(rig.readFor(500), QByteArray());

    QMetaObject::invokeMethod(c, [c, path] {
        if (path == "interpreter") {
            c->onSendResult(-8, "set ssuConfig", "Error", true, true);
        } else if (path == "card bus") {
            c->onCommandResult(-8, "x", 18, 0, { "line" });
        } else if (path == "log") {
            // A batch that is not the last one ends nothing.
            c->onLogsReaded(-8, "x", { { 1, "a" } }, "EventLog", 0, false);
            c->onLogsReaded(-8, "x", { { 2, "b" } }, "EventLog", 0, true);
        } else if (path == "users") {
            c->onUsersList(-8, { "sec, Security" });
        } else if (path == "user info") {
            c->onUserInfo(-8, "x");
        } else if (path == "conf json") {
            c->onConfJsonReady(-8, "get ssuConfig", false);
        } else if (path == "database") {
            c->onGetFileCmd(-8, "get ssuDB", "ssu.db");
        }
    });
    QCOMPARE(rig.readUntil(P), reply + P);
    QCOMPARE(rig.readUntil(P), "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P);
}

void TestConsoleProcess::refusedSizeLines()
{
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.sandbox.writeFile("app/ssuConfig.json", "old"));
    QVERIFY(rig.logIn("sec", "sec1"));
    const QByteArray P = prompt("sec");
    const QByteArray refusal = "Error, wrong file size!\r\n" + P;
    const QByteArray help = "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P;

    // A command behind the refused line, in the same write, is served.
    rig.send("set ssuConfig\r");
    QCOMPARE(rig.readUntil(H + "\r\n"), "set ssuConfig\r\n" + H + "\r\n");
    rig.send("File size -1\nhelp\r");
    QCOMPARE(rig.readUntil(P), refusal);
    QCOMPARE(rig.readUntil(P), help);

    // Enter alone (a CR) is refused at once.
    rig.send("set ssuConfig\r");
    QCOMPARE(rig.readUntil(H + "\r\n"), "set ssuConfig\r\n" + H + "\r\n");
    rig.send("\r");
    QCOMPARE(rig.readUntil(P), refusal);
    QCOMPARE(rig.ask("help", "sec"), help);

    // A line beyond the bound is refused at once; its rest is dropped up
    // to its end.
    rig.send("set ssuConfig\r");
    QCOMPARE(rig.readUntil(H + "\r\n"), "set ssuConfig\r\n" + H + "\r\n");
    rig.send("File size 5" + QByteArray(5000, '7'));
    QCOMPARE(rig.readUntil(P), refusal);
    rig.send(QByteArray(100, '7') + "\rhelp\r");
    QCOMPARE(rig.readUntil(P), help);
    QCOMPARE(fileBytes(rig.appFile("ssuConfig.json")), QByteArray("old"));
    QVERIFY(!QFile::exists(rig.appFile("ssuConfig.json.part")));
    QVERIFY(rig.recorder.configReads.isEmpty());
    QCOMPARE(rig.readFor(300), QByteArray());
}

void TestConsoleProcess::databaseDownloadAnswered()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("sec", "sec1"));
    const QByteArray P = prompt("sec");
    // No file, the interpreter's empty line, then the prompt.
    QCOMPARE(rig.ask("get ssuDB", "sec"), "get ssuDB\r\n" + H + "\r\n\r\n" + P);
    QCOMPARE(rig.ask("help", "sec"), "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P);
    QCOMPARE(rig.readFor(300), QByteArray());
}

// Behind the file, what the terminal sends is told by its bytes: the wait
// for a trailer is made longer than the test, so only the bytes end it.
void TestConsoleProcess::bytesBehindTheFile()
{
    Rig rig;
    QVERIFY(rig.start());
    tuneTrailerWait(rig.console.get(), 3600000);
    QVERIFY(rig.logIn("sec", "sec1"));
    const QByteArray P = prompt("sec");
    const QByteArray complete = "Command complete\r\n" + P;
    const QByteArray help = "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P;
    const QByteArray md5 = QCryptographicHash::hash("[1,2]", QCryptographicHash::Md5).toHex();

    struct Row {
        QByteArray behind;   // sent once the file is in
        QByteArrayList replies;
        QByteArray file;     // "ssuConfig.json" afterwards
    };
    const QList<Row> rows {
        { "help\r", { complete, help }, "[1,2]" },
        { "File hash " + md5.toUpper() + "\r\nhelp\r", { complete, help }, "[1,2]" },
        { "File hash " + QByteArray(32, 'f') + "\r", { "Error, wrong file hash!\r\n" + P }, "[]" },
        { "File hash 0000\rhelp\r", { "Error, wrong file hash!\r\n" + P, help }, "[]" },
    };
    QVERIFY(rig.sandbox.writeFile("app/ssuConfig.json", "[]"));
    int sizeLines = 0;
    for (const Row& row : rows) {
        QVERIFY(QFile::remove(rig.appFile("ssuConfig.json")));
        QVERIFY(rig.sandbox.writeFile("app/ssuConfig.json", "[]"));
        rig.send("set ssuConfig\r");
        rig.readUntil(H + "\r\n");
        rig.send("File size 5\n[1,2]");
        QVERIFY(rig.log.waitForCount("New file size 5", ++sizeLines, 10000));
        rig.send(row.behind);
        for (const QByteArray& reply : row.replies)
            QCOMPARE(rig.readUntil(P), reply);
        QCOMPARE(fileBytes(rig.appFile("ssuConfig.json")), row.file);
        QVERIFY(QDir(rig.sandbox.appDir()).entryList({ "ssuConfig.json.part*" }).isEmpty());
    }
    QCOMPARE(rig.ask("help", "sec"), help);
}

// Uploads of one file on a TCP session and on a console, each refused
// while the other one is in progress: the refused one's bytes go nowhere
// and are no commands, the one in progress is installed whole.
void TestConsoleProcess::oneUploadOfAFileWithATcpSession()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("sec", "sec1"));
    const QByteArray P = prompt("sec");
    const QString target = rig.appFile("ssuConfig.json");
    QVERIFY(rig.sandbox.writeFile("app/ssuConfig.json", "[]"));
    const QByteArray busy = "Error, another upload of this file is in progress!\r\n";
    const auto hashLine = [](const QByteArray& bytes) {
        return "File hash " + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + "\r\n";
    };

    // A TCP server in its own thread, with the same interpreter.
    std::unique_ptr<TCPprocess> tcp(new TCPprocess(false));
    TCPprocess* t = tcp.get();
    QObject::connect(t, &TCPprocess::sLogin, &rig.cm, &CommandsManager::onLogin);
    QObject::connect(t, &TCPprocess::sParseData, &rig.cm, &CommandsManager::onParseData);
    QObject::connect(&rig.cm, &CommandsManager::sLoginResult, t, &TCPprocess::onLoginResult);
    QObject::connect(&rig.cm, &CommandsManager::sendResult, t, &TCPprocess::onSendResult);
    QObject::connect(&rig.cm, &CommandsManager::sSetFileCmd, t, &TCPprocess::onSetFileCmd);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        t,
        [t, &port] {
            t->onTableReaded({ { "sec", "sec1", 2, 0 } }, "Users");
            t->onTableReaded({ { 0, "SSU" }, { 1, "127.0.0.1" }, { 2, "255.0.0.0" }, { 4, "127.0.0.1" } }, "Params");
            port = t->pServer ? t->pServer->serverPort() : 0;
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(port != 0);
    OperatorClient client;
    QVERIFY(client.connectTo(port));
    QCOMPARE(client.readUntil("Login: "), QByteArray("Login: "));
    client.sendLine("sec");
    QVERIFY(!client.readUntil("Password: ").isEmpty());
    client.sendLine("sec1");
    QCOMPARE(client.readUntil(P), "\r\n" + P);
    const QByteArray openAnswer = "ZOR-003, SSU\r\n\r\n";

    // The TCP session first: the console's upload is refused.
    client.sendLine("set ssuConfig");
    QVERIFY(!client.readUntil(openAnswer).isEmpty());
    client.send("File size 5\n[1,");
    QVERIFY(rig.log.waitFor("New file size 5", 10000));
    rig.send("set ssuConfig\r");
    QCOMPARE(rig.readUntil(P), "set ssuConfig\r\n" + H + "\r\n" + busy + P);
    rig.send("File size 4\n[99]" + hashLine("[99]"));
    QCOMPARE(rig.ask("help", "sec"), "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P);
    client.send("2]" + hashLine("[1,2]"));
    QCOMPARE(client.readUntil(P), "Command complete\r\n" + P);
    QCOMPARE(fileBytes(target), QByteArray("[1,2]"));

    // The console first: the TCP session's upload is refused.
    rig.send("set ssuConfig\r");
    rig.readUntil(H + "\r\n");
    rig.send("File size 5\n[3,");
    QVERIFY(rig.log.waitForCount("New file size 5", 2, 10000));
    client.sendLine("set ssuConfig");
    QVERIFY(!client.readUntil(openAnswer).isEmpty());
    QCOMPARE(client.readUntil(P), busy + P);
    client.send("File size 4\n[77]" + hashLine("[77]"));
    client.sendLine("help");
    QVERIFY(client.readUntil(P).startsWith("help\r\n"));
    rig.send("5]" + hashLine("[3,5]"));
    QCOMPARE(rig.readUntil(P), "Command complete\r\n" + P);
    QCOMPARE(fileBytes(target), QByteArray("[3,5]"));
    QVERIFY(QDir(rig.sandbox.appDir()).entryList({ "ssuConfig.json.part*" }).isEmpty());
    tcp.reset();
}

void TestConsoleProcess::pastedScript()
{
    // A login and 500 set lines typed at once, all received before the
    // console may serve them. With the interpreter and the store answering
    // at once (moved into the console's thread), the console serves every
    // line it has in one go: no other call in its thread is served between
    // two lines (the store's commits are such calls), so the lines share
    // commits; it stops at 100 lines whose changes wait for the store, and
    // goes on when they are stored. Every line is echoed, then answered,
    // before the next line's echo.
    constexpr int Lines = 500;
    constexpr int Bound = 100; // lines at the interpreter or unstored
    Rig rig("ttymxc0", -8, false);
    QVERIFY(rig.start(true, true, false));
    ConsoleProcess* c = rig.console.get();
    QThread* consoleThread = c->thread();
    rig.storeUp = false; // the group store below answers instead
    GroupStore store(&rig.cm);
    QObject::connect(&rig.cm, &CommandsManager::sStoreMark, &store, &GroupStore::mark);
    int handed = 0;
    QObject::connect(c, &ConsoleProcess::sParseData, &store, [&handed] { ++handed; });
    QByteArray typed = "\radm\radm1\r";
    for (int i = 0; i < Lines; ++i)
        typed += QStringLiteral("set channelTags %1 p%2\r").arg(i % 10).arg(i).toLatin1();
    store.held = true;
    rig.cm.moveToThread(consoleThread);
    store.moveToThread(consoleThread);

    QVERIFY(rig.send(typed));
    const auto received = [&rig] {
        int bytes = 0;
        for (const QString& line : rig.log.lines()) {
            if (line.startsWith("!!!Port data "))
                bytes += line.mid(13).trimmed().toInt();
        }
        return bytes;
    };
    QTRY_COMPARE(received(), typed.size());

    int handedBeforeOtherCalls = -1;
    QMetaObject::invokeMethod(
        c,
        [c, &handed, &handedBeforeOtherCalls] {
            QTimer::singleShot(0, c, [&] { handedBeforeOtherCalls = handed; });
            c->onStartupTablesSent();
        },
        Qt::BlockingQueuedConnection);
    QTRY_VERIFY(handedBeforeOtherCalls >= 0);
    QCOMPARE(handedBeforeOtherCalls, Bound);
    QCOMPARE(handed, Bound);
    QCOMPARE(store.marks, Bound);

    QMetaObject::invokeMethod(&store, [&store] { store.letGo(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(rig.readUntil("Login: "), QByteArray("Login: "));
    QCOMPARE(rig.readUntil(prompt("adm")), "adm\r\nPassword: \r\n" + prompt("adm"));
    for (int i = 0; i < Lines; ++i) {
        const QByteArray line = QStringLiteral("set channelTags %1 p%2").arg(i % 10).arg(i).toLatin1();
        QCOMPARE(rig.readUntil(prompt("adm")), line + "\r\n" + H + "Command complete\r\n" + prompt("adm"));
    }
    QCOMPARE(rig.readFor(300), QByteArray());
    int marks = 0;
    int commits = 0;
    QMetaObject::invokeMethod(
        &store,
        [&] {
            handedBeforeOtherCalls = handed;
            marks = store.marks;
            commits = store.commits;
            rig.cm.moveToThread(QCoreApplication::instance()->thread());
            store.moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    QCOMPARE(handedBeforeOtherCalls, Lines);
    QCOMPARE(marks, Lines);
    // A commit for every 100 lines, as the bound lets them through.
    QCOMPARE(commits, Lines / Bound);
}

void TestConsoleProcess::outputWaitsForTheLine()
{
    // A terminal that reads nothing: once more than 16 kB of replies wait
    // for the line, the console takes no further line; once the terminal
    // reads, it goes on, and every reply comes in order.
    constexpr int Lines = 400; // far above 16 kB of help text
    Rig rig("ttymxc0", -8, false);
    QVERIFY(rig.startLoggedIn("usr", "Secr3tPw"));
    ConsoleProcess* c = rig.console.get();
    int handed = 0;
    QObject::connect(c, &ConsoleProcess::sParseData, &rig.recorder, [&handed] { ++handed; });
    QByteArray script;
    for (int i = 0; i < Lines; ++i)
        script += "help\r";
    QVERIFY(rig.send(script));

    bool held = false;
    qint64 waiting = 0;
    const auto look = [c, &held, &waiting] {
        QMetaObject::invokeMethod(
            c,
            [c, &held, &waiting] {
                held = c->bOutputHold;
                waiting = c->mPort ? c->mPort->bytesToWrite() : 0;
            },
            Qt::BlockingQueuedConnection);
        return held;
    };
    // (The far end may take some bytes between the hold and the look: the
    // hold then ends and comes again as the replies go on.)
    QTRY_VERIFY2(look() && waiting > 16 * 1024, qPrintable(QString::number(waiting)));
    QVERIFY2(handed < Lines, qPrintable(QString::number(handed)));

    const QByteArray reply = "help\r\n" + H + helpText(0).toUtf8() + "\r\n" + prompt("usr");
    for (int i = 0; i < Lines; ++i)
        QCOMPARE(rig.readUntil(prompt("usr")), reply);
    QCOMPARE(handed, Lines);
    QCOMPARE(rig.readFor(300), QByteArray());
}

// A file with nothing behind it is answered once the console's own 2 s wait
// for a trailer has passed, not at the end of the upload's time limit
// (made longer than the test here).
void TestConsoleProcess::trailerWaitOfItsOwn()
{
    Rig rig;
    QVERIFY(rig.start());
    tune(rig.console.get(), 3600000, false);
    QVERIFY(rig.logIn("sec", "sec1"));
    const QByteArray P = prompt("sec");
    rig.send("set ssuConfig\r");
    QCOMPARE(rig.readUntil(H + "\r\n"), "set ssuConfig\r\n" + H + "\r\n");
    rig.send("File size 5\n[1,2]");
    QVERIFY(rig.log.waitFor("New file size 5", 10000));
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(rig.readUntil(P, 10000), "Command complete\r\n" + P);
    QVERIFY2(waited.elapsed() >= 1500, "answered before the wait for a trailer");
    QCOMPARE(fileBytes(rig.appFile("ssuConfig.json")), QByteArray("[1,2]"));
}

// The file takes no writes: the console answers 100 changes with the error
// line after the store wait, refuses the ten past the session's bound (not
// applied), answers the read and "help", and "exit" ends the session. Once
// the file takes writes again, changes are taken again.
void TestConsoleProcess::outageKeepsTheConsoleAnswering()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("adm", "adm1"));
    tuneStoreWait(rig.console.get(), 200);
    rig.storeUp = false;
    const QByteArray P = prompt("adm");
    QByteArray lines;
    for (int i = 1; i <= 110; ++i)
        lines += "set channelTags " + QByteArray::number(i % 10) + " c" + QByteArray::number(i) + "\r";
    rig.send(lines + "get channelTags 3\rhelp\rexit\r");
    for (int i = 1; i <= 110; ++i) {
        const QByteArray line = "set channelTags " + QByteArray::number(i % 10) + " c" + QByteArray::number(i);
        const QByteArray text = i <= 100 ? "Error, change in effect but not stored yet!"
                                         : "Error, too many changes not stored yet, change not applied!";
        QCOMPARE(rig.readUntil(P), line + "\r\n" + H + text + "\r\n" + P);
    }
    QCOMPARE(rig.readUntil(P), "get channelTags 3\r\n" + H + "c93\r\n" + P);
    QCOMPARE(rig.readUntil(P), "help\r\n" + H + helpText(1).toUtf8() + "\r\n" + P);
    QCOMPARE(rig.readUntil(H), "exit\r\n" + H);
    QCOMPARE(rig.cm.tags(0).value(3), QString("c93"));

    rig.storeComesBack();
    QVERIFY(rig.logIn("adm", "adm1"));
    QCOMPARE(rig.ask("set channelTags 3 back", "adm"), "set channelTags 3 back\r\n" + H + "Command complete\r\n" + P);
}

// A console that is sent 150 changes at once reads no further while 100
// answers wait for the store (longer than the test here); once the store
// has stored them, it reads the rest.
void TestConsoleProcess::readsNoFurtherWhileAnswersWait()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("adm", "adm1"));
    tuneStoreWait(rig.console.get(), 3600000);
    int taken = 0;
    QObject::connect(rig.console.get(), &ConsoleProcess::sParseData, &rig.cm, [&taken] { ++taken; });
    rig.storeUp = false;
    QByteArray lines;
    for (int i = 1; i <= 150; ++i)
        lines += "set channelTags 3 w" + QByteArray::number(i) + "\r";
    rig.send(lines);
    QTRY_COMPARE_WITH_TIMEOUT(taken, 100, 30000);
    // What the console's thread and this one had to do is done.
    ConsoleProcess* c = rig.console.get();
    QMetaObject::invokeMethod(c, [c] { c->onReadClient(); }, Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents();
    QCOMPARE(taken, 100);

    rig.storeComesBack();
    QTRY_COMPARE_WITH_TIMEOUT(taken, 150, 30000);
    const QByteArray P = prompt("adm");
    for (int i = 1; i <= 150; ++i) {
        const QByteArray got = rig.readUntil(P);
        QVERIFY2(got.endsWith("Command complete\r\n" + P), got.constData());
    }
    QCOMPARE(rig.cm.tags(0).value(3), QString("w150"));
}

// Two event levels typed one after the other: the first's answer never
// comes; the second line is read once the first is parsed, behind the first
// one's place; the second's answer comes twice. The first line gets its error line at the end
// of the store wait, the second its own answer, and the doubled answer is
// dropped with a debug line.
void TestConsoleProcess::eventLevelAnswersByTicket()
{
    Rig rig;
    QVERIFY(rig.start());
    ConsoleProcess* c = rig.console.get();
    rig.wireAwaitedResults();
    QList<qulonglong> tickets;
    QObject::connect(&rig.cm, &CommandsManager::sSetNewLevel, &rig.cm,
                     [&tickets, &rig](qintptr, QString line, int, int, int, int, int, qulonglong ticket) {
                         tickets << ticket;
                         if (tickets.size() < 2)
                             return;
                         for (const char* text : { "Second level", "Second level again" })
                             rig.answerLater(line, 109, { text }, ticket);
                     });
    QVERIFY(rig.logIn("sec", "sec1"));
    QMetaObject::invokeMethod(c, [c] { c->mReplyWaitMs = 100; }, Qt::BlockingQueuedConnection);
    tuneStoreWait(c, 3000);
    const QByteArray P = prompt("sec");
    rig.send("set eve 511 MAJOR\rset eve 512 MINOR\r");
    QCOMPARE(rig.readUntil(P, 20000),
             "set eve 511 MAJOR\r\n" + H + "Error, change not stored yet, in effect once stored!\r\n" + P);
    QCOMPARE(rig.readUntil(P, 20000), "set eve 512 MINOR\r\n" + H + "Second level\r\n\r\n" + P);
    QCOMPARE(tickets.size(), 2);
    QVERIFY(tickets.at(0) != tickets.at(1));
    QVERIFY(rig.log.waitFor("Answer of change " + QString::number(tickets.at(1)) + " matches no waiting place, dropped"));
}

// Twenty event levels and "help" pasted while the store takes no writes:
// each level's line keeps the place of its answer and releases the next
// line at once, so "help" reaches the interpreter while every change still
// waits (the next line's wait for a reply is made longer than the test).
// The card bus link's answers, given last one first, each take the place of
// their own change: every answer in the order of the lines, "help" last.
void TestConsoleProcess::eventLevelsKeepTheirPlaces()
{
    constexpr int Levels = 20;
    Rig rig;
    QVERIFY(rig.start());
    ConsoleProcess* c = rig.console.get();
    rig.wireAwaitedResults();
    QList<qulonglong> tickets;
    QObject::connect(&rig.cm, &CommandsManager::sSetNewLevel, &rig.cm,
                     [&tickets](qintptr, QString, int, int, int, int, int, qulonglong ticket) { tickets << ticket; });
    QStringList handed;
    QObject::connect(c, &ConsoleProcess::sParseData, &rig.recorder,
                     [&handed](QString line) { handed << line; });
    QVERIFY(rig.logIn("sec", "sec1"));
    tuneReplyWait(c, 3600000);
    tuneStoreWait(c, 3600000);
    rig.storeUp = false;
    QByteArray typed;
    QList<QByteArray> lines;
    for (int i = 0; i < Levels; ++i) {
        lines << "set eve CardBM " + QByteArray::number(501 + i) + " MINOR";
        typed += lines.last() + "\r";
    }
    rig.send(typed + "help\r");

    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), Levels + 1, 30000);
    QCOMPARE(handed.last(), QString("help"));
    QTRY_COMPARE(tickets.size(), Levels);
    QCOMPARE(rig.log.count("No reply with the prompt"), 0);
    // Nothing of the changes has gone yet: only the first line's echo.
    QCOMPARE(rig.readFor(300), lines.first() + "\r\n" + H);

    for (int i = Levels - 1; i >= 0; --i) {
        const QString text = "Level " + QString::number(501 + i);
        rig.answerLater(QString(), 109, { text }, tickets.at(i));
    }
    const QByteArray P = prompt("sec");
    for (int i = 0; i < Levels; ++i) {
        const QByteArray head = i == 0 ? QByteArray() : lines.at(i) + "\r\n" + H;
        QCOMPARE(rig.readUntil(P), head + "Level " + QByteArray::number(501 + i) + "\r\n\r\n" + P);
    }
    QCOMPARE(rig.readUntil(P), "help\r\n" + H + helpText(2).toUtf8() + "\r\n" + P);
    QCOMPARE(rig.readFor(300), QByteArray());
}

// "exit" right behind an event level is taken at once and ends the session
// while the level's answer still waits: the answer, when it comes, takes its
// place with the prompt of the user whose line it answers, and the echo of
// "exit" follows it.
void TestConsoleProcess::exitBehindAnEventLevel()
{
    Rig rig;
    QVERIFY(rig.start());
    ConsoleProcess* c = rig.console.get();
    rig.wireAwaitedResults();
    qulonglong ticket = 0;
    QObject::connect(&rig.cm, &CommandsManager::sSetNewLevel, &rig.cm,
                     [&ticket](qintptr, QString, int, int, int, int, int, qulonglong t) { ticket = t; });
    QVERIFY(rig.logIn("sec", "sec1"));
    tuneStoreWait(c, 3600000);
    rig.send("set eve 511 MAJOR\rexit\r");
    QTRY_VERIFY(ticket != 0);
    const auto ended = [c] {
        bool idle = false;
        QMetaObject::invokeMethod(
            c, [c, &idle] { idle = c->state == login::stIDLE; }, Qt::BlockingQueuedConnection);
        return idle;
    };
    QTRY_VERIFY(ended());
    rig.answerLater(QString(), 109, { "Level set" }, ticket);
    QCOMPARE(rig.readUntil("exit\r\n" + H),
             "set eve 511 MAJOR\r\n" + H + "Level set\r\n\r\n" + prompt("sec") + "exit\r\n" + H);
}

// A line that gets no reply with the prompt (an alarm list the card bus
// link does not answer here) holds the next line for at most a second once
// parsed: the wait is armed as the parse comes, for no more than 1.5 s, and
// the next line goes when it ends.
void TestConsoleProcess::lineWithoutPromptReleasesTheNext()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("usr", "Secr3tPw"));
    ConsoleProcess* c = rig.console.get();
    // The parse of the first line is handed on by the test.
    QVERIFY(QObject::disconnect(&rig.cm, &CommandsManager::sLineParsed, c, &ConsoleProcess::onLineParsed));
    QStringList handed;
    QObject::connect(c, &ConsoleProcess::sParseData, &rig.recorder,
                     [&handed](QString line) { handed << line; });
    int parsed = 0;
    QObject::connect(&rig.cm, &CommandsManager::sLineParsed, &rig.recorder, [&parsed] { ++parsed; });
    rig.send("get alarms\rhelp\r");
    QTRY_COMPARE(parsed, 1);
    QCOMPARE(handed, QStringList { "get alarms" });

    bool armed = false;
    int waitMs = -1;
    QMetaObject::invokeMethod(
        c,
        [c, &armed, &waitMs] {
            c->onLineParsed(c->sockId);
            armed = c->mReplyTimer->isActive();
            waitMs = c->mReplyTimer->remainingTime();
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(armed);
    QVERIFY2(waitMs >= 0 && waitMs <= 1500, qPrintable(QString::number(waitMs)));
    QObject::connect(&rig.cm, &CommandsManager::sLineParsed, c, &ConsoleProcess::onLineParsed);
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 2, 30000);
    const QByteArray P = prompt("usr");
    QCOMPARE(rig.readUntil(P), "get alarms\r\n" + H + "help\r\n" + H + helpText(0).toUtf8() + "\r\n" + P);
    QVERIFY(rig.log.waitFor("No reply with the prompt on ttymxc0"));
}

// The card bus link answers a line after the interpreter has parsed it: the
// next line is taken only once that answer has ended with the prompt, so its
// echo follows it (the wait for a reply is made longer than the test).
void TestConsoleProcess::nextEchoFollowsTheCardAnswer()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("usr", "Secr3tPw"));
    ConsoleProcess* c = rig.console.get();
    tuneReplyWait(c, 3600000);
    // Queued behind the parse that the console is given first.
    bool answered = false;
    QObject::connect(&rig.cm, &CommandsManager::sLineParsed, &rig.recorder, [&rig, &answered] {
        if (answered)
            return;
        answered = true;
        rig.answerLater("get alarms", 1, {});
    });
    rig.send("get alarms\rhelp\r");
    const QByteArray P = prompt("usr");
    QCOMPARE(rig.readUntil(P), "get alarms\r\n" + H + "No active alarms\r\n\r\n" + P);
    QCOMPARE(rig.readUntil(P), "help\r\n" + H + helpText(0).toUtf8() + "\r\n" + P);
    QCOMPARE(rig.readFor(300), QByteArray());
}

// An answer that comes late (after its line's wait for a reply) ends with
// the prompt while the next line is at the interpreter: the line after that
// waits for the interpreter's parse, so its echo does not come between the
// line at the interpreter and its answer.
void TestConsoleProcess::nextLineWaitsForTheParse()
{
    Rig rig;
    QVERIFY(rig.startLoggedIn("usr", "Secr3tPw"));
    ConsoleProcess* c = rig.console.get();
    tuneReplyWait(c, 50);
    // As the second line is handed to the interpreter, the first line's
    // answer is queued to the console, ahead of the interpreter's answer.
    int handed = 0;
    QObject::connect(
        c, &ConsoleProcess::sParseData, c,
        [&rig, &handed] {
            if (++handed != 2)
                return;
            rig.answerLater("get alarms", 1, {});
        },
        Qt::DirectConnection);
    rig.send("get alarms\rhelp\rhelp\r");
    const QByteArray P = prompt("usr");
    const QByteArray help = helpText(0).toUtf8() + "\r\n" + P;
    QCOMPARE(rig.readUntil(P), "get alarms\r\n" + H + "help\r\n" + H + "No active alarms\r\n\r\n" + P);
    QCOMPARE(rig.readUntil(P), help);
    QCOMPARE(rig.readUntil(P), "help\r\n" + H + help);
    QCOMPARE(rig.readFor(300), QByteArray());
}

namespace {

// What the terminal types while it reads nothing, written whole before
// anything is read (as socat writes before it reads again): the console
// reads on while its output waits, so the writes end.
bool typeAllBeforeReading(Rig& rig, const QByteArray& typed, int timeoutMs = 30000)
{
    int sent = 0;
    while (sent < typed.size()) {
        const int n = rig.sendSome(typed.mid(sent, 4096));
        if (n < 0)
            return false;
        sent += n;
        // The line takes no more for now: the interpreter (this thread) is
        // served meanwhile, the terminal reads nothing.
        if (n == 0 && !rig.waitWritable(timeoutMs))
            return false;
    }
    return true;
}

// Everything the terminal receives until `prompts` prompts of `user` have
// come (or the time is up), read in large pieces.
QByteArray readPrompts(Rig& rig, int prompts, const QByteArray& user, int timeoutMs = 120000)
{
    const QByteArray P = prompt(user);
    QByteArray received;
    int found = 0;
    int scanned = 0;
    QElapsedTimer clock;
    clock.start();
    while (found < prompts && clock.elapsed() < timeoutMs) {
        received += rig.readFor(20);
        for (int at; (at = received.indexOf(P, scanned)) >= 0; ++found)
            scanned = at + P.size();
    }
    return received;
}

} // namespace

// The terminal's end of the line itself, without socat between (which
// stops carrying the output while it is blocked in writing the input).
// The terminal reads nothing: "help" lines first, until the console's
// output waits for the line, then the rows' lines, written whole before
// anything is read (as socat writes before it reads again), then nothing
// more. Once the terminal reads, every line is answered in order: the
// console reads on while its output waits, and serves again once it has
// gone. Rows: more than the port and 16 kB hold; 10,000 lines.
void TestConsoleProcess::heldLinesAllAnswered_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("20 kB typed, then nothing") << 800;
    QTest::newRow("10,000 lines") << 10000;
}

void TestConsoleProcess::heldLinesAllAnswered()
{
    QFETCH(int, lines);
    constexpr int Helps = 400; // far more output than the line holds
    Rig rig("ttymxc0", -8, false);
    rig.setDirect(true);
    QVERIFY(rig.startLoggedIn("adm", "adm1"));
    ConsoleProcess* c = rig.console.get();
    QVERIFY(typeAllBeforeReading(rig, QByteArray("help\r").repeated(Helps)));
    QTRY_VERIFY_WITH_TIMEOUT(outputWaits(c), 30000);

    QList<QByteArray> typed;
    for (int i = 0; i < lines; ++i)
        typed << "set channelTags " + QByteArray::number(i % 10) + " t" + QByteArray::number(i);
    QVERIFY2(typeAllBeforeReading(rig, typed.join('\r') + '\r'), "the console took no more typed bytes");
    QVERIFY(outputWaits(c));

    const QByteArray P = prompt("adm");
    const QByteArray received = readPrompts(rig, Helps + lines, "adm");
    const QByteArray help = "help\r\n" + H + helpText(1).toUtf8() + "\r\n";
    int at = 0;
    for (int i = 0; i < Helps + lines; ++i) {
        const int end = received.indexOf(P, at);
        QVERIFY2(end >= 0, qPrintable(QString("%1 of %2 lines answered").arg(i).arg(Helps + lines)));
        const QByteArray answer = console::masked(received.mid(at, end - at));
        QCOMPARE(answer, i < Helps ? help : typed.at(i - Helps) + "\r\n" + H + "Command complete\r\n");
        at = end + P.size();
    }
    QCOMPARE(received.size(), at);
    QCOMPARE(rig.readFor(300), QByteArray());
    QCOMPARE(rig.cm.tags(0).value((lines - 1) % 10), QString("t%1").arg(lines - 1));
}

// A terminal that reads nothing and types past the console's bound: every
// line begun under the bound is answered, the lines past it are dropped and
// told in one line where they were lost, with a line in the log; then the
// console goes on. The terminal types 400 "help" lines (far more output than
// the line holds) and then 2 MB of lines too long (answered briefly), whole.
void TestConsoleProcess::typedPastTheBoundDropped()
{
    constexpr int Helps = 400;
    constexpr int LongLine = 5000;
    constexpr int LongLines = 2 * 1024 * 1024 / (LongLine + 1);
    Rig rig("ttymxc0", -8, false);
    rig.setDirect(true);
    QVERIFY(rig.startLoggedIn("usr", "Secr3tPw"));
    ConsoleProcess* c = rig.console.get();

    QByteArray typed;
    for (int i = 0; i < Helps; ++i)
        typed += "help\r";
    for (int i = 0; i < LongLines; ++i)
        typed += QByteArray(LongLine, 'a') + "\r";
    QVERIFY2(typeAllBeforeReading(rig, typed), "the console took no more typed bytes");

    // All of it read: the output still waits, what is held stays bounded.
    // At the bound the console reads at its pace; on a busy machine that
    // takes a while, so the wait ends only when it takes nothing for 30 s.
    bool outputHeld = false;
    qint64 held = -1;
    qint64 taken = -1;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    for (;;) {
        qint64 takenNow = 0;
        QMetaObject::invokeMethod(
            c,
            [c, &outputHeld, &held, &takenNow] {
                c->takePortBytes();
                outputHeld = c->bOutputHold;
                held = c->mPort->bytesAvailable() == 0 ? c->mInput.pendingBytes() : -1;
                takenNow = c->mInputTaken + c->mInputBound.dropped();
            },
            Qt::BlockingQueuedConnection);
        if (held >= 0)
            break;
        if (takenNow != taken) {
            taken = takenNow;
            sinceProgress.restart();
        }
        QVERIFY2(sinceProgress.elapsed() < 30000, "the console took no typed byte for 30 s");
        QTest::qWait(50);
    }
    QVERIFY(outputHeld);
    QVERIFY2(held <= ConsoleProcess::MaxHeldInputBytes + LongLine + 1, qPrintable(QString::number(held)));

    // Every help, a refusal for each long line held, then the drop line.
    const QByteArray P = prompt("usr");
    const QByteArray helpAnswer = "help\r\n" + H + helpText(0).toUtf8() + "\r\n" + P;
    for (int i = 0; i < Helps; ++i)
        QCOMPARE(rig.readUntil(P), helpAnswer);
    int refused = 0;
    QByteArray got;
    while ((got = rig.readUntil(P)) == "Line too long!\r\n" + P)
        ++refused;
    QVERIFY2(refused > 0 && refused < LongLines, qPrintable(QString::number(refused)));
    const int dropped = LongLines - refused;
    QCOMPARE(got, ConsoleProcess::overrunText(dropped).toUtf8() + "\r\n" + P);
    QCOMPARE(rig.log.count(QString("Console ttymxc0 input overrun: %1 typed lines dropped").arg(dropped)), 1);

    // The console takes what is typed next as before.
    QCOMPARE(rig.ask("help", "usr"), helpAnswer);
    QCOMPARE(rig.readFor(300), QByteArray());
}

// While what is held is at its bound, the console reads the port once in a
// pace of 50 ms (16 kB a pace at most, 320 kB a second), not as bytes come:
// what is typed meanwhile waits in the port, the pace takes it and drops
// its lines, and the next pace is asked only once more has come. The pace
// runs on the test's clock; the console serves nothing typed before the
// store's start-up tables, so what is typed is held.
void TestConsoleProcess::readPaceAtTheBound()
{
    // In the console's thread: the paces asked, and those not run yet (kept
    // till the console has gone).
    QList<int> asked;
    QList<std::function<void()>> due;
    Rig rig("ttymxc0", -8, false);
    rig.setDirect(true);
    QVERIFY(rig.start(true, true, false));
    ConsoleProcess* c = rig.console.get();
    QMetaObject::invokeMethod(
        c,
        [c, &asked, &due] {
            c->runAfter = [&asked, &due](int ms, std::function<void()> call) {
                asked << ms;
                due << call;
            };
        },
        Qt::BlockingQueuedConnection);
    // The paces asked, the bytes taken into what is held, the lines
    // dropped, the bytes waiting in the port.
    const auto text = [](const QList<int>& paces, qint64 held, qint64 dropped, qint64 inPort) {
        QStringList ms;
        for (const int pace : paces)
            ms << QString::number(pace);
        return QString("paces [%1], held %2, dropped %3, in the port %4")
            .arg(ms.join(' '))
            .arg(held)
            .arg(dropped)
            .arg(inPort);
    };
    const auto state = [&] {
        QString now;
        QMetaObject::invokeMethod(
            c,
            [&] { now = text(asked, c->mInputTaken, c->mInputBound.dropped(), c->mPort->bytesAvailable()); },
            Qt::BlockingQueuedConnection);
        return now;
    };
    const auto inPort = [&] {
        qint64 bytes = -1;
        QMetaObject::invokeMethod(c, [&] { bytes = c->mPort->bytesAvailable(); }, Qt::BlockingQueuedConnection);
        return bytes;
    };

    // 1 MB and a line: held whole, its last line begun under the bound.
    const QByteArray line = "help\r";
    const qint64 bound = 1024 * 1024;
    const int lines = int(bound / line.size()) + 1;
    QVERIFY(typeAllBeforeReading(rig, line.repeated(lines)));
    const qint64 held = lines * line.size();
    QTRY_COMPARE_WITH_TIMEOUT(state(), text({}, held, 0, 0), 30000);

    // Typed at the bound: a pace asked, nothing read.
    QCOMPARE(rig.sendSome(line.repeated(10)), 10 * line.size());
    QTRY_COMPARE(inPort(), qint64(10 * line.size()));
    QCOMPARE(state(), text({ 50 }, held, 0, 10 * line.size()));
    // More before the pace: still nothing read, no second pace.
    QCOMPARE(rig.sendSome(line.repeated(10)), 10 * line.size());
    QTRY_COMPARE(inPort(), qint64(20 * line.size()));
    QCOMPARE(state(), text({ 50 }, held, 0, 20 * line.size()));

    // The pace: what waited is read, its lines dropped; nothing asked while
    // nothing more comes.
    QMetaObject::invokeMethod(c, [&due] { due.takeFirst()(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(state(), text({ 50 }, held, 20, 0));
    // The next bytes typed ask the next pace.
    QCOMPARE(rig.sendSome(line), line.size());
    QTRY_COMPARE(inPort(), qint64(line.size()));
    QCOMPARE(state(), text({ 50, 50 }, held, 20, line.size()));
}

QTEST_GUILESS_MAIN(TestConsoleProcess)
#include "tst_consoleprocess.moc"
