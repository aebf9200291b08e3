// The store's log and event-level queries: forms, bounds, pages and the
// final answer that every request gets.

#include "rowtext.h"
#include "cdatabase.h"
#include "dbtest.h"

#include <QSignalSpy>
#include <QTest>
#include <QSignalSpy>

#include <cstdio>

using namespace dbtest;

namespace {

// Event rows with sec_end 1000..1029 (sec_beg 5 s earlier), inserted newest
// first; measurement rows of channels 5, 3, 1 at 2000..2029 and one of
// channel 7 at 2500; user-log rows of three users.
const QString kFixture = R"(
WITH RECURSIVE n(i) AS (SELECT 29 UNION ALL SELECT i - 1 FROM n WHERE i > 0)
INSERT INTO EventLog SELECT 995 + i, 1000 + i, 6, 4, 401, -1, 'event ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29),
     c(ch) AS (VALUES (5), (3), (1))
INSERT INTO MeasLog SELECT ch, 0, 2000 + i, 1.5, 2, 3, 4, 5, 10, 6 FROM n, c;
INSERT INTO MeasLog VALUES (7, 1, 2500, 1, 2, 3, 4, 5, 11, 8);
INSERT INTO UserLog VALUES
    (3000, 18, 'bob', 1, '10.0.0.1', 'get'),
    (3001, 18, 'bob', 1, '10.0.0.1', 'get log'),
    (3002, 18, 'bob', 1, '10.0.0.2', 'get mlg'),
    (3003, 18, 'eve', 1, '10.0.0.1', 'get ulg'),
    (3004, 18, 'carol', 1, '', 'get');
)";

struct Answer {
    qintptr sockId = 0;
    QString strData;
    QList<QVariantList> rows;
    QString table;
    int channel = 0;
    bool isFinal = false;
};

QList<Answer> answers(const QSignalSpy& spy)
{
    QList<Answer> out;
    for (const QList<QVariant>& args : spy) {
        Answer a;
        a.sockId = args.at(0).value<qintptr>();
        a.strData = args.at(1).toString();
        a.rows = qvariant_cast<QList<QVariantList>>(args.at(2));
        a.table = args.at(3).toString();
        a.channel = args.at(4).toInt();
        a.isFinal = args.at(5).toBool();
        out << a;
    }
    return out;
}

} // namespace

class TestDatabaseQueries : public QObject {
    Q_OBJECT
private slots:
    void latestEvents();
    void forms_data();
    void forms();
    void refused_data();
    void refused();
    void pages();
    void sessionsAnswersInTurn();
    void unreachableFile();
    void fileMovedAway();
    void cardEventLevels_data();
    void cardEventLevels();
};

void TestDatabaseQueries::latestEvents()
{
    RunningStore s(kFixture);
    QVERIFY(s.isValid());
    QSignalSpy spy(&s.store(), &CDatabase::sLogsReaded);
    s.call([](CDatabase& db) { db.onGetLogs(17, "get log", "EventLog", true, 0, 0, 20, -1); });

    const QList<Answer> got = answers(spy);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).rows.size(), 20);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(got.at(0).rows.at(i).size(), 7);
        QCOMPARE(got.at(0).rows.at(i).at(1).toLongLong(), qlonglong(1010 + i));
    }
    for (const Answer& a : got) {
        QCOMPARE(a.sockId, qintptr(17));
        QCOMPARE(a.strData, QString("get log"));
        QCOMPARE(a.table, QString("EventLog"));
        QCOMPARE(a.channel, -1);
    }
    QVERIFY(!got.at(0).isFinal);
    QVERIFY(got.at(1).isFinal);
    QVERIFY(got.at(1).rows.isEmpty());
}

