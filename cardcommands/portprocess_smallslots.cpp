// Small slots of the card bus worker: the poll period, the stop by port name
// and a write command's frame alone, which nothing in the system calls, the
// factory reset, which needs nothing of this worker, and the pause of the
// polling.

#include "portprocess.h"

#include "log.h"
#include "writecodes.h"

#include <QTimer>

void PortProcess::setReadInterval(QString port, int interval)
{
    Q_UNUSED(port)
    zlog() << "PortThread readInterval: " << interval;
    mRequestInterval = interval;
    if (mRequestTimer)
        mRequestTimer->setInterval(interval);
    zlog() << "mRequestInterval readInterval" << mRequestInterval;
}

void PortProcess::onPause(bool isPause)
{
    if (bDebug)
        zlog() << "onPause begin";
    if (mRequestTimer) {
        if (isPause && mRequestTimer->isActive())
            mRequestTimer->stop();
        else if (!isPause && !mRequestTimer->isActive())
            mRequestTimer->start(mRequestInterval);
    }
    if (bDebug)
        zlog() << "onPause end";
}

void PortProcess::onExit(QString port, bool bAll)
{
    if (!bAll && port != mPortName)
        return;
    zlog() << "onExit isTransaction ";
    zlog() << "isTransaction after delay ";
    emit exit();
}

void PortProcess::onSetCommand(qintptr sockId, int command, int slot, int chan, QStringList lArgs)
{
    Q_UNUSED(sockId)
    QByteArray frame;
    if (makeSetCommand(frame, command, slot, chan, lArgs) == 0)
        emit slUARTwrite(frame);
}

void PortProcess::onFcReset()
{
    if (bDebug)
        zlog() << "onFcReset begin";
    if (bDebug)
        zlog() << "onFcReset end";
}
