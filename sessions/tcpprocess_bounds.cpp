// What a session, and all sessions together, may hold for peers that take
// too little of their output: the output's and the input's bounds of each
// session, the end of a session whose peer takes nothing for the stall
// time, the alarm and event lines dropped meanwhile, and the end of the
// session holding the most when all of them together hold too much, and
// the end of a closed session's connection whose peer takes nothing.

#include "tcpprocess.h"

#include "log.h"
#include "sessionoutput.h"
#include "streamreader.h"

#include <QPointer>
#include <QTcpSocket>

#include <sys/socket.h>

namespace {

// A session holding less than this is never the reason to add up what all
// of them hold: a busy session that keeps up costs no walk of the others.
constexpr qint64 kTotalCheckFloor = 64 * 1024;

} // namespace

qint64 TCPprocess::heldBytes(const ClientInfo& client) const
{
    return (client.output ? client.output->heldBytes() : 0) + client.input.pendingBytes();
}

bool TCPprocess::outputFull(const ClientInfo& client) const
{
    return client.output && client.output->heldBytes() >= mOutputBound;
}

void TCPprocess::noteOutput(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    if (heldBytes(*it) >= kTotalCheckFloor)
        boundSessionsSoon();
    if (!outputFull(*it))
        return;
    // From the first moment at its bound the peer has the stall time to
    // take a byte.
    if (it->takenAt < 0)
        it->takenAt = steadyClock();
    if (!it->stallCheck) {
        it->stallCheck = true;
        runAfter(mOutputStallMs, [this, sockId] { checkStall(sockId); });
    }
}

void TCPprocess::outputTaken(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    if (outputFull(*it)) {
        it->takenAt = steadyClock();
        return;
    }
    it->takenAt = -1;
    if (it->linesDropped > 0) {
        const int dropped = it->linesDropped;
        it->linesDropped = 0;
        zlog() << "Session" << sockId << "from" << it->peerIP << ":" << dropped
               << "alarm and event lines dropped, its client took no output";
        sendToClient(sockId,
                     QStringLiteral("\r\n") + headerLine()
                         + QStringLiteral("%1 alarm and event lines dropped: the client took no output").arg(dropped),
                     true, true, it->user);
        it = mapClients.find(sockId);
        if (it == mapClients.end())
            return;
    }
    if (it->outputHold) {
        it->outputHold = false;
        QMetaObject::invokeMethod(this, [this, sockId] { serveSession(sockId); }, Qt::QueuedConnection);
    }
}

void TCPprocess::checkStall(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    it->stallCheck = false;
    if (it->takenAt < 0 || !outputFull(*it)) {
        it->takenAt = -1;
        return;
    }
    const qint64 quiet = steadyClock() - it->takenAt;
    if (quiet < mOutputStallMs) {
        it->stallCheck = true;
        runAfter(int(mOutputStallMs - quiet), [this, sockId] { checkStall(sockId); });
        return;
    }
    const int secs = mOutputStallMs / 1000;
    endForOutput(sockId, QStringLiteral("Session closed: the client took no output for %1 s").arg(secs),
                 QStringLiteral("its client took no output for %1 s, %2 bytes held").arg(secs).arg(heldBytes(*it)));
}

void TCPprocess::boundSessionsSoon()
{
    if (bBoundQueued)
        return;
    bBoundQueued = true;
    // From the event loop: the session that gave cause may be in the middle
    // of being served.
    QMetaObject::invokeMethod(this, [this] {
        bBoundQueued = false;
        boundSessions();
    }, Qt::QueuedConnection);
}

void TCPprocess::noteClosing(QTcpSocket* socket)
{
    mClosing.removeAll(QPointer<QTcpSocket>());
    if (!mClosing.contains(socket))
        mClosing.append(socket);
    if (socket->bytesToWrite() > 0)
        boundSessionsSoon();
}

void TCPprocess::boundSessions()
{
    for (;;) {
        qint64 total = 0;
        qint64 most = 0;
        qintptr largest = -1;
        for (auto it = mapClients.cbegin(); it != mapClients.cend(); ++it) {
            const qint64 held = heldBytes(*it);
            total += held;
            if (held > most) {
                most = held;
                largest = it.key();
            }
        }
        // The sockets of ended sessions hold memory too: the one holding
        // the most goes first when it holds more than any session.
        QTcpSocket* closing = nullptr;
        qint64 closingMost = 0;
        for (auto it = mClosing.begin(); it != mClosing.end();) {
            QTcpSocket* socket = *it;
            if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
                it = mClosing.erase(it);
                continue;
            }
            const qint64 held = socket->bytesToWrite();
            total += held;
            if (held > closingMost) {
                closingMost = held;
                closing = socket;
            }
            ++it;
        }
        if (total <= mSessionsBound)
            return;
        if (closing && closingMost >= most) {
            zlog() << "Closed session's connection reset:" << closingMost
                   << "bytes not taken by its client while the sessions hold" << total << "bytes, over their bound of"
                   << mSessionsBound;
            mClosing.removeAll(closing);
            resetSocket(closing);
            continue;
        }
        if (largest < 0)
            return;
        endForOutput(largest, QStringLiteral("Session closed: the sessions hold too much output, this one the most"),
                     QStringLiteral("the sessions hold %1 bytes, over their bound of %2; it held the most, %3")
                         .arg(total)
                         .arg(mSessionsBound)
                         .arg(most));
    }
}

void TCPprocess::sendNotice(qintptr sockId, const QString& text)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    if (outputFull(*it)) {
        ++it->linesDropped;
        return;
    }
    sendToClient(sockId, text, true, true, it->user);
}

void TCPprocess::watchClosing(QTcpSocket* socket)
{
    if (socket->state() == QAbstractSocket::UnconnectedState)
        return;
    noteClosing(socket);
    const QPointer<QTcpSocket> guard(socket);
    const qint64 left = socket->bytesToWrite();
    runAfter(mOutputStallMs, [this, guard, left] {
        if (!guard || guard->state() == QAbstractSocket::UnconnectedState)
            return;
        if (guard->bytesToWrite() < left) {
            watchClosing(guard);
            return;
        }
        zlog() << "Closed session's connection reset:" << guard->bytesToWrite()
               << "bytes not taken by its client for" << mOutputStallMs / 1000 << "s";
        resetSocket(guard);
    });
}

void TCPprocess::endForOutput(qintptr sockId, const QString& line, const QString& why)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    QTcpSocket* socket = it->socket;
    SessionOutput* output = it->output;
    StreamReader* reader = it->reader;
    zlog() << "Session" << sockId << "from" << it->peerIP << "ended:" << why;
    noteTookNothing(sockId);
    mapClients.erase(it);
    loginSettled(sockId);
    releaseMemorySoon();
    if (!socket)
        return;
    disconnect(socket, nullptr, this, nullptr);
    // What waits behind held answers goes, and so does the reading: only
    // what the socket holds goes on, ahead of the line.
    delete output;
    delete reader;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        resetSocket(socket);
        return;
    }
    socket->write("\r\n" + line.toLocal8Bit() + "\r\n");
    noteClosing(socket);
    // Once all of it has gone to the kernel the end of the stream follows
    // (the descriptor stays open: closed with the peer's bytes unread, it
    // would reset the connection and drop what the kernel still holds for
    // the peer). The peer has the final wait to take it; then the reset.
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0 && socket->socketDescriptor() >= 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    const QPointer<QTcpSocket> guard(socket);
    runAfter(mFinalWaitMs, [guard] {
        if (guard)
            resetSocket(guard);
    });
}