void TestDatabaseQueries::forms_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<qlonglong>("tm1");
    QTest::addColumn<qlonglong>("tm2");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("answerName");
    QTest::addColumn<int>("key"); // the column shown in `rows`
    QTest::addColumn<QStringList>("rows"); // in the order sent
    QTest::addColumn<QString>("line"); // a line that must be written, or ""

    using L = qlonglong;
    QTest::newRow("event from") << "EventLog" << L(1026) << L(0) << 20 << -1 << "EventLog" << 1
                                << QStringList { "1026", "1027", "1028", "1029" } << "";
    QTest::newRow("event window") << "EventLog" << L(1003) << L(1005) << 20 << -1 << "EventLog" << 1
                                  << QStringList { "1003", "1004", "1005" } << "";
    QTest::newRow("event window by sec_end") << "EventLog" << L(996) << L(1000) << 20 << -1 << "EventLog" << 0
                                             << QStringList { "995" } << "";
    QTest::newRow("empty window") << "EventLog" << L(5000) << L(6000) << 20 << -1 << "EventLog" << 1
                                  << QStringList {} << "";
    QTest::newRow("start after end") << "EventLog" << L(1020) << L(1010) << 20 << -1 << "EventLog" << 1
                                     << QStringList {} << "";
    QTest::newRow("event log has no channel") << "EventLog" << L(0) << L(0) << 20 << 2 << "EventLog" << 1
                                              << QStringList {} << "";

    QTest::newRow("meas latest, all channels") << "MeasLog" << L(0) << L(0) << 4 << -1 << "MeasLog" << 2
                                               << QStringList { "2029", "2029", "2029", "2500" } << "";
    QStringList latest3;
    for (int t = 2010; t < 2030; ++t)
        latest3 << QString("3:%1").arg(t);
    QTest::newRow("meas channel 3 latest") << "MeasLog" << L(0) << L(0) << 20 << 3 << "MeasLog" << -1 << latest3
                                           << "";
    QTest::newRow("meas channel 3 window") << "MeasLog" << L(2005) << L(2007) << 20 << 3 << "MeasLog" << -1
                                           << QStringList { "3:2005", "3:2006", "3:2007" } << "";
    QTest::newRow("meas channel 7 from") << "MeasLog" << L(2000) << L(0) << 20 << 7 << "MeasLog" << -1
                                         << QStringList { "7:2500" } << "";
    QTest::newRow("meas window, all channels") << "MeasLog" << L(2029) << L(2600) << 20 << -1 << "MeasLog" << 2
                                               << QStringList { "2029", "2029", "2029", "2500" } << "";

    QTest::newRow("channel list") << "MeasLog, reclist" << L(0) << L(0) << 20 << -1 << "MeasLog" << -2
                                  << QStringList { "1", "3", "5", "7" } << "";
    QTest::newRow("channel list of a window") << "MeasLog, reclist" << L(2400) << L(2600) << 20 << -1 << "MeasLog"
                                              << -2 << QStringList { "7" } << "";
    QTest::newRow("channel list from") << "MeasLog, reclist" << L(2029) << L(0) << 20 << -1 << "MeasLog" << -2
                                       << QStringList { "1", "3", "5", "7" } << "";

    QTest::newRow("user level 0") << "UserLog,bob,10.0.0.1,0" << L(0) << L(0) << 20 << -1 << "UserLog" << 0
                                  << QStringList { "3000", "3001" } << "";
    QTest::newRow("user level 1 window") << "UserLog,bob,10.0.0.1,1" << L(3001) << L(3003) << 20 << -1 << "UserLog"
                                         << 0 << QStringList { "3001" } << "";
    QTest::newRow("user level 0 from") << "UserLog,eve,10.0.0.1,0" << L(3000) << L(0) << 20 << -1 << "UserLog" << 0
                                       << QStringList { "3003" } << "";
    QTest::newRow("user from a console") << "UserLog,carol,,0" << L(0) << L(0) << 20 << -1 << "UserLog" << 0
                                         << QStringList { "3004" } << "";
    QTest::newRow("user level 2 reads all") << "UserLog,bob,10.0.0.1,2" << L(0) << L(0) << 20 << -1 << "UserLog"
                                            << 0 << QStringList { "3000", "3001", "3002", "3003", "3004" } << "";
    QTest::newRow("user level 2 latest 2") << "UserLog,bob,10.0.0.1,2" << L(0) << L(0) << 2 << -1 << "UserLog" << 0
                                           << QStringList { "3003", "3004" } << "";
    QTest::newRow("user level not a number") << "UserLog,bob,10.0.0.1,x" << L(0) << L(0) << 20 << -1 << "UserLog"
                                             << 0 << QStringList { "3000", "3001" } << "Wrong user level";
    QTest::newRow("user level with extra part") << "UserLog,bob,10.0.0.2,1,more" << L(0) << L(0) << 20 << -1
                                                << "UserLog" << 0 << QStringList { "3002" } << "";
    QTest::newRow("user name holding MeasLog") << "UserLog,MeasLogger,10.0.0.1,0" << L(0) << L(0) << 4 << -1
                                               << "MeasLog" << 2 << QStringList { "2029", "2029", "2029", "2500" }
                                               << "";

    QTest::newRow("other text") << "Users" << L(0) << L(0) << 20 << -1 << "Users" << 0 << QStringList {} << "";
    QTest::newRow("event log in lower case") << "eventlog" << L(1000) << L(0) << 20 << -1 << "eventlog" << 0
                                             << QStringList {} << "";
}

