#pragma once
// The database store: the controller's one SQLite connection, in a thread of
// its own, open in write-ahead-log mode, so that readers outside the program
// read while the store writes; a thread of its own moves the log into the
// file (logsync.h). The writes that wait in the thread's queue are committed
// together, in their order, in one transaction whose log reaches the disk
// before the commit returns (cdatabase_commit.cpp). A group the file does not
// take stays queued and is tried again. Before each group and each read the
// store checks that its path still names the file it has open (and, without
// any request, the log sync thread at each of its periods), and opens the
// file found there when it does not, never with a log that belongs to
// another file (removeStaleLog); the start-up tables are then read
// from that file and sent again, so that the workers hold the accounts,
// tags, levels and parameters of the file the store writes.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <QElapsedTimer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

class LogSync;
namespace recentlogins {
struct Reading;
}
class QSqlDatabase;
class QSqlQuery;
class QThread;
class QTimer;

class CDatabase : public QObject {
    Q_OBJECT
public:
    // Column name and the value-type code the SQL driver reports for it.
    using FieldList = QList<QPair<QString, int>>;

    CDatabase(const QString& dbPath, QObject* parent = nullptr);
    ~CDatabase() override;

    // Starts the worker thread. The owner calls it once every connection to
    // the store is made: the start-up tables leave as soon as the thread runs.
    void start();

    // Rows the queue holds at most while the file takes no writes; further
    // log rows are refused (the rows of the other tables always wait).
    static constexpr int MaxWaitingRows = 100000;
    // The pause between two tries of a group the file did not take.
    static constexpr int RetryMs = 1000;
    // Both set before start() (tests use small ones).
    void setMaxWaitingRows(int rows) { mMaxWaitingRows = rows; }
    void setRetryMs(int ms) { mRetryMs = ms; }
    // Runs right after the connection has opened a file, before the store
    // checks which (tests put a file in place there).
    void setAfterOpen(std::function<void()> hook) { afterOpen = std::move(hook); }

signals:
    void exit();
    void sTableReaded(QList<QVariantList> lRecs, QString tableName);
    // Every start-up table the file held has been sent (once, at start).
    void sStartupTablesSent();
    // After the start-up tables, read a slice at a time between the other
    // requests: the "UserLog" login rows of TCP sessions within the last
    // recentlogins::Days, newest first over all the signals, each account's
    // address once (its latest login), at most recentlogins::PerAccount
    // addresses an account and recentlogins::Addresses addresses in all
    // (recentlogins.h). `isLast` on the last of them; none when the log
    // cannot be read (a line says why).
    void sRecentLogins(QList<QVariantList> lRecs, bool isLast);
    // The file at the path is another than the one whose tables were sent:
    // what the workers took from them goes, and the new file's start-up
    // tables follow, in the order of the start.
    void sFileReplaced();
    void sLogsReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName, int channel,
                     bool isFinal);
    // The levels of one card kind; not `isRead` when the file could not give
    // them (gone, unreadable), then with no row.
    void sCardLevReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName, int cardType,
                        int slot, bool isRead);
    void sLevelChanged(qintptr sockId, QString strData, bool bChanged, int cardType, int errID, int newLev,
                       int newMask, int resetMasks, qulonglong ticket);
    // The snapshot asked for by onMakeDbSnapshot is at `path` (isReady), or
    // could not be made and no file is there.
    void sDbSnapshotReady(qintptr sockId, QString path, bool isReady);
    // Every write sent before the mark `ticket` (onStoreMark) is committed
    // (isStored), and so is every earlier mark; or rows that the mark's
    // sender sent since its mark before were refused because the queue was
    // full (not isStored).
    //
    // A change some of whose rows the file refused for their own values (a
    // constraint, a trigger, a column it lacks) is not isStored either; the
    // tables of the interpreter's memory it touched follow then, read from
    // the file (sChangesHeld, sTableResent).
    void sStored(qulonglong ticket, bool isStored);
    // The tables that follow (sFileReplaced's, or sTableResent's) hold every
    // change up to mark `ticket` (onStoreMark) and none the file refused: a
    // worker that made changes after it applies them again over them.
    void sChangesHeld(qulonglong ticket);
    // A start-up table read again from the file after it refused rows of a
    // change to it: it replaces what the interpreter holds of that table.
    void sTableResent(QList<QVariantList> lRecs, QString tableName);

