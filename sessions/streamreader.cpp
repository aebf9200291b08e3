#include "streamreader.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <sys/socket.h>

#include <cerrno>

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
    if (socket->bytesAvailable() > 0)
        watch();
}

void StreamReader::watch()
{
    if (mNotifier || mSocket->socketDescriptor() < 0)
        return;
    mNotifier = new QSocketNotifier(mSocket->socketDescriptor(), QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &StreamReader::onActivated);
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
    if (held == 0 || mSocket->socketDescriptor() < 0)
        return QByteArray();
    const int fd = int(mSocket->socketDescriptor());
    QByteArray bytes(int(max), Qt::Uninitialized);
    ssize_t got = -1;
    do
        got = ::recv(fd, bytes.data(), size_t(max), MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
        // Told when more comes (or the end, or a reset).
        watch();
        mNotifier->setEnabled(true);
        bytes.truncate(got > 0 ? int(got) : 0);
        return bytes;
    }
    // The end of the stream, or a reset: nothing more will come.
    bEnded = true;
    if (mNotifier)
        mNotifier->setEnabled(false);
    return QByteArray();
}

void StreamReader::onActivated()
{
    // Off until the next read: a session that reads no further for a while
    // is not woken again and again by the bytes that wait.
    mNotifier->setEnabled(false);
    char byte = 0;
    ssize_t got = -1;
    do
        got = ::recv(int(mNotifier->socket()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        bEnded = true;
        emit reset();
        return;
    }
    emit readyRead();
}
