// Operator texts that look like SQL reach the database only as values:
// through every text path they are stored or matched literally, no other row
// changes and no table disappears.

#include "cdatabase.h"
#include "dbtest.h"

#include <QSignalSpy>
#include <QTest>
#include <QSignalSpy>

using namespace dbtest;

namespace {

const QString kFixture = R"(
INSERT INTO UserLog VALUES
    (3000, 18, 'admin', 1, '10.0.0.1', 'get'),
    (3001, 18, 'security', 1, '10.0.0.2', 'user add'),
    (3002, 18, 'operator', 1, '10.0.0.3', 'get log');
)";

const QStringList kTables { "EventLevels", "EventLog", "Events", "Firmware", "MeasLog", "Params", "Slots",
                            "TagsChans", "TagsDistrib_1", "TagsDistrib_2", "TagsDistrib_3", "TagsOutput",
                            "UserLog", "Users" };

// The whole database as text, minus the rows a path may change: `exclude`
// is a table name followed by the condition of the rows to keep.
QString snapshot(const DbCopy& db, const QString& exclude)
{
    QString sql = "SELECT name FROM sqlite_master ORDER BY name;";
    for (const QString& table : kTables) {
        const QString where = exclude.startsWith(table + " ") ? exclude.mid(table.size()) : QString();
        sql += QString("SELECT '%1:'; SELECT quote(rowid), * FROM '%1'%2 ORDER BY rowid;").arg(table, where);
    }
    return db.exec(sql);
}

} // namespace

class TestDatabaseHostile : public QObject {
    Q_OBJECT
private slots:
    void everyTextPath_data();
    void everyTextPath();
};

void TestDatabaseHostile::everyTextPath_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("quote and comment") << "x'--";
    QTest::newRow("always true") << "a' OR '1'='1";
    QTest::newRow("second statement") << "'; DROP TABLE Users; --";
    QTest::newRow("double quotes") << "\"name\" = \"name\"";
    QTest::newRow("double quote statement") << "\"; DELETE FROM Params; --";
    QTest::newRow("semicolons") << ";;;";
    QTest::newRow("block comment") << "/* x */ 1 OR 1 /*";
    QTest::newRow("line comment") << "-- ";
    QTest::newRow("like wildcard") << "%";
    QTest::newRow("placeholder") << "? :name @p $x";
    QTest::newRow("backslash") << "x\\'";
}

