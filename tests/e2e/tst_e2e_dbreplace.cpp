// The database file replaced on disk while the controller runs: between two
// requests another file is renamed into the place of "ssu.db". The next
// "get log" shows the rows of the new file, a tag set afterwards is stored
// in the new file, and it is there after a restart. The accounts and tags
// of the new file are those the controller holds from then on, also when no
// request comes: an account the new file lacks neither logs in nor takes a
// change, and the new file's own account logs in. Changes kept behind
// another program's write lock meet the new file: the controller shows them
// over the new file's own rows, and the new file holds them, without a
// restart. A card event after the replacement is sent with the level the
// new file gives it, also when the new file has no level for it at all. A
// new file whose user log and tag table name their columns otherwise takes
// a login's and a change's rows under its own names.

#include "busframes.h"
#include "e2eshelf.h"
#include "ptybus.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {

// A shelf with `inventory` (one BM card unless given) and, beside its
// "ssu.db", the file that is renamed into its place later: "ssu.db.new", a
// copy changed by `sql`.
struct Replacement {
    Sandbox sandbox;
    quint16 port = 0;
    QString db;
    QString fresh;

    // What failed, or nothing.
    QString prepare(const QString& sql, const QByteArray& inventory = R"([{"slot":"A18","cardType":"CardBM"}])")
    {
        if (!e2e::prepareShelf(sandbox, inventory, port, loopback::E2eDbReplace))
            return "the shelf not prepared";
        db = sandbox.appDir() + "/ssu.db";
        fresh = db + ".new";
        if (!QFile::copy(db, fresh))
            return "no copy of the database";
        bool ok = false;
        dbtest::sqlite(fresh, sql, &ok);
        return ok ? QString() : QString("the copy not changed");
    }
    // The new file renamed into the place of the running one.
    bool renameIn() const
    {
        return std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(db).constData()) == 0;
    }
    // `zor` started in emulator mode, `op` logged in as `user`.
    bool startLoggedIn(ZorProcess& zor, OperatorClient& op, const QByteArray& user, const QByteArray& password)
    {
        if (!zor.start({ "emul" }))
            return false;
        if (e2e::logInAs(zor, op, port, user, password))
            return true;
        qWarning("%s", qPrintable(zor.lines().join('\n')));
        return false;
    }
};

// Asks `line` until its answer holds `wanted` (the workers take a new file's
// tables a moment after the store sent them), 10 s at most; the last answer.
QByteArray askUntil(OperatorClient& op, const QByteArray& prompt, const QByteArray& line, const QByteArray& wanted)
{
    QByteArray answer;
    QElapsedTimer asking;
    asking.start();
    while (!answer.contains(wanted) && asking.elapsed() < 10000) {
        op.sendLine(line);
        answer = op.readUntil(prompt, 10000);
    }
    return answer;
}

} // namespace

class TestE2eDbReplace : public QObject {
    Q_OBJECT
private slots:
    void replacedFileIsFollowed();
    void replacedFileAccountsAndTagsAreHeld();
    void replacedFileMeetsHeldChanges();
    void replacedFileEventLevels_data();
    void replacedFileEventLevels();
    void fileMovedAwayReadsSayNotRead();
    void replacedFileNamesColumnsOtherwise();
};

