// The built controller in emulator mode with A18 in its card plan: tags that
// operators set, event levels and masks, and the accounts that Security
// users manage, over TCP; the tag tables, "EventLog", "EventLevels", "Users"
// and "UserLog" read back with the sqlite3 shell; tags and accounts across a
// restart; the last Security account kept while wrong passwords lock it;
// and no typed password on the program's debug channel. Each function has a
// controller and a database of its own, so that one that fails leaves
// nothing to the next.

#include "e2eshelf.h"

#include <QRegularExpression>

#include <QTest>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {

const QByteArray Trap512 = "TRAP, A18, CardBM, Tags changed, 512, NOT_ALARM, chan 0, channelTags, 9, ClockIn\r\n";

// A reply with its header line shown as "H".
QByteArray masked(const QByteArray& reply)
{
    QString text = QString::fromUtf8(reply);
    text.replace(QRegularExpression("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, SSU\r\n"), "H");
    return text.toUtf8();
}

QByteArray prompt(const QByteArray& user)
{
    return user + "@SSU-> ";
}

using e2e::logInAs;

// The answer to `line`, header masked: the first text up to the prompt that
// begins with the line's echo; alarm and event lines before it are kept in
// `others` (when given) and passed over.
QByteArray ask(OperatorClient& op, const QByteArray& user, const QByteArray& line, QList<QByteArray>* others = nullptr)
{
    op.sendLine(line);
    for (int i = 0; i < 50; ++i) {
        const QByteArray reply = masked(op.readUntil(prompt(user), 10000));
        if (reply.isEmpty() || reply.startsWith(line + "\r\n"))
            return reply;
        if (others)
            *others << reply;
    }
    return {};
}

// The answer to a line that the session refuses itself:
// the first text up to the prompt that is no alarm or event line.
QByteArray askSession(OperatorClient& op, const QByteArray& user, const QByteArray& line)
{
    op.sendLine(line);
    for (int i = 0; i < 50; ++i) {
        const QByteArray reply = masked(op.readUntil(prompt(user), 10000));
        if (reply.isEmpty() || !reply.contains("TRAP, "))
            return reply;
    }
    return {};
}

// Texts up to the prompt until one contains `text`; empty when none comes.
QByteArray waitForText(OperatorClient& op, const QByteArray& user, const QByteArray& text)
{
    for (int i = 0; i < 50; ++i) {
        const QByteArray reply = masked(op.readUntil(prompt(user), 10000));
        if (reply.isEmpty() || reply.contains(text))
            return reply;
    }
    return {};
}

// What the program answers to a login name on a new connection.
QByteArray nameAnswer(quint16 port, const QByteArray& name)
{
    OperatorClient c;
    if (!c.connectTo(port) || c.readUntil("Login: ").isEmpty())
        return "no login prompt";
    c.sendLine(name);
    const QByteArray answer = c.readUntil(": ", 10000);
    return answer;
}

} // namespace

class TestE2eAccounts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tagsAndLevels();
    void accounts();
    void acrossARestart();
    void lockedLastSecurity();
    void noTypedPassword();

private:
    // Starts the controller, logs the three users in and waits for the
    // emulator's card in slot 2.
    bool startZor();
    // Stops the controller, keeping its debug channel in mLog; why it did
    // not stop cleanly, empty when it did.
    QString stopZor();

    std::unique_ptr<Sandbox> mSandbox;
    QString mDb;
    quint16 mPort = 0;
    ZorProcess* mZor = nullptr;
    QStringList mLog; // the debug channel of every run
    OperatorClient* mAdmin = nullptr;
    OperatorClient* mSec = nullptr;
    OperatorClient* mUser = nullptr;
};

