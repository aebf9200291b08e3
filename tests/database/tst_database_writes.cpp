// The store's writes, read back with the sqlite3 shell: each changes exactly
// the rows it should, and a failing row loses no other row.

#include "cdatabase.h"
#include "dbtest.h"

#include <QSignalSpy>
#include <QTest>
#include <QSignalSpy>

using namespace dbtest;

namespace {

// Written the way params() prints them, as id|typeof|value. The list index equals the id, which
// lets setServerParams() replace the expected row with expected[changedId]. Id 3 is the one
// integer, so a port stored as text would show.
const QStringList kShippedParams { "0|text|SSU", "1|text|127.0.0.1", "2|text|255.0.0.0", "3|integer|5000",
                                   "4|text|127.0.0.1" };
// In rowid order, so admin is at index 1, the entry setUserParams() replaces, and accounts saved
// later follow after the third.
const QStringList kShippedUsers { "operator|operator1|0|0", "admin|admin1|1|0", "security|security1|2|0" };

// Reads the storage class beside the value, because the shell prints the integer 5100 and the text
// '5100' alike. The order by id keeps list position and id the same.
QStringList params(const RunningStore& s)
{
    return s.db().rows("SELECT id, typeof(val), val FROM Params ORDER BY id;");
}

// Rowid order is the order of insertion, so a new account is expected at the end, behind the
// shipped ones.
QStringList users(const RunningStore& s)
{
    return s.db().rows("SELECT * FROM Users ORDER BY rowid;");
}

} // namespace

// Qt Test runs a slot ending in _data first and then its partner once per row of that table. The
// partner builds a fresh RunningStore each time, so no case sees the changes of another. The usual
// course is fixture SQL, one call into the store, then a read of the file through the shell, which
// relies on the write being finished when s.call() returns. Where log lines are counted,
// LogCapture is created after the store is up, so that its start-up lines stay out of the count.
class TestDatabaseWrites : public QObject {
    Q_OBJECT
private slots:
    void setServerParams_data();
    void setServerParams();
    void setUserParams_data();
    void setUserParams();
    void setSoftware_data();
    void setSoftware();
    void setNewLevel_data();
    void setNewLevel();
    void clearTable_data();
    void clearTable();
    void deleteFromTable_data();
    void deleteFromTable();

    void saveSkipsFailingRow();
    void saveHidesPasswords();
    void saveEmptyRequest();
    void saveIgnoredRowCountsAsStored();
    void saveEmptyTextsAsTexts_data();
    void saveEmptyTextsAsTexts();
    void saveCreatesMissingTagTable_data();
    void saveCreatesMissingTagTable();
    void saveByColumnsOfTheFile();
    void saveRefusesOtherTables();
    void unreachableFileKeepsTheWrites();
};

// The cases send a null text into text columns, where the file must hold an empty text, and an
// invalid value into a numeric column, where it must stay NULL.
void TestDatabaseWrites::saveEmptyTextsAsTexts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<QString>("check"); // typeof of the columns that matter, by rowid
    QTest::addColumn<QString>("expected");

    const QString none; // a null text, as an event without a text carries it
    // A stored NULL would make the whole || expression NULL and print nothing, so "text|" proves
    // both the type and that nothing follows the bar.
    QTest::newRow("EventLog, no text") << "EventLog" << QVariantList { qlonglong(100), qlonglong(-1), 2, 1, 10, -1, none }
                                       << "SELECT typeof(text) || '|' || text FROM EventLog;" << "text|";
    QTest::newRow("UserLog, no user") << "UserLog"
                                      << QVariantList { qlonglong(100), 18, none, 1, "127.0.0.1", "Login attempt 1" }
                                      << "SELECT typeof(user) || '|' || user FROM UserLog;" << "text|";
    // Filtered by name, because the shipped accounts are in the same table and have passwords.
    QTest::newRow("Users, no password") << "Users" << QVariantList { "nopass", none, 0, 0 }
                                        << "SELECT typeof(passwd) FROM Users WHERE name = 'nopass';" << "text";
    QTest::newRow("TagsChans, no tag") << "TagsChans" << QVariantList { 3, none }
                                       << "SELECT typeof(tag) FROM TagsChans WHERE idx = 3;" << "text";
    // Values that are not texts keep their type: an invalid value stays NULL.
    QTest::newRow("MeasLog, NULL value") << "MeasLog"
                                         << QVariantList { 2, 0, qlonglong(100), QVariant(), 1.5, 0, 0, 0, 10, 6 }
                                         << "SELECT typeof(tau1) || typeof(tau10) FROM MeasLog;" << "nullreal";
}

