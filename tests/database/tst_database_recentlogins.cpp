// The operators' recent logins that the store reads from the user log after
// its start: from a "UserLog" whose unnamed columns have other names, a line
// that says why when the table cannot hold the log, the bounds of what is
// sent, an account's address counted once, logins at equal times over many
// slices, and a large log that neither holds the start nor the requests that
// come while it is read.

#include "cdatabase.h"
#include "dbtest.h"
#include "recentlogins.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace dbtest;

namespace {

// The user log's table and index, as the shipped file has them but for the
// names of the columns.
QString userLogTable(const QStringList& columns)
{
    QStringList defs;
    for (const QString& column : columns)
        defs << recentlogins::quoted(column);
    return "DROP TABLE UserLog; CREATE TABLE UserLog (" + defs.join(", ")
        + "); CREATE INDEX UserLog_sectime ON UserLog (sectime);";
}

// Rows by position, the times in seconds before now.
const QString kRows = R"(
INSERT INTO UserLog VALUES
    (strftime('%s', 'now') - 60, 18, 'operator', 1, '10.0.0.1', 'Login success, username operator'),
    (strftime('%s', 'now') - 30, 18, 'admin', 1, '10.0.0.2', 'Login success, username admin'),
    (strftime('%s', 'now') - 20, 18, '', 1, '10.0.0.3', 'Login attempt 1 with username operatr'),
    (strftime('%s', 'now') - 15, 18, 'operator', 1, '10.0.0.5', 'login success, username operator'),
    (strftime('%s', 'now') - 10, 18, 'operator', 1, '', 'Login success, username operator'),
    (strftime('%s', 'now') - 31 * 86400, 18, 'operator', 1, '10.0.0.4', 'Login success, username operator'),
    (strftime('%s', 'now') - 5, 18, 'operator', 1, '10.0.0.1', 'get inventory');
)";

struct Logins {
    QList<QVariantList> rows;
    int parts = 0;
    bool last = false;
};

Logins loginsOf(const QSignalSpy& spy)
{
    Logins logins;
    for (const QList<QVariant>& args : spy) {
        if (args.size() != 2 || !args.at(0).isValid())
            qWarning("sRecentLogins with invalid arguments");
        logins.rows += qvariant_cast<QList<QVariantList>>(args.at(0));
        logins.last = args.at(1).toBool();
        ++logins.parts;
    }
    return logins;
}

QStringList addressesOf(const QList<QVariantList>& rows)
{
    QStringList addresses;
    for (const QVariantList& row : rows)
        addresses << row.value(4).toString();
    return addresses;
}

// The logins a store started on `db` sends, once it has sent the last of
// them (`logins.last` false when it did not within a minute); `sql` runs on
// the file before.
void readLogins(const DbCopy& db, Logins& logins, const QString& sql = QString())
{
    bool ok = db.isValid();
    if (ok && !sql.isEmpty())
        db.exec(sql, &ok);
    QVERIFY(ok);
    CDatabase store(db.path());
    QSignalSpy spy(&store, &CDatabase::sRecentLogins);
    store.start();
    QTRY_VERIFY_WITH_TIMEOUT(loginsOf(spy).last, 60000);
    logins = loginsOf(spy);
}

} // namespace

class TestDatabaseRecentLogins : public QObject {
    Q_OBJECT
private slots:
    void columnsAsTheFileNamesThem_data();
    void columnsAsTheFileNamesThem();
    void tableThatCannotHoldTheLog_data();
    void tableThatCannotHoldTheLog();
    void whatIsSentIsBounded();
    void reducerTakes_data();
    void reducerTakes();
    void latestKeepsAddressesOnce();
    void equalTimesAcrossSlices();
    void largeLogHoldsNothingUp();
    void olderLoginFromAKnownAddress();
    void requestsServedBetweenSlices();
};