bool TestE2eAccounts::startZor()
{
    delete mAdmin;
    delete mSec;
    delete mUser;
    mAdmin = new OperatorClient;
    mSec = new OperatorClient;
    mUser = new OperatorClient;
    mZor = new ZorProcess(*mSandbox);
    if (!mZor->start({ "emul" }))
        return false;
    if (!logInAs(*mZor, *mUser, mPort, "operator", "operator1") || !logInAs(*mZor, *mAdmin, mPort, "admin", "admin1")
        || !logInAs(*mZor, *mSec, mPort, "security", "security1"))
        return false;
    if (!e2e::waitForCard(*mAdmin, "admin", "A02")) {
        qWarning("the emulator's card in slot 2 never answered");
        return false;
    }
    return true;
}

QString TestE2eAccounts::stopZor()
{
    delete mAdmin;
    delete mSec;
    delete mUser;
    mAdmin = mSec = mUser = nullptr;
    if (!mZor)
        return QString();
    const QString whyNot = mZor->stop();
    mLog += mZor->lines();
    delete mZor;
    mZor = nullptr;
    return whyNot;
}

void TestE2eAccounts::init()
{
    mLog.clear();
    mSandbox.reset(new Sandbox);
    QVERIFY(e2e::prepareShelf(*mSandbox, R"([{"slot":"A18","cardType":"CardBM"}])", mPort, loopback::E2eAccounts));
    mDb = mSandbox->appDir() + "/ssu.db";
    QVERIFY(startZor());
}

void TestE2eAccounts::cleanup()
{
    const QString whyNot = stopZor();
    mSandbox.reset();
    QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));
}

void TestE2eAccounts::tagsAndLevels()
{
    OperatorClient& admin = *mAdmin;
    const QByteArray PA = prompt("admin");

    // A tag: the answer and the event line, in either order, and the event
    // line on every other session.
    QList<QByteArray> others;
    QCOMPARE(ask(admin, "admin", "set channelTags 9 ClockIn", &others),
             "set channelTags 9 ClockIn\r\nHCommand complete\r\n" + PA);
    const auto trap = std::find_if(others.cbegin(), others.cend(),
                                   [](const QByteArray& other) { return other.contains(Trap512); });
    QCOMPARE(trap != others.cend() ? *trap : waitForText(admin, "admin", Trap512), "\r\nH" + Trap512 + PA);
    QCOMPARE(waitForText(*mSec, "security", Trap512), "\r\nH" + Trap512 + prompt("security"));
    QCOMPARE(waitForText(*mUser, "operator", Trap512), "\r\nH" + Trap512 + prompt("operator"));
    QCOMPARE(ask(admin, "admin", "get channelTags 9"), "get channelTags 9\r\nHClockIn\r\n" + PA);
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(mDb, "SELECT idx, tag FROM TagsChans WHERE idx = 9 ORDER BY rowid;")
                                  .value(0, "none"),
                              QString("9|ClockIn"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(mDb, "SELECT sec_beg = sec_end, sec_beg > 0, slot, type, code, chan, "
                                                      "text FROM EventLog WHERE code = 512;"),
                              QStringList { "1|1|18|5|512|0|channelTags, 9, ClockIn" }, 10000);

    // Tag errors: a user-log row, nothing else.
    others.clear();
    QCOMPARE(ask(admin, "admin", "set channelTags 10 X", &others), "set channelTags 10 X\r\nHWrong tag index!\r\n" + PA);
    QCOMPARE(ask(admin, "admin", "set TagsDistr 5 West", &others), "set TagsDistr 5 West\r\nHWrong channel!\r\n" + PA);
    QCOMPARE(ask(admin, "admin", "set TagsDistr4 5 West", &others),
             "set TagsDistr4 5 West\r\nHWrong group tag distrib!\r\n" + PA);
    for (const QByteArray& other : qAsConst(others))
        QVERIFY2(!other.contains(", 512, "), other.constData());

    // Event levels: the card bus worker answers after the store.
    QCOMPARE(ask(admin, "admin", "set eve 12 major"), "set eve 12 major\r\nHWrong event level\r\n" + PA);
    QCOMPARE(ask(admin, "admin", "set eve 511 MAJOR"), "set eve 511 MAJOR\r\nHCommand complete\r\n\r\n" + PA);
    QCOMPARE(dbtest::sqliteRows(mDb, "SELECT level, mask FROM EventLevels WHERE id = 511 AND type = 5;"),
             QStringList { "1|0" });
    QCOMPARE(ask(admin, "admin", "set mask 511 1"), "set mask 511 1\r\nHCommand complete\r\n\r\n" + PA);
    const QByteArray levels = ask(admin, "admin", "get eve");
    QVERIFY2(levels.contains("\r\n511, User login, MAJOR, MASK\r\n"), levels.constData());
    QCOMPARE(ask(admin, "admin", "set resetMasks CardBM"), "set resetMasks CardBM\r\nHCommand complete\r\n\r\n" + PA);
    QCOMPARE(dbtest::sqliteRows(mDb, "SELECT count(*), sum(mask != 0) FROM EventLevels WHERE type = 5;").value(0)
                 .section('|', 1),
             QString("0"));
    QCOMPARE(dbtest::sqliteRows(mDb, "SELECT level, mask FROM EventLevels WHERE id = 511 AND type = 5;"),
             QStringList { "1|0" });
    QCOMPARE(ask(admin, "admin", "set eve 9999 MAJOR"), "set eve 9999 MAJOR\r\nHError set level\r\n\r\n" + PA);
    const QStringList level105 = dbtest::sqliteRows(mDb, "SELECT level FROM EventLevels WHERE id = 105 AND type = 1;");
    QCOMPARE(ask(admin, "admin", "A02 set eve CardInput 105 MAJOR"), "A02 set eve CardInput 105 MAJOR\r\nH\r\n" + PA);
    QCOMPARE(dbtest::sqliteRows(mDb, "SELECT level FROM EventLevels WHERE id = 105 AND type = 1;"), level105);

    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqliteRows(mDb, "SELECT slot, command FROM UserLog WHERE user = 'admin' AND command LIKE 'set %' "
                                "ORDER BY rowid;"),
        (QStringList { "18|set channelTags 9 ClockIn", "18|set channelTags 10 X", "18|set TagsDistr 5 West",
                       "18|set TagsDistr4 5 West", "18|set eve 511 MAJOR", "18|set mask 511 1",
                       "18|set resetMasks CardBM", "18|set eve 9999 MAJOR" }),
        10000);
}

