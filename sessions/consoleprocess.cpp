#include "consoleprocess.h"

#include "log.h"
#include "worker_thread.h"

#include <QSerialPort>
#include <QThread>

ConsoleProcess::ConsoleProcess(const QString& portName, qintptr id, bool emulator, QObject* parent)
    : QObject(parent)
    , mPortName(portName)
    , emulatorMode(emulator)
    , sockId(id)
{
    mThread = new QThread;
    moveToThread(mThread);
    connect(mThread, &QThread::started, this, &ConsoleProcess::onStarted);
    connect(this, &ConsoleProcess::exit, mThread, &QThread::quit);
    connect(mThread, &QThread::finished, mThread, [this] { onThreadFinished(); }, Qt::DirectConnection);
    mThread->start(QThread::NormalPriority);
}

ConsoleProcess::~ConsoleProcess()
{
    zlog() << "ConsoleProcess destructor begin";
    worker::requestStop(mThread);
    emit exit();
    worker::finishThread(mThread, "ConsoleProcess");
    zlog() << "ConsoleProcess destructor end";
}

void ConsoleProcess::onStarted()
{
}

void ConsoleProcess::onThreadFinished()
{
    delete mPort;
    mPort = nullptr;
}