// Saves one row and runs the case's own query on the file. In the MeasLog case the fourth value,
// an invalid QVariant, lands in tau1 and the fifth, 1.5, in tau10, so the two type names joined
// read "nullreal".
void TestDatabaseWrites::saveEmptyTextsAsTexts()
{
    QFETCH(QString, table);
    QFETCH(QVariantList, row);
    QFETCH(QString, check);
    QFETCH(QString, expected);

    RunningStore s;
    QVERIFY(s.isValid());
    s.call([&](CDatabase& db) { db.onSaveTable({ row }, table); });
    QCOMPARE(s.db().exec(check), expected);
}

// One request changes one parameter: the first one given in the order name, address, netmask,
// port, gateway. An empty text or a port of 0 or less counts as not given. Several cases fill in
// later fields as well, to show that these are left alone.
void TestDatabaseWrites::setServerParams_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<int>("changedId"); // -1: nothing changes, the error line
    QTest::addColumn<QString>("stored"); // typeof|val of the changed row

    QTest::newRow("name and address: only the name") << "Shelf-3" << "10.0.0.5" << "" << 0 << "" << 0 << "text|Shelf-3";
    // Netmask and port are given too, yet only id 1 may change; ids 2 and 3 must keep their
    // shipped values.
    QTest::newRow("address") << "" << "10.0.0.5" << "255.255.0.0" << 5100 << "" << 1 << "text|10.0.0.5";
    QTest::newRow("netmask") << "" << "" << "255.255.0.0" << 5100 << "10.0.0.1" << 2 << "text|255.255.0.0";
    // A port bound as a text would come back as "text|5100" and fail here.
    QTest::newRow("port, as a number") << "" << "" << "" << 5100 << "10.0.0.1" << 3 << "integer|5100";
    QTest::newRow("port 1") << "" << "" << "" << 1 << "" << 3 << "integer|1";
    // Port 0 is passed over, so the choice falls through to the gateway. The next case expects the
    // same of -7, while port 1 above is the lowest value tried that is stored.
    QTest::newRow("gateway, port 0") << "" << "" << "" << 0 << "10.0.0.1" << 4 << "text|10.0.0.1";
    QTest::newRow("gateway, negative port") << "" << "" << "" << -7 << "10.0.0.1" << 4 << "text|10.0.0.1";
    QTest::newRow("nothing: port 0, no gateway") << "" << "" << "" << 0 << "" << -1 << "";
}

// The first argument, 4, and the true before the gateway are the same in all cases; the expected
// results depend on the other five.
void TestDatabaseWrites::setServerParams()
{
    QFETCH(QString, name);
    QFETCH(QString, addr);
    QFETCH(QString, netmask);
    QFETCH(int, port);
    QFETCH(QString, gateway);
    QFETCH(int, changedId);
    QFETCH(QString, stored);

    RunningStore s;
    QVERIFY(s.isValid());
    LogCapture log;
    s.call([&](CDatabase& db) { db.onSetServerParams(4, name, addr, netmask, port, true, gateway); });

    // Starts from the shipped rows and exchanges at most one, so the comparison also proves the
    // others untouched. With changedId 3 and stored "integer|5100" the entry becomes
    // "3|integer|5100".
    QStringList expected = kShippedParams;
    if (changedId >= 0)
        expected[changedId] = QString::number(changedId) + "|" + stored;
    QCOMPARE(params(s), expected);
    const QStringList errors = log.linesContaining("User Params UPDATE query error");
    QCOMPARE(errors.size(), changedId < 0 ? 1 : 0);
    // first() needs a line to be there: a failing QCOMPARE returns from the test, so this is
    // reached only when exactly one error line was found.
    if (changedId < 0)
        QVERIFY2(errors.first().contains("Params UPDATE 'Params' SET"), qPrintable(errors.first()));
}

