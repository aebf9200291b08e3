// The built controller in emulator mode under a burst of tag sets over TCP:
// 1,000 "set channelTags" lines sent at once, every one answered "Command
// complete", and then every tag row and user-log row in the database, read
// with the sqlite3 shell while the controller runs (waited for at most 10 s
// after the last answer, a bound for a slow machine). The stop leaves one
// sound file in rollback-journal mode.

#include "e2eshelf.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QSignalSpy>

namespace {

// Another program's connection holding the write lock of the file until
// release().
class OutsideLock {
public:
    explicit OutsideLock(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "outside");
        db.setDatabaseName(path);
        mHeld = db.open() && QSqlQuery(db).exec("BEGIN IMMEDIATE;");
    }
    ~OutsideLock()
    {
        release();
        QSqlDatabase::removeDatabase("outside");
    }
    bool held() const { return mHeld; }
    void release()
    {
        QSqlDatabase db = QSqlDatabase::database("outside", false);
        if (db.isOpen()) {
            QSqlQuery(db).exec("COMMIT;");
            db.close();
        }
        mHeld = false;
    }

private:
    bool mHeld = false;
};

} // namespace

class TestE2eStoreBurst : public QObject {
    Q_OBJECT
private slots:
    void burstOfTagSetsIsStored();
    void outageKeepsTheSessionAnswering();
};

void TestE2eStoreBurst::burstOfTagSetsIsStored()
{
    constexpr int kSets = 1000;
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port, loopback::E2eStoreBurst));
    const QString db = sandbox.appDir() + "/ssu.db";

    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    OperatorClient admin;
    QVERIFY2(e2e::logInAs(zor, admin, port, "admin", "admin1"), qPrintable(zor.lines().join('\n')));

    QByteArray burst;
    for (int i = 0; i < kSets; ++i)
        burst += QString("set channelTags %1 burst%2\r\n").arg(i % 10).arg(i).toUtf8();
    QVERIFY(admin.send(burst));

    // Every line answered; the event lines of the tags come in between.
    QByteArray replies;
    int complete = 0;
    for (int idle = 0; complete < kSets && idle < 60;) {
        const QByteArray more = admin.readFor(1000);
        idle = more.isEmpty() ? idle + 1 : 0;
        replies += more;
        complete = replies.count("\r\nCommand complete\r\n");
    }
    QCOMPARE(complete, kSets);
    QVERIFY(replies.contains("set channelTags 9 burst999\r\n"));

    // All rows there soon after the last answer.
    const QString sql = "SELECT count(*) FROM TagsChans WHERE tag LIKE 'burst%';"
                        "SELECT count(*) FROM UserLog WHERE command LIKE 'set channelTags % burst%';";
    const QStringList all { QString::number(kSets), QString::number(kSets) };
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, sql), all, 10000);
    QCOMPARE(dbtest::sqlite(db, "SELECT idx || '|' || tag FROM TagsChans WHERE tag LIKE 'burst%' ORDER BY rowid "
                                "DESC LIMIT 1;"),
             QString("9|burst999"));

    QVERIFY_STOPS(zor);
    QCOMPARE(zor.countLines("CDatabase write error"), 0);
    QVERIFY(!QFile::exists(db + "-wal"));
    QCOMPARE(dbtest::sqlite(db, "PRAGMA integrity_check;"), QString("ok"));
    QCOMPARE(dbtest::sqliteRows(db, sql), all);
}

// With the write lock held outside, a session sends 110 tag sets, a read,
// "help" and "exit" at once: 100 sets are answered with the error line that
// they are in effect but not stored yet, the ten past the session's bound
// are refused and not applied, the read shows the last one applied, "help"
// is answered and "exit" closes the session, all while the lock is held.
// Once the lock ends the file holds exactly the 100 changes answered "in
// effect" and their user-log rows, read with the sqlite3 shell.
void TestE2eStoreBurst::outageKeepsTheSessionAnswering()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port, loopback::E2eStoreBurst));
    const QString db = sandbox.appDir() + "/ssu.db";

    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    OperatorClient admin;
    QVERIFY2(e2e::logInAs(zor, admin, port, "admin", "admin1"), qPrintable(zor.lines().join('\n')));

    OutsideLock lock(db);
    QVERIFY(lock.held());
    QByteArray lines;
    for (int i = 1; i <= 110; ++i)
        lines += QString("set channelTags %1 out%2\r\n").arg(i % 10).arg(i).toUtf8();
    QVERIFY(admin.send(lines + "get channelTags 3\r\nhelp\r\nexit\r\n"));
    QVERIFY2(admin.waitForClosed(60000), "the session was not closed by its exit");
    QVERIFY(lock.held());
    const QString got = QString::fromUtf8(admin.takeAll());

    const QString header = "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ZOR-003, SSU\r\n";
    const QString prompt = "\r\nadmin@SSU-> ";
    auto answered = [&](const QString& line, const QString& text) {
        const QRegularExpression rx(QRegularExpression::escape(line + "\r\n") + header
                                    + QRegularExpression::escape(text + prompt));
        return got.count(rx);
    };
    for (int i = 1; i <= 110; ++i) {
        const QString line = QString("set channelTags %1 out%2").arg(i % 10).arg(i);
        const QString text = i <= 100 ? "Error, change in effect but not stored yet!"
                                      : "Error, too many changes not stored yet, change not applied!";
        QVERIFY2(answered(line, text) == 1, qPrintable(line));
    }
    QCOMPARE(answered("get channelTags 3", "out93"), 1);
    QVERIFY(got.contains(QRegularExpression("help\r\n" + header + "[^\r]")));

    // The file takes writes again: the 100 changes, no refused one.
    lock.release();
    const QString sql = "SELECT count(*) FROM TagsChans WHERE tag LIKE 'out%';"
                        "SELECT count(*) FROM UserLog WHERE command LIKE 'set channelTags % out%';"
                        "SELECT count(*) FROM TagsChans WHERE tag IN ('out101', 'out105', 'out110');";
    QTRY_COMPARE_WITH_TIMEOUT(dbtest::sqliteRows(db, sql), (QStringList { "100", "100", "0" }), 30000);
    QCOMPARE(dbtest::sqlite(db, "SELECT tag FROM TagsChans WHERE idx = 3 ORDER BY rowid DESC LIMIT 1;"),
             QString("out93"));
    // A change is taken again, and stored.
    OperatorClient again;
    QVERIFY(e2e::logInAs(zor, again, port, "admin", "admin1"));
    again.sendLine("set channelTags 3 after");
    QVERIFY(again.readUntil("set channelTags 3 after\r\n", 10000).size() > 0);
    QVERIFY(again.readUntil("\r\nCommand complete" + prompt.toUtf8(), 10000).size() > 0);
    QVERIFY_STOPS(zor);
    QCOMPARE(dbtest::sqlite(db, "SELECT tag FROM TagsChans WHERE idx = 3 ORDER BY rowid DESC LIMIT 1;"),
             QString("after"));
}

QTEST_GUILESS_MAIN(TestE2eStoreBurst)
#include "tst_e2e_storeburst.moc"