void TestE2eAccounts::accounts()
{
    OperatorClient& sec = *mSec;
    const QByteArray PS = prompt("security");

    QCOMPARE(ask(sec, "security", "user add bob Pw1 Administrator"),
             "user add bob Pw1 Administrator\r\nHCommand complete\r\n" + PS);
    {
        OperatorClient bob;
        QVERIFY(logInAs(*mZor, bob, mPort, "bob", "Pw1"));
        QCOMPARE(ask(bob, "bob", "set channelTags 1 b"), "set channelTags 1 b\r\nHCommand complete\r\n" + prompt("bob"));
    }
    QCOMPARE(ask(sec, "security", "user add bob Pw2 User"), "user add bob Pw2 User\r\nHCommand complete\r\n" + PS);
    {
        OperatorClient bob;
        QVERIFY(logInAs(*mZor, bob, mPort, "bob", "Pw2"));
        QCOMPARE(askSession(bob, "bob", "set channelTags 1 b"),
                 "set channelTags 1 b\r\nHNot allowed to a user with this level!\r\n" + prompt("bob"));
    }
    // The store keeps both rows; the later one counts at the next start.
    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqliteRows(mDb, "SELECT passwd, level, blockTo FROM Users WHERE name = 'bob' ORDER BY rowid;"),
        (QStringList { "Pw1|1|0", "Pw2|0|0" }), 10000);

    // Refusals: the level, the level name, the date, the grammar.
    QCOMPARE(ask(*mAdmin, "admin", "user add x y User"),
             "user add x y User\r\nHNot allowed to a user with this level!\r\n" + prompt("admin"));
    QCOMPARE(ask(*mUser, "operator", "user block security 01.01.2099 00:00:00"),
             "user block security 01.01.2099 00:00:00\r\nHNot allowed to a user with this level!\r\n"
                 + prompt("operator"));
    QCOMPARE(ask(sec, "security", "user add bob Pw1 admin"), "user add bob Pw1 admin\r\nHError, wrong user level!\r\n" + PS);
    QCOMPARE(ask(sec, "security", "user block bob 31.02.2024 12:00:00"),
             "user block bob 31.02.2024 12:00:00\r\nHError, date is invalid!\r\n" + PS);
    QCOMPARE(ask(sec, "security", "user block bob 01.03.2024"), "user block bob 01.03.2024\r\nHUnknown command!\r\n" + PS);
    QCOMPARE(ask(sec, "security", "user block ghost 01.01.2099 00:00:00"),
             "user block ghost 01.01.2099 00:00:00\r\nHError, unknown user!\r\n" + PS);
    // The only Security account is never deleted, demoted or blocked.
    for (const QByteArray line : { "user del security", "A05 user del security", "user add security x User",
                                   "user add security x Administrator", "user block security 01.01.2099 00:00:00",
                                   "user disable security 01.01.2099 00:00:00" })
        QCOMPARE(ask(sec, "security", line),
                 line + "\r\nHError, no unblocked Security account would be left!\r\n" + PS);
    const QByteArray users = ask(sec, "security", "get userslist");
    QVERIFY2(users.contains("\r\nbob, User, ") && !users.contains("ghost"), users.constData());
    {
        OperatorClient s;
        QVERIFY(logInAs(*mZor, s, mPort, "security", "security1"));
        QCOMPARE(ask(s, "security", "user setpass bob Pw2"), "user setpass bob Pw2\r\nHCommand complete\r\n" + PS);
    }

    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqliteRows(mDb, "SELECT user, command FROM UserLog WHERE command LIKE 'user %' ORDER BY rowid;"),
        (QStringList { "security|user add bob *** Administrator", "security|user add bob *** User",
                       "security|user add bob *** admin", "security|user block ghost 01.01.2099 00:00:00",
                       "security|user setpass bob ***" }),
        10000);
    // Stored after the refusals: the account as it was.
    QCOMPARE(dbtest::sqliteRows(mDb, "SELECT passwd, level, blockTo FROM Users WHERE name = 'security';"),
             QStringList { "security1|2|0" });
}