public slots:
    void onStarted();
    void onReadTable(QString tableName);

    // Writes (cdatabase_writes.cpp), queued for the next group commit. Only
    // onSetNewLevel answers, once its group is committed or has failed.
    void onSaveTable(QList<QVariantList> lRecs, QString tableName);
    void onDeleteFromTable(QString tableName, QString evalColumns);
    void onSetUserParams(qintptr sockId, QString user, QString newPass, int level, qlonglong tm1);
    void onSetServerParams(qintptr sockId, QString name, QString addr, QString netmask, int port, bool banThrs,
                           QString gateway);
    void onSetSoftware(int slot, QString software, int state);
    // `ticket`: the operator's change, carried to its answer (0: none).
    void onSetNewLevel(qintptr sockId, QString strData, int cardType, int errID, int newLev, int mask,
                       int resetMasks, qulonglong ticket = 0);
    void onClearTable(QString tableName, qlonglong tmTo);
    // The end of an operator's line: the writes its sender sent since its
    // previous mark belong to it, and sStored tells when they are on the
    // disk. Ticket 0 ends a line that waits for no answer: it gets none.
    void onStoreMark(qulonglong ticket);

    // Queries (cdatabase_queries.cpp). Every request gets its answer, and
    // sees every write sent before it.
    // A log answer flows at its reader's pace: its first part (PageRows
    // rows) leaves at once, each further one when the session asks for it
    // (onLogPageWanted), and the empty final part right behind a short one.
    // The answers of one session leave whole and in the order asked: a
    // request waits behind the session's answer that is still flowing.
    void onGetLogs(qintptr sockId, QString strData, QString tableName, bool bBegin, qlonglong tm1, qlonglong tm2,
                   int count, int channel);
    // Session `sockId` has room for the next part of its log answer.
    void onLogPageWanted(qintptr sockId);
    // Session `sockId` has ended: its log answers still to come are dropped.
    void onLogReadsEnd(qintptr sockId);
    void onGetCardEvLev(qintptr sockId, QString strData, QString tableName, int cardType, int slot);

    // A consistent copy of the database at `path`, made by SQLite in this
    // thread between two of the store's own requests, which wait for it
    // (cdatabase_snapshot.cpp).
    void onMakeDbSnapshot(qintptr sockId, QString path);

