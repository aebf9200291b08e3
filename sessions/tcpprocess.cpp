#include "tcpprocess.h"

#include "log.h"
#include "worker_thread.h"

#include <QThread>

TCPprocess::TCPprocess(bool /*emulatorMode*/, QObject* parent)
    : QObject(parent)
{
    zlog() << "TCPprocess constructor begin";
    bStarted = 0;
    bDebug = false;
    cmdTypes = QStringLiteral("help, get, set, test, delete, exit, add, block, disable, chpass, setpass")
                   .split(QLatin1Char(','));
    for (QString& word : cmdTypes)
        word.remove(QLatin1Char(' '));
    if (bDebug)
        zlog() << "cmdTypes" << cmdTypes;

    pThread = new QThread;
    moveToThread(pThread);
    connect(pThread, &QThread::started, this, &TCPprocess::onStarted);
    connect(this, &TCPprocess::exit, pThread, &QThread::quit);
    connect(pThread, &QThread::finished, pThread, [this] { stopServer(); }, Qt::DirectConnection);
    pThread->start(QThread::NormalPriority);
}

TCPprocess::~TCPprocess()
{
    zlog() << "TCPprocess destructor begin";
    worker::requestStop(pThread);
    emit exit();
    worker::finishThread(pThread, "TCPprocess");
    zlog() << "TCPprocess destructor end";
}

void TCPprocess::onStarted()
{
}

void TCPprocess::stopServer()
{
}
