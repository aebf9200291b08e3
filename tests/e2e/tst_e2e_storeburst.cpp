// The built controller in emulator mode under a burst of tag sets over TCP:
// 1,000 "set channelTags" lines sent at once, every one answered "Command
// complete", and then every tag row and user-log row in the database, read
// with the sqlite3 shell while the controller runs (waited for at most 10 s
// after the last answer, a bound for a slow machine). The stop leaves one
// sound file in rollback-journal mode.

#include "e2eshelf.h"

#include <QtTest>

class TestE2eStoreBurst : public QObject {
    Q_OBJECT
private slots:
    void burstOfTagSetsIsStored();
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

QTEST_GUILESS_MAIN(TestE2eStoreBurst)
#include "tst_e2e_storeburst.moc"