private:
    class Scope;

    // One queued write: its table and row count for the error line, the
    // statements it runs inside the group's transaction (false: the file
    // failed, the group stays queued, `failure` says why), and what it
    // answers once the group is committed (true) or the write is refused
    // (false). A mark has no rows and no statement, only its ticket.
    // `from`: the object whose signal sent it (none for a direct call). A
    // mark is `isMark`; `refused` when rows its sender sent before it were
    // refused by the file in an earlier group, of the tables `resend`.
    struct PendingWrite {
        QString table;
        int rows = 0;
        std::function<bool(QSqlDatabase&, QString& failure)> apply;
        std::function<void(bool)> done;
        qulonglong ticket = 0;
        // The worker whose signal sent it; a mark: its sender's rows since
        // its last mark were refused (the queue full, or the file refused
        // them), and the tables to read again for the workers then.
        const QObject* from = nullptr;
        bool isMark = false;
        bool refused = false;
        QSet<QString> resend {};
    };

    // Adds a write to the waiting group and makes sure a commit follows it
    // in the thread's queue; refuses it when the queue is full.
    void queueWrite(PendingWrite write);
    // Commits every waiting write in one transaction, in their order; a
    // failing row is skipped. While a group waits for the file to take it,
    // only the retry timer tries it. Does nothing when no write waits.
    void commitPending();
    // One try of the waiting group; on failure it stays queued, said at once
    // on the debug channel, and is tried again after mRetryMs.
    void tryCommit();
    // Runs the waiting writes in one transaction; false and `reason` when
    // the file did not take them (nothing of them is kept).
    bool commitGroup(QString& reason);
    // One "CDatabase write error" line per table of the waiting writes, with
    // the count of their rows not stored.
    void reportWaiting(const QString& reason);
    // The count of refused rows not yet said, on the debug channel.
    void reportRefused();
    // Rows of the write being run that the file did not take.
    void notTaken(const QString& tableName, int rows);
    // After a committed group: the verdicts of its marks (a mark whose
    // sender's rows the file refused is answered not stored), and the
    // start-up tables of refused rows read again and sent.
    void answerMarks(const QList<PendingWrite>& writes);
    // The start-up tables `tables` of the interpreter's memory, read from
    // the file and sent (sChangesHeld, then sTableResent each).
    void resendTables(const QSet<QString>& tables);
    // The inserts of onSaveTable, on the group's transaction.
    bool insertRows(QSqlDatabase& db, const QList<QVariantList>& lRecs, const QString& tableName,
                    QString& failure);

    // The connection, opened (in write-ahead-log mode, the log synced to the
    // disk by logSync) when it is closed; not open when the file cannot be
    // opened.
    QSqlDatabase openDatabase();
    // Closes the connection when it is open, so that the next request opens
    // the file again; `orderly` puts the file back in rollback-journal mode
    // first, when no other connection holds it, so that a stopped controller
    // leaves one self-contained file.
    void closeDatabase(bool orderly);
    // Removes a write-ahead log (and its shared memory) that cannot belong to
    // the file at dbPath, before the path is opened: the log of the file the
    // store had open before (ownLogFd) beside another file, or any log beside
    // a file in rollback-journal mode, put in place after the log was left
    // behind. A log of unknown origin beside a file in write-ahead-log mode
    // is the file's own (a stopped writer's committed rows) and stays.
    void removeStaleLog();
    // Holds the log of the file the connection has open (ownLogFd), once the
    // log exists; nothing when the path names another file.
    void keepOwnLog();
    void releaseOwnLog();
    // Starts reading the rows of sRecentLogins: the first slice is queued.
    void sendRecentLogins();
    // Reads and sends one slice of them, and queues the next.
    void readRecentLogins();
    // Column list of one table into mapTableFields.
    void ReadTableInfo(const QString& tableName);
    // The same on a connection already opened.
    void readFields(const QSqlDatabase& db, const QString& tableName);
    // The columns an insert into `tableName` names: those of the file the
    // connection has open, read again once the open file is another than
    // the one they were read from.
    FieldList insertFields(const QSqlDatabase& db, const QString& tableName);
    // Runs in the worker thread as its last act.
    void onThreadFinished();
    // True when dbPath still names the file the connection has open.
    bool sameFileOnDisk() const;
    // One table of the open connection, read and sent to the workers.
    void sendTable(const QSqlDatabase& db, const QString& tableName);
    // The rows of one table of `schema` ("main": the file; "temp": a copy);
    // false, with the reason, when the file failed; a table that is not
    // there gives no rows and `found` false.
    bool readRows(const QSqlDatabase& db, const QString& schema, const QString& tableName,
                  QList<QVariantList>& rows, bool& found, QString& failure);
    // Opens the file now at dbPath when it is another than the open one
    // (the log sync thread found it so).
    void followPath();
    // The start-up tables of the file now open, when the workers hold
    // another file's; tried again every mRetryMs until it can be read.
    void followTables();
    // The start-up tables, read from the file now open and sent again: the
    // file was replaced on disk. The waiting changes go into it first
    // (cdatabase_replaced.cpp). False, nothing sent, when the file cannot be
    // read: the workers keep the tables they hold.
    bool sendStartupTables();
    // Says, once for each file, that the file now at the path (another than
    // the one whose tables the workers hold) cannot be read yet, and why.
    void sayUnreadable(const QString& failure);
    // The tables read when the new file does not take the waiting changes:
    // as they will be once it does. False when the file failed.
    using TableRows = QList<QPair<QString, QList<QVariantList>>>;
    bool readTablesWithHeldChanges(QSqlDatabase& db, TableRows& tables, QString& failure);

    // A log request of a session and how far its answer has come.
    struct LogRead {
        QString strData;
        QString tableName;
        qlonglong tm1 = 0;
        qlonglong tm2 = 0;
        int count = 0;
        int channel = -1;
        bool started = false;
        qlonglong offset = 0;
    };
    // Sends the next part of the session's first log answer: its first
    // part, or the refusal that ends it at once, when it has not started;
    // then the next request's, when that one ended.
    void sendLogPage(qintptr sockId);
    // One part of `read`'s answer, sent; false when that was its last
    // (the final, empty one, or the one that says it failed).
    bool readLogPage(qintptr sockId, LogRead& read);

    QString dbPath;
    QMap<QString, FieldList> mapTableFields;
    // The log requests of each session, the first one's answer flowing.
    QHash<qintptr, std::deque<LogRead>> mLogReads;
    // The file the column lists were read from, and the tables whose list
    // was read from it (a table found, with its columns).
    std::pair<quint64, quint64> fieldsFileId { 0, 0 };
    QSet<QString> fieldsRead;
    // Rows of the group being committed that the file did not take for
    // their own values (a constraint, a column it lacks), by table; said
    // once the group is committed.
    QMap<QString, int> rowsNotTaken;
    // Of the group being committed: rows not taken by the write being run,
    // and which writes had some (by position), counted again at each try.
    int writeNotTaken = 0;
    QVector<bool> writesRefused;
    // Senders some of whose rows the file refused, whose mark has not come
    // yet, with the start-up tables of those rows.
    QMap<const QObject*, QSet<QString>> fileRefusedSenders;
    // The latest mark received (onStoreMark).
    qulonglong lastMark = 0;
    QList<PendingWrite> pendingWrites;
    // The prepared inserts of the open connection, by statement text.
    QMap<QString, std::shared_ptr<QSqlQuery>> insertQueries;
    // Started once the file is open; ended before the connection closes.
    std::unique_ptr<LogSync> logSync;
    bool commitQueued = false;
    // The device and inode of the file the connection opened, and of the
    // file whose start-up tables were sent last.
    std::pair<quint64, quint64> openFileId { 0, 0 };
    std::pair<quint64, quint64> tablesFileId { 0, 0 };
    // The write-ahead log of the file ownLogOf, held open so that no other
    // log can take its identity while the store may meet it at the path.
    int ownLogFd = -1;
    std::pair<quint64, quint64> ownLogOf { 0, 0 };
    // followTables is queued or running; its retry is pending; the file
    // whose tables could not be read was said (once a file).
    bool tablesDue = false;
    bool tablesRetryDue = false;
    // followTables is serving the calls queued before the tables are read.
    bool tablesFollowing = false;
    std::pair<quint64, quint64> unreadableSaid { 0, 0 };
    std::function<void()> afterOpen;
    // Rows waiting in pendingWrites.
    int waitingRows = 0;
    int mMaxWaitingRows = MaxWaitingRows;
    int mRetryMs = RetryMs;
    // The file failed the waiting group; since when.
    bool failing = false;
    QElapsedTimer failingSince;
    QTimer* retryTimer = nullptr;
    // Refused rows: not yet said, when last said, and the senders (the
    // object whose signal sent them, none for a direct call) some of whose
    // rows were refused since their last mark.
    qint64 refusedUnsaid = 0;
    QElapsedTimer refusalSaid;
    QSet<const QObject*> refusedSenders;
    QThread* dbThread = nullptr;
    bool bDebug = false;
    // The reading of sRecentLogins while it lasts (cdatabase_recentlogins.cpp).
    std::unique_ptr<recentlogins::Reading> recentLogins;
};
