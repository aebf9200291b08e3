// The store's start: the eleven start-up tables, the column lists, the
// write-ahead log while it runs and the self-contained file after its end (or
// a line saying why not), a log left beside a file put in place later, the
// unreachable file and the orderly end.

#include "rowtext.h"
#include "cdatabase.h"
#include "dbtest.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QSignalSpy>

#include <memory>

using namespace dbtest;

namespace {

const QStringList kStartupOrder {
    "Users", "Slots", "Params", "Events", "EventLevels", "TagsChans", "TagsOutput",
    "TagsDistrib_1", "TagsDistrib_2", "TagsDistrib_3", "Firmware",
};

QList<QVariantList> rowsOf(const QList<QVariant>& args)
{
    return qvariant_cast<QList<QVariantList>>(args.at(0));
}

// The tables a spy saw, by name, after checking that every argument is valid.
QMap<QString, QList<QVariantList>> tablesOf(const QSignalSpy& spy, QStringList* order)
{
    QMap<QString, QList<QVariantList>> tables;
    for (const QList<QVariant>& args : spy) {
        if (args.size() != 2 || !args.at(0).isValid() || !args.at(1).isValid())
            qWarning("sTableReaded with invalid arguments");
        const QString name = args.at(1).toString();
        *order << name;
        tables.insert(name, rowsOf(args));
    }
    return tables;
}

// Texts of a row list, to compare with the shell's output.
QStringList texts(const QList<QVariantList>& rows)
{
    return rowTexts(rows);
}

} // namespace

class TestDatabaseStart : public QObject {
    Q_OBJECT
private slots:
    void startupTables();
    void columnLists();
    void missingTable();
    void unreachableFile();
    void connectionSettings();
    void walWhileRunningRollbackAfter();
    void readerAtTheEndKeepsTheLog();
    void leftoverLogOfAnotherFileIgnored();
    void destruction();
};

void TestDatabaseStart::startupTables()
{
    DbCopy db;
    QVERIFY(db.isValid());
    bool ok = false;
    // Fixture rows in descending code order, so that only the ORDER BY puts
    // them in code order, in place of the shipped catalogue.
    db.exec("DELETE FROM Events; DELETE FROM EventLevels;"
            "INSERT INTO Events VALUES (517, 'update failed'), (10, 'card announced'), (0, 'card in');"
            "INSERT INTO EventLevels VALUES (517, 5, 1, 0), (401, 4, 0, 1), (10, 4, 3, 0), (10, 1, 3, 0);",
            &ok);
    QVERIFY(ok);

    CDatabase store(db.path());
    QSignalSpy spy(&store, &CDatabase::sTableReaded);
    store.start();
    runIn(&store, [] {});

    QStringList order;
    const auto tables = tablesOf(spy, &order);
    QCOMPARE(order, kStartupOrder);
    for (const QList<QVariant>& args : spy) {
        QVERIFY(args.at(0).isValid());
        QCOMPARE(args.at(0).userType(), qMetaTypeId<QList<QVariantList>>());
    }

    QCOMPARE(texts(tables.value("Users")),
             (QStringList { "operator|operator1|0|0", "admin|admin1|1|0", "security|security1|2|0" }));
    QCOMPARE(tables.value("Slots").size(), 19);
    for (int slot = 0; slot < 19; ++slot) {
        QCOMPARE(tables.value("Slots").at(slot).size(), 3);
        QCOMPARE(tables.value("Slots").at(slot).at(0).toInt(), slot);
    }
    QCOMPARE(texts(tables.value("Params")),
             (QStringList { "0|SSU", "1|127.0.0.1", "2|255.0.0.0", "3|5000", "4|127.0.0.1" }));
    QCOMPARE(tables.value("Params").at(3).at(1).userType(), int(QMetaType::LongLong));
    QCOMPARE(texts(tables.value("Firmware")), QStringList { "100|1.26.05.172|1" });

    QCOMPARE(texts(tables.value("Events")), (QStringList { "0|card in", "10|card announced", "517|update failed" }));
    QCOMPARE(texts(tables.value("EventLevels")).mid(2), (QStringList { "401|4|0|1", "517|5|1|0" }));
    QCOMPARE(tables.value("EventLevels").at(0).at(0).toInt(), 10);
    QCOMPARE(tables.value("EventLevels").at(1).at(0).toInt(), 10);

    for (const char* tags : { "TagsChans", "TagsOutput", "TagsDistrib_1", "TagsDistrib_2", "TagsDistrib_3" }) {
        QVERIFY2(tables.contains(tags), tags);
        QVERIFY2(tables.value(tags).isEmpty(), tags);
    }
}

