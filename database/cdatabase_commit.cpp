// The store's group commit. A write slot only queues its statements; the
// commit it schedules runs after every call already waiting in the thread's
// queue, so all the writes that arrived meanwhile share one transaction and
// one sync of the log. The more writers send, the larger the groups: the
// store's throughput grows with the load instead of its backlog.
//
// A group the file does not take (disk full, file gone, no descriptor left,
// the write lock held by another process past the busy timeout) is never
// dropped: it stays at the head of the queue, the writes sent meanwhile join
// it behind, and the retry timer tries it again every mRetryMs until the
// file takes it. The queue holds at most mMaxWaitingRows rows; log rows
// beyond are refused and counted on the debug channel once a second.

namespace {

// The rows of the largest group while the file takes writes.
constexpr int GroupRows = 10000;

} // namespace

#include "cdatabase.h"
#include "cdatabase_p.h"
#include "tables.h"

#include <QMetaObject>
#include <QSqlError>
#include <QTimer>

void CDatabase::queueWrite(PendingWrite write)
{
    // Only log rows are refused: the rows of the tables the workers also
    // hold in memory (accounts, tags, event levels, parameters) always wait,
    // their count bounded by the interpreter, which refuses a change past its
    // bounds of changes not stored yet.
    if (write.rows > 0 && dbtable::logTables.contains(write.table) && waitingRows + write.rows > mMaxWaitingRows) {
        refusedUnsaid += write.rows;
        // Held against the next mark of the same sender only: the rows of
        // an operator's line come from the worker that marks its end, and
        // another worker's refused rows are not that line's.
        refusedSenders.insert(sender());
        if (!refusalSaid.isValid() || refusalSaid.elapsed() >= 1000)
            reportRefused();
        if (write.done)
            write.done(false);
        return;
    }
    write.from = sender();
    waitingRows += write.rows;
    pendingWrites << std::move(write);
    // A flood of writes queued behind one another is committed in groups of
    // at most GroupRows: only a file that fails fills the queue to its cap.
    if (!failing && waitingRows >= GroupRows) {
        tryCommit();
        return;
    }
    if (commitQueued || failing)
        return;
    commitQueued = true;
    QMetaObject::invokeMethod(this, [this] { commitPending(); }, Qt::QueuedConnection);
}

void CDatabase::onStoreMark(qulonglong ticket)
{
    // The rows of this mark's line are those its sender sent since its
    // previous mark; a line without a change of its own (ticket 0) only
    // closes them.
    const QObject* from = sender();
    lastMark = qMax(lastMark, ticket);
    const bool refused = refusedSenders.remove(from);
    const bool fileRefused = fileRefusedSenders.contains(from);
    const QSet<QString> resend = fileRefusedSenders.take(from);
    if (refused && !fileRefused) {
        if (ticket != 0)
            emit sStored(ticket, false);
        return;
    }
    // A mark 0 waits in the queue only to close rows of its sender that
    // wait there too: the file's verdict on them is known once committed.
    if (ticket == 0 && !fileRefused && pendingWrites.isEmpty())
        return;
    PendingWrite mark;
    mark.apply = [](QSqlDatabase&, QString&) { return true; };
    mark.ticket = ticket;
    mark.isMark = true;
    mark.refused = refused || fileRefused;
    mark.resend = resend;
    queueWrite(std::move(mark));
}

void CDatabase::notTaken(const QString& tableName, int rows)
{
    rowsNotTaken[tableName] += rows;
    writeNotTaken += rows;
}

void CDatabase::answerMarks(const QList<PendingWrite>& writes)
{
    // The interpreter's tables: a row of theirs the file refused leaves a
    // value in its memory that the file does not hold.
    static const QStringList memoryTables { dbtable::Users,        dbtable::TagsChans,    dbtable::TagsOutput,
                                            dbtable::TagsDistrib1, dbtable::TagsDistrib2, dbtable::TagsDistrib3 };
    QMap<const QObject*, QSet<QString>> refusedOf;
    QList<qulonglong> refusedTickets;
    QSet<QString> resend;
    qulonglong ticket = 0;
    for (int i = 0; i < writes.size(); ++i) {
        const PendingWrite& write = writes.at(i);
        if (write.isMark) {
            bool refused = write.refused;
            const auto it = refusedOf.find(write.from);
            if (it != refusedOf.end()) {
                refused = true;
                resend += it.value();
                refusedOf.erase(it);
            }
            resend += write.resend;
            ticket = qMax(ticket, write.ticket);
            if (refused && write.ticket != 0)
                refusedTickets << write.ticket;
            continue;
        }
        if (writesRefused.value(i)) {
            QSet<QString>& tables = refusedOf[write.from];
            if (memoryTables.contains(write.table))
                tables.insert(write.table);
        }
    }
    // Their marks come later: they are answered then.
    for (auto it = refusedOf.cbegin(); it != refusedOf.cend(); ++it)
        fileRefusedSenders[it.key()] += it.value();
    // The refusals first: a session settles an answer as stored once a
    // later mark is.
    for (const qulonglong refused : qAsConst(refusedTickets))
        emit sStored(refused, false);
    if (ticket > 0)
        emit sStored(ticket, true);
    if (!resend.isEmpty())
        resendTables(resend);
}