// Again one change per request, in the order password, level, block time. For level and tm1 the
// value -1 means not given, while 0 is a real value: level 0, or no block.
void TestDatabaseWrites::setUserParams_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<int>("level");
    QTest::addColumn<qlonglong>("tm1");
    QTest::addColumn<QString>("adminRow"); // "" : nothing changes
    QTest::addColumn<bool>("errorLine");

    // The fixture blocks admin until 1234.
    QTest::newRow("password") << "admin" << "n3w.pass" << -1 << qlonglong(-1) << "admin|n3w.pass|1|1234" << false;
    QTest::newRow("password before level and block")
        << "admin" << "n3w.pass" << 2 << qlonglong(99) << "admin|n3w.pass|1|1234" << false;
    // tm1 is 99 here, but the level comes first, so blockTo must remain 1234.
    QTest::newRow("level") << "admin" << "" << 2 << qlonglong(99) << "admin|admin1|2|1234" << false;
    QTest::newRow("level 0") << "admin" << "" << 0 << qlonglong(-1) << "admin|admin1|0|1234" << false;
    QTest::newRow("block") << "admin" << "" << -1 << qlonglong(1900000000) << "admin|admin1|1|1900000000" << false;
    QTest::newRow("tm1 0 unblocks") << "admin" << "" << -1 << qlonglong(0) << "admin|admin1|1|0" << false;
    // With no field given there is nothing to update, and that is reported. The next case differs:
    // its request is complete but matches no account, so nothing changes and no error line is
    // written.
    QTest::newRow("nothing given") << "admin" << "" << -1 << qlonglong(-1) << "" << true;
    QTest::newRow("no such account") << "nobody" << "pw" << -1 << qlonglong(-1) << "" << false;
}

// Compares the full account list, so a change that reached operator or security would show as well
// as a wrong one on admin.
void TestDatabaseWrites::setUserParams()
{
    QFETCH(QString, user);
    QFETCH(QString, newPass);
    QFETCH(int, level);
    QFETCH(qlonglong, tm1);
    QFETCH(QString, adminRow);
    QFETCH(bool, errorLine);

    // The shipped blockTo is 0. A value other than 0 is needed to see that tm1 0 really clears it
    // and that the password and level cases leave it as it was.
    RunningStore s("UPDATE Users SET blockTo = 1234 WHERE name = 'admin';");
    QVERIFY(s.isValid());
    LogCapture log;
    s.call([&](CDatabase& db) { db.onSetUserParams(4, user, newPass, level, tm1); });

    QStringList expected = kShippedUsers;
    // An empty adminRow stands for the fixture row, which is the shipped one with blockTo 1234,
    // and not for the shipped row itself.
    expected[1] = adminRow.isEmpty() ? "admin|admin1|1|1234" : adminRow;
    QCOMPARE(users(s), expected);
    // The plain row text would look the same for a number and for its digits stored as text, so
    // the type is asked for separately.
    QCOMPARE(s.db().exec("SELECT typeof(blockTo) FROM Users WHERE name = 'admin';"), QString("integer"));
    QCOMPARE(log.count("User Params UPDATE query error Users"), errorLine ? 1 : 0);
    if (!newPass.isEmpty())
        QCOMPARE(log.count(newPass), 0); // no password on the debug channel
}

// Unlike the server and user parameters, version and state can both change in one request. An
// empty version or a state of 0 leaves that column as it is; both together leave nothing to do and
// give the error line.
void TestDatabaseWrites::setSoftware_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("software");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("errorLine");

    QTest::newRow("state only") << 100 << "" << 3 << "100|1.26.05.172|3" << false;
    QTest::newRow("version and state") << 100 << "1.27.01.200" << 1 << "100|1.27.01.200|1" << false;
    // State 0 is not written: the row keeps its state 1 and takes only the new version.
    QTest::newRow("version only") << 100 << "1.27.01.200" << 0 << "100|1.27.01.200|1" << false;
    QTest::newRow("nothing") << 100 << "" << 0 << "100|1.26.05.172|1" << true;
    // Slot 7 has no row. The update matches nothing, which is no error, and no row may be added
    // for it.
    QTest::newRow("other slot") << 7 << "2.0" << 2 << "100|1.26.05.172|1" << false;
}

