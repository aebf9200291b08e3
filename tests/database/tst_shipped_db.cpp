// The database files the build ships, read with the sqlite3 shell.

#include "dbtest.h"

#include <QTest>
#include <QSignalSpy>

using namespace dbtest;

// Each test runs SQL on a shipped file through the sqlite3 shell and compares the printed text.
// Expected rows are therefore strings in the shell's list form, with the columns of a row joined
// by "|", as in "admin|1|0". A deliberate change to the shipped data has to be made in these lists
// too.
class TestShippedDb : public QObject {
    Q_OBJECT
private slots:
    void tables();
    void columns_data();
    void columns();
    void logsHaveNoKeyAndTimeIndexes_data();
    void logsHaveNoKeyAndTimeIndexes();
    void rows();
    void defaultCopyIsTheSame();
};

// The list is exact, so an additional table fails as well as a missing one. An AUTOINCREMENT
// column would also show here, because SQLite then adds its own sqlite_sequence table.
void TestShippedDb::tables()
{
    QCOMPARE(sqliteRows(shippedDb(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"),
             (QStringList { "EventLevels", "EventLog", "Events", "Firmware", "MeasLog", "Params", "Slots",
                            "TagsChans", "TagsDistrib_1", "TagsDistrib_2", "TagsDistrib_3", "TagsOutput",
                            "UserLog", "Users" }));
}

// Each row's list of names needs as many entries as its count, since columns() reads one entry for
// every position below the count.
void TestShippedDb::columns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("count");
    // The columns the code and the other workers name, by position; "" for
    // a column that goes by position only.
    QTest::addColumn<QStringList>("named");

    QTest::newRow("Users") << "Users" << 4 << QStringList { "name", "passwd", "level", "blockTo" };
    // With three empty names, only the number of columns is checked.
    QTest::newRow("Slots") << "Slots" << 3 << QStringList { "", "", "" };
    QTest::newRow("Params") << "Params" << 2 << QStringList { "id", "val" };
    // The second column is not named here, but rows() reads it as "text", so a rename would still
    // fail there.
    QTest::newRow("Events") << "Events" << 2 << QStringList { "id", "" };
    QTest::newRow("EventLevels") << "EventLevels" << 4 << QStringList { "id", "type", "level", "mask" };
    for (const char* tags : { "TagsChans", "TagsOutput", "TagsDistrib_1", "TagsDistrib_2", "TagsDistrib_3" })
        QTest::newRow(tags) << tags << 2 << QStringList { "idx", "tag" };
    QTest::newRow("Firmware") << "Firmware" << 3 << QStringList { "slot", "version", "state" };
    QTest::newRow("EventLog") << "EventLog" << 7 << QStringList { "sec_beg", "sec_end", "", "", "", "", "" };
    QTest::newRow("MeasLog") << "MeasLog" << 10
                             << QStringList { "channel", "", "sectime", "", "", "", "", "", "", "" };
    QTest::newRow("UserLog") << "UserLog" << 6 << QStringList { "sectime", "", "user", "", "address", "" };
}

void TestShippedDb::columns()
{
    QFETCH(QString, table);
    QFETCH(int, count);
    QFETCH(QStringList, named);

    const QStringList columns = sqliteRows(shippedDb(), QString("SELECT name FROM pragma_table_info('%1');").arg(table));
    // QCOMPARE leaves the function on a mismatch, which keeps columns.at(i) below within the list.
    QCOMPARE(columns.size(), count);
    for (int i = 0; i < count; ++i) {
        if (!named.at(i).isEmpty())
            QCOMPARE(columns.at(i), named.at(i));
    }
    // A log query with a channel on the event log must find no such column.
    if (table == "EventLog")
        QVERIFY(!columns.contains("channel"));
}

// The expected columns must be listed in sorted order, because the test sorts what it finds before
// comparing. An empty list means the table has no index.
void TestShippedDb::logsHaveNoKeyAndTimeIndexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("indexed");

    QTest::newRow("EventLog") << "EventLog" << QStringList { "sec_beg", "sec_end" };
    QTest::newRow("MeasLog") << "MeasLog" << QStringList { "sectime" };
    QTest::newRow("UserLog") << "UserLog" << QStringList { "sectime" };
    // The tables the store appends to, besides the logs.
    QTest::newRow("Users") << "Users" << QStringList {};
    QTest::newRow("TagsChans") << "TagsChans" << QStringList {};
}

