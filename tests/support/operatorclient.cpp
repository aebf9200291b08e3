#include "operatorclient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

quint16 freeLocalPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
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
    mInput += mSocket.readAll();
}

QByteArray OperatorClient::readUntil(const QByteArray& text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        mInput += mSocket.readAll();
        const int at = mInput.indexOf(text);
        if (at >= 0) {
            const QByteArray got = mInput.left(at + text.size());
            mInput.remove(0, got.size());
            return got;
        }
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

void OperatorClient::close()
{
    if (mSocket.state() != QAbstractSocket::UnconnectedState) {
        mSocket.abort();
    }
}