void TestDatabaseStart::columnLists()
{
    DbCopy db;
    QVERIFY(db.isValid());
    LogCapture log;
    auto store = std::make_unique<CDatabase>(db.path());
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n'))); // the constructor writes nothing
    store->start();
    runIn(store.get(), [] {});

    const QStringList lines = log.linesContaining("mapTableFields");
    QCOMPARE(lines.size(), 1);
    bool ok = false;
    const QMap<QString, QStringList> map = parseFieldMap(lines.first(), &ok);
    QVERIFY2(ok, qPrintable(lines.first()));
    QCOMPARE(map.size(), 14);
    QCOMPARE(map.value("EventLog"), (QStringList { "sec_beg", "sec_end", "slot", "type", "code", "chan", "text" }));
    QCOMPARE(map.value("MeasLog").size(), 10);
    QCOMPARE(map.value("MeasLog").mid(0, 3), (QStringList { "channel", "type", "sectime" }));
    QCOMPARE(map.value("UserLog"), (QStringList { "sectime", "slot", "user", "kind", "address", "command" }));
    QCOMPARE(map.value("Users"), (QStringList { "name", "passwd", "level", "blockTo" }));
    QCOMPARE(map.value("EventLevels"), (QStringList { "id", "type", "level", "mask" }));
    QCOMPARE(map.value("TagsChans"), (QStringList { "idx", "tag" }));

    // The trace is off: no begin or end lines.
    QCOMPARE(log.count(" begin"), 0);
    QCOMPARE(log.count("Error"), 0);
}

void TestDatabaseStart::missingTable()
{
    DbCopy db;
    QVERIFY(db.isValid());
    bool ok = false;
    db.exec("DROP TABLE TagsChans;", &ok);
    QVERIFY(ok);

    LogCapture log;
    CDatabase store(db.path());
    QSignalSpy spy(&store, &CDatabase::sTableReaded);
    store.start();
    runIn(&store, [] {});

    QStringList order;
    tablesOf(spy, &order);
    QStringList expected = kStartupOrder;
    expected.removeAll("TagsChans");
    QCOMPARE(order, expected);

    const QStringList lines = log.linesContaining("mapTableFields");
    QCOMPARE(lines.size(), 1);
    const QMap<QString, QStringList> map = parseFieldMap(lines.first(), &ok);
    QVERIFY2(ok, qPrintable(lines.first()));
    QCOMPARE(map.size(), 14);
    QVERIFY(map.contains("TagsChans"));
    QVERIFY(map.value("TagsChans").isEmpty());
    QCOMPARE(map.value("TagsOutput"), (QStringList { "idx", "tag" }));
}

void TestDatabaseStart::unreachableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // SQLite creates a missing file, but not a missing directory.
    const QString path = dir.path() + "/missing/ssu.db";

    LogCapture log;
    {
        CDatabase store(path);
        QSignalSpy spy(&store, &CDatabase::sTableReaded);
        store.start();
        runIn(&store, [] {});
        QCOMPARE(spy.count(), 0);
        runIn(&store, [&store] { store.onReadTable("Users"); });
        QCOMPARE(spy.count(), 0);
    }

    const QStringList errors = log.linesContaining("Error open DB");
    QCOMPARE(errors.size(), 11 + 3 + 1);
    for (const QString& line : errors) {
        QVERIFY2(line.startsWith("Error open DB "), qPrintable(line));
        QVERIFY2(line.endsWith(path), qPrintable(line));
    }
    const QStringList lines = log.linesContaining("mapTableFields");
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), QString("mapTableFields QMap()"));
    QVERIFY(!QFile::exists(path));
}

void TestDatabaseStart::connectionSettings()
{
    // Read back on the store's own connection: a commit returns once its
    // log is on the disk, and the connection never checkpoints by itself
    // (the log sync thread does).
    RunningStore s;
    QVERIFY(s.isValid());
    QStringList settings;
    s.call([&settings, &s](CDatabase&) {
        QSqlDatabase db = QSqlDatabase::database(s.db().path(), false);
        for (const char* pragma : { "journal_mode", "synchronous", "wal_autocheckpoint" }) {
            QSqlQuery query(db);
            settings << ((query.exec(QString("PRAGMA %1;").arg(pragma)) && query.next()) ? query.value(0).toString()
                                                                                           : QString("failed"));
        }
    });
    // journal mode WAL, synchronous 2 (FULL), no automatic checkpoint.
    QCOMPARE(settings, (QStringList { "wal", "2", "0" }));
}

