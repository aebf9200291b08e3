/*
 * Starts and ends the worker: the constructor prepares the state, moves the object to its own
 * thread and starts it, and the destructor stops that thread, whose last act frees the port,
 * timers, store and MIB.
 */
#include "portprocess.h"

#include "devicemib.h"
#include "log.h"
#include "mib.h"
#include "slotsmodel.h"
#include "worker_thread.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

PortProcess::PortProcess(const QString& portName, dovav::AgentConfig* agentConfig, bool emulatorMode,
                         int reqPeriod, QObject* parent)
    : QObject(parent)
{
    zlog() << "PortThread constructor";
    mPortName = portName;
    bDebug = false;
    bEmulator = emulatorMode;
    mRequestInterval = reqPeriod;
    if (emulatorMode)
        zlog() << "Emulator Mode ON!!!!";
    mSlotsModel = new SlotsModel;
    bPowerSlots = true;
    bPowerA19 = false;
    bPowerA20 = false;
    zlog() << "portName" << mPortName << "reqPeriod" << mRequestInterval;
    mAgentConfig = agentConfig;
    mMibRoot = devicemib::build(&vectCards, mAgentConfig);
    bMeasHoursSaved = false;
    zlog() << "mRequestInterval constructor " << mRequestInterval;
    fwReadyFlags = QByteArray(19, '\0');

    mThread = new QThread;
    // Qt does not move an object that has a parent, so `parent` must be null.
    moveToThread(mThread);
    connect(mThread, &QThread::started, this, &PortProcess::onStarted);
    connect(this, &PortProcess::exit, mThread, &QThread::quit);
    // The direct connection runs the cleanup in the finishing thread, where a queued call would
    // find no event loop.
    connect(mThread, &QThread::finished, mThread, [this] { onThreadFinished(); }, Qt::DirectConnection);
    mThread->start(QThread::NormalPriority);
}

PortProcess::~PortProcess()
{
    zlog() << "PortProcess destructor begin";
    // Requested before exit() because quit ends only the event loop, not a retry loop such as
    // openPortLoop.
    worker::requestStop(mThread);
    emit exit();
    worker::finishThread(mThread, "PortProcess");
    zlog() << "PortProcess destructor end";
}

void PortProcess::onThreadFinished()
{
    delete mRequestTimer;
    mRequestTimer = nullptr;
    delete mElapsedTimer;
    mElapsedTimer = nullptr;
    delete mSerialPort;
    mSerialPort = nullptr;
    delete mSlotsModel;
    mSlotsModel = nullptr;
    delete mMibRoot;
    mMibRoot = nullptr;
}