void TestE2eDbReplace::replacedFileIsFollowed()
{
    Replacement r;
    // The new file: the same settings, and a card event of its own.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString prepared
        = r.prepare(QString("INSERT INTO EventLog VALUES (%1, %1, 18, 9, 77, -1, 'from the new file');").arg(now));
    QVERIFY2(prepared.isEmpty(), qPrintable(prepared));

    const QByteArray P = "admin@SSU-> ";
    {
        ZorProcess zor(r.sandbox);
        OperatorClient admin;
        QVERIFY(r.startLoggedIn(zor, admin, "admin", "admin1"));
        admin.sendLine("set channelTags 3 before");
        QVERIFY(admin.readUntil("Command complete\r\n" + P, 10000).size() > 0);
        // The answer to the set and nothing after it: the next reply is the
        // get's (the tag event's line, sent once the card is known, may come
        // before it).
        admin.sendLine("get log");
        const QByteArray before = e2e::readPastTraps(admin, P, 10000);
        QVERIFY2(before.startsWith("get log\r\n"), before.constData());
        QVERIFY(!before.contains("from the new file"));

        QVERIFY(r.renameIn());
        admin.sendLine("get log");
        const QByteArray log = admin.readUntil(P, 10000);
        if (!log.contains(", 18, 9, 77, -1, from the new file\r\n"))
            e2e::traceLogTail(zor, "the new file's row not shown");
        QVERIFY2(log.contains(", 18, 9, 77, -1, from the new file\r\n"), log.constData());
        admin.sendLine("set channelTags 3 after");
        QVERIFY(admin.readUntil("Command complete\r\n" + P, 10000).size() > 0);
        admin.close();
        QVERIFY_STOPS(zor);
        QTRY_COMPARE(zor.countLines("CDatabase the database file was replaced on disk"), 1);
    }
    QCOMPARE(dbtest::sqliteRows(r.db, "SELECT idx, tag FROM TagsChans;"), QStringList { "3|after" });
    QCOMPARE(dbtest::sqlite(r.db, "PRAGMA integrity_check;"), QString("ok"));

    // Started again on the new file: the tag set after the replacement.
    ZorProcess zor(r.sandbox);
    OperatorClient admin;
    QVERIFY(r.startLoggedIn(zor, admin, "admin", "admin1"));
    // The tag tables reach the interpreter a moment after the server
    // listens: asked until they have (10 s at most).
    const QByteArray tags = askUntil(admin, P, "get channelTags 3", "\r\nafter\r\n");
    QVERIFY2(tags.contains("get channelTags 3\r\n") && tags.contains("\r\nafter\r\n"), tags.constData());
    admin.close();
    QVERIFY_STOPS(zor);
}

void TestE2eDbReplace::replacedFileAccountsAndTagsAreHeld()
{
    Replacement r;
    // The new file: without "operator", with an account and a tag of its own.
    const QString prepared = r.prepare(
        "DELETE FROM Users WHERE name = 'operator';"
        "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('newcomer', 'newcomer1', 0, 0);"
        "CREATE TABLE IF NOT EXISTS TagsChans (idx INT, tag TEXT);"
        "INSERT INTO TagsChans VALUES (4, 'fresh');");
    QVERIFY2(prepared.isEmpty(), qPrintable(prepared));

    const QByteArray P = "security@SSU-> ";
    ZorProcess zor(r.sandbox);
    OperatorClient security;
    QVERIFY(r.startLoggedIn(zor, security, "security", "security1"));
    security.sendLine("get channelTags 4");
    QVERIFY(!security.readUntil(P, 10000).contains("fresh"));

    QVERIFY(r.renameIn());
    // No request: the store finds the new file by itself and sends its tables.
    QVERIFY2(zor.waitForLine("CDatabase tables read again", 10000), qPrintable(zor.lines().join('\n')));
    // The interpreter takes the tables a moment after the store sent them:
    // asked until it has (10 s at most).
    const QByteArray tags = askUntil(security, P, "get channelTags 4", "\r\nfresh\r\n");
    QVERIFY2(tags.contains("\r\nfresh\r\n"), tags.constData());

    // The accounts listed are the new file's.
    security.sendLine("get userslist");
    const QByteArray accounts = security.readUntil(P, 10000);
    QVERIFY2(accounts.contains("\r\nnewcomer, ") && !accounts.contains("\r\noperator, "), accounts.constData());

    security.sendLine("user setpass operator NewPw1");
    const QByteArray setpass = security.readUntil(P, 10000);
    QVERIFY2(setpass.contains("Error, unknown user!") && !setpass.contains("Command complete"), setpass.constData());

    OperatorClient gone;
    QVERIFY(gone.connectTo(r.port));
    QVERIFY(!gone.readUntil("Login: ").isEmpty());
    gone.sendLine("operator");
    QVERIFY(!gone.readUntil("Unknown login!\r\nLogin: ").isEmpty());
    gone.close();

    OperatorClient newcomer;
    QVERIFY2(e2e::logInAs(zor, newcomer, r.port, "newcomer", "newcomer1"), qPrintable(zor.lines().join('\n')));
    newcomer.close();
    security.close();
    QVERIFY_STOPS(zor);
    QCOMPARE(dbtest::sqliteRows(r.db, "SELECT name FROM Users WHERE name IN ('operator', 'newcomer');"),
             QStringList { "newcomer" });
    QCOMPARE(dbtest::sqlite(r.db, "PRAGMA integrity_check;"), QString("ok"));
}