void TestDatabaseQueries::forms()
{
    QFETCH(QString, tableName);
    QFETCH(qlonglong, tm1);
    QFETCH(qlonglong, tm2);
    QFETCH(int, count);
    QFETCH(int, channel);
    QFETCH(QString, answerName);
    QFETCH(int, key);
    QFETCH(QStringList, rows);
    QFETCH(QString, line);

    RunningStore s(kFixture);
    QVERIFY(s.isValid());
    LogCapture log;
    QSignalSpy spy(&s.store(), &CDatabase::sLogsReaded);
    s.call([&](CDatabase& db) { db.onGetLogs(17, "get", tableName, true, tm1, tm2, count, channel); });

    const QList<Answer> got = answers(spy);
    QVERIFY(!got.isEmpty());
    QStringList shown;
    for (int i = 0; i < got.size(); ++i) {
        const Answer& a = got.at(i);
        QCOMPARE(a.table, answerName);
        QCOMPARE(a.channel, channel);
        QCOMPARE(a.isFinal, i == got.size() - 1);
        QCOMPARE(a.rows.isEmpty(), a.isFinal);
        for (const QVariantList& row : a.rows) {
            if (key == -2) { // the channel list: one value per row
                QCOMPARE(row.size(), 1);
                shown << row.at(0).toString();
            } else if (key == -1) { // channel:time of measurement rows
                QCOMPARE(row.size(), 10);
                shown << row.at(0).toString() + ":" + row.at(2).toString();
            } else {
                shown << row.at(key).toString();
            }
        }
    }
    if (key == -2)
        shown.sort(); // the channel list comes in the engine's order
    QCOMPARE(shown, rows);
    if (!line.isEmpty())
        QCOMPARE(log.count(line), 1);
    QCOMPARE(log.count("Error"), 0);
}

void TestDatabaseQueries::refused_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<qlonglong>("tm1");
    QTest::addColumn<qlonglong>("tm2");
    QTest::addColumn<QString>("answerName");
    QTest::addColumn<QString>("line");

    const QString bounds = "CDatabase Error onGetLogs: wrong tm1, tm2!";
    QTest::newRow("end without start") << "EventLog" << qlonglong(0) << qlonglong(2000) << "EventLog" << bounds;
    QTest::newRow("negative end") << "EventLog" << qlonglong(1000) << qlonglong(-5) << "EventLog" << bounds;
    QTest::newRow("negative start") << "MeasLog" << qlonglong(-1) << qlonglong(0) << "MeasLog" << bounds;
    QTest::newRow("user log, bad bounds") << "UserLog,bob,10.0.0.1,0" << qlonglong(0) << qlonglong(5) << "UserLog"
                                          << bounds;
    QTest::newRow("user log without level") << "UserLog,bob,10.0.0.1" << qlonglong(0) << qlonglong(0) << "UserLog"
                                            << "CDatabase Get userlog error: wrong parameter User and IP!";
    QTest::newRow("user log alone") << "UserLog" << qlonglong(0) << qlonglong(0) << "UserLog"
                                    << "CDatabase Get userlog error: wrong parameter User and IP!";
}

