#include "commandsmanager.h"

#include "log.h"
#include "worker_thread.h"

#include <QThread>

CommandsManager::CommandsManager(QObject* parent)
    : QObject(parent)
{
    mThread = new QThread;
    moveToThread(mThread);
    connect(mThread, &QThread::started, this, &CommandsManager::onStarted);
    connect(this, &CommandsManager::exit, mThread, &QThread::quit);
    mThread->start(QThread::NormalPriority);
}

CommandsManager::~CommandsManager()
{
    zlog() << "CommandsManager destructor begin";
    worker::requestStop(mThread);
    emit exit();
    worker::finishThread(mThread, "CommandsManager");
    zlog() << "CommandsManager destructor end";
}

void CommandsManager::onStarted()
{
    zlog() << "CommandsManager thread started";
}