void TestE2eAccounts::acrossARestart()
{
    // A tag, and an account added twice: the later row counts at the next
    // start.
    QCOMPARE(ask(*mAdmin, "admin", "set channelTags 9 ClockIn"),
             "set channelTags 9 ClockIn\r\nHCommand complete\r\n" + prompt("admin"));
    QCOMPARE(ask(*mSec, "security", "user add bob Pw1 Administrator"),
             "user add bob Pw1 Administrator\r\nHCommand complete\r\n" + prompt("security"));
    QCOMPARE(ask(*mSec, "security", "user add bob Pw2 User"),
             "user add bob Pw2 User\r\nHCommand complete\r\n" + prompt("security"));
    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqliteRows(mDb, "SELECT passwd, level, blockTo FROM Users WHERE name = 'bob' ORDER BY rowid;"),
        (QStringList { "Pw1|1|0", "Pw2|0|0" }), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(mDb, "SELECT idx, tag FROM TagsChans WHERE idx = 9 ORDER BY rowid;")
                                  .value(0, "none"),
                              QString("9|ClockIn"), 10000);
    const QString whyNot = stopZor();
    QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));
    QVERIFY(startZor());

    OperatorClient& sec = *mSec;
    const QByteArray PS = prompt("security");
    QCOMPARE(ask(*mAdmin, "admin", "get channelTags 9"), "get channelTags 9\r\nHClockIn\r\n" + prompt("admin"));
    {
        OperatorClient bob;
        QVERIFY(logInAs(*mZor, bob, mPort, "bob", "Pw2"));
        QCOMPARE(askSession(bob, "bob", "set channelTags 1 b"),
                 "set channelTags 1 b\r\nHNot allowed to a user with this level!\r\n" + prompt("bob"));
    }

    QCOMPARE(ask(sec, "security", "user block bob 01.01.2099 00:00:00"),
             "user block bob 01.01.2099 00:00:00\r\nHCommand complete\r\n" + PS);
    QCOMPARE(nameAnswer(mPort, "bob"), QByteArray("bob\r\nBlocked till 01.01.2099 00:00:00\r\nLogin: "));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(mDb, "SELECT DISTINCT blockTo FROM Users WHERE name = 'bob';"),
                              QStringList { "4070908800" }, 10000);
    QCOMPARE(ask(sec, "security", "user disable bob"), "user disable bob\r\nHCommand complete\r\n" + PS);
    QCOMPARE(nameAnswer(mPort, "bob"), QByteArray("bob\r\nPassword: "));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(mDb, "SELECT DISTINCT blockTo FROM Users WHERE name = 'bob';"),
                              QStringList { "0" }, 10000);
    QCOMPARE(ask(sec, "security", "user del bob"), "user del bob\r\nHCommand complete\r\n" + PS);
    QCOMPARE(nameAnswer(mPort, "bob"), QByteArray("bob\r\nUnknown login!\r\nLogin: "));
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(mDb, "SELECT count(*) FROM Users WHERE name = 'bob';"),
                              QStringList { "0" }, 10000);
}