void TestDatabaseRecentLogins::columnsAsTheFileNamesThem_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("the shipped names") << QStringList { "sectime", "slot", "user", "kind", "address", "command" };
    QTest::newRow("flag and text") << QStringList { "sectime", "slot", "user", "flag", "address", "text" };
    QTest::newRow("names to be quoted")
        << QStringList { "sectime", "the slot", "user", "order", "address", "the \"text\"" };
    QTest::newRow("named in other cases") << QStringList { "SECTIME", "Slot", "User", "one", "Address", "Line" };
}

void TestDatabaseRecentLogins::columnsAsTheFileNamesThem()
{
    QFETCH(QStringList, columns);
    DbCopy db;
    QVERIFY(db.isValid());
    bool ok = false;
    db.exec(userLogTable(columns) + kRows, &ok);
    QVERIFY(ok);
    const QString schema = "SELECT type, name, sql FROM sqlite_master ORDER BY name;";
    const QStringList before = db.rows(schema);

    {
        Logins logins;
        readLogins(db, logins);
        QVERIFY(logins.last);
        // The latest login of each account and address, newest first; no
        // failed login, no console, nothing older than 30 days.
        QCOMPARE(addressesOf(logins.rows), (QStringList { "10.0.0.2", "10.0.0.1" }));
        QCOMPARE(logins.rows.at(0).size(), 6);
        QCOMPARE(logins.rows.at(0).at(2).toString(), QString("admin"));
        QCOMPARE(logins.rows.at(0).at(5).toString(), QString("Login success, username admin"));
        QCOMPARE(logins.rows.at(1).at(2).toString(), QString("operator"));
    }
    // The file keeps its tables and indexes.
    QCOMPARE(db.rows(schema), before);
}

void TestDatabaseRecentLogins::tableThatCannotHoldTheLog_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("line");
    QTest::newRow("five columns") << "DROP TABLE UserLog; CREATE TABLE UserLog (sectime, slot, user, address, command);"
                                  << "CDatabase recent logins not read: the table UserLog has 5 columns, not 6";
    QTest::newRow("no address") << userLogTable({ "sectime", "slot", "user", "kind", "peer", "command" })
                                << "CDatabase recent logins not read: the table UserLog has no column address";
    QTest::newRow("no time") << userLogTable({ "time", "slot", "user", "kind", "address", "command" }).replace(
        "(sectime)", "(time)")
                             << "CDatabase recent logins not read: the table UserLog has no column sectime";
    QTest::newRow("no table") << "DROP TABLE UserLog;"
                              << "CDatabase recent logins not read: the table UserLog has 0 columns, not 6";
}

void TestDatabaseRecentLogins::tableThatCannotHoldTheLog()
{
    QFETCH(QString, table);
    QFETCH(QString, line);
    DbCopy db;
    QVERIFY(db.isValid());
    bool ok = false;
    db.exec(table, &ok);
    QVERIFY(ok);
    LogCapture log;
    CDatabase store(db.path());
    QSignalSpy tables(&store, &CDatabase::sTableReaded);
    QSignalSpy started(&store, &CDatabase::sStartupTablesSent);
    QSignalSpy logins(&store, &CDatabase::sRecentLogins);
    store.start();
    QTRY_COMPARE_WITH_TIMEOUT(log.count("CDatabase recent logins not read:"), 1, 30000);
    runIn(&store, [] {});
    // Said why; the start as with any file.
    QCOMPARE(log.linesContaining("CDatabase recent logins not read:"), QStringList { line });
    QCOMPARE(tables.size(), 11);
    QCOMPARE(started.size(), 1);
    QCOMPARE(logins.size(), 0);
}

void TestDatabaseRecentLogins::whatIsSentIsBounded()
{
    // 5,000 accounts, each from an address of its own, then one account
    // from 40 addresses: its 16 most recent, and 4,096 addresses in all,
    // the most recent.
    DbCopy db;
    Logins logins;
    readLogins(db, logins, R"(
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 4999)
INSERT INTO UserLog SELECT strftime('%s', 'now') - 100000 + x, 18, 'op' || x, 1,
    '10.1.' || (x / 256) || '.' || (x % 256), 'Login success, username op' || x FROM n;
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 39)
INSERT INTO UserLog SELECT strftime('%s', 'now') - 1000 + x, 18, 'roamer', 1, '10.2.0.' || x,
    'Login success, username roamer' FROM n;
)");
    QVERIFY(logins.last);
    const QStringList addresses = addressesOf(logins.rows);
    QCOMPARE(addresses.size(), 4096);
    for (int x = 0; x < 16; ++x)
        QCOMPARE(addresses.at(x), QString("10.2.0.%1").arg(39 - x));
    QCOMPARE(addresses.at(16), QString("10.1.19.135")); // op4999
    QCOMPARE(addresses.last(), QString("10.1.3.152")); // op920
}