void TestShippedDb::logsHaveNoKeyAndTimeIndexes()
{
    QFETCH(QString, table);
    QFETCH(QStringList, indexed);

    const QString db = shippedDb();
    // pk is 0 for a column outside the primary key and its place in the key, from 1, otherwise.
    // This needs its own check: an INTEGER PRIMARY KEY makes no index, so the index queries below
    // would miss it.
    QCOMPARE(sqlite(db, QString("SELECT count(*) FROM pragma_table_info('%1') WHERE pk > 0;").arg(table)), QString("0"));
    // The quotes are needed because unique is an SQL keyword. The count also covers the indexes
    // SQLite creates itself for UNIQUE constraints.
    QCOMPARE(sqlite(db, QString("SELECT count(*) FROM pragma_index_list('%1') WHERE \"unique\";").arg(table)),
             QString("0"));
    // Joins each index of the table to the columns it covers: il.name is an index, ii.name a
    // column in it.
    QStringList columns = sqliteRows(db, QString("SELECT ii.name FROM pragma_index_list('%1') AS il, "
                                                 "pragma_index_info(il.name) AS ii;")
                                             .arg(table));
    // The order in which SQLite lists the indexes does not matter here.
    columns.sort();
    QCOMPARE(columns, indexed);
}

// The checks run in sequence and the first mismatch ends the function, so one failure can hide
// others further down.
void TestShippedDb::rows()
{
    const QString db = shippedDb();
    QCOMPARE(sqliteRows(db, "SELECT name, level, blockTo FROM Users ORDER BY level;"),
             (QStringList { "operator|0|0", "admin|1|0", "security|2|0" }));
    // typeof is printed because the text 5000 and the number 5000 look the same in the shell's
    // output; only parameter 3 is stored as an integer.
    QCOMPARE(sqliteRows(db, "SELECT id, typeof(val), val FROM Params ORDER BY id;"),
             (QStringList { "0|text|SSU", "1|text|127.0.0.1", "2|text|255.0.0.0", "3|integer|5000",
                            "4|text|127.0.0.1" }));
    // The four figures together pin the numbering: 19 rows, 19 distinct whole numbers, from 0 to
    // 18, so each slot is there once.
    QCOMPARE(sqlite(db, "SELECT count(*), min(slot), max(slot), count(DISTINCT slot) FROM Slots;"),
             QString("19|0|18|19"));
    QCOMPARE(sqliteRows(db, "SELECT * FROM Firmware;"), QStringList { "100|1.26.05.172|1" });
    // The card presence events, with a level for every card kind; the state
    // reply events of input, generator, output and distribution cards; the
    // power alarms, the login event, the threshold switch and the software
    // update results of the management block; the operator's notices.
    QCOMPARE(sqliteRows(db, "SELECT id FROM Events WHERE text <> '' ORDER BY id;"),
             (QStringList { "0", "1", "2", "3", "4", "10", "101", "102", "103", "104", "105", "106", "107", "108",
                            "109", "110", "111", "112", "113", "114", "115", "116", "117", "118", "119", "120", "121",
                            "200", "201", "202", "203", "204", "205", "206", "207", "211", "212", "213", "214", "215",
                            "216", "217", "218", "219", "220", "300", "301", "302", "400", "401", "402", "403", "404",
                            "406", "407", "408", "409", "410", "411", "413", "414", "430", "431", "432", "433", "434",
                            "435", "436", "437", "500", "501", "502", "503", "504", "505", "510", "511", "512", "513", "514", "516", "517",
                            "600", "700", "701", "702", "703", "704", "705", "710", "711", "712", "713", "714", "715", "716",
                            "717", "718", "719", "720", "721", "722", "723", "724", "725", "726" }));
    // The inner SELECT sorts by type so that group_concat joins the types in ascending order:
    // "2|3,8" means event 2 has one row for type 3 and one for type 8. The ids are the same as in
    // the list above, so an event added with a text needs its level rows too.
    QCOMPARE(sqliteRows(db, "SELECT id, group_concat(type) FROM (SELECT * FROM EventLevels ORDER BY id, type) "
                            "GROUP BY id ORDER BY id;"),
             (QStringList { "0|1,3,4,5,7,8", "1|1,3,4,5,7,8", "2|3,8", "3|3,8", "4|3,4,7", "10|1,3,4,5,7,8",
                            "101|1", "102|1", "103|1", "104|1", "105|1", "106|1", "107|1", "108|1", "109|1", "110|1",
                            "111|1", "112|1", "113|1", "114|1", "115|1", "116|1", "117|1", "118|1", "119|1", "120|1",
                            "121|1", "200|3", "201|3", "202|3", "203|3", "204|3", "205|3", "206|3", "207|3", "211|3,8",
                            "212|3", "213|3", "214|3,8", "215|3", "216|3", "217|3", "218|3", "219|3", "220|3", "300|3",
                            "301|3", "302|3", "400|4", "401|4", "402|4", "403|4", "404|4", "406|4", "407|4", "408|4",
                            "409|4", "410|4", "411|4", "413|4", "414|4", "430|4", "431|4", "432|4", "433|4", "434|4",
                            "435|4", "436|4", "437|4", "500|5", "501|5", "502|5", "503|5", "504|5", "505|5", "510|5", "511|5",
                            "512|1,3,4,5,7,8", "513|5", "514|1,3,4,5,7,8", "516|5", "517|5", "600|8", "700|7", "701|7", "702|7", "703|7", "704|7", "705|7",
                            "710|7", "711|7", "712|7", "713|7", "714|7", "715|7", "716|7", "717|7", "718|7", "719|7", "720|7",
                            "721|7", "722|7", "723|7", "724|7", "725|7", "726|7" }));
    // Of the state reply events, only the input's signal alarm and the
    // output card's two alarms are alarms (MAJOR); the conditions of the
    // cards' own event frames are alarms, their one-time events are not.
    QCOMPARE(sqliteRows(db, "SELECT id FROM EventLevels WHERE id BETWEEN 100 AND 499 AND level <> 3 ORDER BY id;"),
             (QStringList { "101", "102", "103", "104", "106", "109", "110", "111", "112", "201", "202", "203",
                            "204", "205", "206", "207", "213", "300", "301", "302", "400", "401", "403", "404", "406",
                            "407", "408", "409", "410", "430", "431", "433", "434", "435" }));
    // One row for each of the three events, each at level 1.
    QCOMPARE(sqlite(db, "SELECT group_concat(level) FROM EventLevels WHERE id IN (106, 207, 213);"), QString("1,1,1"));
    // Twelve ids give 16 rows because some have several types: two each for events 2 and 3, three
    // for event 4 and one for each of the other nine. Equal minimum and maximum put them all at
    // level 3.
    QCOMPARE(sqlite(db, "SELECT count(*), min(level), max(level) FROM EventLevels WHERE id IN "
                        "(2, 3, 4, 200, 212, 402, 432, 436, 437, 702, 712, 713);"),
             QString("16|3|3"));
    QCOMPARE(sqlite(db, "SELECT level FROM EventLevels WHERE id = 511;"), QString("3"));
    QCOMPARE(sqlite(db, "SELECT level FROM EventLevels WHERE id = 513;"), QString("3"));
    // Events 512 and 514 have six rows each and 510 has one; DISTINCT folds the 13 rows into a
    // single "3" only if they all agree.
    QCOMPARE(sqlite(db, "SELECT DISTINCT level FROM EventLevels WHERE id IN (510, 512, 514);"), QString("3"));
    QCOMPARE(sqlite(db, "SELECT group_concat(level) FROM EventLevels WHERE id BETWEEN 500 AND 505;"),
             QString("1,1,1,1,1,1"));
    // The GNSS card's alarms: the yellow LED and its own conditions.
    QCOMPARE(sqliteRows(db, "SELECT id, level FROM EventLevels WHERE type = 7 AND id >= 700 AND level <> 3;"),
             (QStringList { "700|2", "701|1", "703|1", "704|2", "705|0", "710|2", "716|1", "725|2", "726|2" }));
    // A sweep over the whole table, including ids the checks above do not name: no level outside 0
    // to 3 and no mask other than 0.
    QCOMPARE(sqlite(db, "SELECT count(*) FROM EventLevels WHERE level NOT BETWEEN 0 AND 3 OR mask <> 0;"),
             QString("0"));
    // The tag tables and the three logs ship without rows.
    for (const char* empty : { "TagsChans", "TagsOutput", "TagsDistrib_1", "TagsDistrib_2",
                               "TagsDistrib_3", "EventLog", "MeasLog", "UserLog" })
        QCOMPARE(sqlite(db, QString("SELECT count(*) FROM '%1';").arg(empty)), QString("0"));
}

// Compares the two files as SQL text, schema and rows, so they may differ in page layout and still
// pass.
void TestShippedDb::defaultCopyIsTheSame()
{
    bool ok = false;
    const QString shipped = sqlite(shippedDb(), ".dump", &ok);
    // The first dump is checked before the comparison: two dumps that both failed with no output
    // would otherwise count as equal.
    QVERIFY(ok);
    QVERIFY(shipped.contains("CREATE TABLE Users"));
    QCOMPARE(sqlite(shippedDefaultDb(), ".dump"), shipped);
}

QTEST_GUILESS_MAIN(TestShippedDb)
#include "tst_shipped_db.moc"
