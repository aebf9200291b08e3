// The command interpreter in its own thread, reached through queued calls:
// help and exit, the parse chain and its user-log rows, the start-up tables,
// the presence flags and the login check.

#include "commandsmanager.h"
#include "helptext.h"
#include "logcapture.h"

#include <QDateTime>
#include <QMutex>
#include <QTest>
#include <QSignalSpy>

namespace {

// The session id given with each call; replies and login results are checked to carry it back.
const qintptr kSock = 7;

// One sendResult with its arguments in signal order, so that lines() can check the id, the echoed
// line and both flags as well as the text.
struct Reply {
    qintptr sockId;
    QString cmd;
    QString msg;
    bool newLine;
    bool welcome;
};

// Everything the worker emits that these tests look at, in emission order.
struct Recorder {
    // The recording lambdas run in the worker's thread while the tests read from their own, so
    // both sides take this lock around the lists.
    QMutex mutex;
    QStringList order; // "reply", "row", "standin"
    QList<Reply> replies;
    QList<QVariantList> rows;
    QList<QVariantList> logins;

    // Called from init(), which QTest runs before each data row too, so a row sees only what its
    // own call emitted.
    void clear()
    {
        QMutexLocker lock(&mutex);
        order.clear();
        replies.clear();
        rows.clear();
        logins.clear();
    }
};

// The password of the "security" account, also typed inside command lines.
// noPasswordOnDebugChannel searches the log for this very text, so it must not occur in anything
// logged for another reason.
QString secret()
{
    return QStringLiteral("s3cret!");
}

} // namespace

// One interpreter serves all test functions, which QTest runs in the order of their declaration.
// Accounts, presence flags and replaced parsers carry over from one function to the next, so a
// function that changes them either puts them back or leaves a state the later ones must fit.
class TestCommandsManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { mRec.clear(); }

    void lines_data();
    void lines();
    void chainRows_data();
    void chainRows();
    void rowMasksPassword();
    void loginSteps_data();
    void loginSteps();
    void startupTables();
    void presence();
    void blockTime();
    void noPasswordOnDebugChannel();

