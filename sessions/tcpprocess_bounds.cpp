// What a session, and all sessions together, may hold for peers that take
// too little of their output: the output's and the input's bounds of each
// session, a log answer asked for a part at a time as the output has room,
// the end of a session whose peer takes nothing for the stall time, the
// alarm and event lines dropped meanwhile, the end of the sessions whose
// peers have taken nothing for the longest when all of them together hold
// too much, and the end of a closed session's connection whose peer takes
// nothing.

#include "tcpprocess.h"

#include "log.h"
#include "peertaken.h"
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
    lookAtTaken(*it);
    it->lastTakenAt = steadyClock();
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
    if (it->logPageDue)
        askLogPage(sockId);
    it = mapClients.find(sockId);
    if (it != mapClients.end() && it->outputHold) {
        it->outputHold = false;
        QMetaObject::invokeMethod(this, [this, sockId] { serveSession(sockId); }, Qt::QueuedConnection);
    }
}

bool TCPprocess::lookAtTaken(ClientInfo& client)
{
    if (!client.socket)
        return false;
    const qint64 taken = peertaken::bytesTaken(client.socket->socketDescriptor());
    const bool took = taken > client.bytesTaken && client.bytesTaken >= 0;
    if (took)
        client.lastTakenAt = qMax(client.lastTakenAt, client.takenLookedAt);
    client.bytesTaken = taken;
    client.takenLookedAt = steadyClock();
    return took;
}

void TCPprocess::askLogPage(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    it->logPageDue = outputFull(*it);
    if (it->logPageDue)
        return;
    // The part is on its way: a session that ends once its answers have
    // gone waits for it as for an answer.
    if (it->exitPending)
        restartExitWait(sockId);
    emit sLogPageWanted(sockId);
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
    // Bytes the peer took without the socket taking more from the session
    // (the kernel still held enough) are bytes taken all the same.
    const qint64 before = it->lastTakenAt;
    lookAtTaken(*it);
    if (it->lastTakenAt != before)
        it->takenAt = qMax(it->takenAt, it->lastTakenAt);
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

void TCPprocess::noteClosing(QTcpSocket* socket, qint64 lastTakenAt)
{
    for (auto it = mClosing.begin(); it != mClosing.end();) {
        if (!it->socket)
            it = mClosing.erase(it);
        else if (it->socket == socket)
            return;
        else
            ++it;
    }
    Closing closing;
    closing.socket = socket;
    closing.lastTakenAt = lastTakenAt >= 0 ? lastTakenAt : steadyClock();
    closing.bytesTaken = peertaken::bytesTaken(socket->socketDescriptor());
    closing.takenLookedAt = steadyClock();
    mClosing.append(closing);
    if (socket->bytesToWrite() > 0)
        boundSessionsSoon();
}

void TCPprocess::scheduleBoundCheck(qint64 due)
{
    if (boundCheckAt >= 0 && boundCheckAt <= due)
        return;
    boundCheckAt = due;
    runAfter(int(qMax<qint64>(0, due - steadyClock())), [this, due] {
        if (boundCheckAt != due)
            return;
        boundCheckAt = -1;
        boundSessions();
    });
}

void TCPprocess::boundSessions()
{
    for (;;) {
        const qint64 now = steadyClock();
        qint64 total = 0;
        // The one to end: the peer that has taken nothing for the longest,
        // a closed session's socket before a session when they have been
        // as long; the larger when still alike.
        qint64 quietSince = 0;
        qint64 victimHeld = 0;
        qintptr victim = -1;
        QTcpSocket* closingVictim = nullptr;
        qint64 firstSilent = -1;
        const auto consider = [&](qint64 since, qint64 held, qintptr sockId, QTcpSocket* closing) {
            if (held <= 0)
                return;
            if (now - since < mSilentToEndMs) {
                // Not silent long enough yet: the next look is when it is.
                if (firstSilent < 0 || since < firstSilent)
                    firstSilent = since;
                return;
            }
            bool better = true;
            if (victim >= 0 || closingVictim) {
                if (since != quietSince)
                    better = since < quietSince;
                else if ((closing != nullptr) != (closingVictim != nullptr))
                    better = closing != nullptr;
                else
                    better = held > victimHeld;
            }
            if (!better)
                return;
            quietSince = since;
            victimHeld = held;
            victim = closing ? -1 : sockId;
            closingVictim = closing;
        };
        for (auto it = mapClients.begin(); it != mapClients.end(); ++it) {
            const qint64 held = heldBytes(*it);
            total += held;
            if (held <= 0)
                continue;
            // A peer that took bytes since the last look is no candidate now.
            consider(lookAtTaken(*it) ? now : it->lastTakenAt, held, it.key(), nullptr);
        }
        // The sockets of ended sessions hold memory too, counted once.
        for (auto it = mClosing.begin(); it != mClosing.end();) {
            QTcpSocket* socket = it->socket;
            if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
                it = mClosing.erase(it);
                continue;
            }
            const qint64 held = socket->bytesToWrite();
            total += held;
            const qint64 taken = peertaken::bytesTaken(socket->socketDescriptor());
            const bool took = taken > it->bytesTaken && it->bytesTaken >= 0;
            if (took)
                it->lastTakenAt = qMax(it->lastTakenAt, it->takenLookedAt);
            it->bytesTaken = taken;
            it->takenLookedAt = now;
            consider(took ? now : it->lastTakenAt, held, -1, socket);
            ++it;
        }
        if (total <= mSessionsBound)
            return;
        if (closingVictim) {
            zlog() << "Closed session's connection reset:" << victimHeld
                   << "bytes not taken by its client for" << (now - quietSince) / 1000 << "s while the sessions hold"
                   << total << "bytes, over their bound of" << mSessionsBound;
            for (int i = 0; i < mClosing.size(); ++i) {
                if (mClosing.at(i).socket == closingVictim) {
                    mClosing.removeAt(i);
                    break;
                }
            }
            resetSocket(closingVictim);
            continue;
        }
        if (victim < 0) {
            // Every peer holding output has taken bytes lately: none is
            // ended yet; the bound acts once the first has been silent for
            // its time.
            if (firstSilent >= 0)
                scheduleBoundCheck(firstSilent + mSilentToEndMs);
            return;
        }
        const qint64 silentSecs = (now - quietSince) / 1000;
        endForOutput(victim,
                     QStringLiteral("Session closed: the sessions hold too much output, this one took none of it "
                                    "for %1 s")
                         .arg(silentSecs),
                     QStringLiteral("the sessions hold %1 bytes, over their bound of %2; it held %3, its client "
                                    "took none of it for %4 s, the longest")
                         .arg(total)
                         .arg(mSessionsBound)
                         .arg(victimHeld)
                         .arg(silentSecs));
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

void TCPprocess::watchClosing(QTcpSocket* socket, qint64 lastTakenAt)
{
    if (socket->state() == QAbstractSocket::UnconnectedState)
        return;
    noteClosing(socket, lastTakenAt);
    const QPointer<QTcpSocket> guard(socket);
    const qint64 left = socket->bytesToWrite();
    runAfter(mOutputStallMs, [this, guard, left] {
        if (!guard || guard->state() == QAbstractSocket::UnconnectedState)
            return;
        if (guard->bytesToWrite() < left) {
            watchClosing(guard, steadyClock());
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
    const qint64 lastTakenAt = it->lastTakenAt;
    zlog() << "Session" << sockId << "from" << it->peerIP << "ended:" << why;
    noteTookNothing(sockId);
    mapClients.erase(it);
    emit sLogReadsEnd(sockId);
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
    noteClosing(socket, lastTakenAt);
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
