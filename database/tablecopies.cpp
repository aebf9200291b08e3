/*
 * Copies tables of the file into the connection's temporary schema and later removes them. A copy
 * is made by rerunning the table's own schema text as a temporary table and then inserting its
 * rows. The end is a rollback or, failing that, drops, and the temporary schema is then listed, so
 * the result rests on what is there and not on the drops' return values.
 */
#include "tablecopies.h"

#include "cdatabase_p.h"
#include "tables.h"

#include <QSqlQuery>

namespace tablecopies {

namespace {

// The schema text of a table as the file keeps it begins so.
const QString CreateTable = QStringLiteral("CREATE TABLE ");

// The "temp." prefix keeps the drop off the file's table of the same name when no copy exists.
bool dropCopy(QSqlDatabase& db, const QString& table)
{
    return QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS temp.'") + table + QStringLiteral("';"));
}

} // namespace

bool copyToTemporary(QSqlDatabase& db, const QString& table, QSqlError& error)
{
    QSqlQuery schema(db);
    if (!schema.prepare(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?;"))) {
        error = schema.lastError();
        return false;
    }
    schema.addBindValue(table);
    if (!schema.exec()) {
        error = schema.lastError();
        return false;
    }
    const bool inFile = schema.next();
    QString sql = inFile ? schema.value(0).toString() : QString();
    // next() is false both for no row and for a failed read; without this test a failed read would
    // pass for a missing table.
    if (!inFile && dbsql::fileFailed(schema.lastError())) {
        error = schema.lastError();
        return false;
    }
    schema.finish();
    // "CREATE TABLE Users (...)" becomes "CREATE TEMP TABLE Users (...)", so the columns keep
    // their order, which the SELECT * below relies on.
    if (inFile && sql.startsWith(CreateTable, Qt::CaseInsensitive))
        sql = QStringLiteral("CREATE TEMP TABLE ") + sql.mid(CreateTable.size());
    else if (!inFile && (table == dbtable::TagsChans || table == dbtable::TagsOutput))
        sql = QStringLiteral("CREATE TEMP TABLE '") + table + QStringLiteral("' (idx INT, tag TEXT);");
    else
        return false;
    QSqlQuery create(db);
    if (!create.exec(sql)) {
        error = create.lastError();
        return false;
    }
    if (!inFile)
        return true;
    QSqlQuery copy(db);
    if (copy.exec(QStringLiteral("INSERT INTO temp.'") + table + QStringLiteral("' SELECT * FROM main.'") + table
                  + QStringLiteral("' ORDER BY rowid;")))
        return true;
    // An empty copy would hide the file's table from every statement that
    // names it alone.
    error = copy.lastError();
    // SQLite refuses to drop a table while a statement on it is active.
    copy.finish();
    dropCopy(db, table);
    return false;
}

QStringList temporaryTables(const QSqlDatabase& db, bool& read)
{
    QStringList tables;
    QSqlQuery query(db);
    read = query.exec(QStringLiteral("SELECT name FROM temp.sqlite_master WHERE type = 'table';"));
    // When the query fails the list stays empty, so empty means no copies only with `read` true.
    while (read && query.next()) {
        if (dbtable::startupTables.contains(query.value(0).toString()))
            tables << query.value(0).toString();
    }
    return tables;
}

Ending endCopies(QSqlDatabase& db, bool inTransaction)
{
    Ending ending;
    ending.rolledBack = inTransaction && db.rollback();
    if (!ending.rolledBack) {
        for (const QString& table : dbtable::startupTables)
            dropCopy(db, table);
    }
    ending.left = temporaryTables(db, ending.listed);
    return ending;
}

} // namespace tablecopies