void TestE2eDbReplace::replacedFileMeetsHeldChanges()
{
    Replacement r;
    // The new file: an account and a tag of its own.
    const QString prepared = r.prepare("INSERT INTO Users (name, passwd, level, blockTo) "
                                       "VALUES ('newcomer', 'newcomer1', 0, 0);"
                                       "CREATE TABLE IF NOT EXISTS TagsChans (idx INT, tag TEXT);"
                                       "INSERT INTO TagsChans VALUES (4, 'fresh');");
    QVERIFY2(prepared.isEmpty(), qPrintable(prepared));

    const QByteArray NotStored = "Error, change in effect but not stored yet!\r\n";
    const QByteArray PA = "admin@SSU-> ";
    const QByteArray PS = "security@SSU-> ";
    ZorProcess zor(r.sandbox);
    OperatorClient admin;
    OperatorClient security;
    QVERIFY(r.startLoggedIn(zor, admin, "admin", "admin1"));
    QVERIFY2(e2e::logInAs(zor, security, r.port, "security", "security1"), qPrintable(zor.lines().join('\n')));

    // Another program holds the write lock of the running file (it waits
    // out a write of the controller's that holds the lock at that moment).
    dbtest::ShellTransaction locker(r.db, "BEGIN IMMEDIATE;");
    QVERIFY(locker.held());

    admin.sendLine("set channelTags 5 held");
    const QByteArray tag = admin.readUntil(NotStored + PA, 20000);
    QVERIFY2(tag.contains("set channelTags 5 held\r\n"), tag.constData());
    security.sendLine("user add heldusr Pw1 User");
    const QByteArray user = security.readUntil(NotStored + PS, 20000);
    QVERIFY2(user.contains("user add heldusr Pw1 User\r\n"), user.constData());

    QVERIFY(r.renameIn());
    // A read at once, so that the store meets the new file at a request.
    admin.sendLine("get log");
    QVERIFY(!admin.readUntil(PA, 10000).isEmpty());
    QVERIFY2(zor.waitForLine("CDatabase tables read again", 10000), qPrintable(zor.lines().join('\n')));

    // Shown by the running controller: the new file's tag and the held one,
    // the new file's account and the held one.
    QVERIFY(askUntil(admin, PA, "get channelTags 4", "\r\nfresh\r\n").contains("\r\nfresh\r\n"));
    const QByteArray tags = askUntil(admin, PA, "get channelTags 5", "\r\nheld\r\n");
    QVERIFY2(tags.contains("get channelTags 5\r\n") && tags.contains("\r\nheld\r\n"), tags.constData());
    const QByteArray users = askUntil(security, PS, "get userslist", "heldusr, User, ");
    QVERIFY2(users.contains("heldusr, User, ") && users.contains("newcomer, User, "), users.constData());
    // And held by the new file.
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(r.db, "SELECT idx, tag FROM TagsChans ORDER BY rowid;"),
                              (QStringList { "4|fresh", "5|held" }), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        dbtest::sqliteRows(r.db, "SELECT name, level FROM Users WHERE name IN ('heldusr', 'newcomer') ORDER BY name;"),
        (QStringList { "heldusr|0", "newcomer|0" }), 20000);

    QVERIFY(locker.release());
    admin.close();
    security.close();
    QVERIFY_STOPS(zor);
    QCOMPARE(dbtest::sqlite(r.db, "PRAGMA integrity_check;"), QString("ok"));
}

