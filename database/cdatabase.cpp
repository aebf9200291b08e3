#include "cdatabase.h"

#include "log.h"
#include "worker_thread.h"

#include <QSqlDatabase>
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
}

void CDatabase::onThreadFinished()
{
    QSqlDatabase::removeDatabase(dbPath);
}
