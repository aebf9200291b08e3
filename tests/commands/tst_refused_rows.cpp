// The interpreter and the store, wired as the controller wires them, on a
// database file that refuses some rows by constraints of its own (a CHECK on
// the tags, the accounts or the user log). A change whose row the file
// refuses is told not stored, the log says how many rows the file did not
// take, and the interpreter's memory keeps what the file holds, also when
// both start again on the file. And a database file renamed in while the
// interpreter changes tags: the tables it takes after the store read them
// miss none of the changes it made meanwhile.

#include "cdatabase.h"
#include "commandsmanager.h"
#include "dbtest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace dbtest;

class TestRefusedRows : public QObject {
    Q_OBJECT
private slots:
    void refusedRowKeepsMemoryWithTheFile_data();
    void refusedRowKeepsMemoryWithTheFile();
    void changesAfterTheReadOfAReplacedFile();
};

namespace {

// The interpreter in the test's thread and a store in its own on `path`.
struct Wired {
    CDatabase store;
    CommandsManager cm { CommandsManager::WithoutThread {} };
    QSignalSpy verdicts { &cm, &CommandsManager::sStored };
    QSignalSpy held { &cm, &CommandsManager::sendStoredResult };

    explicit Wired(const QString& path)
        : store(path)
    {
        store.setRetryMs(50);
        cm.onStarted();
        QObject::connect(&store, &CDatabase::sTableReaded, &cm, &CommandsManager::onTableReaded);
        QObject::connect(&store, &CDatabase::sFileReplaced, &cm, &CommandsManager::onFileReplaced);
        QObject::connect(&store, &CDatabase::sChangesHeld, &cm, &CommandsManager::onChangesHeld);
        QObject::connect(&store, &CDatabase::sTableResent, &cm, &CommandsManager::onTableResent);
        QObject::connect(&store, &CDatabase::sStored, &cm, &CommandsManager::onStored);
        QObject::connect(&cm, &CommandsManager::sSaveTable, &store, &CDatabase::onSaveTable);
        QObject::connect(&cm, &CommandsManager::sDeleteFromTable, &store, &CDatabase::onDeleteFromTable);
        QObject::connect(&cm, &CommandsManager::sSetUserParams, &store, &CDatabase::onSetUserParams);
        QObject::connect(&cm, &CommandsManager::sStoreMark, &store, &CDatabase::onStoreMark);
        QSignalSpy started(&store, &CDatabase::sStartupTablesSent);
        store.start();
        QTest::qWaitFor([&] { return !started.isEmpty(); }, 20000);
        runIn(&store, [] {});
        QCoreApplication::processEvents();
    }

