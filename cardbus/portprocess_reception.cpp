// Reception: each tick takes what the card bus delivered and cuts it into
// frames for the reply dispatcher.

#include "portprocess.h"

#include "log.h"
#include "uartframe.h"

void PortProcess::readPortData()
{
    // With nothing new to read, the bytes kept in mPortBuffer wait untouched, also while
    // onPortError has the port closed.
    if (!mSerialPort || !mSerialPort->isOpen() || mSerialPort->bytesAvailable() <= 0)
        return;
    const QByteArray data = mSerialPort->readAll();
    // Appended, since a frame may be split between ticks: the kept start must stand before its new
    // bytes.
    mPortBuffer += data;
    if (bDebugPort) {
        zlog() << "portData " << data.toHex(' ');
        zlog() << "data length " << data.size();
        zlog() << "mPortBuffer " << mPortBuffer.toHex(' ');
        zlog() << "mPortBuffer length " << mPortBuffer.size();
    }

    const uart::Reception r = uart::receive(mPortBuffer, bDebug);
    // Stored before the dispatch below, so the next tick continues from the unused bytes only.
    mPortBuffer = r.kept;
    if (r.wrongMessage)
        zlog() << "Wrong message";
    if (r.overflow)
        zlog() << "Receive buffer above" << uart::kMaxKeptBytes << "bytes dropped";
    for (const QByteArray& frame : r.frames)
        parseMsg(frame, false);
}

// Works on the caller's bytes alone and leaves mPortBuffer as it is.
QList<QByteArray> PortProcess::splitFrames(const QByteArray& data, char startByte) const
{
    return uart::splitFrames(data, startByte, bDebug);
}
