/*
 * Connects to a TCP command port as a client, and finds listening ports for the servers that tests
 * start. Received bytes gather in mInput: the reading methods add what the socket holds, and
 * readUntil cuts from the front, so text behind a match waits for the next read. The waits run a
 * local event loop in short slices, so objects living in the caller's thread keep working
 * meanwhile. A source address takes effect only when set before connectTo, which binds it first.
 */
#include "operatorclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <sys/socket.h>

namespace {

// The lowest port the kernel hands out to connecting sockets.
int ephemeralLow()
{
    // Linux gives two numbers parted by a tab, for example 32768 and 60999; simplified() makes the
    // tab a space, so the first piece is the low bound.
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (!range.open(QIODevice::ReadOnly))
        return 32768;
    const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
    bool ok = false;
    const int low = bounds.value(0).toInt(&ok);
    return ok ? low : 32768;
}

} // namespace

quint16 holdLocalPort(QTcpServer& holder)
{
    // Below the ephemeral range: a port picked from that range can be taken,
    // in the moment before the controller binds it, as the source port of
    // any connection made on the machine (other test programs make thousands),
    // and the controller then cannot listen until that connection ends.
    // The start differs per process so that programs run side by side try
    // different ports first.
    constexpr int Lowest = 10000;
    const int highest = ephemeralLow() - 1;
    // With a low bound of 32768, highest is 32767 and span 22768. When the room below the range is
    // too small, the system picks the port instead.
    if (highest - Lowest >= 1000) {
        const int span = highest - Lowest + 1;
        // Static, so a later call goes on behind the last port tried. Process 1000 with span 22768
        // starts at 7919000 % 22768 = 18504, which is port 28504.
        static int next = int((quint32(QCoreApplication::applicationPid()) * 7919u) % quint32(span));
        for (int tries = 0; tries < 200; ++tries) {
            const quint16 port = quint16(Lowest + next);
            next = (next + 97) % span;
            if (holder.listen(QHostAddress::AnyIPv4, port))
                return port;
        }
    }
    if (!holder.listen(QHostAddress::LocalHost, 0))
        return 0;
    return holder.serverPort();
}

quint16 freeLocalPort()
{
    // The probe stops listening at the return, so nothing reserves the port for the caller;
    // holdLocalPort does.
    QTcpServer probe;
    return holdLocalPort(probe);
}

OperatorClient::~OperatorClient()
{
    close();
}

bool OperatorClient::connectTo(quint16 port, int timeoutMs)
{
    return connectTo(QHostAddress(QHostAddress::LocalHost), port, timeoutMs);
}

bool OperatorClient::connectTo(const QHostAddress& address, quint16 port, int timeoutMs)
{
    mInput.clear();
    if (!mSource.isNull() && !mSocket.bind(mSource, 0))
        return false;
    mSocket.connectToHost(address, port);
    QDeadlineTimer deadline(timeoutMs);
    while (mSocket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // A refused connection falls back to this state, so the call fails at once instead of
        // using up the timeout.
        if (mSocket.state() == QAbstractSocket::UnconnectedState)
            return false;
        waitForInput(20);
    }
    return isConnected();
}

bool OperatorClient::send(const QByteArray& bytes)
{
    if (!isConnected())
        return false;
    if (mSocket.write(bytes) != bytes.size())
        return false;
    mSocket.flush();
    return true;
}

void OperatorClient::waitForInput(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&mSocket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&mSocket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&mSocket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
    // Runs after a timeout too, so callers look at mInput and the socket's state, not at what
    // ended the loop.
    mInput += mSocket.readAll();
}

QByteArray OperatorClient::readUntil(const QByteArray& text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Read before waiting: bytes that already arrived may raise no further readyRead.
        mInput += mSocket.readAll();
        const int at = mInput.indexOf(text);
        if (at >= 0) {
            const QByteArray got = mInput.left(at + text.size());
            mInput.remove(0, got.size());
            return got;
        }
        // Checked after the search, so text already received is found even with a timeout of 0.
        if (deadline.hasExpired() || (mSocket.state() == QAbstractSocket::UnconnectedState && !mSocket.bytesAvailable()))
            return {};
        waitForInput(int(qBound<qint64>(1, deadline.remainingTime(), 50)));
    }
}

QByteArray OperatorClient::readFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        waitForInput(int(qBound<qint64>(1, deadline.remainingTime(), 50)));
    return takeAll();
}

QByteArray OperatorClient::takeAll()
{
    mInput += mSocket.readAll();
    QByteArray got;
    got.swap(mInput);
    return got;
}

bool OperatorClient::waitForClosed(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (mSocket.state() != QAbstractSocket::UnconnectedState) {
        if (deadline.hasExpired())
            return false;
        waitForInput(int(qBound<qint64>(1, deadline.remainingTime(), 50)));
    }
    mInput += mSocket.readAll();
    return true;
}

void OperatorClient::reset()
{
    if (mSocket.state() == QAbstractSocket::UnconnectedState)
        return;
    // Lingering switched on with zero seconds makes the close send a reset and drop unsent data.
    const linger now { 1, 0 };
    ::setsockopt(int(mSocket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    mSocket.abort();
}

bool OperatorClient::shutdownSending()
{
    // Bytes still in Qt's buffer must reach the kernel first, because it takes none after SHUT_WR.
    while (mSocket.bytesToWrite() > 0 && mSocket.waitForBytesWritten(5000)) {
    }
    return mSocket.bytesToWrite() == 0 && mSocket.state() == QAbstractSocket::ConnectedState
        && ::shutdown(int(mSocket.socketDescriptor()), SHUT_WR) == 0;
}

void OperatorClient::close()
{
    if (mSocket.state() != QAbstractSocket::UnconnectedState) {
        mSocket.abort();
    }
}