void TestDatabaseWrites::setSoftware()
{
    QFETCH(int, slot);
    QFETCH(QString, software);
    QFETCH(int, state);
    QFETCH(QString, row);
    QFETCH(bool, errorLine);

    RunningStore s;
    QVERIFY(s.isValid());
    LogCapture log;
    s.call([&](CDatabase& db) { db.onSetSoftware(slot, software, state); });
    // Reads the table without a filter and expects a single row, so a row inserted for another
    // slot would fail the comparison.
    QCOMPARE(s.db().rows("SELECT * FROM Firmware;"), QStringList { row });
    QCOMPARE(log.count("User Params UPDATE query error Firmware"), errorLine ? 1 : 0);
}

// A request has three forms: resetMasks 1 clears the masks of a whole card kind, a mask of 0
// changes the mask of one event, and a mask of -1 leaves the mask and sets the level. The rows
// read id|type|level|mask. Event 401 exists for kinds 4 and 1, so an update that matched on the id
// alone would change one row too many.
void TestDatabaseWrites::setNewLevel_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("errID");
    QTest::addColumn<int>("newLev");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("resetMasks");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("rows");

    // Fixture: 401/4 level 0 mask 1, 402/4 level 1 mask 1, 403/4 level 2 mask 0, 401/1 level 0 mask 1.
    QTest::newRow("level of one event")
        << 4 << 401 << 2 << -1 << 0 << true
        << QStringList { "401|4|2|1", "402|4|1|1", "403|4|2|0", "401|1|0|1" };
    // newLev is 3, but a mask is given, so only the mask changes and 402 keeps level 1.
    QTest::newRow("mask of one event")
        << 4 << 402 << 3 << 0 << 0 << true
        << QStringList { "401|4|0|1", "402|4|1|0", "403|4|2|0", "401|1|0|1" };
    // The event id is 0 and plays no part here. The levels 0, 1 and 2 stay, and 401 of kind 1
    // keeps its mask.
    QTest::newRow("clear every mask of the card kind")
        << 4 << 0 << 0 << 0 << 1 << true
        << QStringList { "401|4|0|0", "402|4|1|0", "403|4|2|0", "401|1|0|1" };
    QTest::newRow("no such event for the kind")
        << 4 << 999 << 2 << -1 << 0 << false
        << QStringList { "401|4|0|1", "402|4|1|1", "403|4|2|0", "401|1|0|1" };
    // A reset that matches no row is answered as not changed, like a single event that is not
    // found.
    QTest::newRow("reset on a kind without events")
        << 7 << 0 << 0 << 0 << 1 << false
        << QStringList { "401|4|0|1", "402|4|1|1", "403|4|2|0", "401|1|0|1" };
}

// Checks both results of a level change: the rows in the file and the sLevelChanged answer, which
// is due even when nothing was changed.
void TestDatabaseWrites::setNewLevel()
{
    QFETCH(int, cardType);
    QFETCH(int, errID);
    QFETCH(int, newLev);
    QFETCH(int, mask);
    QFETCH(int, resetMasks);
    QFETCH(bool, changed);
    QFETCH(QStringList, rows);

    // The shipped levels are removed first, so the whole table can be compared with four known
    // rows, in the order they are inserted here.
    RunningStore s("DELETE FROM EventLevels;"
                   "INSERT INTO EventLevels VALUES (401, 4, 0, 1), (402, 4, 1, 1), (403, 4, 2, 0), (401, 1, 0, 1);");
    QVERIFY(s.isValid());
    LogCapture log;
    QSignalSpy spy(&s.store(), &CDatabase::sLevelChanged);
    s.call([&](CDatabase& db) { db.onSetNewLevel(42, "set lev", cardType, errID, newLev, mask, resetMasks, 4100); });

    QCOMPARE(s.db().rows("SELECT * FROM EventLevels ORDER BY rowid;"), rows);
    // Exactly one answer per request, also for a reset that changes several rows. This check must
    // come before first(), which needs a non-empty list.
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> answer = spy.first();
    // The answer repeats the request's arguments in their order, with the outcome put in at index
    // 2. That shifts cardType and all that follow it by one place against the call.
    QCOMPARE(answer.at(0).value<qintptr>(), qintptr(42));
    QCOMPARE(answer.at(1).toString(), QString("set lev"));
    QCOMPARE(answer.at(2).toBool(), changed);
    QCOMPARE(answer.at(3).toInt(), cardType);
    QCOMPARE(answer.at(4).toInt(), errID);
    QCOMPARE(answer.at(5).toInt(), newLev);
    QCOMPARE(answer.at(6).toInt(), mask);
    QCOMPARE(answer.at(7).toInt(), resetMasks);
    // The operator's change, for the session to put the answer in its place.
    QCOMPARE(answer.at(8).value<qulonglong>(), qulonglong(4100));
    QCOMPARE(log.count("Level UPDATE wrong data EventLevels"), changed ? 0 : 1);
}