void TestDatabaseQueries::refused()
{
    QFETCH(QString, tableName);
    QFETCH(qlonglong, tm1);
    QFETCH(qlonglong, tm2);
    QFETCH(QString, answerName);
    QFETCH(QString, line);

    RunningStore s(kFixture);
    QVERIFY(s.isValid());
    LogCapture log;
    QSignalSpy spy(&s.store(), &CDatabase::sLogsReaded);
    s.call([&](CDatabase& db) { db.onGetLogs(-8, "get log - 02.02.2020 10:00:00", tableName, true, tm1, tm2, 20, -1); });

    // The session still gets its final answer, and the prompt comes back.
    const QList<Answer> got = answers(spy);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().sockId, qintptr(-8));
    QCOMPARE(got.first().strData, QString("get log - 02.02.2020 10:00:00"));
    QCOMPARE(got.first().table, answerName);
    QVERIFY(got.first().isFinal);
    QVERIFY(got.first().rows.isEmpty());
    QCOMPARE(log.lines(), (QStringList { line, "CDatabase onGetLogs return" }));
}

namespace {

// 25,000 measurement rows at 100001..125000 (inserted newest first) and
// 30 event rows.
const QString kManyRows = R"(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 24999)
INSERT INTO MeasLog SELECT i % 20, 0, 100000 + 25000 - i, 1, 2, 3, 4, 5, 10, 6 FROM n;
WITH RECURSIVE n(i) AS (SELECT 29 UNION ALL SELECT i - 1 FROM n WHERE i > 0)
INSERT INTO EventLog SELECT 995 + i, 1000 + i, 6, 4, 401, -1, 'event ' || i FROM n;
)";

// The answers' names in order, with their row counts, "final" on the last.
QStringList outline(const QSignalSpy& spy)
{
    QStringList out;
    for (const Answer& a : answers(spy))
        out << QString("%1 %2 %3%4").arg(a.sockId).arg(a.strData).arg(a.rows.size()).arg(a.isFinal ? " final" : "");
    return out;
}

} // namespace

// A log answer leaves a part at a time: the first at once, each further one
// when its session asks for it, the final one right behind the short last
// part. The rows ascend from one part to the next, none twice.
void TestDatabaseQueries::pages()
{
    RunningStore s(kManyRows);
    QVERIFY(s.isValid());
    QSignalSpy spy(&s.store(), &CDatabase::sLogsReaded);
    s.call([](CDatabase& db) { db.onGetLogs(17, "get mlg", "MeasLog", true, 100000, 200000, 20, -1); });
    QCOMPARE(outline(spy), QStringList { "17 get mlg 10000" });
    // Another session's ask moves nothing.
    s.call([](CDatabase& db) { db.onLogPageWanted(18); });
    QCOMPARE(spy.size(), 1);
    s.call([](CDatabase& db) { db.onLogPageWanted(17); });
    QCOMPARE(spy.size(), 2);
    s.call([](CDatabase& db) { db.onLogPageWanted(17); });
    // An ask after the end brings nothing.
    s.call([](CDatabase& db) { db.onLogPageWanted(17); });

    QCOMPARE(outline(spy),
             (QStringList { "17 get mlg 10000", "17 get mlg 10000", "17 get mlg 5000", "17 get mlg 0 final" }));
    const QList<Answer> got = answers(spy);
    qlonglong previous = 0;
    for (const Answer& answer : got) {
        for (const QVariantList& row : answer.rows) {
            const qlonglong t = row.at(2).toLongLong();
            QVERIFY(t > previous); // ascending across the pages, none twice
            previous = t;
        }
    }
    QCOMPARE(previous, qlonglong(125000));
}

