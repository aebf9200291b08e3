#include "streamreader.h"

#include "log.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

StreamReader::StreamReader(QTcpSocket* socket)
    : QObject(socket)
    , mSocket(socket)
{
    // Once the socket holds this much it stops reading (its notifier off):
    // it never meets the end of the stream behind its bytes.
    socket->setReadBufferSize(1);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        watch();
        emit readyRead();
    });
    connect(socket, &QIODevice::aboutToClose, this, &StreamReader::release);
    connect(socket, &QAbstractSocket::disconnected, this, &StreamReader::release);
    takeDescriptor();
    if (socket->bytesAvailable() > 0)
        watch();
}

StreamReader::~StreamReader()
{
    release();
}

bool StreamReader::takeDescriptor()
{
    if (mFd >= 0)
        return true;
    if (bReleased || mSocket->socketDescriptor() < 0)
        return false;
    mFd = ::fcntl(int(mSocket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (mFd >= 0)
        return true;
    // No descriptor left: the session reads nothing until one is free (its
    // login time still bounds it); asked again every DescriptorRetryMs.
    if (!mRetry) {
        zlog() << "Session reads wait for a descriptor:" << QString::fromLocal8Bit(std::strerror(errno))
               << "- asked again every" << DescriptorRetryMs << "ms";
        mRetry = new QTimer(this);
        mRetry->setInterval(DescriptorRetryMs);
        connect(mRetry, &QTimer::timeout, this, [this] {
            if (!takeDescriptor())
                return;
            mRetry->stop();
            if (mSocket->bytesAvailable() > 0) {
                watch();
                emit readyRead();
            }
        });
    }
    mRetry->start();
    return false;
}

void StreamReader::watch()
{
    if (mNotifier || bEnded || !takeDescriptor())
        return;
    mNotifier = new QSocketNotifier(mFd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &StreamReader::onActivated);
}

void StreamReader::release()
{
    bReleased = true;
    if (mRetry)
        mRetry->stop();
    // Off at once (the event loop forgets it), deleted from the event loop:
    // this may run inside its own activation.
    if (mNotifier) {
        mNotifier->setEnabled(false);
        mNotifier->deleteLater();
        mNotifier = nullptr;
    }
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
}

QByteArray StreamReader::read(qint64 max)
{
    if (bEnded || max <= 0)
        return QByteArray();
    // First what the socket holds, looked at but left in place: taken, it
    // would read again.
    const qint64 held = mSocket->bytesAvailable();
    if (mTaken < held) {
        const QByteArray bytes = mSocket->peek(held).mid(int(mTaken), int(max));
        mTaken += bytes.size();
        return bytes;
    }
    // Until the socket holds its byte it reads itself; the descriptor is
    // read only once it has stopped.
    if (held == 0 || mFd < 0)
        return QByteArray();
    QByteArray bytes(int(max), Qt::Uninitialized);
    ssize_t got = -1;
    do
        got = ::recv(mFd, bytes.data(), size_t(max), MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
        // Told when more comes (or the end, or a reset).
        watch();
        if (mNotifier)
            mNotifier->setEnabled(true);
        // At its own size: a session may hold many short reads.
        bytes.truncate(got > 0 ? int(got) : 0);
        bytes.squeeze();
        return bytes;
    }
    // The end of the stream, or a reset: nothing more will come.
    if (got < 0)
        endByReset();
    bEnded = true;
    if (mNotifier)
        mNotifier->setEnabled(false);
    return QByteArray();
}

void StreamReader::endByReset()
{
    bEnded = true;
    if (bResetSent)
        return;
    bResetSent = true;
    // The session ends on it: never inside the caller's own loop.
    QMetaObject::invokeMethod(this, [this] { emit reset(); }, Qt::QueuedConnection);
}

void StreamReader::onActivated()
{
    ++mActivations;
    // Off until the next read: a session that reads no further for a while
    // is not woken again and again by the bytes that wait.
    mNotifier->setEnabled(false);
    char byte = 0;
    ssize_t got = -1;
    do
        got = ::recv(mFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        endByReset();
        return;
    }
    emit readyRead();
}