// Rows older than tmTo are deleted; a tmTo of 0 or less empties the log. The tables accepted here
// are EventLog, MeasLog and UserLog.
void TestDatabaseWrites::clearTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qlonglong>("tmTo");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("errorLine");

    // Fixture event rows (sec_beg, sec_end): (100, 500), (200, 200), (300, 300).
    const QString events = "SELECT sec_beg FROM EventLog ORDER BY sec_beg;";
    // The event that began at 100 goes although it lasted until 500, after the bound of 250.
    // Comparing with sec_end would have kept it.
    QTest::newRow("EventLog by its start") << "EventLog" << qlonglong(250) << events << QStringList { "300" } << false;
    // 200 is not less than 200, so that row stays and only the one from 100 is deleted.
    QTest::newRow("EventLog bound is exclusive")
        << "EventLog" << qlonglong(200) << events << QStringList { "200", "300" } << false;
    QTest::newRow("EventLog all") << "EventLog" << qlonglong(0) << events << QStringList {} << false;
    const QString meas = "SELECT sectime FROM MeasLog ORDER BY sectime;";
    QTest::newRow("MeasLog by sectime") << "MeasLog" << qlonglong(150) << meas << QStringList { "200" } << false;
    QTest::newRow("MeasLog all") << "MeasLog" << qlonglong(0) << meas << QStringList {} << false;
    const QString user = "SELECT sectime FROM UserLog ORDER BY sectime;";
    // The bound is exclusive, so 201 is the smallest value that also takes the row of second 200.
    QTest::newRow("UserLog by sectime") << "UserLog" << qlonglong(201) << user << QStringList {} << false;
    QTest::newRow("UserLog negative: all") << "UserLog" << qlonglong(-5) << user << QStringList {} << false;
    // The accounts must survive a clear request: the table is refused with an error line, and the
    // three rows are still counted.
    QTest::newRow("not a log") << "Users" << qlonglong(0) << "SELECT count(*) FROM Users;" << QStringList { "3" }
                               << true;
}

void TestDatabaseWrites::clearTable()
{
    QFETCH(QString, table);
    QFETCH(qlonglong, tmTo);
    QFETCH(QString, query);
    QFETCH(QStringList, left);
    QFETCH(bool, errorLine);

    // All three logs are filled in every case, with times on both sides of the bounds used in the
    // table above.
    RunningStore s("INSERT INTO EventLog VALUES (100, 500, 1, 1, 101, 0, 'a'), (200, 200, 1, 1, 102, 0, 'b'),"
                   " (300, 300, 1, 1, 103, 0, 'c');"
                   "INSERT INTO MeasLog VALUES (3, 0, 100, 1, 2, 3, 4, 5, -1, -1), (3, 0, 200, 1, 2, 3, 4, 5, -1, -1);"
                   "INSERT INTO UserLog VALUES (100, 18, 'admin', 1, '10.0.0.1', 'get'),"
                   " (200, 18, 'admin', 1, '10.0.0.1', 'get');");
    QVERIFY(s.isValid());
    LogCapture log;
    s.call([&](CDatabase& db) { db.onClearTable(table, tmTo); });
    QCOMPARE(s.db().rows(query), left);
    QCOMPARE(log.count("DELETE query error"), errorLine ? 1 : 0);
}

// Deletion by name works on Users alone. A name that is not found is no error; another table is
// refused with an error line.
void TestDatabaseWrites::deleteFromTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("errorLine");

    QTest::newRow("account") << "Users" << "admin" << QStringList { "operator", "security" } << false;
    QTest::newRow("no such account") << "Users" << "nobody" << QStringList { "operator", "admin", "security" }
                                     << false;
    QTest::newRow("other table") << "UserLog" << "admin" << QStringList { "operator", "admin", "security" } << true;
}