// Eleven wrong passwords lock the only Security account for a while; the
// lock ends by itself, so the account is still the last Security account
// and is neither deleted, demoted nor blocked.
void TestE2eAccounts::lockedLastSecurity()
{
    OperatorClient& sec = *mSec;
    const QByteArray PS = prompt("security");
    QVERIFY(e2e::lockOutWithWrongPasswords(mPort, "security", "127.0.0.56"));
    QVERIFY(nameAnswer(mPort, "security").startsWith("security\r\nBlocked till "));

    for (const QByteArray line : { "user del security", "user add security x User",
                                   "user block security 01.01.2099 00:00:00" })
        QCOMPARE(ask(sec, "security", line),
                 line + "\r\nHError, no unblocked Security account would be left!\r\n" + PS);
    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqliteRows(mDb, "SELECT passwd, level, blockTo > 0 FROM Users WHERE name = 'security';"),
        QStringList { "security1|2|1" }, 10000);

    // An operator may lift the lock.
    QCOMPARE(ask(sec, "security", "user disable security"), "user disable security\r\nHCommand complete\r\n" + PS);
    QCOMPARE(nameAnswer(mPort, "security"), QByteArray("security\r\nPassword: "));
}

void TestE2eAccounts::noTypedPassword()
{
    // Passwords typed at logins, in an account's addition and in a change.
    QCOMPARE(ask(*mSec, "security", "user add bob Pw2 User"),
             "user add bob Pw2 User\r\nHCommand complete\r\n" + prompt("security"));
    {
        OperatorClient bob;
        QVERIFY(logInAs(*mZor, bob, mPort, "bob", "Pw2"));
    }
    QCOMPARE(ask(*mSec, "security", "user setpass bob Pw1"),
             "user setpass bob Pw1\r\nHCommand complete\r\n" + prompt("security"));
    const QString whyNot = stopZor();
    QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));
    const QStringList lines = mLog;
    QVERIFY(!lines.isEmpty());
    for (const QString& line : lines) {
        for (const char* password : { "Pw1", "Pw2", "operator1", "admin1", "security1" })
            QVERIFY2(!line.contains(QLatin1String(password)), qPrintable(line));
    }
    QVERIFY(lines.filter("Add new user  bob , password  *** , level  User").size() == 1);
}

QTEST_GUILESS_MAIN(TestE2eAccounts)
#include "tst_e2e_accounts.moc"
