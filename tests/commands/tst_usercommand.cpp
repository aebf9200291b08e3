// The user account commands through the interpreter's parse chain, without a
// thread: per line and level what is sent, in order (the user-log row, the
// store, the session worker's copy, the answer), and the account the map then
// holds; the login check that follows the changes; no typed password on the
// debug channel.

#include "chainrecorder.h"
#include "logcapture.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// "bob" exists with a block time; the recorder brings operator, admin and
// security.
void addBob(CommandsManager& cm)
{
    // The row holds name, password, level and block time in seconds since 1970. The block time is
    // not zero on purpose of the checks: it shows that setpass keeps it and that add sets it back
    // to 0.
    cm.onTableReaded({ { "bob", "old", 0, qlonglong(1700000000) } }, "Users");
}

QString accountText(const CommandsManager& cm, const QString& name)
{
    const UserEntry e = cm.account(name);
    // An entry with an empty name means that the map has no such account.
    if (e.name.isEmpty())
        return "none";
    // The arg() call with two strings fills %1 and %2 in one pass, but each later arg() looks for
    // the lowest marker left in the result, the password included. A test password must therefore
    // not contain % followed by a digit; the "%(" used below is no marker.
    return QString("%1 %2 %3 %4").arg(e.name, e.passwd).arg(e.level).arg(e.blockTo);
}

} // namespace

// Each test builds its own recorder, and the tests with rows build one per row, so no account
// change carries over to the next. The rows of lines() and lastSecurityAccount() check two things:
// the messages in their order, and the account as the map holds it afterwards, which shows that a
// refused line changed nothing. The other tests run several lines on one recorder, because there
// the effect of one command on a later login or command is what counts.
class TestUserCommand : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void lastSecurityAccount_data();
    void lastSecurityAccount();
    void replaceAndLogin();
    void deletedUserRunsWithoutLevel();
    void noPasswordOnDebugChannel();
};