void TestDatabaseWrites::deleteFromTable()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QStringList, names);
    QFETCH(bool, errorLine);

    // A log row of the same user. It must be there after each case: when the account admin is
    // deleted, since the log outlives the account, and when the request names UserLog itself.
    RunningStore s("INSERT INTO UserLog VALUES (100, 18, 'admin', 1, '10.0.0.1', 'get');");
    QVERIFY(s.isValid());
    LogCapture log;
    s.call([&](CDatabase& db) { db.onDeleteFromTable(table, name); });
    QCOMPARE(s.db().rows("SELECT name FROM Users ORDER BY rowid;"), names);
    QCOMPARE(s.db().exec("SELECT count(*) FROM UserLog;"), QString("1"));
    QCOMPARE(log.count("DELETE query error"), errorLine ? 1 : 0);
}

// A row that cannot be inserted is reported and skipped, and the rows before and after it are
// stored.
void TestDatabaseWrites::saveSkipsFailingRow()
{
    RunningStore s;
    QVERIFY(s.isValid());
    LogCapture log;
    const QList<QVariantList> rows {
        { qlonglong(1000), 18, "admin", 1, "10.0.0.1", "get inventory" },
        { qlonglong(1001), 18, "admin", 1, "10.0.0.1" }, // five values for six columns
        { qlonglong(1002), 5, "admin", 1, "10.0.0.1", "set tag" },
    };
    s.call([&](CDatabase& db) { db.onSaveTable(rows, "UserLog"); });

    // The third row proves that the save went on after the failure and that the group was still
    // committed.
    QCOMPARE(s.db().rows("SELECT sectime, slot, command FROM UserLog ORDER BY rowid;"),
             (QStringList { "1000|18|get inventory", "1002|5|set tag" }));
    // The three type names are joined without a separator: integer, integer, text.
    QCOMPARE(s.db().exec("SELECT typeof(sectime) || typeof(slot) || typeof(user) FROM UserLog LIMIT 1;"),
             QString("integerintegertext"));
    const QStringList lines = log.lines();
    // The exact count comes first, because lines.at() below needs four entries. The lines are the
    // statement, the values of the failing row, the records of the request, and the number of rows
    // not stored.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith("Insert error  UserLog INSERT INTO 'UserLog' ("), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith("Values list ") && lines.at(1).contains("1001"), qPrintable(lines.at(1)));
    // 1002 belongs to the row after the failing one, so this line shows more of the request than
    // the failing row alone.
    QVERIFY2(lines.at(2).startsWith("Records list ") && lines.at(2).contains("1002"), qPrintable(lines.at(2)));
    // Counted once the group is stored.
    QCOMPARE(lines.at(3), QString("CDatabase rows the file did not take: UserLog 1"));
}

// A failed insert into Users logs its values as for other tables, but without the passwords. The
// names stay readable, so the row can still be found.
void TestDatabaseWrites::saveHidesPasswords()
{
    RunningStore s;
    QVERIFY(s.isValid());
    LogCapture log;
    // Both passwords contain "secret", so one search at the end covers the stored row and the
    // failing one.
    const QList<QVariantList> rows {
        { "bobname", "b0b.secret", 1, 0 },
        { "evename", "3ve.secret", 1 }, // one value short
    };
    s.call([&](CDatabase& db) { db.onSaveTable(rows, "Users"); });

    QCOMPARE(users(s), kShippedUsers + QStringList { "bobname|b0b.secret|1|0" });
    QCOMPARE(log.count("Insert error"), 1);
    QCOMPARE(log.count("Values list"), 1);
    QCOMPARE(log.count("Records list"), 1);
    // evename is in the values line and in the records line; bobname, whose row was stored, is in
    // the records line only.
    QVERIFY2(log.count("evename") == 2 && log.count("bobname") == 1, qPrintable(log.lines().join("\n")));
    QCOMPARE(log.count("secret"), 0);
}

// A save without rows is a valid request: it stores nothing and logs nothing, not even an error.
void TestDatabaseWrites::saveEmptyRequest()
{
    RunningStore s;
    QVERIFY(s.isValid());
    LogCapture log;
    s.call([](CDatabase& db) { db.onSaveTable({}, "EventLog"); });
    QCOMPARE(s.db().exec("SELECT count(*) FROM EventLog;"), QString("0"));
    QVERIFY(log.lines().isEmpty());
}