    // The verdict the store gave the ticket of the answer held for `line`:
    // "stored", "refused", or empty while none came.
    QString verdictOf(const QString& line) const
    {
        qulonglong ticket = 0;
        for (const QList<QVariant>& args : held) {
            if (args.at(2).toString() == line)
                ticket = args.at(1).toULongLong();
        }
        if (ticket == 0)
            return QStringLiteral("no held answer");
        QString verdict;
        for (const QList<QVariant>& args : verdicts) {
            if (args.at(0).toULongLong() == ticket && !args.at(1).toBool())
                return QStringLiteral("refused");
            if (args.at(0).toULongLong() >= ticket && args.at(1).toBool())
                verdict = QStringLiteral("stored");
        }
        return verdict;
    }
};

// Renames `from` over `to`, as a tool that replaces the file does.
bool moveOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

void TestRefusedRows::refusedRowKeepsMemoryWithTheFile_data()
{
    QTest::addColumn<QString>("constraint");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("table");
    // The tag the file holds at index 6, and the accounts named "bob", after.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("bob");

    const QString tagCheck = "DROP TABLE TagsChans; CREATE TABLE TagsChans (idx INT, tag TEXT CHECK(length(tag) <= 12));"
                             "INSERT INTO TagsChans VALUES (6, 'before');";
    QTest::newRow("a tag over the tags' CHECK")
        << tagCheck << "admin" << "set channelTags 6 abcdefghijklmnopqrstuvwxyz0123456789" << "TagsChans"
        << "before" << false;
    QTest::newRow("a tag within it") << tagCheck << "admin" << "set channelTags 6 shelf-7" << QString() << "shelf-7"
                                     << false;
    QTest::newRow("an account over the accounts' CHECK")
        << "DROP TABLE Users; CREATE TABLE Users (name TEXT CHECK(length(name) >= 4), passwd TEXT, level INTEGER,"
           " blockTo INTEGER);"
        << "security" << "user add bob Passw0rd1 Administrator" << "Users" << QString() << false;
    QTest::newRow("an account a trigger drops unsaid")
        << "CREATE TRIGGER users_drop BEFORE INSERT ON Users WHEN NEW.name = 'bob' "
           "BEGIN SELECT RAISE(IGNORE); END;"
        << "security" << "user add bob Passw0rd1 Administrator" << "Users" << QString() << false;
    QTest::newRow("a user-log row over its CHECK")
        << "DROP TABLE UserLog; CREATE TABLE UserLog (sectime INTEGER, slot INTEGER, user TEXT, kind INTEGER,"
           " address TEXT, command TEXT CHECK(length(command) <= 20));"
        << "admin" << "set channelTags 6 long-enough-line" << "UserLog" << "long-enough-line" << false;
}

// The line's answer, the interpreter's memory, the file and the log line,
// then the same after both start again on the file.
void TestRefusedRows::refusedRowKeepsMemoryWithTheFile()
{
    QFETCH(QString, constraint);
    QFETCH(QString, user);
    QFETCH(QString, line);
    QFETCH(QString, table);
    QFETCH(QString, tag);
    QFETCH(bool, bob);

    DbCopy db;
    bool ok = db.isValid();
    if (ok)
        db.exec(constraint + "DELETE FROM Users; INSERT INTO Users VALUES ('admin', 'admin1', 1, 0);"
                             "INSERT INTO Users VALUES ('security', 'sec1', 2, 0);",
                &ok);
    QVERIFY(ok);
    {
        LogCapture log;
        Wired wired(db.path());
        QCOMPARE(wired.cm.tags(0).value(6), table == "TagsChans" || tag == "shelf-7" ? QString("before") : QString());
        wired.cm.onParseData(line, 9, user, "10.0.0.5");
        QTRY_VERIFY_WITH_TIMEOUT(!wired.verdictOf(line).isEmpty(), 20000);
        QCOMPARE(wired.verdictOf(line), table.isEmpty() ? QString("stored") : QString("refused"));
        runIn(&wired.store, [] {});
        QCoreApplication::processEvents();
        QCOMPARE(log.linesContaining("CDatabase rows the file did not take:"),
                 table.isEmpty() ? QStringList()
                                 : QStringList { "CDatabase rows the file did not take: " + table + " 1" });
        // Memory holds what the file holds.
        if (!tag.isEmpty() || table == "TagsChans")
            QCOMPARE(wired.cm.tags(0).value(6), tag);
        QCOMPARE(wired.cm.account("bob").name == "bob", bob);
    }
    QCOMPARE(db.rows("SELECT tag FROM TagsChans WHERE idx = 6 ORDER BY rowid DESC LIMIT 1;"),
             tag.isEmpty() ? QStringList() : QStringList { tag });
    QCOMPARE(db.rows("SELECT name FROM Users WHERE name = 'bob';"), bob ? QStringList { "bob" } : QStringList());
    QCOMPARE(db.rows("SELECT count(*) FROM UserLog WHERE command LIKE 'set channelTags%' OR command LIKE 'user add%';"),
             QStringList { table == "UserLog" ? "0" : "1" });

    // Started again on the file: the same.
    Wired again(db.path());
    if (!tag.isEmpty() || table == "TagsChans")
        QCOMPARE(again.cm.tags(0).value(6), tag);
    QCOMPARE(again.cm.account("bob").name == "bob", bob);
}

// The store reads a replaced file's tables, and the interpreter, before it
// takes them, makes changes of its own: a burst of tags and an account. The
// store's reading is done (its line said) and its tables wait in the
// interpreter's queue when the lines run. Each change is answered stored,
// in the file, and in memory once the tables are taken.
void TestRefusedRows::changesAfterTheReadOfAReplacedFile()
{
    DbCopy db;
    bool ok = db.isValid();
    if (ok)
        db.exec("DELETE FROM Users; INSERT INTO Users VALUES ('admin', 'admin1', 1, 0);"
                "INSERT INTO Users VALUES ('security', 'sec1', 2, 0);",
                &ok);
    QVERIFY(ok);
    DbCopy fresh;
    ok = fresh.isValid();
    if (ok)
        fresh.exec("DELETE FROM Users; INSERT INTO Users VALUES ('admin', 'admin1', 1, 0);"
                   "INSERT INTO Users VALUES ('security', 'sec1', 2, 0);"
                   "INSERT INTO TagsChans VALUES (1, 'fresh');",
                   &ok);
    const QString moved = db.dir() + "/ssu.db.new";
    QVERIFY(ok && QFile::copy(fresh.path(), moved));

    LogCapture log;
    Wired wired(db.path());
    wired.cm.onParseData("set channelTags 2 old-file", 9, "admin", "10.0.0.5");
    QTRY_COMPARE_WITH_TIMEOUT(wired.verdictOf("set channelTags 2 old-file"), QString("stored"), 20000);

    QVERIFY(moveOver(moved, db.path()));
    // The store finds the new file by itself; its tables are read and sent
    // while this thread, the interpreter's, takes nothing.
    QElapsedTimer waited;
    waited.start();
    while (log.count("CDatabase tables read again") == 0 && waited.elapsed() < 30000)
        QThread::msleep(5);
    QCOMPARE(log.count("CDatabase tables read again"), 1);
    QStringList lines;
    for (int i = 3; i <= 9; ++i)
        lines << QString("set channelTags %1 burst-%1").arg(i);
    lines << "user add carol Passw0rd1 Administrator";
    for (const QString& line : qAsConst(lines))
        wired.cm.onParseData(line, 9, line.startsWith("user") ? "security" : "admin", "10.0.0.5");

    for (const QString& line : qAsConst(lines))
        QTRY_COMPARE_WITH_TIMEOUT(wired.verdictOf(line), QString("stored"), 20000);
    runIn(&wired.store, [] {});
    QCoreApplication::processEvents();
    const QVector<QString> tags = wired.cm.tags(0);
    QCOMPARE(tags.value(1), QString("fresh"));
    QCOMPARE(tags.value(2), QString()); // the old file's, not in the new one
    for (int i = 3; i <= 9; ++i)
        QCOMPARE(tags.value(i), QString("burst-%1").arg(i));
    QCOMPARE(wired.cm.account("carol").name, QString("carol"));
    QCOMPARE(db.rows("SELECT idx || '|' || tag FROM TagsChans ORDER BY rowid;"),
             (QStringList { "1|fresh", "3|burst-3", "4|burst-4", "5|burst-5", "6|burst-6", "7|burst-7", "8|burst-8",
                            "9|burst-9" }));
    QCOMPARE(db.rows("SELECT name FROM Users WHERE name = 'carol';"), QStringList { "carol" });
}

QTEST_GUILESS_MAIN(TestRefusedRows)
#include "tst_refused_rows.moc"