void TestUserCommand::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("account"); // the map's account of `name` afterwards

    // "ghost" has no account. It serves both as an unknown sender and as an unknown target.
    const QString op = "operator", adm = "admin", sec = "security", ghost = "ghost";
    const QString bobBefore = "bob old 0 1700000000";
    // Neither of these two answers comes with a user-log row: a line refused by level or not
    // recognised is not logged.
    const QStringList refused { "reply(1,1) Not allowed to a user with this level!" };
    const QStringList unknown { "reply(1,1) Unknown command!" };
    // Errors found after the level check are logged. A line without an address is logged under
    // slot 18, and an address that is turned down under -1.
    const auto error = [](const QString& text, int slot = 18) {
        return QStringList { QString("row %1").arg(slot), "reply(1,1) " + text };
    };
    // The order counts: log row, store, session worker's copy, answer. The last value, the block
    // time, is 0 for each account added.
    const auto added = [](const QString& name, const QString& pw, int level, int slot = 18) {
        return QStringList { QString("row %1").arg(slot),
            QString("save Users [QString:%1,QString:%2,int:%3,int:0]").arg(name, pw).arg(level),
            QString("logins add %1 '%2' %3 0").arg(name, pw).arg(level), "reply(1,1) Command complete" };
    };
    // Nothing is saved to the table as a whole row here; "params" carries only the change. The
    // empty password and the level -1 stand for values that stay as they are, while the session
    // worker's copy gets the full account.
    const auto blocked = [](const QString& pw, int level, qint64 blockTo) {
        return QStringList { "row 18", QString("logins add bob '%1' %2 %3").arg(pw).arg(level).arg(blockTo),
            QString("params bob '' -1 %1").arg(blockTo), "reply(1,1) Command complete" };
    };

    // Form A: add.
    QTest::newRow("add Administrator") << "user add carol Pw1 Administrator" << sec << added("carol", "Pw1", 1)
                                       << "carol" << "carol Pw1 1 0";
    QTest::newRow("add replaces, block time back to 0") << "user add bob Pw2 Security" << sec << added("bob", "Pw2", 2)
                                                        << "bob" << "bob Pw2 2 0";
    // Covers the special characters allowed in a password and a name with a minus, a digit and an
    // underscore. The address is also accepted in lower case, with the same result as no address.
    QTest::newRow("add, password characters")
        << "a18 user add bob-1_x Pw!@#$%()&._,:; User" << sec << added("bob-1_x", "Pw!@#$%()&._,:;", 0)
        << "bob-1_x" << "bob-1_x Pw!@#$%()&._,:; 0 0";
    QTest::newRow("A05 add") << "A05 user add carol Pw1 User" << sec << added("carol", "Pw1", 0, 5) << "carol"
                             << "carol Pw1 0 0";
    QTest::newRow("add, Administrator") << "user add bob Pw1 User" << adm << refused << "bob" << bobBefore;
    QTest::newRow("add, User") << "user add bob Pw1 User" << op << refused << "bob" << bobBefore;
    // A sender without an account is refused like one whose level is too low.
    QTest::newRow("add, no account") << "user add bob Pw1 User" << ghost << refused << "bob" << bobBefore;
    // "admin" is the name of an account, not of a level; levels are written User, Administrator
    // and Security, with their capitals.
    QTest::newRow("add, level admin") << "user add bob Pw1 admin" << sec << error("Error, wrong user level!") << "bob"
                                      << bobBefore;
    QTest::newRow("add, level security") << "user add carol Pw1 security" << sec << error("Error, wrong user level!")
                                         << "carol" << "none";
    // With one word missing, the level name stands in the password's place and no level is left,
    // so the line fails on the level and no account is made.
    QTest::newRow("add, level name as password")
        << "user add carol Administrator" << sec << error("Error, wrong user level!") << "carol" << "none";
    QTest::newRow("add, A19") << "A19 user add carol Pw1 User" << sec << error("Address error!", -1) << "carol"
                              << "none";

    // Form A: del and setpass.
    QTest::newRow("A05 del") << "A05 user del bob" << sec
                             << QStringList { "row 5", "logins remove bob '' 0 0", "delete Users bob",
                                    "reply(1,1) Command complete" }
                             << "bob"
                             << "none";
    // Deleting does not ask whether the account exists: the messages are the same as for a real
    // one, and the answer is still "Command complete".
    QTest::newRow("del without account") << "user del ghost" << sec
                                         << QStringList { "row 18", "logins remove ghost '' 0 0", "delete Users ghost",
                                                "reply(1,1) Command complete" }
                                         << "ghost"
                                         << "none";
    QTest::newRow("del, A19") << "A19 user del bob" << sec << error("Address error!", -1) << "bob" << bobBefore;
    QTest::newRow("del, Administrator") << "user del bob" << adm << refused << "bob" << bobBefore;
    // Only the password changes. The copy for the session worker repeats the old level and block
    // time, and "params" marks both as unchanged with -1.
    QTest::newRow("setpass") << "user setpass bob New1" << sec
                             << QStringList { "row 18", "logins add bob 'New1' 0 1700000000", "params bob 'New1' -1 -1",
                                    "reply(1,1) Command complete" }
                             << "bob"
                             << "bob New1 0 1700000000";
    QTest::newRow("setpass, unknown user") << "user setpass ghost New1" << sec << error("Error, unknown user!")
                                           << "ghost" << "none";
    QTest::newRow("setpass, no password") << "user setpass bob" << sec << error("Error, password is empty!") << "bob"
                                          << bobBefore;
    QTest::newRow("setpass, Administrator") << "user setpass bob New1" << adm << refused << "bob" << bobBefore;

    // Form B.
    QTest::newRow("block") << "user block bob 01.03.2024 12:00:00" << sec << blocked("old", 0, 1709294400) << "bob"
                           << "bob old 0 1709294400";
    // With a date, disable does the same as block. 4070908800 is above 2147483647, so the block
    // time needs more than a signed 32-bit integer on its whole way.
    QTest::newRow("disable with a date") << "A02 user disable bob 01.01.2099 00:00:00" << sec
                                         << QStringList { "row 2", "logins add bob 'old' 0 4070908800",
                                                "params bob '' -1 4070908800", "reply(1,1) Command complete" }
                                         << "bob"
                                         << "bob old 0 4070908800";
    // Without a date the block time becomes 0, which means no block. This holds for both words, so
    // "user block bob" lifts a block too.
    QTest::newRow("disable") << "user disable bob" << sec << blocked("old", 0, 0) << "bob" << "bob old 0 0";
    QTest::newRow("block without a date") << "user block bob" << sec << blocked("old", 0, 0) << "bob" << "bob old 0 0";
    QTest::newRow("block in the past") << "user block bob 02.01.1970 00:00:00" << sec << blocked("old", 0, 86400)
                                       << "bob" << "bob old 0 86400";
    // The moment lies 3653 days before 1970 and would be -315619200; it is raised to 0, so no
    // negative block time gets into the map or the messages.
    QTest::newRow("block before the epoch") << "user block bob 01.01.1960 00:00:00" << sec << blocked("old", 0, 0)
                                            << "bob" << "bob old 0 0";
    // A bad date is answered before the line is logged, so this error comes without a row, unlike
    // those built with error().
    QTest::newRow("block, invalid day") << "user block bob 31.02.2024 12:00:00" << sec
                                        << QStringList { "reply(1,1) Error, date is invalid!" } << "bob" << bobBefore;
    QTest::newRow("block, invalid time") << "user block bob 01.03.2024 24:00:00" << sec
                                         << QStringList { "reply(1,1) Error, date is invalid!" } << "bob" << bobBefore;
    QTest::newRow("block, other format") << "user block bob 2024.03.01 12:00:00" << sec
                                         << QStringList { "reply(1,1) Error, date is invalid!" } << "bob" << bobBefore;
    QTest::newRow("block, unknown user") << "user block ghost 01.01.2099 00:00:00" << sec
                                         << error("Error, unknown user!") << "ghost" << "none";
    // Both the name and the date are bad here. The missing row and the text show that the date is
    // looked at before the account.
    QTest::newRow("block, unknown user, bad date: date first")
        << "user block ghost 31.02.2024 12:00:00" << sec << QStringList { "reply(1,1) Error, date is invalid!" }
        << "ghost" << "none";
    QTest::newRow("block, Administrator") << "user block security 01.01.2099 00:00:00" << adm << refused << "security"
                                          << "security c 2 0";
    QTest::newRow("disable, User") << "user disable bob" << op << refused << "bob" << bobBefore;
    // The address and the level are both bad. The level is checked first, so a user without the
    // right does not learn that the address is wrong.
    QTest::newRow("block, A19, User: level first") << "A19 user block bob" << op << refused << "bob" << bobBefore;
    QTest::newRow("block, A19") << "A19 user block bob" << sec << error("Address error!", -1) << "bob" << bobBefore;

    // Lines of neither form.
    QTest::newRow("date without time") << "user block bob 01.03.2024" << sec << unknown << "bob" << bobBefore;
    QTest::newRow("two blanks in the moment") << "user block bob 01.03.2024  12:00:00" << sec << unknown << "bob"
                                              << bobBefore;
    QTest::newRow("dot in the name") << "user add bo.b Pw1 User" << sec << unknown << "bo.b" << "none";
    QTest::newRow("blank in the password") << "user add carol Pw 1 User" << sec << unknown << "carol" << "none";
    QTest::newRow("minus in the password") << "user add carol P-w User" << sec << unknown << "carol" << "none";
    QTest::newRow("digit in the level") << "user add carol Pw1 User1" << sec << unknown << "carol" << "none";
    // The blank at the end is not trimmed away, so the account is not deleted.
    QTest::newRow("trailing blank") << "user del bob " << sec << unknown << "bob" << bobBefore;
    QTest::newRow("User with a capital") << "User del bob" << sec << unknown << "bob" << bobBefore;
    QTest::newRow("unknown sub-command") << "user remove bob" << sec << unknown << "bob" << bobBefore;
}

