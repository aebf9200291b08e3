#pragma once
// The database store: the controller's one SQLite connection, in a thread of
// its own, open for the whole run in write-ahead-log mode, so that readers
// outside the program read while the store writes, and the log is synced to
// the disk by a thread of its own (logsync.h). The writes that wait in
// the thread's queue are committed together, in their order, in one
// transaction (cdatabase_commit.cpp).

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class LogSync;
class QSqlDatabase;
class QSqlQuery;
class QThread;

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

signals:
    void exit();
    void sTableReaded(QList<QVariantList> lRecs, QString tableName);
    void sLogsReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName, int channel,
                     bool isFinal);
    void sCardLevReaded(qintptr sockId, QString strData, QList<QVariantList> lRecs, QString tableName, int cardType,
                        int slot);
    void sLevelChanged(qintptr sockId, QString strData, bool bChanged, int cardType, int errID, int newLev,
                       int newMask, int resetMasks);
    // The snapshot asked for by onMakeDbSnapshot is at `path` (isReady), or
    // could not be made and no file is there.
    void sDbSnapshotReady(qintptr sockId, QString path, bool isReady);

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
    void onSetNewLevel(qintptr sockId, QString strData, int cardType, int errID, int newLev, int mask,
                       int resetMasks);
    void onClearTable(QString tableName, qlonglong tmTo);

    // Queries (cdatabase_queries.cpp). Every request gets its answer, and
    // sees every write sent before it.
    void onGetLogs(qintptr sockId, QString strData, QString tableName, bool bBegin, qlonglong tm1, qlonglong tm2,
                   int count, int channel);
    void onGetCardEvLev(qintptr sockId, QString strData, QString tableName, int cardType, int slot);

    // A consistent copy of the database at `path`, made by SQLite in this
    // thread between two of the store's own requests, which wait for it
    // (cdatabase_snapshot.cpp).
    void onMakeDbSnapshot(qintptr sockId, QString path);

private:
    class Scope;

    // One queued write: its table and row count for the error line, the
    // statements it runs inside the group's transaction (false: the file
    // failed, the group is lost, `failure` says why), and what it answers
    // once the group is committed (true) or lost (false).
    struct PendingWrite {
        QString table;
        int rows = 0;
        std::function<bool(QSqlDatabase&, QString& failure)> apply;
        std::function<void(bool)> done;
    };

    // Adds a write to the waiting group and makes sure a commit follows it
    // in the thread's queue.
    void queueWrite(PendingWrite write);
    // Commits every waiting write in one transaction, in their order; a
    // failing row is skipped, a failing file loses the group with one error
    // line per table. Does nothing when no write waits.
    void commitPending();
    // One "CDatabase write error" line per table of `writes`, with the count
    // of rows not stored, and the failure answers.
    void failWrites(const QList<PendingWrite>& writes, const QString& reason);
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
    // Removes a write-ahead log that cannot belong to the file at dbPath: the
    // file is in rollback-journal mode, so it was put in place after the log
    // was left behind.
    void removeStaleLog();
    // Column list of one table into mapTableFields.
    void ReadTableInfo(const QString& tableName);
    // The same on a connection already opened.
    void readFields(const QSqlDatabase& db, const QString& tableName);
    // Runs in the worker thread as its last act.
    void onThreadFinished();

    QString dbPath;
    QMap<QString, FieldList> mapTableFields;
    QList<PendingWrite> pendingWrites;
    // The prepared inserts of the open connection, by statement text.
    QMap<QString, std::shared_ptr<QSqlQuery>> insertQueries;
    // Started once the file is open; ended before the connection closes.
    std::unique_ptr<LogSync> logSync;
    bool commitQueued = false;
    QThread* dbThread = nullptr;
    bool bDebug = false;
};