void TestDatabaseHostile::everyTextPath()
{
    QFETCH(QString, text);

    RunningStore s(kFixture);
    QVERIFY(s.isValid());
    const DbCopy& db = s.db();
    auto check = [&](const QString& exclude, const QString& before) {
        return snapshot(db, exclude) == before;
    };

    // Network parameters, one row each.
    const QList<QPair<int, std::function<void(CDatabase&)>>> params {
        { 0, [&](CDatabase& d) { d.onSetServerParams(4, text, "", "", 0, false, ""); } },
        { 1, [&](CDatabase& d) { d.onSetServerParams(4, "", text, "", 0, false, ""); } },
        { 2, [&](CDatabase& d) { d.onSetServerParams(4, "", "", text, 0, false, ""); } },
        { 4, [&](CDatabase& d) { d.onSetServerParams(4, "", "", "", 0, false, text); } },
    };
    for (const auto& path : params) {
        const QString exclude = QString("Params WHERE id != %1").arg(path.first);
        const QString before = snapshot(db, exclude);
        s.call(path.second);
        QCOMPARE(db.exec(QString("SELECT val FROM Params WHERE id = %1;").arg(path.first)), text);
        QVERIFY2(check(exclude, before), qPrintable(QString::number(path.first)));
    }

    // The software text.
    {
        const QString before = snapshot(db, "Firmware WHERE slot != 100");
        s.call([&](CDatabase& d) { d.onSetSoftware(100, text, 0); });
        QCOMPARE(db.exec("SELECT version FROM Firmware WHERE slot = 100;"), text);
        QVERIFY(check("Firmware WHERE slot != 100", before));
    }

    // A password.
    {
        const QString exclude = "Users WHERE name != 'admin'";
        const QString before = snapshot(db, exclude);
        s.call([&](CDatabase& d) { d.onSetUserParams(4, "admin", text, -1, -1); });
        QCOMPARE(db.exec("SELECT passwd FROM Users WHERE name = 'admin';"), text);
        QVERIFY(check(exclude, before));
    }

    // Account names that match no account change nothing, delete nothing.
    {
        const QString before = snapshot(db, QString());
        s.call([&](CDatabase& d) {
            d.onSetUserParams(4, text, "pw", -1, -1);
            d.onSetUserParams(4, text, "", 2, -1);
            d.onSetUserParams(4, text, "", -1, 0);
            d.onDeleteFromTable("Users", text);
        });
        QCOMPARE(snapshot(db, QString()), before);
    }

    // An account of that name is stored, changed and deleted alone.
    {
        s.call([&](CDatabase& d) { d.onSaveTable({ { text, text, 0, 0 } }, "Users"); });
        QCOMPARE(db.exec("SELECT count(*) FROM Users WHERE name = passwd;"), QString("1"));
        QCOMPARE(db.rows("SELECT count(*) FROM Users;"), QStringList { "4" });
        const QString exclude = "Users WHERE rowid != 4";
        QCOMPARE(db.exec("SELECT rowid FROM Users WHERE name = passwd;"), QString("4"));
        const QString before = snapshot(db, exclude);
        s.call([&](CDatabase& d) { d.onSetUserParams(4, text, "", 2, -1); });
        QCOMPARE(db.exec("SELECT level FROM Users WHERE rowid = 4;"), QString("2"));
        QVERIFY(check(exclude, before));
        s.call([&](CDatabase& d) { d.onDeleteFromTable("Users", text); });
        QCOMPARE(db.rows("SELECT name FROM Users ORDER BY rowid;"), (QStringList { "operator", "admin", "security" }));
    }

    // A logged command and a user-log query by that user and address.
    {
        s.call([&](CDatabase& d) { d.onSaveTable({ { qlonglong(3003), 18, text, 1, text, text } }, "UserLog"); });
        QCOMPARE(db.exec("SELECT count(*) FROM UserLog WHERE user = address AND address = command;"), QString("1"));

        QSignalSpy spy(&s.store(), &CDatabase::sLogsReaded);
        const QString request = "UserLog," + text + "," + text + ",0";
        s.call([&](CDatabase& d) { d.onGetLogs(4, "get ulg", request, true, 0, 0, 20, -1); });
        s.call([&](CDatabase& d) { d.onGetLogs(4, "get ulg", request, true, 1000, 0, 20, -1); });
        s.call([&](CDatabase& d) { d.onGetLogs(4, "get ulg", request, true, 1000, 9999, 20, -1); });
        // Another user's address with the text as user name finds nothing.
        s.call([&](CDatabase& d) { d.onGetLogs(4, "get ulg", "UserLog," + text + ",10.0.0.1,0", true, 0, 0, 20, -1); });
        s.call([&](CDatabase& d) { d.onGetLogs(4, "get ulg", "UserLog,admin," + text + ",1", true, 0, 0, 20, -1); });

        QStringList seen;
        int finals = 0;
        for (const QList<QVariant>& args : spy) {
            QCOMPARE(args.at(3).toString(), QString("UserLog"));
            finals += args.at(5).toBool() ? 1 : 0;
            for (const QVariantList& row : qvariant_cast<QList<QVariantList>>(args.at(2)))
                seen << row.at(2).toString() + "@" + row.at(4).toString();
        }
        QCOMPARE(finals, 5);
        const QString own = text + "@" + text;
        QCOMPARE(seen, (QStringList { own, own, own }));
    }

    // Nothing else happened to the database.
    QCOMPARE(db.exec("SELECT count(*) FROM sqlite_master WHERE type = 'table';"), QString("14"));
    QCOMPARE(db.rows("SELECT * FROM Slots;").size(), 19);
    QCOMPARE(db.rows("SELECT id, typeof(val) FROM Params ORDER BY id;"),
             (QStringList { "0|text", "1|text", "2|text", "3|integer", "4|text" }));
    QCOMPARE(db.exec("SELECT val FROM Params WHERE id = 3;"), QString("5000"));
    QCOMPARE(db.rows("SELECT user FROM UserLog WHERE rowid <= 3 ORDER BY rowid;"),
             (QStringList { "admin", "security", "operator" }));
}

QTEST_GUILESS_MAIN(TestDatabaseHostile)
#include "tst_database_hostile.moc"
