// The copies of the start-up tables in a connection's temporary schema never
// outlast their read, whatever fails: a copy that fails is dropped at once,
// copies whose transaction cannot be rolled back (it ended on its own) are
// dropped one by one, and a copy that cannot be dropped either is reported,
// so that the connection is closed. A copy left behind would stand for the
// file's table in every statement that names it alone.

#include "dbtest.h"
#include "tablecopies.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace dbtest;

namespace {

// A connection of the test's own on a copy of the shipped database, with the
// file's "Users" given a column computed from the others, which takes no
// value: its copy fails.
class Connection {
public:
    Connection()
    {
        bool ok = false;
        mDb.exec("INSERT INTO Users (name, passwd, level, blockTo) VALUES ('newcomer', 'newcomer1', 0, 0);"
                 "ALTER TABLE Users ADD COLUMN shown TEXT GENERATED ALWAYS AS (upper(name)) VIRTUAL;",
                 &ok);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", mName);
        db.setDatabaseName(mDb.path());
        mValid = ok && db.open();
    }
    ~Connection() { QSqlDatabase::removeDatabase(mName); }
    bool isValid() const { return mValid; }
    QSqlDatabase db() const { return QSqlDatabase::database(mName, false); }
    // The rows a statement naming the table alone reads: the copy's, if any.
    int rowsByName(const QString& table) const
    {
        QSqlQuery query(db());
        return query.exec("SELECT count(*) FROM '" + table + "';") && query.next() ? query.value(0).toInt() : -1;
    }
    // Copies of `tables`, then `sql` run over them; false when any failed.
    bool copy(const QStringList& tables, const QString& sql)
    {
        QSqlDatabase connection = db();
        QSqlError error;
        for (const QString& table : tables) {
            if (!tablecopies::copyToTemporary(connection, table, error))
                return false;
        }
        return QSqlQuery(connection).exec(sql);
    }
    int rowsInFile(const QString& table) const
    {
        QSqlQuery query(db());
        return query.exec("SELECT count(*) FROM main.'" + table + "';") && query.next() ? query.value(0).toInt() : -1;
    }

private:
    DbCopy mDb;
    QString mName = QStringLiteral("copies");
    bool mValid = false;
};

QStringList copiesOf(const QSqlDatabase& db)
{
    bool read = false;
    const QStringList tables = tablecopies::temporaryTables(db, read);
    return read ? tables : QStringList { "not listed" };
}

} // namespace

class TestTableCopies : public QObject {
    Q_OBJECT
private slots:
    void failedCopyIsDropped();
    void copiesEndWithTheirTransaction();
    void transactionEndedOnItsOwn();
    void copyThatCannotBeDroppedClosesTheConnection();
};

// Outside a transaction nothing else would drop it.
void TestTableCopies::failedCopyIsDropped()
{
    Connection c;
    QVERIFY(c.isValid());
    QSqlDatabase db = c.db();
    QSqlError error;
    QVERIFY(!tablecopies::copyToTemporary(db, "Users", error));
    QVERIFY(error.isValid());
    QCOMPARE(copiesOf(db), QStringList());
    QCOMPARE(c.rowsByName("Users"), c.rowsInFile("Users"));
}

void TestTableCopies::copiesEndWithTheirTransaction()
{
    Connection c;
    QVERIFY(c.isValid());
    QSqlDatabase db = c.db();
    QVERIFY(db.transaction());
    QVERIFY(c.copy({ "TagsChans" }, "INSERT INTO TagsChans VALUES (3, 'shown only');"));
    QCOMPARE(c.rowsByName("TagsChans"), 1);
    const tablecopies::Ending ending = tablecopies::endCopies(db, true);
    QVERIFY(ending.rolledBack);
    QVERIFY(!ending.mustClose());
    QCOMPARE(copiesOf(db), QStringList());
    QCOMPARE(c.rowsByName("TagsChans"), 0);
}

// The rollback fails: it is said so, and the copies are dropped one by one.
void TestTableCopies::transactionEndedOnItsOwn()
{
    Connection c;
    QVERIFY(c.isValid());
    QSqlDatabase db = c.db();
    QVERIFY(db.transaction());
    QVERIFY(c.copy({ "TagsChans", "Params" }, "INSERT INTO TagsChans VALUES (3, 'shown only');"));
    // The transaction ends on its own (as a full disk ends it), the copies
    // still there.
    QVERIFY(QSqlQuery(db).exec("COMMIT;"));
    QCOMPARE(copiesOf(db), (QStringList { "TagsChans", "Params" }));
    const tablecopies::Ending ending = tablecopies::endCopies(db, true);
    QVERIFY(!ending.rolledBack);
    QCOMPARE(ending.left, QStringList());
    QVERIFY(!ending.mustClose());
    QCOMPARE(copiesOf(db), QStringList());
    QCOMPARE(c.rowsByName("TagsChans"), 0);
}

// A copy that a statement still reads cannot be dropped: it is reported, and
// the connection must be closed.
void TestTableCopies::copyThatCannotBeDroppedClosesTheConnection()
{
    Connection c;
    QVERIFY(c.isValid());
    QSqlDatabase db = c.db();
    QVERIFY(c.copy({ "TagsChans" }, "INSERT INTO TagsChans VALUES (3, 'shown only'), (4, 'and this');"));
    QSqlQuery reading(db);
    QVERIFY(reading.exec("SELECT * FROM temp.TagsChans;"));
    QVERIFY(reading.next());
    const tablecopies::Ending ending = tablecopies::endCopies(db, false);
    QVERIFY(!ending.rolledBack);
    QCOMPARE(ending.left, QStringList { "TagsChans" });
    QVERIFY(ending.mustClose());
    reading.finish();
}

QTEST_GUILESS_MAIN(TestTableCopies)
#include "tst_tablecopies.moc"