// The running file makes the output card's "AFC loop fault 2" (202) a MAJOR
// alarm. The new file gives it another level, or none, which makes it
// CRITICAL; the fault raised after the replacement is sent with that level.
void TestE2eDbReplace::replacedFileEventLevels_data()
{
    QTest::addColumn<QString>("sql"); // makes the new file from the running one
    QTest::addColumn<QByteArray>("listed"); // its 202 line in "get eve CardOutput", if any
    QTest::addColumn<QByteArray>("level"); // the level the fault is sent with

    QTest::newRow("level changed") << "UPDATE EventLevels SET level = 2 WHERE id = 202 AND type = 3;"
                                   << QByteArray("\r\n202, AFC loop fault 2, MINOR\r\n") << QByteArray("MINOR");
    QTest::newRow("no level") << "DELETE FROM EventLevels WHERE id = 202 AND type = 3;" << QByteArray()
                              << QByteArray("CRITICAL");
}

void TestE2eDbReplace::replacedFileEventLevels()
{
    QFETCH(QString, sql);
    QFETCH(QByteArray, listed);
    QFETCH(QByteArray, level);

    Replacement r;
    const QString prepared
        = r.prepare(sql, R"([{"slot":"A10","cardType":"CardOutput"},{"slot":"A18","cardType":"CardBM"}])");
    QVERIFY2(prepared.isEmpty(), qPrintable(prepared));

    const QByteArray P = "operator@SSU-> ";
    ZorProcess zor(r.sandbox);
    OperatorClient op;
    PtyBus bus(r.sandbox);
    QVERIFY(e2e::startShelf(zor, op, r.port, bus));
    // The end of the first pass: the output card, silent so far, is missing.
    const QByteArray missing = "TRAP, A10, CardOutput, Card removed, 1, MAJOR\r\n";
    QVERIFY2(!op.readUntil(missing, 15000).isEmpty(), op.takeAll().constData());
    op.sendLine("get eve CardOutput");
    const QByteArray before = op.readUntil(P, 10000);
    QVERIFY2(before.contains("\r\n202, AFC loop fault 2, MAJOR\r\n"), before.constData());

    QVERIFY(r.renameIn());
    QVERIFY2(zor.waitForLine("CDatabase tables read again", 10000), qPrintable(zor.lines().join('\n')));
    // The listing goes from the card bus worker to the store and back, so
    // its answer comes after the worker has taken the new file's tables,
    // which the store sent before it read the listing.
    op.sendLine("get eve CardOutput");
    const QByteArray after = op.readUntil(P, 10000);
    QVERIFY2(after.startsWith("get eve CardOutput\r\n"), after.constData());
    if (listed.isEmpty())
        QVERIFY2(!after.contains("\r\n202, "), after.constData());
    else
        QVERIFY2(after.contains(listed), after.constData());

    // The output card arrives with its AFC fault 2 (and without fault 1).
    QVERIFY(bus.write(QByteArray::fromHex("7706060A040101BC")));
    const QByteArray endAfc1 = "TRAP, A10, CardOutput, END AFC loop fault 1, 201, MAJOR\r\n";
    const QByteArray arrival = op.readUntil(endAfc1, 10000);
    QVERIFY2(!arrival.isEmpty(), op.takeAll().constData());
    const QString fault = "TRAP, A10, CardOutput, AFC loop fault 2, 202, " + QString::fromLatin1(level);
    QVERIFY2(e2e::trapsOf(arrival, "A10").contains(fault), arrival.constData());
    op.sendLine("A10 get ala");
    const QByteArray alarms = op.readUntil(P, 10000);
    QVERIFY2(alarms.contains(", A10, CardOutput, AFC loop fault 2, 202, " + level), alarms.constData());

    op.close();
    QVERIFY_STOPS(zor);
}

