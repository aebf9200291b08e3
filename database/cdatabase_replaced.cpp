// A database file put in place of the open one: its start-up tables are read
// and sent again, as at start, so that the workers hold what the file holds.
// The changes still waiting for the store were answered as done or "in
// effect", and the workers hold them: they go into the new file first, and
// its tables are read after. When the new file takes no writes either (its
// own writer holds its lock, the disk is full), its tables are sent as they
// will be once it takes them: inside a transaction that is rolled back,
// each start-up table is copied into the connection's temporary schema,
// whose tables come before the file's of the same name, the waiting changes
// run there, and the tables are read from there. The changes stay queued,
// in order, for the new file.

#include "cdatabase.h"
#include "cdatabase_p.h"

#include "tables.h"

namespace {

// The schema text of a table as the file keeps it begins so.
const QString CreateTable = QStringLiteral("CREATE TABLE ");

// A copy of the file's table `table`, rows in their order, in the temporary
// schema; a tag table the file lacks is made empty there, as a change to it
// makes it in the file (insertRows). False when no copy could be made.
bool copyToTemporary(QSqlDatabase& db, const QString& table)
{
    QSqlQuery schema(db);
    if (!schema.prepare(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?;")))
        return false;
    schema.addBindValue(table);
    if (!schema.exec())
        return false;
    const bool inFile = schema.next();
    QString sql = inFile ? schema.value(0).toString() : QString();
    schema.finish();
    if (inFile && sql.startsWith(CreateTable, Qt::CaseInsensitive))
        sql = QStringLiteral("CREATE TEMP TABLE ") + sql.mid(CreateTable.size());
    else if (!inFile && (table == dbtable::TagsChans || table == dbtable::TagsOutput))
        sql = QStringLiteral("CREATE TEMP TABLE '") + table + QStringLiteral("' (idx INT, tag TEXT);");
    else
        return false;
    QSqlQuery create(db);
    if (!create.exec(sql))
        return false;
    if (!inFile)
        return true;
    QSqlQuery copy(db);
    return copy.exec(QStringLiteral("INSERT INTO temp.'") + table + QStringLiteral("' SELECT * FROM main.'") + table
                     + QStringLiteral("' ORDER BY rowid;"));
}

} // namespace

void CDatabase::sendStartupTables()
{
    const Scope scope(this, "sendStartupTables");
    zlog() << "CDatabase tables read again from the file now at" << dbPath;
    emit sFileReplaced();
    // The waiting changes into the new file, before its tables are read.
    tryCommit();
    bool held = false;
    for (const PendingWrite& write : qAsConst(pendingWrites))
        held = held || dbtable::startupTables.contains(write.table);
    if (held) {
        sendTablesWithHeldChanges();
        return;
    }
    for (const QString& table : dbtable::startupTables)
        onReadTable(table);
}

void CDatabase::sendTablesWithHeldChanges()
{
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        zlog() << "Error open DB " << dbPath;
        return;
    }
    zlog() << "CDatabase the new file takes no writes yet: its tables sent with the changes waiting for it:"
           << waitingRows;
    // The prepared inserts name a table by its name alone: prepared again
    // here they insert into the copies, and again after, into the file.
    insertQueries.clear();
    if (!db.transaction())
        zlog() << "CDatabase no transaction for the copies of the tables:" << db.lastError().text();
    QStringList copies;
    for (const QString& table : dbtable::startupTables) {
        if (copyToTemporary(db, table))
            copies << table;
        else
            zlog() << "CDatabase table not copied, sent without the changes waiting for it:" << table;
    }
    for (const PendingWrite& write : qAsConst(pendingWrites)) {
        if (!copies.contains(write.table))
            continue;
        QString failure;
        if (!write.apply(db, failure))
            zlog() << "CDatabase a waiting change to" << write.table << "not shown:" << failure;
    }
    for (const QString& table : dbtable::startupTables)
        sendTable(db, table);
    insertQueries.clear();
    db.rollback();
    // Gone with the rollback, unless the transaction had ended on its own.
    for (const QString& table : qAsConst(copies)) {
        QSqlQuery drop(db);
        drop.exec(QStringLiteral("DROP TABLE IF EXISTS temp.'") + table + QStringLiteral("';"));
    }
}
