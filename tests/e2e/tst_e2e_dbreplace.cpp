// The database file replaced on disk while the controller runs: between two
// requests another file is renamed into the place of "ssu.db". The next
// "get log" shows the rows of the new file, a tag set afterwards is stored
// in the new file, and it is there after a restart.

#include "e2eshelf.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtTest>

#include <cstdio>

class TestE2eDbReplace : public QObject {
    Q_OBJECT
private slots:
    void replacedFileIsFollowed();
};

void TestE2eDbReplace::replacedFileIsFollowed()
{
    Sandbox sandbox;
    quint16 port = 0;
    QVERIFY(e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port, loopback::E2eDbReplace));
    const QString db = sandbox.appDir() + "/ssu.db";
    // The new file: the same settings, and a card event of its own.
    const QString fresh = sandbox.appDir() + "/ssu.db.new";
    QVERIFY(QFile::copy(db, fresh));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    bool ok = false;
    dbtest::sqlite(fresh, QString("INSERT INTO EventLog VALUES (%1, %1, 18, 9, 77, -1, 'from the new file');").arg(now),
                   &ok);
    QVERIFY(ok);

    const QByteArray P = "admin@SSU-> ";
    {
        ZorProcess zor(sandbox);
        QVERIFY(zor.start({ "emul" }));
        OperatorClient admin;
        QVERIFY2(e2e::logInAs(zor, admin, port, "admin", "admin1"), qPrintable(zor.lines().join('\n')));
        admin.sendLine("set channelTags 3 before");
        QVERIFY(admin.readUntil("Command complete\r\n" + P, 10000).size() > 0);
        // The answer to the set and nothing after it: the next prompt is
        // the get's (the card's tag event, not configured yet, sends none).
        admin.sendLine("get log");
        const QByteArray before = admin.readUntil(P, 10000);
        QVERIFY2(before.startsWith("get log\r\n"), before.constData());
        QVERIFY(!before.contains("from the new file"));

        QCOMPARE(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(db).constData()), 0);
        admin.sendLine("get log");
        const QByteArray log = admin.readUntil(P, 10000);
        if (!log.contains(", 18, 9, 77, -1, from the new file\r\n"))
            e2e::traceLogTail(zor, "the new file's row not shown");
        QVERIFY2(log.contains(", 18, 9, 77, -1, from the new file\r\n"), log.constData());
        admin.sendLine("set channelTags 3 after");
        QVERIFY(admin.readUntil("Command complete\r\n" + P, 10000).size() > 0);
        admin.close();
        QVERIFY_STOPS(zor);
        QCOMPARE(zor.countLines("CDatabase the database file was replaced on disk"), 1);
    }
    QCOMPARE(dbtest::sqliteRows(db, "SELECT idx, tag FROM TagsChans;"), QStringList { "3|after" });
    QCOMPARE(dbtest::sqlite(db, "PRAGMA integrity_check;"), QString("ok"));

    // Started again on the new file: the tag set after the replacement.
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    OperatorClient admin;
    QVERIFY2(e2e::logInAs(zor, admin, port, "admin", "admin1"), qPrintable(zor.lines().join('\n')));
    // The tag tables reach the interpreter a moment after the server
    // listens: asked until they have (10 s at most).
    QByteArray tags;
    QElapsedTimer asking;
    asking.start();
    while (!tags.contains("\r\nafter\r\n") && asking.elapsed() < 10000) {
        admin.sendLine("get channelTags 3");
        tags = admin.readUntil(P, 10000);
    }
    QVERIFY2(tags.contains("get channelTags 3\r\n") && tags.contains("\r\nafter\r\n"), tags.constData());
    admin.close();
    QVERIFY_STOPS(zor);
}

QTEST_GUILESS_MAIN(TestE2eDbReplace)
#include "tst_e2e_dbreplace.moc"
