// The store's group commit. A write slot only queues its statements; the
// commit it schedules runs after every call already waiting in the thread's
// queue, so all the writes that arrived meanwhile share one transaction and
// one sync of the log. The more writers send, the larger the groups: the
// store's throughput grows with the load instead of its backlog.

#include "cdatabase.h"
#include "cdatabase_p.h"

#include <QMetaObject>
#include <QSqlError>

void CDatabase::queueWrite(PendingWrite write)
{
    pendingWrites << std::move(write);
    if (commitQueued)
        return;
    commitQueued = true;
    QMetaObject::invokeMethod(this, [this] { commitPending(); }, Qt::QueuedConnection);
}

void CDatabase::commitPending()
{
    commitQueued = false;
    if (pendingWrites.isEmpty())
        return;
    const Scope scope(this, "commitPending");
    const QList<PendingWrite> writes = std::move(pendingWrites);
    pendingWrites.clear();

    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        failWrites(writes, db.lastError().text());
        return;
    }
    if (!db.transaction()) {
        const QString reason = db.lastError().text();
        closeDatabase(false);
        failWrites(writes, reason);
        return;
    }
    for (const PendingWrite& write : writes) {
        QString reason;
        if (!write.apply(db, reason)) {
            // The file failed (full, gone, out of descriptors): nothing of
            // the group is kept, and the next group opens the file afresh.
            db.rollback();
            closeDatabase(false);
            failWrites(writes, reason);
            return;
        }
    }
    if (!db.commit()) {
        const QString reason = db.lastError().text();
        db.rollback();
        closeDatabase(false);
        failWrites(writes, reason);
        return;
    }
    if (bDebug)
        zlog() << "CDatabase group committed:" << writes.size() << "writes";
    for (const PendingWrite& write : writes) {
        if (write.done)
            write.done(true);
    }
}

void CDatabase::failWrites(const QList<PendingWrite>& writes, const QString& reason)
{
    // Rows per table, in the order the tables first appear.
    QStringList tables;
    QList<int> counts;
    for (const PendingWrite& write : writes) {
        const int i = tables.indexOf(write.table);
        if (i < 0) {
            tables << write.table;
            counts << write.rows;
        } else {
            counts[i] += write.rows;
        }
    }
    for (int i = 0; i < tables.size(); ++i)
        zlog() << "CDatabase write error" << tables.at(i) << "rows not stored:" << counts.at(i) << reason;
    for (const PendingWrite& write : writes) {
        if (write.done)
            write.done(false);
    }
}
