// The one write path of the card bus.

#include "portprocess.h"

#include "log.h"
#include "uartframe.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

void PortProcess::onUARTwrite(QByteArray req)
{
    if (bDebug)
        zlog() << "onUARTwrite begin";
    if (bDebugPort && req.size() > 4 && quint8(req.at(2)) == uart::CmdSetRegister
        && quint8(req.at(4)) == uart::SubThreshold) {
        zlog() << "!!! THR MESSAGE !!!";
        zlog() << req.toHex(' ');
    }
    if (bDebug)
        zlog() << "onUARTwrite time " << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (!bEmulator) {
        // A frame another worker queued while a write pauses goes out after
        // the outermost write, so that a worker's frames keep their order.
        if (mWriteDepth > 0 && sender() != this) {
            mQueuedFrames << req;
        } else {
            ++mWriteDepth;
            transaction(req);
            while (mWriteDepth == 1 && !mQueuedFrames.isEmpty())
                transaction(mQueuedFrames.takeFirst());
            --mWriteDepth;
        }
    }
    if (bDebug) {
        zlog() << "onUARTwrite after write_dev time " << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        zlog() << "onUARTwrite end";
    }
}

int PortProcess::transaction(QByteArray frame)
{
    QElapsedTimer clock;
    clock.start();
    if (bDebug)
        zlog() << "transaction begin" << QDateTime::currentMSecsSinceEpoch();

    if (!mSerialPort)
        return 1;
    if (!mSerialPort->isOpen() && !mSerialPort->open(QIODevice::ReadWrite)) {
        const QString text = openFailureText();
        emit error(mPortName, text);
        zlog() << text;
        return 1;
    }
    if (bDebug)
        zlog() << "Opening port: " << clock.elapsed();
    if (!mSerialPort->isOpen())
        return -1;
    if (bDebug)
        zlog() << "transaction thread: " << QThread::currentThread();
    QElapsedTimer writeClock;
    writeClock.start();

    frame = uart::withCrc(frame);
    delay(2);
    // The pause serves queued calls; one of them may have closed the port.
    if (!mSerialPort->isOpen())
        return -1;
    const qint64 written = mSerialPort->write(frame);

    if (frame.size() > 2 && quint8(frame.at(2)) == uart::CmdSetRegister) {
        zlog() << QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
        zlog() << "Set Command " << frame.toHex(' ').toUpper();
        zlog() << "Bytes written " << written;
    }
    if (bDebug) {
        zlog() << "bytesWritten2: " << written;
        zlog() << "after Wait for write requestData: " << writeClock.elapsed();
    }
    int result = 0;
    if (written == -1) {
        const QString text = tr("Can't write2 ") + QStringLiteral("%1,").arg(mPortName) + tr(" error code ")
            + QStringLiteral("%1").arg(int(mSerialPort->error()));
        emit error(mPortName, text);
        result = 1;
    }
    delay(10);
    return result;
}

void PortProcess::delay(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void PortProcess::onPortError(QSerialPort::SerialPortError error)
{
    // When the other end of the line goes away Qt reports ReadError over and
    // over (and ResourceError at the next write): close the port at the first
    // one; the next frame written opens it again.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (!mSerialPort || !mSerialPort->isOpen())
        return;
    zlog() << QStringLiteral("Port ") + mPortName + QStringLiteral(" closed, error code ") + QString::number(int(error));
    mSerialPort->close();
}