// The file moved away: a log read and an event-level read each answer with
// the line that says so, in the form of their answers; moved back, both
// read again.
void TestE2eDbReplace::fileMovedAwayReadsSayNotRead()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port, loopback::E2eDbReplace));
    const QString db = sandbox.appDir() + "/ssu.db";
    const QString away = db + ".away";

    const QByteArray P = "admin@SSU-> ";
    static const QRegularExpression time("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ");
    const auto ask = [&](OperatorClient& op, const QByteArray& line) {
        op.sendLine(line);
        return QString::fromUtf8(op.readUntil(P, 10000)).replace(time, "<T>, ").toUtf8();
    };
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    OperatorClient admin;
    QVERIFY2(e2e::logInAs(zor, admin, port, "admin", "admin1"), qPrintable(zor.lines().join('\n')));
    const QByteArray listed = ask(admin, "get eve CardBM");
    QVERIFY2(listed.contains("\r\n511, User login, NOT_ALARM\r\n"), listed.constData());

    QCOMPARE(std::rename(QFile::encodeName(db).constData(), QFile::encodeName(away).constData()), 0);
    const QByteArray log = ask(admin, "get log");
    QVERIFY2(log.contains("\r\nError, log not read!\r\n"), log.constData());
    QCOMPARE(ask(admin, "get eve CardBM"),
             "get eve CardBM\r\n<T>, ZOR-003, SSU\r\nError, event levels not read!\r\n\r\n" + P);

    QCOMPARE(std::rename(QFile::encodeName(away).constData(), QFile::encodeName(db).constData()), 0);
    QCOMPARE(ask(admin, "get eve CardBM"), listed);
    admin.close();
    QVERIFY_STOPS(zor);
}

void TestE2eDbReplace::replacedFileNamesColumnsOtherwise()
{
    Replacement r;
    const QString prepared = r.prepare(
        "ALTER TABLE UserLog RENAME COLUMN kind TO flag; ALTER TABLE UserLog RENAME COLUMN command TO text;"
        "CREATE TABLE IF NOT EXISTS TagsChans (idx INT, tag TEXT);"
        "ALTER TABLE TagsChans RENAME COLUMN idx TO position; ALTER TABLE TagsChans RENAME COLUMN tag TO label;");
    QVERIFY2(prepared.isEmpty(), qPrintable(prepared));

    const QByteArray P = "admin@SSU-> ";
    ZorProcess zor(r.sandbox);
    OperatorClient before;
    QVERIFY(r.startLoggedIn(zor, before, "admin", "admin1"));
    // Answered once its rows are stored, and the login's before them: all
    // in the file before.
    before.sendLine("set channelTags 3 before");
    QVERIFY(before.readUntil("Command complete\r\n" + P, 10000).size() > 0);
    QVERIFY(r.renameIn());
    QVERIFY2(zor.waitForLine("CDatabase tables read again", 10000), qPrintable(zor.lines().join('\n')));
    OperatorClient admin;
    QVERIFY2(e2e::logInAs(zor, admin, r.port, "admin", "admin1"), qPrintable(zor.lines().join('\n')));
    admin.sendLine("set channelTags 3 renamed");
    QVERIFY(admin.readUntil("Command complete\r\n" + P, 10000).size() > 0);
    admin.close();
    before.close();
    QVERIFY_STOPS(zor);
    QCOMPARE(zor.countLines("Insert error"), 0);
    QCOMPARE(dbtest::sqliteRows(r.db, "SELECT user, text FROM UserLog WHERE user = 'admin' AND (text LIKE 'Login %' OR text LIKE 'set %') "
                                     "ORDER BY rowid;"),
             (QStringList { "admin|Login success, username admin", "admin|set channelTags 3 renamed" }));
    QCOMPARE(dbtest::sqliteRows(r.db, "SELECT position, label FROM TagsChans;"), QStringList { "3|renamed" });
    QCOMPARE(dbtest::sqlite(r.db, "PRAGMA integrity_check;"), QString("ok"));
}

QTEST_GUILESS_MAIN(TestE2eDbReplace)
#include "tst_e2e_dbreplace.moc"
