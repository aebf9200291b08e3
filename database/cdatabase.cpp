#include "cdatabase.h"
#include "cdatabase_p.h"

#include "log.h"
#include "tables.h"
#include "worker_thread.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QThread>

CDatabase::CDatabase(const QString& path, QObject* parent)
    : QObject(parent)
    , dbPath(path)
{
    qRegisterMetaType<QList<QVariantList>>("QList<QVariantList>");
    qRegisterMetaType<qintptr>("qintptr");

    dbThread = new QThread;
    moveToThread(dbThread);
    connect(dbThread, &QThread::started, this, &CDatabase::onStarted);
    connect(this, &CDatabase::exit, dbThread, &QThread::quit);
    connect(dbThread, &QThread::finished, dbThread, [this] { onThreadFinished(); }, Qt::DirectConnection);
}

CDatabase::~CDatabase()
{
    zlog() << "CDatabase destructor begin";
    worker::requestStop(dbThread);
    emit exit();
    worker::finishThread(dbThread, "CDatabase");
    zlog() << "CDatabase destructor end";
}

void CDatabase::start()
{
    if (dbThread && !dbThread->isRunning())
        dbThread->start(QThread::NormalPriority);
}

void CDatabase::onStarted()
{
    if (bDebug)
        zlog() << "CDatabase onStarted begin";
    {
        // Registered here, in the worker thread, and opened by each slot.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), dbPath);
        db.setDatabaseName(dbPath);
    }
    for (const QString& table : dbtable::startupTables)
        onReadTable(table);
    for (const QString& table : dbtable::logTables)
        ReadTableInfo(table);
    zlog() << "mapTableFields" << mapTableFields;
    if (bDebug)
        zlog() << "CDatabase onStarted end";
}

void CDatabase::onReadTable(QString tableName)
{
    const Scope scope(this, "onReadTable");
    if (!dbtable::isTable(tableName))
        return;
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        zlog() << "Error open DB " << dbPath;
        return;
    }
    readFields(db, tableName);

    QString statement = QStringLiteral("SELECT * FROM '") + tableName + QStringLiteral("'");
    if (tableName == dbtable::Events || tableName == dbtable::EventLevels)
        statement += QStringLiteral(" ORDER BY id");
    statement += QStringLiteral(";");

    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement))
        return;
    const int columns = query.record().count();
    QList<QVariantList> rows;
    while (query.next()) {
        if (query.isValid())
            rows << dbsql::rowValues(query, columns);
    }
    emit sTableReaded(rows, tableName);
}

void CDatabase::ReadTableInfo(const QString& tableName)
{
    const Scope scope(this, "ReadTableInfo");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        zlog() << "Error open DB " << dbPath;
        return;
    }
    readFields(db, tableName);
}

void CDatabase::readFields(const QSqlDatabase& db, const QString& tableName)
{
    const QSqlRecord record = db.record(tableName);
    FieldList fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        fields << qMakePair(field.name(), int(field.type()));
    }
    mapTableFields.insert(tableName, fields);
}

QSqlDatabase CDatabase::openDatabase() const
{
    // Opened here rather than by database(name, true), which would add a
    // warning of its own to the store's error line.
    QSqlDatabase db = QSqlDatabase::database(dbPath, false);
    if (db.isValid() && !db.isOpen())
        db.open();
    return db;
}

void CDatabase::closeDatabase()
{
    QSqlDatabase db = QSqlDatabase::database(dbPath, false);
    if (db.isOpen()) {
        db.commit();
        db.close();
    }
}

void CDatabase::onThreadFinished()
{
    // No handle of the connection is left: every slot has ended.
    QSqlDatabase::removeDatabase(dbPath);
}