// The answers of one session leave in the order asked: a request waits
// behind the answer still flowing, even one refused at once; another
// session's answer does not wait. A session that ends drops the rest of its
// answers, those waiting too.
void TestDatabaseQueries::sessionsAnswersInTurn()
{
    RunningStore s(kManyRows);
    QVERIFY(s.isValid());
    QSignalSpy spy(&s.store(), &CDatabase::sLogsReaded);
    s.call([](CDatabase& db) {
        db.onGetLogs(17, "first", "MeasLog", true, 100000, 200000, 20, -1);
        db.onGetLogs(17, "refused", "EventLog", true, -1, 5, 20, -1);
        db.onGetLogs(17, "second", "EventLog", true, 0, 0, 2, -1);
        db.onGetLogs(9, "other", "EventLog", true, 0, 0, 3, -1);
    });
    QCOMPARE(outline(spy), (QStringList { "17 first 10000", "9 other 3", "9 other 0 final" }));
    spy.clear();
    s.call([](CDatabase& db) {
        db.onLogPageWanted(17);
        db.onLogPageWanted(17);
    });
    QCOMPARE(outline(spy), (QStringList { "17 first 10000", "17 first 5000", "17 first 0 final", "17 refused 0 final",
                                          "17 second 2", "17 second 0 final" }));

    // Ended in the middle of an answer, with another behind it.
    spy.clear();
    s.call([](CDatabase& db) {
        db.onGetLogs(17, "cut", "MeasLog", true, 100000, 200000, 20, -1);
        db.onGetLogs(17, "behind", "EventLog", true, 0, 0, 2, -1);
        db.onLogReadsEnd(17);
        db.onLogPageWanted(17);
    });
    QCOMPARE(outline(spy), QStringList { "17 cut 10000" });
    // The id's next request (a console's, after a new login) starts afresh.
    s.call([](CDatabase& db) { db.onGetLogs(17, "new", "EventLog", true, 0, 0, 1, -1); });
    QCOMPARE(outline(spy), (QStringList { "17 cut 10000", "17 new 1", "17 new 0 final" }));
}

void TestDatabaseQueries::unreachableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + "/missing/ssu.db";
    CDatabase store(path);
    store.start();
    runIn(&store, [] {});
    QSignalSpy logs(&store, &CDatabase::sLogsReaded);
    QSignalSpy levels(&store, &CDatabase::sCardLevReaded);
    LogCapture log;
    runIn(&store, [&store] {
        store.onGetLogs(17, "get ulg", "UserLog,bob,10.0.0.1,0", true, 0, 0, 20, -1);
        store.onGetCardEvLev(17, "A06 get allev", "EventLevels", 4, 6);
    });

    QCOMPARE(logs.count(), 1);
    const Answer answer = answers(logs).first();
    QCOMPARE(answer.table, QString("UserLog"));
    QVERIFY(answer.isFinal);
    QCOMPARE(answer.rows, (QList<QVariantList> { { "Error, log not read!" } }));
    QCOMPARE(log.lines(), QStringList({ "CDatabase Error open DB  " + path, "CDatabase Error open DB  " + path }));

    // The levels come back with no row, said not read.
    QCOMPARE(levels.count(), 1);
    QVERIFY(qvariant_cast<QList<QVariantList>>(levels.first().at(2)).isEmpty());
    QCOMPARE(levels.first().at(5).toInt(), 6);
    QCOMPARE(levels.first().at(6).toBool(), false);
}