// A row whose key is already in the table is not a failure: it is not logged as an insert error
// and does not stop the row after it.
void TestDatabaseWrites::saveIgnoredRowCountsAsStored()
{
    RunningStore s;
    QVERIFY(s.isValid());
    LogCapture log;
    // Slot 5 exists: the engine ignores the row, and the next one is stored.
    s.call([](CDatabase& db) { db.onSaveTable({ { 5, "xx", "x" }, { 19, "19", "spare" } }, "Slots"); });
    // Slot 5 still has its shipped texts, so the sent "xx" and "x" were dropped and did not
    // replace them.
    QCOMPARE(s.db().rows("SELECT * FROM Slots WHERE slot IN (5, 19) ORDER BY slot;"),
             (QStringList { "5|05|gnss", "19|19|spare" }));
    QCOMPARE(log.count("Insert error"), 0);
}

void TestDatabaseWrites::saveCreatesMissingTagTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("TagsChans") << "TagsChans";
    QTest::newRow("TagsOutput") << "TagsOutput";
}

// The first save has to create the table and store its row; the second must find that table and
// add to it.
void TestDatabaseWrites::saveCreatesMissingTagTable()
{
    QFETCH(QString, table);

    RunningStore s("DROP TABLE " + table + ";");
    QVERIFY(s.isValid());
    LogCapture log;
    // Two separate calls, so the second shows that the created table is known to the store from
    // then on and is neither made again nor emptied.
    s.call([&](CDatabase& db) { db.onSaveTable({ { 3, "north feed" } }, table); });
    s.call([&](CDatabase& db) { db.onSaveTable({ { 3, "south feed" }, { 4, "spare" } }, table); });

    QCOMPARE(s.db().rows("SELECT name FROM pragma_table_info('" + table + "');"), (QStringList { "idx", "tag" }));
    // Index 3 appears twice: a save appends and does not replace an earlier tag with the same idx,
    // so the created table must not make idx unique.
    QCOMPARE(s.db().rows("SELECT * FROM '" + table + "' ORDER BY rowid;"),
             (QStringList { "3|north feed", "3|south feed", "4|spare" }));
    // Creating the table is part of a normal save and leaves no line in the log.
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));

    // A tag table the file has is not created again: the row is appended.
    RunningStore shipped;
    QVERIFY(shipped.isValid());
    // Both rows carry idx 1 and both are expected back, as in the created tables.
    shipped.call([&](CDatabase& db) { db.onSaveTable({ { 1, "a" } }, "TagsDistrib_2"); });
    shipped.call([&](CDatabase& db) { db.onSaveTable({ { 1, "b" } }, "TagsDistrib_2"); });
    QCOMPARE(shipped.db().rows("SELECT * FROM TagsDistrib_2 ORDER BY rowid;"), (QStringList { "1|a", "1|b" }));
}

// The store has to take the column names from the file and quote them when it builds the INSERT.
// Fixed names would fail on the renamed columns.
void TestDatabaseWrites::saveByColumnsOfTheFile()
{
    // An uploaded database may name the unnamed columns otherwise, even with
    // characters that need quoting.
    RunningStore s("ALTER TABLE EventLog RENAME COLUMN text TO \"event \"\"text\"\"\";"
                   "ALTER TABLE EventLog RENAME COLUMN slot TO \"slot no\";"
                   "ALTER TABLE MeasLog RENAME COLUMN tau1 TO \"t1;--\";"
                   "ALTER TABLE MeasLog RENAME COLUMN genSlot TO gen;"
                   "ALTER TABLE UserLog RENAME COLUMN command TO \"cmd'\";"
                   "ALTER TABLE UserLog RENAME COLUMN kind TO k;");
    QVERIFY(s.isValid());
    LogCapture log;
    // Values go to columns by position, so the rows are the same as for the shipped names. Names
    // such as event "text", t1;-- and cmd' would break the statement if they were put in unquoted
    // or with their quotes not doubled.
    s.call([](CDatabase& db) {
        db.onSaveTable({ { qlonglong(100), qlonglong(100), 6, 4, 401, -1, "Warmup" } }, "EventLog");
        db.onSaveTable({ { 3, 0, qlonglong(100), 1.5, 2.5, 3.5, 4.5, 5.5, 10, 6 } }, "MeasLog");
        db.onSaveTable({ { qlonglong(100), 18, "admin", 1, "10.0.0.1", "get" } }, "UserLog");
    });
    // Read with SELECT *, which needs no column name and gives the values in table order.
    QCOMPARE(s.db().rows("SELECT * FROM EventLog;"), QStringList { "100|100|6|4|401|-1|Warmup" });
    QCOMPARE(s.db().rows("SELECT * FROM MeasLog;"), QStringList { "3|0|100|1.5|2.5|3.5|4.5|5.5|10|6" });
    QCOMPARE(s.db().rows("SELECT * FROM UserLog;"), QStringList { "100|18|admin|1|10.0.0.1|get" });
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
}

