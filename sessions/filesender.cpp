#include "filesender.h"

#include "log.h"

#include <QAbstractSocket>
#include <QIODevice>

FileSender::FileSender(QIODevice* device, QObject* parent)
    : QObject(parent)
    , mDevice(device)
{
    mStall.setSingleShot(true);
    mStall.setInterval(StallMs);
    connect(&mStall, &QTimer::timeout, this, &FileSender::onStalled);
}

bool FileSender::start(const QString& path)
{
    mFile.setFileName(path);
    if (!mFile.open(QIODevice::ReadOnly)) {
        zlog() << QStringLiteral("Error open file ") + path + QStringLiteral("!");
        return false;
    }
    mSize = mFile.size();
    bRunning = true;
    auto* socket = qobject_cast<QAbstractSocket*>(mDevice.data());
    if (!mDevice || !mDevice->isWritable() || (socket && socket->state() != QAbstractSocket::ConnectedState)) {
        finish(Broken);
        return true;
    }
    connect(mDevice, &QIODevice::bytesWritten, this, &FileSender::onBytesWritten);
    connect(mDevice, &QIODevice::aboutToClose, this, &FileSender::onClosing);
    // A socket whose peer has gone stays open for reading what it holds.
    if (socket)
        connect(socket, &QAbstractSocket::disconnected, this, &FileSender::onClosing);
    if (writeAll("File size " + QString::number(mSize).toLocal8Bit() + "\r\n"))
        writeNext();
    return true;
}

void FileSender::writeNext()
{
    if (!bRunning)
        return;
    if (mSent < mSize) {
        const QByteArray part = mFile.read(qMin(PartSize, mSize - mSent));
        if (!part.isEmpty()) {
            mHash.addData(part);
            mSent += part.size();
            if (bPartTrace)
                zlog() << "Send new file part " << part.size();
            writeAll(part);
            return;
        }
        // The file ended before its announced size (it cannot shrink: a
        // snapshot is private, the configuration is replaced, never
        // rewritten in place). The hash follows what was read.
        zlog() << "File ended before its size:" << mFile.fileName() << mSent << "of" << mSize;
        mSize = mSent;
    }
    if (!bHashWritten) {
        bHashWritten = true;
        mFile.close();
        writeAll("File hash " + mHash.result().toHex());
        return;
    }
    finish(Sent);
}

bool FileSender::writeAll(const QByteArray& bytes)
{
    bWaiting = true;
    if (!mDevice || mDevice->write(bytes) != bytes.size()) {
        finish(Broken);
        return false;
    }
    if (!bWaiting || !bRunning)
        return true; // drained (and gone on) inside the write
    // A device that took the bytes at once reports no progress.
    if (mDevice && mDevice->bytesToWrite() == 0)
        QTimer::singleShot(0, this, &FileSender::onBytesWritten);
    else
        mStall.start();
    return true;
}

void FileSender::onBytesWritten()
{
    if (!bRunning || !bWaiting || !mDevice)
        return;
    if (mDevice->bytesToWrite() > 0) {
        // Progress: the stall time starts again.
        mStall.start();
        return;
    }
    bWaiting = false;
    mStall.stop();
    writeNext();
}

void FileSender::onStalled()
{
    if (!bRunning)
        return;
    zlog() << "File send stalled:" << mSent << "of" << mSize << "bytes sent," << mFile.fileName();
    finish(Stalled);
}

void FileSender::onClosing()
{
    if (bRunning)
        finish(Broken);
}

void FileSender::finish(Outcome outcome)
{
    if (!bRunning)
        return;
    bRunning = false;
    mStall.stop();
    mFile.close();
    if (mDevice)
        disconnect(mDevice, nullptr, this, nullptr);
    // From the event loop, never from inside a write or start(): the owner
    // may end the session on it.
    QTimer::singleShot(0, this, [this, outcome] { emit finished(outcome); });
}