private:
    void parse(const QString& line, const QString& user, const QString& ip = QStringLiteral("10.1.1.1"));
    // Runs f in the interpreter's thread and waits for it to end. The wait is what lets the
    // callers capture locals by reference and read the results without a lock; a call from the
    // worker itself would deadlock.
    template <typename F>
    void inWorker(F&& f)
    {
        QMetaObject::invokeMethod(mCm, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    CommandsManager* mCm = nullptr;
    // Made before the interpreter and deleted after it, so that the lines of the thread's start
    // are caught.
    LogCapture* mLog = nullptr;
    Recorder mRec;
};

// Starts the interpreter, connects the recorder and loads the accounts, in this order: the signals
// are connected only after the thread has reported its start.
void TestCommandsManager::initTestCase()
{
    qRegisterMetaType<qintptr>("qintptr");
    qRegisterMetaType<QList<QVariantList>>("QList<QVariantList>");
    mLog = new LogCapture;
    mCm = new CommandsManager;
    QVERIFY(mLog->waitFor("CommandsManager thread started"));

    // The direct connection runs the lambda inside the emit, in the worker's thread. What a call
    // emits is therefore recorded, in order, by the time the blocking call returns, and the tests
    // need no waiting loop.
    connect(mCm, &CommandsManager::sendResult, mCm,
            [this](qintptr id, QString cmd, QString msg, bool nl, bool wel) {
                QMutexLocker lock(&mRec.mutex);
                mRec.order << "reply";
                mRec.replies << Reply { id, cmd, msg, nl, wel };
            }, Qt::DirectConnection);
    // A failed QCOMPARE leaves only the lambda, so rows for a table other than UserLog fail the
    // running test and are not recorded.
    connect(mCm, &CommandsManager::sSaveTable, mCm, [this](QList<QVariantList> rows, QString table) {
        QMutexLocker lock(&mRec.mutex);
        QCOMPARE(table, QString("UserLog"));
        mRec.order << "row";
        mRec.rows += rows;
    }, Qt::DirectConnection);
    // The id is stored as qlonglong so that loginSteps() can compare the whole result as one
    // QVariantList.
    connect(mCm, &CommandsManager::sLoginResult, mCm,
            [this](qintptr id, QString data, bool ok, qlonglong blockTo, int level) {
                QMutexLocker lock(&mRec.mutex);
                mRec.logins << QVariantList { qlonglong(id), data, ok, blockTo, level };
            }, Qt::DirectConnection);

    // The fields are name, password, level and block time. Levels 0, 1 and 2 are the ones
    // helpText() is asked for in lines_data().
    const QList<QVariantList> users {
        { "operator", "op pw", 0, 0 },
        { "admin", "adm", 1, 0 },
        { "security", secret(), 2, 0 },
        { "blocked", "x", 0, qlonglong(4102444800) },
        { "emptypw", "", 0, 0 },
    };
    // Blocks until the table is taken over, so the accounts exist before the first line is parsed.
    QMetaObject::invokeMethod(mCm, "onTableReaded", Qt::BlockingQueuedConnection,
                              Q_ARG(QList<QVariantList>, users), Q_ARG(QString, "Users"));
}

void TestCommandsManager::cleanupTestCase()
{
    delete mCm;
    delete mLog;
}

// Hands one line to the worker and returns once onParseData has ended; the replies and rows it
// emitted meanwhile are then complete in mRec.
void TestCommandsManager::parse(const QString& line, const QString& user, const QString& ip)
{
    QMetaObject::invokeMethod(mCm, "onParseData", Qt::BlockingQueuedConnection, Q_ARG(QString, line),
                              Q_ARG(qintptr, kSock), Q_ARG(QString, user), Q_ARG(QString, ip));
}

// With replied false the line must stay without an answer, and the reply column is not looked at.
void TestCommandsManager::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("replied");
    QTest::addColumn<QString>("reply");

    const QString unknown = "Unknown command!";
    const QString address = "Address error!";
    QTest::newRow("help, User") << "help" << "operator" << true << helpText(0);
    QTest::newRow("help, Administrator") << "help" << "admin" << true << helpText(1);
    QTest::newRow("help, Security") << "help" << "security" << true << helpText(2);
    // A user without an account still gets a reply, only with no help text in it.
    QTest::newRow("help, no account") << "help" << "ghost" << true << QString("");
    QTest::newRow("A18 help") << "A18 help" << "operator" << true << helpText(0);
    QTest::newRow("a05   help") << "a05   help" << "operator" << true << helpText(0);
    QTest::newRow("  help") << "  help" << "operator" << true << helpText(0);
    // No card is present in slot 7, yet help is answered: help minds the range of the address, not
    // the presence of a card. A19 below lies outside the range and is refused.
    QTest::newRow("A07 help, no card") << "A07 help" << "operator" << true << helpText(0);
    // Blanks before the command are accepted, one behind it is not.
    QTest::newRow("help and blank") << "help " << "operator" << true << unknown;
    QTest::newRow("Help") << "Help" << "operator" << true << unknown;
    // The address needs two digits: a05 is accepted above, A5 is not part of the grammar.
    QTest::newRow("A5 help") << "A5 help" << "operator" << true << unknown;
    QTest::newRow("help x") << "help x" << "operator" << true << unknown;
    QTest::newRow("A19 help") << "A19 help" << "operator" << true << address;
    // A wrong address is answered even for exit, which otherwise passes without a reply.
    QTest::newRow("A19 exit") << "A19 exit" << "operator" << true << address;
    QTest::newRow("exit") << "exit" << "operator" << false << QString();
    QTest::newRow("A05 exit") << "A05 exit" << "operator" << false << QString();
    QTest::newRow("  exit") << "  exit" << "operator" << false << QString();
    // The request to the card leaves by a signal this recorder does not listen to, so the row
    // shows only that the interpreter itself gives no answer.
    QTest::newRow("get inv: a card command, no reply") << "get inv" << "security" << false << QString();
    QTest::newRow("empty line") << "" << "operator" << true << unknown;
}

