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
// in order, for the new file. A table whose copy fails is read from the file
// itself. While the new file cannot be read at all (another program holds it
// locked), the workers keep the tables they hold, and it is tried again.
// The tables say the last change mark they hold (sChangesHeld): a change the
// interpreter makes after the read, before it takes them, it applies again
// over them, so no change answered before the take is missing from memory.

#include "cdatabase.h"
#include "cdatabase_p.h"

#include "tablecopies.h"
#include "tables.h"

#include <QCoreApplication>
#include <QTimer>

using tablecopies::copyToTemporary;

void CDatabase::followTables()
{
    // Queued by the open of another file, or its retry: once at a time (one
    // queued behind the calls served below finds this one under way).
    if (tablesFollowing)
        return;
    tablesRetryDue = false;
    if (tablesFileId.second == 0 || openFileId == tablesFileId) {
        tablesDue = false;
        return;
    }
    tablesDue = true;
    // The calls already queued for the store are served first: a change a
    // worker has made, and holds, before the tables are read is then in
    // them, and the tables that replace what the workers hold lack none.
    tablesFollowing = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    tablesFollowing = false;
    const bool sent = sendStartupTables();
    tablesDue = false;
    if (sent || tablesRetryDue)
        return;
    tablesRetryDue = true;
    QTimer::singleShot(mRetryMs, this, [this] {
        if (tablesRetryDue)
            followTables();
    });
}

void CDatabase::sayUnreadable(const QString& failure)
{
    if (unreadableSaid == openFileId)
        return;
    unreadableSaid = openFileId;
    zlog() << "CDatabase the file now at" << dbPath
           << "cannot be read yet: the workers keep the tables of the file before until it can:" << failure;
}

bool CDatabase::sendStartupTables()
{
    const Scope scope(this, "sendStartupTables");
    // The waiting changes into the new file, before its tables are read.
    tryCommit();
    QSqlDatabase db = openDatabase();
    const auto file = openFileId;
    TableRows tables;
    QString failure;
    bool read = db.isOpen();
    if (!read) {
        failure = db.lastError().text();
    } else {
        bool held = false;
        for (const PendingWrite& write : qAsConst(pendingWrites))
            held = held || dbtable::startupTables.contains(write.table);
        if (held) {
            read = readTablesWithHeldChanges(db, tables, failure);
        } else {
            for (const QString& table : dbtable::startupTables) {
                QList<QVariantList> rows;
                bool found = false;
                read = readRows(db, QStringLiteral("main"), table, rows, found, failure);
                if (!read)
                    break;
                if (found)
                    tables << qMakePair(table, rows);
            }
        }
    }
    if (!read) {
        sayUnreadable(failure);
        return false;
    }
    tablesFileId = file;
    unreadableSaid = { 0, 0 };
    zlog() << "CDatabase tables read again from the file now at" << dbPath;
    // Every mark received so far is in them (committed, or among the
    // waiting changes run over the copies); a worker applies again what it
    // changed after, as the tables cannot hold it.
    emit sChangesHeld(lastMark);
    emit sFileReplaced();
    for (const auto& table : qAsConst(tables))
        emit sTableReaded(table.second, table.first);
    return true;
}

bool CDatabase::readTablesWithHeldChanges(QSqlDatabase& db, TableRows& tables, QString& failure)
{
    zlog() << "CDatabase the new file takes no writes yet: its tables sent with the changes waiting for it:"
           << waitingRows;
    // The prepared inserts name a table by its name alone: prepared again
    // here they insert into the copies, and again after, into the file.
    insertQueries.clear();
    const bool inTransaction = db.transaction();
    if (!inTransaction)
        zlog() << "CDatabase no transaction for the copies of the tables:" << db.lastError().text();
    bool read = true;
    QStringList copies;
    for (const QString& table : dbtable::startupTables) {
        QSqlError error;
        if (copyToTemporary(db, table, error)) {
            copies << table;
        } else if (dbsql::fileFailed(error)) {
            failure = error.text();
            read = false;
            break;
        } else {
            zlog() << "CDatabase table not copied, sent from the file without the changes waiting for it:" << table
                   << error.text();
        }
    }
    if (read) {
        for (const PendingWrite& write : qAsConst(pendingWrites)) {
            if (!copies.contains(write.table))
                continue;
            QString writeFailure;
            if (!write.apply(db, writeFailure))
                zlog() << "CDatabase a waiting change to" << write.table << "not shown:" << writeFailure;
        }
        for (const QString& table : dbtable::startupTables) {
            QList<QVariantList> rows;
            bool found = false;
            const QString schema = copies.contains(table) ? QStringLiteral("temp") : QStringLiteral("main");
            read = readRows(db, schema, table, rows, found, failure);
            if (!read)
                break;
            if (found)
                tables << qMakePair(table, rows);
        }
    }
    insertQueries.clear();
    // The copies go with the rollback. Should it fail, or the transaction
    // have ended on its own, they are dropped; any still there would stand
    // for the file's tables in every statement that names them alone: the
    // connection, and its temporary schema with it, is closed then.
    const tablecopies::Ending ending = tablecopies::endCopies(db, inTransaction);
    if (!ending.rolledBack)
        zlog() << "CDatabase the copies of the tables not rolled back:" << db.lastError().text();
    if (ending.mustClose()) {
        zlog() << "CDatabase copies of the tables left, the connection closed:" << ending.left;
        closeDatabase(false);
    }
    return read;
}