// The table name is compared with the store's own tables and never used as it comes.
void TestDatabaseWrites::saveRefusesOtherTables()
{
    RunningStore s;
    QVERIFY(s.isValid());
    LogCapture log;
    // The second name begins like a real table but would end the quoted name and add a statement
    // of its own if it were pasted into the SQL.
    s.call([](CDatabase& db) {
        db.onSaveTable({ { "table", "x", "x", 0, "" } }, "sqlite_master");
        db.onSaveTable({ { "eve", "pw", 2, 0 } }, "Users' ; DROP TABLE Params; --");
    });
    // The file has fourteen tables; with Params dropped there would be thirteen.
    QCOMPARE(s.db().exec("SELECT count(*) FROM sqlite_master WHERE type = 'table';"), QString("14"));
    QCOMPARE(users(s), kShippedUsers);
    QCOMPARE(log.count("Insert error"), 2);
}

// With no file to write to, the store keeps the requests, reports them by table and holds back its
// answers.
void TestDatabaseWrites::unreachableFileKeepsTheWrites()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // SQLite creates a missing file but not a missing folder, so each attempt to open this path
    // fails.
    CDatabase store(dir.path() + "/missing/ssu.db");
    store.start();
    // Waits until the start has run in the store's thread. The open errors of the start are then
    // already written and do not reach the LogCapture made below.
    runIn(&store, [] {});
    QSignalSpy spy(&store, &CDatabase::sLevelChanged);
    LogCapture log;
    // Five writes to four tables in one call. The two saves to TagsChans have another table's
    // write between them, which shows that the counts are gathered per table and not per run of
    // equal tables.
    runIn(&store, [&store] {
        store.onSetNewLevel(7, "set lev", 4, 401, 1, -1, 0);
        store.onSaveTable({ { 3, "x" }, { 4, "y" } }, "TagsChans");
        store.onSetUserParams(7, "admin", "pw", -1, -1);
        store.onSaveTable({ { 5, "z" } }, "TagsChans");
        store.onClearTable("EventLog", 0);
    });
    // The writes wait for the file: the level change is not answered yet.
    QCOMPARE(spy.count(), 0);
    // Every write that could not be made says so: its table and the count
    // of its rows not stored, one line per table.
    const QStringList errors = log.linesContaining("CDatabase write error");
    // The lines come in the order in which the tables were first written to. TagsChans adds up its
    // two saves, 2 + 1 = 3 rows, while a level change, an account change and a clear count as one
    // row each.
    QCOMPARE(errors.size(), 4);
    QVERIFY2(errors.at(0).startsWith("CDatabase write error EventLevels rows not stored: 1"), qPrintable(errors.at(0)));
    QVERIFY2(errors.at(1).startsWith("CDatabase write error TagsChans rows not stored: 3"), qPrintable(errors.at(1)));
    QVERIFY2(errors.at(2).startsWith("CDatabase write error Users rows not stored: 1"), qPrintable(errors.at(2)));
    QVERIFY2(errors.at(3).startsWith("CDatabase write error EventLog rows not stored: 1"), qPrintable(errors.at(3)));
    QCOMPARE(log.count("CDatabase rows kept"), 1);
    // Four error lines and the one about kept rows make five, so nothing else was logged, such as
    // a line for each attempt.
    QCOMPARE(log.lines().size(), 5);
    QCOMPARE(log.count("pw"), 0);
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDatabaseWrites)
#include "tst_database_writes.moc"
