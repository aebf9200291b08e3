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

public slots:
    void onStarted();
    void onReadTable(QString tableName);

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