void TestDatabaseRecentLogins::reducerTakes_data()
{
    // Logins newest first, "account address" each; the addresses kept.
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<QStringList>("kept");
    QStringList repeated;
    for (int i = 0; i < 16; ++i)
        repeated << "op A";
    QTest::newRow("an address again counts once") << (repeated << "op B") << QStringList { "A", "B" };
    QStringList many;
    QStringList sixteen;
    for (int i = 0; i < 17; ++i)
        many << QString("op 10.0.0.%1").arg(i);
    for (int i = 0; i < 16; ++i)
        sixteen << QString("10.0.0.%1").arg(i);
    QTest::newRow("the 17th address of an account") << (many << "other 10.0.0.16") << (sixteen << "10.0.0.16");
}

void TestDatabaseRecentLogins::reducerTakes()
{
    QFETCH(QStringList, logins);
    QFETCH(QStringList, kept);
    recentlogins::Reducer reducer;
    QStringList taken;
    for (const QString& login : logins) {
        const QStringList parts = login.split(' ');
        if (reducer.take(parts.at(0), parts.at(1)))
            taken << parts.at(1);
    }
    QCOMPARE(taken, kept);
}

// An account with 16 newer logins from one address and an older one from
// another: both addresses are known.
void TestDatabaseRecentLogins::latestKeepsAddressesOnce()
{
    DbCopy db;
    Logins logins;
    readLogins(db, logins, R"(
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 15)
INSERT INTO UserLog SELECT strftime('%s', 'now') - 100 + x, 18, 'operator', 1, '10.0.0.1',
    'Login success, username operator' FROM n;
INSERT INTO UserLog VALUES (strftime('%s', 'now') - 1000, 18, 'operator', 1, '10.0.0.2',
    'Login success, username operator');
)");
    QVERIFY(logins.last);
    QCOMPARE(addressesOf(logins.rows), (QStringList { "10.0.0.1", "10.0.0.2" }));
}

// Logins at one time, over more rows than a slice reads: of equal times the
// later row is the newer, and no row at a slice's edge is missed or read
// twice.
void TestDatabaseRecentLogins::equalTimesAcrossSlices()
{
    DbCopy db;
    QVERIFY(db.isValid());
    // 3 slices and a half of rows at the same time; "roamer" logs in from
    // 20 addresses at rows on both sides of the slices' edges, the others
    // are commands.
    const qint64 slice = recentlogins::SliceRowids;
    const QList<qint64> rowids { 5, slice - 1, slice, slice + 1, 2 * slice - 2, 2 * slice, 2 * slice + 1,
                                 3 * slice - 1, 3 * slice, 3 * slice + 1, 3 * slice + 2, 3 * slice + 100,
                                 10, 20, 30, 40, slice + 7, 2 * slice + 9, 3 * slice + 1000, 3 * slice + 2000 };
    QStringList values;
    for (int i = 0; i < rowids.size(); ++i)
        values << QString("(%1, '10.3.0.%2')").arg(rowids.at(i)).arg(i);
    bool ok = false;
    db.exec(QString(R"(
PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;
CREATE TEMP TABLE roamer (id INTEGER, address TEXT);
INSERT INTO roamer VALUES %1;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %2)
INSERT INTO UserLog (rowid, sectime, slot, user, kind, address, command)
    SELECT x, strftime('%s', 'now') - 600, 18, coalesce((SELECT 'roamer' FROM roamer WHERE id = x), 'op'), 1,
        coalesce((SELECT address FROM roamer WHERE id = x), '10.9.9.9'),
        CASE WHEN x IN (SELECT id FROM roamer) THEN 'Login success, username roamer' ELSE 'get inventory' END
    FROM n;
PRAGMA journal_mode=DELETE;
)")
                .arg(values.join(", "))
                .arg(3 * slice + slice / 2),
            &ok);
    QVERIFY(ok);
    QCOMPARE(db.exec("SELECT count(*) FROM UserLog WHERE user = 'roamer';"), QString::number(rowids.size()));

    // The 16 of the latest rows, the latest first.
    QList<qint64> sorted = rowids;
    std::sort(sorted.begin(), sorted.end(), std::greater<qint64>());
    QStringList expected;
    for (int i = 0; i < 16; ++i)
        expected << QString("10.3.0.%1").arg(rowids.indexOf(sorted.at(i)));

    Logins logins;
    readLogins(db, logins);
    QVERIFY(logins.last);
    QCOMPARE(addressesOf(logins.rows), expected);
}