void TestDatabaseQueries::fileMovedAway()
{
    RunningStore s(kFixture);
    QVERIFY(s.isValid());
    QSignalSpy spy(&s.store(), &CDatabase::sLogsReaded);
    const QString path = s.db().path();
    const QString away = path + ".away";
    QCOMPARE(::rename(QFile::encodeName(path).constData(), QFile::encodeName(away).constData()), 0);
    s.call([](CDatabase& db) { db.onGetLogs(17, "get log", "EventLog", true, 0, 0, 20, -1); });
    QList<Answer> got = answers(spy);
    QCOMPARE(got.size(), 1);
    QVERIFY(got.at(0).isFinal);
    QCOMPARE(got.at(0).rows, (QList<QVariantList> { { "Error, log not read!" } }));
    QSignalSpy levels(&s.store(), &CDatabase::sCardLevReaded);
    s.call([](CDatabase& db) { db.onGetCardEvLev(17, "get eve CardBM", "EventLevels", 5, 18); });
    QCOMPARE(levels.count(), 1);
    QVERIFY(qvariant_cast<QList<QVariantList>>(levels.first().at(2)).isEmpty());
    QCOMPARE(levels.first().at(6).toBool(), false);
    QVERIFY(!QFile::exists(path));

    // Back in place: the rows again.
    spy.clear();
    QCOMPARE(::rename(QFile::encodeName(away).constData(), QFile::encodeName(path).constData()), 0);
    s.call([](CDatabase& db) { db.onGetLogs(17, "get log", "EventLog", true, 0, 0, 20, -1); });
    got = answers(spy);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).rows.size(), 20);
    QVERIFY(got.at(1).isFinal && got.at(1).rows.isEmpty());
    levels.clear();
    s.call([](CDatabase& db) { db.onGetCardEvLev(17, "get eve CardBM", "EventLevels", 5, 18); });
    QCOMPARE(levels.count(), 1);
    QVERIFY(!qvariant_cast<QList<QVariantList>>(levels.first().at(2)).isEmpty());
    QCOMPARE(levels.first().at(6).toBool(), true);
}

void TestDatabaseQueries::cardEventLevels_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("generator levels by id") << "EventLevels" << 4
                                            << QStringList { "401|4|0|1", "402|4|1|0", "403|4|2|0" };
    QTest::newRow("kind without rows") << "EventLevels" << 8 << QStringList {};
    QTest::newRow("other table") << "Events" << 4 << QStringList {};
    QTest::newRow("name with a quote") << "EventLevels' --" << 4 << QStringList {};
}

void TestDatabaseQueries::cardEventLevels()
{
    QFETCH(QString, tableName);
    QFETCH(int, cardType);
    QFETCH(QStringList, rows);

    RunningStore s("DELETE FROM EventLevels;"
                   "INSERT INTO EventLevels VALUES (403, 4, 2, 0), (10, 1, 3, 0), (401, 4, 0, 1), (402, 4, 1, 0);");
    QVERIFY(s.isValid());
    QSignalSpy spy(&s.store(), &CDatabase::sCardLevReaded);
    s.call([&](CDatabase& db) { db.onGetCardEvLev(33, "A07 get allev", tableName, cardType, 7); });

    QCOMPARE(spy.count(), 1);
    const QList<QVariant> args = spy.first();
    QCOMPARE(args.at(0).value<qintptr>(), qintptr(33));
    QCOMPARE(args.at(1).toString(), QString("A07 get allev"));
    QCOMPARE(rowTexts(qvariant_cast<QList<QVariantList>>(args.at(2))), rows);
    QCOMPARE(args.at(3).toString(), tableName);
    QCOMPARE(args.at(4).toInt(), cardType);
    QCOMPARE(args.at(5).toInt(), 7);
    QCOMPARE(args.at(6).toBool(), true);
}

QTEST_GUILESS_MAIN(TestDatabaseQueries)
#include "tst_database_queries.moc"