void TestCommandsManager::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(bool, replied);
    QFETCH(QString, reply);
    parse(line, user);
    QMutexLocker lock(&mRec.mutex);
    // None of these lines may leave a user-log row, whether answered or not.
    QVERIFY(mRec.rows.isEmpty());
    if (!replied) {
        QVERIFY(mRec.replies.isEmpty());
        return;
    }
    QCOMPARE(mRec.replies.size(), 1);
    const Reply r = mRec.replies.first();
    QCOMPARE(r.sockId, kSock);
    // The reply carries the line as it was typed: for "  help" the two leading blanks are still
    // there.
    QCOMPARE(r.cmd, line);
    QCOMPARE(r.msg, reply);
    QVERIFY(r.newLine && r.welcome);
}

void TestCommandsManager::chainRows_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("row");
    QTest::newRow("get position, handled") << 5 << 1 << 3 << false;
    QTest::newRow("set, handled") << 6 << 1 << 3 << true;
    QTest::newRow("set, refused") << 6 << 2 << 3 << false;
    QTest::newRow("user, handled") << 7 << 1 << 18 << true;
    QTest::newRow("user, refused") << 7 << 2 << 18 << false;
    QTest::newRow("user, handled, no slot set") << 7 << 1 << -1 << true;
    QTest::newRow("register, handled") << 8 << 1 << 4 << true;
    QTest::newRow("register, refused") << 8 << 2 << 4 << true;
}

void TestCommandsManager::chainRows()
{
    QFETCH(int, position);
    QFETCH(int, result);
    QFETCH(int, slot);
    QFETCH(bool, row);
    const QString line = "set standin 1";
    inWorker([&] {
        mCm->setParser(position, [&, result, slot](CommandsManager::Line& l) {
            // Returning 0 passes a line on to the next parser.
            if (l.cmdData != line)
                return 0;
            if (slot >= 0)
                l.slot = slot;
            emit mCm->sendResult(l.sockId, l.cmdData, "stand-in", true, true);
            return result;
        });
    });
    // The two clock readings enclose the call, so the row's time can be checked without knowing
    // the exact second: it must lie between them, both ends included.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    parse(line, "admin", "10.2.3.4");
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // The position now holds a parser that passes each line on, not the one it had before the
    // test; later functions run with positions 5 to 8 in that state.
    inWorker([&] { mCm->setParser(position, [](CommandsManager::Line&) { return 0; }); });

    QMutexLocker lock(&mRec.mutex);
    QCOMPARE(mRec.replies.size(), 1);
    QCOMPARE(mRec.replies.first().msg, QString("stand-in"));
    if (!row) {
        QVERIFY(mRec.rows.isEmpty());
        return;
    }
    // The parser answers while it runs and the row is written after it has returned, since its
    // result decides whether there is one.
    QCOMPARE(mRec.order, (QStringList { "reply", "row" }));
    QCOMPARE(mRec.rows.size(), 1);
    const QVariantList r = mRec.rows.first();
    // The six fields are time, slot, user, level, address and command line; the 1 expected at
    // index 3 is the level of "admin".
    QCOMPARE(r.size(), 6);
    QVERIFY(r.at(0).toLongLong() >= before && r.at(0).toLongLong() <= after);
    QCOMPARE(r.at(1).toInt(), slot);
    QCOMPARE(r.at(2).toString(), QString("admin"));
    QCOMPARE(r.at(3).toInt(), 1);
    QCOMPARE(r.at(4).toString(), QString("10.2.3.4"));
    QCOMPARE(r.at(5).toString(), line);
}

void TestCommandsManager::rowMasksPassword()
{
    inWorker([&] {
        mCm->setParser(7, [](CommandsManager::Line& l) {
            l.slot = 18;
            return l.cmdData.startsWith("user ") ? 1 : 0;
        });
    });
    parse("user add bob " + secret() + " Administrator", "security");
    inWorker([&] { mCm->setParser(7, [](CommandsManager::Line&) { return 0; }); });
    QMutexLocker lock(&mRec.mutex);
    QCOMPARE(mRec.rows.size(), 1);
    QCOMPARE(mRec.rows.first().at(5).toString(), QString("user add bob *** Administrator"));
}