void TestDatabaseRecentLogins::largeLogHoldsNothingUp()
{
    // 2,000,000 rows in no time order, 2 s apart over 46 days, a quarter of
    // them logins of 47 accounts from 32,000 addresses; the shipped index.
    DbCopy db;
    QVERIFY(db.isValid());
    bool ok = false;
    db.exec(R"(
PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-200000;
DROP INDEX UserLog_sectime;
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 1999999)
INSERT INTO UserLog SELECT strftime('%s', 'now') - 60 - ((x * 7919) % 2000000) * 2, 18, 'op' || (x % 47), 1,
    '10.' || (x % 5) || '.' || ((x / 5) % 64) || '.' || ((x / 320) % 100),
    CASE WHEN x % 4 = 0 THEN 'Login success, username op' || (x % 47) ELSE 'get inventory' END FROM n;
CREATE INDEX UserLog_sectime ON UserLog (sectime);
PRAGMA journal_mode=DELETE;
)",
            &ok);
    QVERIFY(ok);
    // Each account's 16 most recent addresses, by the shell.
    const QStringList expected = db.rows(R"(
WITH latest AS (SELECT user, address, MAX(sectime) AS t FROM UserLog
                WHERE address <> '' AND command LIKE 'Login success, username %' GROUP BY user, address),
     ranked AS (SELECT user, address, t, ROW_NUMBER() OVER (PARTITION BY user ORDER BY t DESC) AS r FROM latest)
SELECT t || '|' || user || '|' || address FROM ranked WHERE r <= 16 ORDER BY t DESC;
)");
    QCOMPARE(expected.size(), 47 * 16);

    // The order of the store's signals, as it emits them.
    QMutex mutex;
    QStringList order;
    QList<QVariantList> rows;
    bool last = false;
    CDatabase store(db.path());
    const auto note = [&](const QString& what) {
        QMutexLocker lock(&mutex);
        order << what;
    };
    connect(&store, &CDatabase::sTableReaded, &store, [&] { note("table"); }, Qt::DirectConnection);
    // A request that comes while the logins are read: queued behind the
    // reading's first slice, which is queued once the start-up tables are
    // sent.
    connect(&store, &CDatabase::sStartupTablesSent, &store,
            [&] {
                note("started");
                QMetaObject::invokeMethod(&store, [&store] {
                    QMetaObject::invokeMethod(&store, [&store] {
                        store.onGetLogs(7, "get ulg", "UserLog,security,,2", false, 0, 0, 10, -1);
                    }, Qt::QueuedConnection);
                }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    connect(&store, &CDatabase::sLogsReaded, &store,
            [&](qintptr, QString, QList<QVariantList>, QString, int, bool isFinal) {
                if (isFinal)
                    note("answer");
            },
            Qt::DirectConnection);
    connect(&store, &CDatabase::sRecentLogins, &store,
            [&](const QList<QVariantList>& part, bool isLast) {
                {
                    QMutexLocker lock(&mutex);
                    rows += part;
                    last = isLast;
                }
                note("logins");
            },
            Qt::DirectConnection);
    store.start();
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 QMutexLocker lock(&mutex);
                                 return last;
                             }()),
                             300000);
    runIn(&store, [] {});

    QMutexLocker lock(&mutex);
    // The start-up tables and their end come first; the request is answered
    // before the logins are sent.
    QCOMPARE(order.mid(0, 12), QStringList(QVector<QString>(11, "table").toList()) << "started");
    QCOMPARE(order.indexOf("answer"), 12);
    QVERIFY2(order.indexOf("logins") > 12, qPrintable(order.join(' ')));
    // Each account's 16 most recent, newest first over all the slices sent.
    QStringList got;
    for (const QVariantList& row : qAsConst(rows))
        got << row.at(0).toString() + "|" + row.at(2).toString() + "|" + row.at(4).toString();
    QCOMPARE(got, expected);
}