void CDatabase::resendTables(const QSet<QString>& tables)
{
    // Nothing waits for the file now: every change marked so far is in it,
    // or was refused. A file whose tables are to follow sends them all.
    if (!pendingWrites.isEmpty() || openFileId != tablesFileId)
        return;
    QSqlDatabase db = openDatabase();
    if (!db.isOpen() || openFileId != tablesFileId)
        return;
    TableRows read;
    for (const QString& table : dbtable::startupTables) {
        if (!tables.contains(table))
            continue;
        QList<QVariantList> rows;
        bool found = false;
        QString failure;
        if (!readRows(db, QStringLiteral("main"), table, rows, found, failure)) {
            zlog() << "CDatabase table not read again after rows the file did not take:" << table << failure;
            continue;
        }
        read << qMakePair(table, rows);
    }
    if (read.isEmpty())
        return;
    emit sChangesHeld(lastMark);
    for (const auto& table : qAsConst(read))
        emit sTableResent(table.second, table.first);
}

void CDatabase::commitPending()
{
    commitQueued = false;
    if (pendingWrites.isEmpty() || failing)
        return;
    tryCommit();
}

void CDatabase::tryCommit()
{
    if (pendingWrites.isEmpty())
        return;
    const Scope scope(this, "commitPending");
    QString reason;
    if (!commitGroup(reason)) {
        if (!failing) {
            failing = true;
            failingSince.start();
            reportWaiting(reason);
        }
        if (retryTimer)
            retryTimer->start(mRetryMs);
        return;
    }
    keepOwnLog();
    const QList<PendingWrite> writes = std::move(pendingWrites);
    pendingWrites.clear();
    const int rows = waitingRows;
    waitingRows = 0;
    if (failing) {
        failing = false;
        zlog() << "CDatabase rows stored after" << failingSince.elapsed() << "ms:" << rows;
    }
    if (bDebug)
        zlog() << "CDatabase group committed:" << writes.size() << "writes";
    for (auto it = rowsNotTaken.cbegin(); it != rowsNotTaken.cend(); ++it)
        zlog() << "CDatabase rows the file did not take:" << it.key() << it.value();
    rowsNotTaken.clear();
    for (const PendingWrite& write : writes) {
        if (write.done)
            write.done(true);
    }
    answerMarks(writes);
}

bool CDatabase::commitGroup(QString& reason)
{
    // Counted again at each try: a group the file failed is not kept.
    rowsNotTaken.clear();
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        reason = db.lastError().text();
        if (reason.isEmpty())
            reason = QStringLiteral("the file cannot be opened");
        return false;
    }
    if (tablesFileId.second != 0 && openFileId != tablesFileId && unreadableSaid != openFileId) {
        // A file put in place of the one whose tables the workers hold, not
        // said unreadable yet: whether it can be read at all is said first,
        // before the group waits for it (another program's exclusive lock
        // keeps readers out too).
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM main.sqlite_master;"))
            && dbsql::fileFailed(probe.lastError()))
            sayUnreadable(probe.lastError().text());
    }
    if (!db.transaction()) {
        reason = db.lastError().text();
        closeDatabase(false);
        return false;
    }
    writesRefused.clear();
    writesRefused.reserve(pendingWrites.size());
    for (const PendingWrite& write : qAsConst(pendingWrites)) {
        writeNotTaken = 0;
        const bool applied = write.apply(db, reason);
        writesRefused << (writeNotTaken > 0);
        if (!applied) {
            // The file failed: nothing of the group is kept, and the next try
            // opens the file afresh.
            db.rollback();
            closeDatabase(false);
            return false;
        }
    }
    if (!db.commit()) {
        reason = db.lastError().text();
        db.rollback();
        closeDatabase(false);
        return false;
    }
    return true;
}

void CDatabase::reportWaiting(const QString& reason)
{
    // Rows per table, in the order the tables first appear.
    QStringList tables;
    QList<int> counts;
    for (const PendingWrite& write : qAsConst(pendingWrites)) {
        if (write.table.isEmpty())
            continue;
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
    zlog() << "CDatabase rows kept, tried again every" << mRetryMs << "ms:" << waitingRows;
}

void CDatabase::reportRefused()
{
    refusalSaid.start();
    if (refusedUnsaid <= 0)
        return;
    zlog() << "CDatabase write queue full," << waitingRows << "rows waiting: rows refused:" << refusedUnsaid;
    refusedUnsaid = 0;
}