void TestUserCommand::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    QFETCH(QString, name);
    QFETCH(QString, account);
    ChainRecorder rec;
    addBob(rec.manager());
    // The line has to run before the account is read. If the messages differ, QCOMPARE leaves the
    // function here and the account is not compared.
    QCOMPARE(rec.parse(line, user), expected);
    QCOMPARE(accountText(rec.manager(), name), account);
}

// No command leaves the controller without a Security account that can log
// in: nobody could manage the accounts or reset the controller any more.
void TestUserCommand::lastSecurityAccount_data()
{
    // Each list holds a name, a password, a level and a block time, in the order of the Users
    // table.
    QTest::addColumn<QList<QVariantList>>("rows"); // beside operator, admin and security
    QTest::addColumn<QStringList>("lockedOut");     // locked by a session after wrong passwords
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("account"); // the map's account "security" afterwards

    // The account as the recorder brings it: password "c", level 2 for Security, no block.
    const QString kept = "security c 2 0";
    const QStringList refused { "reply(1,1) Error, no unblocked Security account would be left!" };
    const QList<QVariantList> none;
    const QStringList noLockout;
    const QList<QVariantList> second { { "sec2", "p", 2, 0 } };
    // The cast is needed because 4070908800 does not fit an int; where the literal is a long, the
    // call to the QVariant constructor would be ambiguous.
    const QList<QVariantList> secondBlocked { { "sec2", "p", 2, qlonglong(4070908800) } };
    // The block time is set but long over, so this account can log in.
    const QList<QVariantList> secondInThePast { { "sec2", "p", 2, qlonglong(86400) } };
    const QStringList delSecurity { "row 18", "logins remove security '' 0 0", "delete Users security",
        "reply(1,1) Command complete" };
    // A lockout shows the same block time as an operator's block till 2099.
    const QStringList security { "security" };
    // The state that the lockout loop in lastSecurityAccount() leaves; a refused command must keep
    // this block time as well.
    const QString locked = "security c 2 4070908800";

    QTest::newRow("del the last") << none << noLockout << "user del security" << refused << kept;
    QTest::newRow("A05 del the last") << none << noLockout << "A05 user del security" << refused << kept;
    // Adding a name that exists replaces its account, so an add with a lower level takes Security
    // away just as a deletion would.
    QTest::newRow("add demotes the last to User") << none << noLockout << "user add security c User" << refused
                                                  << kept;
    QTest::newRow("add demotes the last to Administrator")
        << none << noLockout << "user add security x Administrator" << refused << kept;
    QTest::newRow("block the last") << none << noLockout << "user block security 01.01.2099 00:00:00" << refused
                                    << kept;
    QTest::newRow("disable the last with a date")
        << none << noLockout << "user disable security 01.01.2099 00:00:00" << refused << kept;
    // A second Security account does not help while it is blocked until 2099: nobody could log in
    // with it now.
    QTest::newRow("del the last, other Security blocked")
        << secondBlocked << noLockout << "user del security" << refused << kept;
    QTest::newRow("block the last, other Security blocked")
        << secondBlocked << noLockout << "user block security 01.01.2099 00:00:00" << refused << kept;
    // A lockout after wrong passwords ends by itself: the account still counts.
    QTest::newRow("del the last, locked out") << none << security << "user del security" << refused << locked;
    QTest::newRow("add demotes the last, locked out")
        << none << security << "user add security c User" << refused << locked;
    QTest::newRow("block the last, locked out")
        << none << security << "user block security 01.01.2099 00:00:00" << refused << locked;
    QTest::newRow("del the last, other Security blocked, locked out")
        << secondBlocked << security << "user del security" << refused << locked;

    // With a usable second account even the account that sends the command may be deleted.
    QTest::newRow("del, another Security left") << second << noLockout << "user del security" << delSecurity
                                                << "none";
    // The block time is compared with the present, not with 0: 86400 is the second day of 1970.
    QTest::newRow("del, other Security's block is over")
        << secondInThePast << noLockout << "user del security" << delSecurity << "none";
    // The second account shows a block time in 2099 here too, but from a lockout, so it counts and
    // the deletion goes through.
    QTest::newRow("del, other Security locked out")
        << second << QStringList { "sec2" } << "user del security" << delSecurity << "none";
    // A block that is already over keeps nobody out, so it is allowed even for the last account
    // and stored as given.
    QTest::newRow("block the last in the past") << none << noLockout << "user block security 02.01.1970 00:00:00"
                                                << QStringList { "row 18", "logins add security 'c' 2 86400",
                                                       "params security '' -1 86400", "reply(1,1) Command complete" }
                                                << "security c 2 86400";
    // Replacing the account with the same level leaves a Security account, so the password may be
    // changed this way. The block time starts again at 0.
    QTest::newRow("add keeps the last Security")
        << none << noLockout << "user add security New1 Security"
        << QStringList { "row 18", "save Users [QString:security,QString:New1,int:2,int:0]",
               "logins add security 'New1' 2 0", "reply(1,1) Command complete" }
        << "security New1 2 0";
    QTest::newRow("setpass of the last") << none << noLockout << "user setpass security New1"
                                         << QStringList { "row 18", "logins add security 'New1' 2 0",
                                                "params security 'New1' -1 -1", "reply(1,1) Command complete" }
                                         << "security New1 2 0";
    QTest::newRow("unblock the other Security")
        << secondBlocked << noLockout << "user disable sec2"
        << QStringList { "row 18", "logins add sec2 'p' 2 0", "params sec2 '' -1 0", "reply(1,1) Command complete" }
        << kept;
    // Disable without a date ends a lockout at once: the block time goes from 4070908800 to 0.
    QTest::newRow("unblock the last, locked out") << none << security << "user disable security"
                                                  << QStringList { "row 18", "logins add security 'c' 2 0",
                                                         "params security '' -1 0", "reply(1,1) Command complete" }
                                                  << kept;
    // The tag is part of the test: lastSecurityAccount() runs a row as "admin" when its tag starts
    // with "Administrator". Renaming the row would run it as "security" and change the answer.
    QTest::newRow("Administrator del: level first")
        << none << noLockout << "user del security"
        << QStringList { "reply(1,1) Not allowed to a user with this level!" } << kept;
}