void TestDatabaseStart::walWhileRunningRollbackAfter()
{
    DbCopy db;
    QVERIFY(db.isValid());
    {
        CDatabase store(db.path());
        QSignalSpy spy(&store, &CDatabase::sTableReaded);
        store.start();
        runIn(&store, [] {});
        QCOMPARE(spy.count(), 11);
        runIn(&store, [&store] {
            store.onSaveTable({ { qlonglong(1700000000), 18, "operator", 1, "10.0.0.1", "set tag" } }, "UserLog");
        });
        // Running: the log beside the file, and the shell reads the row.
        QVERIFY(QFile::exists(db.path() + "-wal"));
        QCOMPARE(db.exec("PRAGMA journal_mode;"), QString("wal"));
        QCOMPARE(db.rows("SELECT command FROM UserLog;"), QStringList { "set tag" });
        // A copy made with the shell meanwhile is whole.
        const QString copy = db.dir() + "/copy.db";
        bool ok = false;
        db.exec(".backup '" + copy + "'", &ok);
        QVERIFY(ok);
        QCOMPARE(sqlite(copy, "PRAGMA integrity_check; SELECT command FROM UserLog;"), QString("ok\nset tag"));

        // A name that is not one of the store's tables reads nothing.
        spy.clear();
        runIn(&store, [&store] { store.onReadTable("sqlite_master"); });
        QCOMPARE(spy.count(), 0);
    }
    // Ended: one file in rollback-journal mode, the row in it.
    QVERIFY(!QFile::exists(db.path() + "-wal"));
    QVERIFY(!QFile::exists(db.path() + "-shm"));
    QFile file(db.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(20).mid(18).toHex(), QByteArray("0101"));
    file.close();
    QCOMPARE(db.rows("SELECT command FROM UserLog;"), QStringList { "set tag" });
    QCOMPARE(db.exec("PRAGMA journal_mode;"), QString("delete"));
}

void TestDatabaseStart::readerAtTheEndKeepsTheLog()
{
    DbCopy db;
    QVERIFY(db.isValid());
    LogCapture log;
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "reader");
        reader.setDatabaseName(db.path());
        {
            CDatabase store(db.path());
            store.start();
            runIn(&store, [&store] {
                store.onSaveTable({ { qlonglong(1700000000), 18, "operator", 1, "10.0.0.1", "set tag" } },
                                  "UserLog");
            });
            // A reader in the middle of a read when the store ends.
            QVERIFY(reader.open());
            QVERIFY(reader.transaction());
            QSqlQuery read(reader);
            QVERIFY(read.exec("SELECT command FROM UserLog;") && read.next());
            QCOMPARE(read.value(0).toString(), QString("set tag"));
        }
        const QStringList lines = log.linesContaining("CDatabase journal mode not switched back at stop:");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("CDatabase journal mode not switched back at stop: wal ")
                     || lines.first().contains("locked"),
                 qPrintable(lines.first()));
        reader.rollback();
        reader.close();
    }
    QSqlDatabase::removeDatabase("reader");
    // The log is replayed by the next reader: the row is there.
    QCOMPARE(db.rows("SELECT command FROM UserLog;"), QStringList { "set tag" });
}

void TestDatabaseStart::leftoverLogOfAnotherFileIgnored()
{
    // A killed controller leaves its log; the factory copy is then put in
    // place under the same name. The log holds the old file's pages and must
    // not be replayed into the new one.
    DbCopy old;
    DbCopy factory(shippedDefaultDb());
    QVERIFY(old.isValid() && factory.isValid());
    {
        CDatabase store(old.path());
        store.start();
        runIn(&store, [&store] {
            QList<QVariantList> rows;
            for (int n = 0; n < 50; ++n)
                rows << QVariantList { qlonglong(1700000000 + n), 18, "operator", 1, "10.0.0.1", "old" };
            store.onSaveTable(rows, "UserLog");
            store.onSaveTable({ { "night", "shift", 1, 0 } }, "Users");
        });
        QVERIFY(QFile::exists(old.path() + "-wal"));
        QVERIFY(QFile::copy(old.path() + "-wal", factory.path() + "-wal"));
        QVERIFY(QFile::copy(old.path() + "-shm", factory.path() + "-shm"));
    }

    LogCapture log;
    CDatabase store(factory.path());
    QSignalSpy spy(&store, &CDatabase::sTableReaded);
    store.start();
    runIn(&store, [] {});
    QStringList order;
    const auto tables = tablesOf(spy, &order);
    QCOMPARE(order, kStartupOrder);
    QCOMPARE(texts(tables.value("Users")),
             (QStringList { "operator|operator1|0|0", "admin|admin1|1|0", "security|security1|2|0" }));
    QCOMPARE(log.count("CDatabase stale write-ahead log removed: " + factory.path() + "-wal"), 1);
    QCOMPARE(factory.exec("SELECT count(*) FROM UserLog;"), QString("0"));
    QCOMPARE(factory.exec("PRAGMA integrity_check;"), QString("ok"));
}

void TestDatabaseStart::destruction()
{
    DbCopy db;
    QVERIFY(db.isValid());
    LogCapture log;
    auto store = std::make_unique<CDatabase>(db.path());
    store->start();
    runIn(store.get(), [] {});
    QVERIFY(QSqlDatabase::contains(db.path()));

    store.reset();

    const QStringList lines = log.lines();
    const int begin = lines.indexOf("CDatabase destructor begin");
    const int end = lines.indexOf("CDatabase destructor end");
    QVERIFY(begin >= 0);
    QVERIFY(end > begin);
    QVERIFY2(log.count("still in use") == 0, qPrintable(lines.join('\n')));
    QCOMPARE(log.count("still running"), 0);
    QVERIFY(!QSqlDatabase::contains(db.path()));
}

QTEST_GUILESS_MAIN(TestDatabaseStart)
#include "tst_database_start.moc"