// Status 0 checks a name and status 1 a password, both given in data. A block does not make either
// step fail: the name step reports its time with ok true, and the password step reports 0.
void TestCommandsManager::loginSteps_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qlonglong>("blockTo");
    QTest::addColumn<int>("level");

    QTest::newRow("known name") << 0 << "" << "operator" << true << 0LL << 0;
    QTest::newRow("blocked name") << 0 << "" << "blocked" << true << 4102444800LL << 0;
    QTest::newRow("unknown name") << 0 << "" << "nobody" << false << 0LL << 0;
    QTest::newRow("name with level") << 0 << "security" << "security" << true << 0LL << 2;
    QTest::newRow("right password") << 1 << "security" << secret() << true << 0LL << 2;
    // The password is compared exactly: neither other case nor added blanks match. The account's
    // level is reported although the check failed.
    QTest::newRow("wrong case") << 1 << "security" << secret().toUpper() << false << 0LL << 2;
    QTest::newRow("blank padded") << 1 << "security" << " " + secret() + " " << false << 0LL << 2;
    QTest::newRow("no account, empty password") << 1 << "ghost" << "" << false << 0LL << 0;
    QTest::newRow("empty stored password") << 1 << "emptypw" << "" << true << 0LL << 0;
    QTest::newRow("blocked account, password") << 1 << "blocked" << "x" << true << 0LL << 0;
    // With a status other than 0 or 1 even the right password gives ok false.
    QTest::newRow("other status") << 2 << "security" << secret() << false << 0LL << 2;
}

void TestCommandsManager::loginSteps()
{
    QFETCH(int, status);
    QFETCH(QString, user);
    QFETCH(QString, data);
    QFETCH(bool, ok);
    QFETCH(qlonglong, blockTo);
    QFETCH(int, level);
    QMetaObject::invokeMethod(mCm, "onLogin", Qt::BlockingQueuedConnection, Q_ARG(qintptr, kSock),
                              Q_ARG(QString, data), Q_ARG(QString, user), Q_ARG(int, status));
    QMutexLocker lock(&mRec.mutex);
    QCOMPARE(mRec.logins.size(), 1);
    QCOMPARE(mRec.logins.first(), (QVariantList { qlonglong(kSock), data, ok, blockTo, level }));
}

void TestCommandsManager::startupTables()
{
    // Two cases in one table: the row of "short" has three fields instead of four and must be
    // skipped, and of the two rows for "carol" the later one must win.
    const QList<QVariantList> users { { "carol", "one", 1, 0 }, { "short", "x", 1 }, { "carol", "two", 2, 5 } };
    // Of the ten channel places 9 is the last, so 10 and -1 are out of range, the row { 3 } lacks
    // its text, and index 3 comes twice to show that the later tag wins.
    const QList<QVariantList> tags { { 9, "last" }, { 10, "beyond" }, { -1, "before" }, { 3 }, { 3, "a" },
                                     { 3, "b" } };
    QMetaObject::invokeMethod(mCm, "onTableReaded", Qt::BlockingQueuedConnection,
                              Q_ARG(QList<QVariantList>, users), Q_ARG(QString, "Users"));
    // Cleared after the accounts so that the counts below cover the two tag tables alone.
    mLog->clear();
    QMetaObject::invokeMethod(mCm, "onTableReaded", Qt::BlockingQueuedConnection,
                              Q_ARG(QList<QVariantList>, tags), Q_ARG(QString, "TagsChans"));
    // The table name must match in case too. Were this table read as well, "Wrong index" would be
    // counted four times instead of twice.
    QMetaObject::invokeMethod(mCm, "onTableReaded", Qt::BlockingQueuedConnection,
                              Q_ARG(QList<QVariantList>, tags), Q_ARG(QString, "tagschans"));

    UserEntry carol, shortRow, security;
    QVector<QString> chans, outputs;
    // The entries are copied out in the worker's thread and compared here after the call has
    // returned.
    inWorker([&] {
        carol = mCm->account("carol");
        shortRow = mCm->account("short");
        security = mCm->account("security");
        chans = mCm->tags(0);
        outputs = mCm->tags(1);
    });
    QCOMPARE(carol.passwd, QString("two"));
    QCOMPARE(carol.level, 2);
    QCOMPARE(carol.blockTo, qint64(5));
    // A name without an account yields an entry whose name is empty, which shows that the short
    // row was skipped.
    QVERIFY(shortRow.name.isEmpty());
    QCOMPARE(security.level, 2); // the map is not emptied by a second table
    QCOMPARE(chans.size(), 10);
    QCOMPARE(chans.at(9), QString("last"));
    QCOMPARE(chans.at(3), QString("b"));
    QCOMPARE(outputs.size(), 20);
    QCOMPARE(mLog->count("Wrong index"), 2);
    QCOMPARE(mLog->count("Db table error!  TagsChans"), 1);
}