void TestUserCommand::lastSecurityAccount()
{
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QStringList, lockedOut);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QFETCH(QString, account);
    ChainRecorder rec;
    // The rows are added to the recorder's accounts and do not replace them. This has to come
    // before the lockouts, which may name an account from these rows.
    rec.manager().onTableReaded(rows, "Users");
    // The empty password and the level -1 leave both as they are; only the block time changes, as
    // after too many wrong passwords.
    for (const QString& name : lockedOut)
        rec.manager().onSetUserParams(3, name, QString(), -1, 4070908800);
    const QString user = QString(QTest::currentDataTag()).startsWith("Administrator") ? "admin" : "security";
    QCOMPARE(rec.parse(line, user), expected);
    QCOMPARE(accountText(rec.manager(), "security"), account);
}

void TestUserCommand::replaceAndLogin()
{
    ChainRecorder rec;
    CommandsManager& cm = rec.manager();
    QList<QVariantList> results;
    // No thread is involved, so the slot runs directly inside onLogin() and the results are
    // complete when that call returns.
    QObject::connect(&cm, &CommandsManager::sLoginResult, &cm,
                     [&results](qintptr, QString sData, bool ok, qlonglong blockTo, int level) {
                         results << QVariantList { sData, ok, blockTo, level };
                     });
    // A login takes two steps, first the name (0), then the password (1), so results holds the
    // answer to the name at index 0 and to the password at index 1. It is cleared first, so that a
    // call sees only its own answers.
    const auto login = [&](const QString& name, const QString& password) {
        results.clear();
        cm.onLogin(9, name, name, 0);
        cm.onLogin(9, password, name, 1);
        return results;
    };

    // bob is not added beforehand here: he must be unknown until the add command below has run.
    QCOMPARE(login("bob", "Pw1").value(0).value(1).toBool(), false);
    rec.parse("user add bob Pw1 Administrator", "security");
    // Both steps report the new level 1. The plain 0 equals the 64-bit block time because QVariant
    // compares numbers by value.
    QCOMPARE(login("bob", "Pw1"), (QList<QVariantList> { { "bob", true, 0, 1 }, { "Pw1", true, 0, 1 } }));
    rec.parse("user add bob Pw2 User", "security");
    // The replaced password must fail at once, without a restart or a new reading of the table.
    QCOMPARE(login("bob", "Pw1").value(1), (QVariantList { "Pw1", false, 0, 0 }));
    QCOMPARE(login("bob", "Pw2").value(1), (QVariantList { "Pw2", true, 0, 0 }));
    rec.parse("user block bob 01.01.2099 00:00:00", "security");
    // The name is still accepted while the account is blocked; the block shows only in the time
    // reported with it. A caller has to look at both values.
    QCOMPARE(login("bob", "Pw2").value(0), (QVariantList { "bob", true, qlonglong(4070908800), 0 }));
    rec.parse("user disable bob", "security");
    QCOMPARE(login("bob", "Pw2").value(0), (QVariantList { "bob", true, 0, 0 }));
    rec.parse("user setpass bob Pw3", "security");
    QCOMPARE(login("bob", "Pw3").value(1), (QVariantList { "Pw3", true, 0, 0 }));
    rec.parse("user del bob", "security");
    // After the deletion the name step fails too, and both answers carry block time 0 and level 0.
    QCOMPARE(login("bob", "Pw3"), (QList<QVariantList> { { "bob", false, 0, 0 }, { "Pw3", false, 0, 0 } }));
}

