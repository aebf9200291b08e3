#pragma once
// The database store: the controller's one SQLite connection, in a thread of
// its own. Every slot opens the file, works and closes it again, so the file
// can be replaced on disk between two requests.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantList>

class QSqlDatabase;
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

    // Writes (cdatabase_writes.cpp). Only onSetNewLevel answers.
    void onSaveTable(QList<QVariantList> lRecs, QString tableName);
    void onDeleteFromTable(QString tableName, QString evalColumns);
    void onSetUserParams(qintptr sockId, QString user, QString newPass, int level, qlonglong tm1);
    void onSetServerParams(qintptr sockId, QString name, QString addr, QString netmask, int port, bool banThrs,
                           QString gateway);
    void onSetSoftware(int slot, QString software, int state);
    void onSetNewLevel(qintptr sockId, QString strData, int cardType, int errID, int newLev, int mask,
                       int resetMasks);
    void onClearTable(QString tableName, qlonglong tmTo);

    // Queries (cdatabase_queries.cpp). Every request gets its answer.
    void onGetLogs(qintptr sockId, QString strData, QString tableName, bool bBegin, qlonglong tm1, qlonglong tm2,
                   int count, int channel);
    void onGetCardEvLev(qintptr sockId, QString strData, QString tableName, int cardType, int slot);

    // A consistent copy of the database at `path`, made by SQLite in this
    // thread between two of the store's own requests, which wait for it
    // (cdatabase_snapshot.cpp).
    void onMakeDbSnapshot(qintptr sockId, QString path);

private:
    class Scope;

    // The connection, opened when it is closed; not open when the file
    // cannot be opened.
    QSqlDatabase openDatabase() const;
    // Commits and closes the connection when it is open; the end of every slot.
    void closeDatabase();
    // Column list of one table into mapTableFields, on its own connection use.
    void ReadTableInfo(const QString& tableName);
    // The same on an open connection, without closing it.
    void readFields(const QSqlDatabase& db, const QString& tableName);
    // Runs in the worker thread as its last act.
    void onThreadFinished();

    QString dbPath;
    QMap<QString, FieldList> mapTableFields;
    QThread* dbThread = nullptr;
    bool bDebug = false;
};