// Slot 18 is present from the start and slot 5 is not; both can be switched.
void TestCommandsManager::presence()
{
    auto present = [&](int slot) {
        bool p = false;
        inWorker([&] { p = mCm->isCardPresent(slot); });
        return p;
    };
    auto change = [&](int slot, bool active) {
        QMetaObject::invokeMethod(mCm, "onCardsActualChanged", Qt::BlockingQueuedConnection, Q_ARG(int, slot),
                                  Q_ARG(bool, active));
    };
    QVERIFY(present(18));
    QVERIFY(!present(5));
    change(5, true);
    QVERIFY(present(5));
    change(18, false);
    QVERIFY(!present(18));
    mLog->clear();
    // Slots 19 and -1 are outside the range: each is logged and changes nothing, and asking for 19
    // afterwards simply gives false.
    change(19, true);
    change(-1, true);
    QCOMPARE(mLog->count("wrong slot number"), 2);
    QVERIFY(!present(19));
    // Puts the flags back as they were, since the interpreter is shared with the functions that
    // follow.
    change(18, true);
    change(5, false);
}

// onSetUserParams gets a password and a level as well, but only the block time may reach the
// account: "admin" keeps its own password and level 1. An unknown name must not create an account.
void TestCommandsManager::blockTime()
{
    auto setBlock = [&](const QString& user, qlonglong tm) {
        QMetaObject::invokeMethod(mCm, "onSetUserParams", Qt::BlockingQueuedConnection, Q_ARG(qintptr, kSock),
                                  Q_ARG(QString, user), Q_ARG(QString, "ignored"), Q_ARG(int, 2),
                                  Q_ARG(qlonglong, tm));
    };
    setBlock("nobody", 1234);
    setBlock("admin", 1234);
    UserEntry nobody, admin;
    inWorker([&] {
        nobody = mCm->account("nobody");
        admin = mCm->account("admin");
    });
    QVERIFY(nobody.name.isEmpty());
    QCOMPARE(admin.blockTo, qint64(1234));
    QCOMPARE(admin.passwd, QString("adm"));
    QCOMPARE(admin.level, 1);
    QVERIFY(mRec.replies.isEmpty() && mRec.logins.isEmpty());
    // Takes the block off "admin" again for the functions that follow.
    setBlock("admin", 0);
}

void TestCommandsManager::noPasswordOnDebugChannel()
{
    // Runs last: nothing logged during the whole test shows a typed password.
    parse("user add bob " + secret() + " Administrator", "security");
    // The same check for a line with an address and another subcommand, where the password is the
    // last word.
    parse("A18 user setpass bob " + secret(), "security");
    for (const QString& line : mLog->lines())
        QVERIFY2(!line.contains(secret()), qPrintable(line));
    // Proves that the line did reach the log in masked form; without it the loop above would also
    // pass on an empty log. The line ends as unknown because rowMasksPassword() left position 7
    // passing lines on.
    QVERIFY(mLog->contains("Unknown command  user add bob ***"));
}

QTEST_GUILESS_MAIN(TestCommandsManager)
#include "tst_commandsmanager.moc"