// A session whose account is deleted runs on without a level.
void TestUserCommand::deletedUserRunsWithoutLevel()
{
    ChainRecorder rec;
    // Proves first that the line is allowed, so that the refusal below can only come from the
    // deletion.
    QCOMPARE(rec.parse("set channelTags 1 x", "admin").last(), QString("reply(1,1) Command complete"));
    QCOMPARE(rec.parse("user del admin", "security").last(), QString("reply(1,1) Command complete"));
    // The same line from the same name is refused now: the level is looked up in the map for each
    // line and not remembered from earlier ones.
    QCOMPARE(rec.parse("set channelTags 1 x", "admin"),
             QStringList { "reply(1,1) Not allowed to a user with this level!" });
}

void TestUserCommand::noPasswordOnDebugChannel()
{
    // The text has to consist of characters allowed in a password. Otherwise the first line would
    // not be recognised and the path that stores an account would not be covered.
    const QString secret = "s3cret!";
    // Set up before the recorder, so that the messages from the recorder's start are captured as
    // well.
    LogCapture log(false);
    ChainRecorder rec;
    addBob(rec.manager());
    // The lines end in different places: stored, wrong level, password changed, address turned
    // down, not recognised because of an extra word, level missing. Each could print the typed
    // text on a path of its own.
    for (const QString& line : { "user add carol " + secret + " Administrator", "user add carol " + secret + " admin",
                                 "user setpass bob " + secret, "A19 user setpass bob " + secret,
                                 "user add carol " + secret + " x User", "user add carol " + secret }) {
        rec.parse(line, "security");
        // The second run as "admin" covers the refusal by level for the same text.
        rec.parse(line, "admin");
    }
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(secret), qPrintable(line));
    // These checks keep the loop above from passing on an empty log: the messages must have been
    // written, with *** in the password's place. The double blanks are part of the text, since
    // qDebug() puts a blank between its items in addition to those in the strings.
    QVERIFY(log.contains("Add new user  carol , password  *** , level  Administrator"));
    QVERIFY(log.contains("Wrong user level  admin"));
    QVERIFY(log.contains("text command, slot   slotNum  type user  cmd  setpass"));
}

QTEST_GUILESS_MAIN(TestUserCommand)
#include "tst_usercommand.moc"