void TestDatabaseRecentLogins::olderLoginFromAKnownAddress()
{
    // 4,096 accounts, each from an address of its own, the most recent;
    // "roamer" before them from 16 addresses of its own, all past the cap
    // on addresses, and before that from the address of op5: that login
    // counts, the address being one of those kept.
    DbCopy db;
    Logins logins;
    readLogins(db, logins, R"(
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 4095)
INSERT INTO UserLog SELECT strftime('%s', 'now') - 10000 + x, 18, 'op' || x, 1,
    '10.1.' || (x / 256) || '.' || (x % 256), 'Login success, username op' || x FROM n;
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 15)
INSERT INTO UserLog SELECT strftime('%s', 'now') - 50000 + x, 18, 'roamer', 1, '10.2.0.' || x,
    'Login success, username roamer' FROM n;
INSERT INTO UserLog VALUES (strftime('%s', 'now') - 60000, 18, 'roamer', 1, '10.1.0.5',
    'Login success, username roamer');
)");
    QVERIFY(logins.last);
    QCOMPARE(logins.rows.size(), 4097);
    QCOMPARE(logins.rows.last().value(2).toString(), QString("roamer"));
    QCOMPARE(logins.rows.last().value(4).toString(), QString("10.1.0.5"));
}

void TestDatabaseRecentLogins::requestsServedBetweenSlices()
{
    // 200,000 rows. A call that queues itself again each time it runs
    // stands for the requests that come while the log is read: it is served
    // between the reading's steps, at least five times before the logins
    // are sent, so no step reads more than 40,000 rows.
    DbCopy db;
    bool ok = db.isValid();
    if (ok)
        db.exec(R"(
PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 199999)
INSERT INTO UserLog SELECT strftime('%s', 'now') - 600 + (x % 500), 18, 'op' || (x % 7), 1,
    '10.0.' || (x % 3) || '.1', CASE WHEN x % 10 = 0 THEN 'Login success, username op' || (x % 7)
    ELSE 'get inventory' END FROM n;
PRAGMA journal_mode=DELETE;
)",
                &ok);
    QVERIFY(ok);
    CDatabase store(db.path());
    std::atomic<int> served { 0 };
    std::atomic<bool> sent { false };
    std::function<void()> call;
    call = [&] {
        if (sent)
            return;
        ++served;
        QMetaObject::invokeMethod(&store, call, Qt::QueuedConnection);
    };
    connect(&store, &CDatabase::sStartupTablesSent, &store, [&] { QMetaObject::invokeMethod(&store, call, Qt::QueuedConnection); },
            Qt::DirectConnection);
    int servedBeforeLogins = -1;
    connect(&store, &CDatabase::sRecentLogins, &store,
            [&](const QList<QVariantList>&, bool) {
                if (!sent)
                    servedBeforeLogins = served;
                sent = true;
            },
            Qt::DirectConnection);
    store.start();
    QTRY_VERIFY_WITH_TIMEOUT(sent, 60000);
    runIn(&store, [] {});
    QVERIFY2(servedBeforeLogins >= 5, qPrintable(QString::number(servedBeforeLogins)));
}

QTEST_MAIN(TestDatabaseRecentLogins)
#include "tst_database_recentlogins.moc"
