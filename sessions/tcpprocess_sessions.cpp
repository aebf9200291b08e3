// Sessions: accepting and ending connections, cutting received bytes into
// lines, the login dialogue, the output of a session and the user-log rows.

#include "tcpprocess.h"

#include "peertaken.h"

#include "freememory.h"
#include "log.h"
#include "peertaken.h"
#include "sessionoutput.h"
#include "streamreader.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

using namespace login;

namespace {

// Pause between the end of a session and giving the freed memory back; the
// ends of a burst share one release.
constexpr int kReleaseDelayMs = 2000;

// The session id travels with its socket.
const char kSockIdProperty[] = "zorSockId";

// Bytes a session takes from its peer ahead of the lines it is handling;
// beyond them the kernel holds the client back.
constexpr qint64 kReadAhead = 64 * 1024;

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

// What a peer that ended its stream inside a line reads: the text it typed
// without a line end was not run.
const char kUnendedNotRun[] = "Not run: the line had no line end";

// Answers for ended sessions are counted in one log line this often, and
// so many of their sessions told apart in it.
constexpr int kEndedDropTraceMs = 1000;
constexpr int kEndedDropSessionsKept = 4096;

// Characters of such a text shown in the log.
constexpr int kUnendedShown = 24;

// The first characters of text that was not run, as the log shows them:
// printable ASCII as it is, other bytes in hex; a password never.
QString unendedForLog(const QByteArray& text, int state)
{
    if (state == stPASSWORD)
        return QStringLiteral("(a password, not shown)");
    QString shown = QStringLiteral("\"");
    for (const char c : text.left(kUnendedShown)) {
        const uchar byte = uchar(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\')
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    shown += QLatin1Char('"');
    if (text.size() > kUnendedShown)
        shown += QStringLiteral(" (%1 bytes)").arg(text.size());
    return shown;
}

} // namespace

void TCPprocess::resetSocket(QTcpSocket* socket)
{
    // A reset rather than a close: the kernel would otherwise keep the
    // unsent bytes for a client that takes none.
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        const linger reset { 1, 0 };
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    socket->abort();
    socket->deleteLater();
}

void TCPprocess::onNewConnection()
{
    QTcpSocket* socket = pServer ? pServer->nextPendingConnection() : nullptr;
    if (!socket) {
        zlog() << "onNewConnection error, pClientSocket is null!";
        return;
    }
    takeConnection(socket);
}

void TCPprocess::takeConnection(QTcpSocket* socket)
{
    const qintptr sockId = nextSockId++;
    if (admitConnection(socket, sockId))
        openSession(socket, sockId);
}

void TCPprocess::openSession(QTcpSocket* socket, qintptr sockId)
{
    connect(socket, &QTcpSocket::disconnected, this, &TCPprocess::onClientDisconnect);

    socket->setProperty(kSockIdProperty, QVariant::fromValue<qlonglong>(sockId));
    ClientInfo client;
    client.state = stLOGIN;
    client.socket = socket;
    client.lastTakenAt = steadyClock();
    client.takenLookedAt = client.lastTakenAt;
    client.bytesTaken = peertaken::bytesTaken(socket->socketDescriptor());
    client.peerIP = socket->peerAddress().toString();
    client.output = new SessionOutput(socket, socket);
    client.output->setPartTrace(true);
    // A held answer's header line tells when it went.
    client.output->setHeaderLine([this] { return headerLine().toLocal8Bit(); });
    // The session reads its peer's bytes through its reader, which sees the
    // end of the stream without closing the connection.
    client.reader = new StreamReader(socket);
    connect(client.reader, &StreamReader::readyRead, this, &TCPprocess::onReadClient);
    connect(client.reader, &StreamReader::reset, this, [this, sockId] { resetSession(sockId, true); });
    if (mStoreWaitMs > 0)
        client.output->setStoreWait(mStoreWaitMs);
    // A client that takes no byte of a download for the stall time is cut off.
    connect(client.output, &SessionOutput::stalled, this, [this, sockId] { resetSession(sockId, false); });
    // What the peer takes of the session's output.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, sockId] { outputTaken(sockId); });
    // A database download's snapshot is made when its turn comes.
    connect(client.output, &SessionOutput::fileWanted, this,
            [this, sockId](int ticket) { makeDbSnapshot(sockId, ticket); });
    // Lines that came in during a download are read once it has ended.
    connect(client.output, &SessionOutput::drained, this, [this, sockId] { serveSession(sockId); },
            Qt::QueuedConnection);
    // Lines held back while answers waited are read once they have gone.
    connect(client.output, &SessionOutput::answersWent, this, [this, sockId] {
        const auto it = mapClients.constFind(sockId);
        if (it != mapClients.constEnd() && (it->storeHold || it->exitPending))
            serveSession(sockId);
    }, Qt::QueuedConnection);
    mapClients.insert(sockId, client);
    if (bDebug)
        zlog() << "New connection" << sockId << client.peerIP;

    sendToClient(sockId, QStringLiteral("Login: "), false, false, QString());
    // Lines sent while the connection waited for its place (and the end of
    // its stream behind them).
    QMetaObject::invokeMethod(this, [this, sockId] { serveSession(sockId); }, Qt::QueuedConnection);
}

void TCPprocess::onClientDisconnect()
{
    if (bStarted == 0) {
        zlog() << "onClientDisconnect when server stopping, return!";
        return;
    }
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    socket->deleteLater();
    for (auto it = mapClients.begin(); it != mapClients.end();) {
        if (it->socket == socket) {
            const qintptr sockId = it.key();
            sessionLeft(sockId);
            it = mapClients.erase(it);
            emit sLogReadsEnd(sockId);
            releaseMemorySoon();
        }
        else
            ++it;
    }
}

void TCPprocess::releaseMemorySoon()
{
    if (!pReleaseTimer) {
        pReleaseTimer = new QTimer(this);
        pReleaseTimer->setSingleShot(true);
        connect(pReleaseTimer, &QTimer::timeout, this, [] { platform::releaseFreeMemory(); });
    }
    if (!pReleaseTimer->isActive())
        pReleaseTimer->start(kReleaseDelayMs);
}

void TCPprocess::onReadClient()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket && qobject_cast<StreamReader*>(sender()))
        socket = qobject_cast<QTcpSocket*>(sender()->parent());
    if (!socket) {
        zlog() << "onReadClient error, no socket";
        return;
    }
    const qintptr sockId = socket->property(kSockIdProperty).toLongLong();
    const auto it = mapClients.constFind(sockId);
    if (it == mapClients.constEnd() || it->socket != socket) {
        // Bytes of a session that has just ended.
        socket->readAll();
        zlog() << "onReadClient input without session dropped";
        return;
    }
    serveSession(sockId);
}

void TCPprocess::serveSession(qintptr sockId)
{
    for (;;) {
        auto it = mapClients.find(sockId);
        if (it == mapClients.end())
            return;
        // A download keeps the session's further lines (and their replies)
        // behind its prompt.
        if (it->output && it->output->isBusy())
            return;
        if (it->exitPending) {
            endWhenAnswered(sockId);
            return;
        }
        if (it->state == stFILEINFO || it->state == stFILEDATA) {
            // Raw bytes: first what waits in the input, as it came.
            QByteArray bytes = it->input.takeRaw();
            if (bytes.isEmpty() && it->reader)
                bytes = it->reader->read(kReadAhead);
            if (bytes.isEmpty()) {
                // An upload cut short by the peer's end: nothing more comes.
                if (it->reader && it->reader->atEnd()) {
                    it->peerEnded = true;
                    endWhenAnswered(sockId);
                }
                return;
            }
            feedUpload(sockId, bytes);
            continue;
        }
        if (it->loginPending || it->uploadPending)
            return; // the rest waits for the answer
        // Too many of its lines wait for the interpreter or their answers
        // for the store: the rest waits for them (the kernel then holds the
        // client back).
        it->storeHold = it->output
            && it->linesAtInterpreter.size() + it->output->waitingAnswers() >= SessionOutput::MaxWaitingAnswers;
        if (it->storeHold)
            return;
        // Its peer takes too little of its output: no further line is
        // served, but its input is read on up to its bound, so that a peer
        // that writes everything before it reads goes on to read.
        it->outputHold = outputFull(*it);
        if (it->outputHold) {
            readAhead(*it);
            noteOutput(sockId);
            return;
        }
        // The interpreter holds its bound of lines: the session's next line
        // waits for its turn (tcpprocess_turns.cpp).
        if (it->state == stCOMMAND && it->input.hasBytes() && !takesTurn(sockId))
            return;
        FramedLine line;
        if (it->input.takeLine(line)) {
            handleLine(sockId, line);
            continue;
        }
        const QByteArray bytes = it->reader ? it->reader->read(kReadAhead) : QByteArray();
        if (bytes.isEmpty()) {
            // The peer has ended its stream after its lines: they are
            // answered, then the session ends. Text behind the last line
            // end is no line: it is never run (a typist's half command).
            if (it->reader && it->reader->atEnd()) {
                const QByteArray unended = it->input.takeUnendedText();
                it->peerEnded = true;
                if (!unended.isEmpty())
                    unendedNotRun(sockId, unended, !it->reader->wasReset());
                endWhenAnswered(sockId);
            }
            return;
        }
        it->input.append(bytes);
    }
}

void TCPprocess::unendedNotRun(qintptr sockId, const QByteArray& text, bool peerReads)
{
    const auto it = mapClients.constFind(sockId);
    if (it == mapClients.constEnd())
        return;
    zlog() << "Session" << sockId << "from" << it->peerIP << (peerReads ? "ended" : "reset")
           << "inside a line, not run:" << unendedForLog(text, it->state);
    // Said once the answers still owed have gone (dropSession).
    if (peerReads)
        mapClients[sockId].unendedNotRun = true;
}

void TCPprocess::readAhead(ClientInfo& client)
{
    while (client.reader && client.input.pendingBytes() < mInputBound) {
        const QByteArray bytes = client.reader->read(qMin(kReadAhead, mInputBound - client.input.pendingBytes()));
        if (bytes.isEmpty())
            return;
        client.input.append(bytes);
    }
}

void TCPprocess::handleLine(qintptr sockId, const FramedLine& line)
{
    if (!line.tooLong) {
        ParseData(sockId, QString::fromUtf8(line.bytes));
        return;
    }
    const ClientInfo client = mapClients.value(sockId);
    zlog() << "Line too long from session" << sockId << "dropped";
    const QString refusal = QStringLiteral("Line too long!");
    switch (client.state) {
    case stLOGIN:
        sendToClient(sockId, refusal + QStringLiteral("\r\nLogin: "), false, false, QString());
        break;
    case stPASSWORD:
        sendToClient(sockId, refusal + QStringLiteral("\r\nPassword: "), false, false, QString());
        break;
    default:
        sendToClient(sockId, refusal, true, true, client.user);
        break;
    }
}

void TCPprocess::ParseData(qintptr sockId, const QString& line)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    if (it->state == stCOMMAND) {
        relayLine(sockId, line);
        return;
    }
    if (it->state != stLOGIN && it->state != stPASSWORD) {
        zlog() << "error socket status" << it->state;
        return;
    }
    if (it->state == stPASSWORD) {
        // An account blocked by another session since this one gave the
        // name: the password is not checked.
        const qint64 blockTo = mapUsers.value(it->user).blockTo;
        if (isBlocked(blockTo, nowSecs())) {
            Session session { it->state, it->loginFailures, it->user };
            const Outcome outcome = refuseBlockedPassword(session, blockTo);
            it->state = session.state;
            it->user = session.user;
            applyLoginOutcome(sockId, outcome);
            return;
        }
    }
    // The typed text is not traced: it may be a password.
    it->loginPending = true;
    emit sLogin(sockId, line, it->user, it->state);
}

void TCPprocess::onLoginResult(qintptr sockId, QString sData, bool bRes, qlonglong blockTo, int /*level*/)
{
    if (sockId < 0)
        return;
    auto it = mapClients.find(sockId);
    if (it == mapClients.end()) {
        zlog() << "Login answer for a closed session" << sockId << "dropped";
        return;
    }
    if (it->state != stLOGIN && it->state != stPASSWORD) {
        zlog() << "error socket status" << it->state;
        return;
    }
    if (!it->loginPending) {
        zlog() << "Login answer without a login step, session" << sockId;
        return;
    }
    it->loginPending = false;

    Session session { it->state, it->loginFailures, it->user };
    const Outcome outcome
        = answer(session, passwordFailures, sData, bRes, blockTo, mapUsers.value(it->user).blockTo, nowSecs());
    it->state = session.state;
    it->loginFailures = session.loginFailures;
    it->user = session.user;
    applyLoginOutcome(sockId, outcome);
    serveSession(sockId);
}

void TCPprocess::applyLoginOutcome(qintptr sockId, const Outcome& outcome)
{
    if (outcome.loggedIn && refuseOverLoggedInCap(sockId))
        return;
    noteLoginState(sockId);
    const ClientInfo client = mapClients.value(sockId);
    if (!outcome.reply.isEmpty())
        sendToClient(sockId, outcome.reply, false, false, QString());
    if (outcome.loggedIn)
        sendToClient(sockId, QString(), true, true, client.user);
    // A logged-in operator's row is always written; those of connections
    // not logged in are bounded for the whole controller.
    if (!outcome.userLogText.isEmpty() && outcome.loggedIn)
        writeUserLog(QStringLiteral("UserLog"), sockId, outcome.userLogText, 18, client.peerIP);
    else if (!outcome.userLogText.isEmpty())
        writeBoundedRow(client.user, client.peerIP, outcome.userLogText);
    if (outcome.failed)
        noteLoginFailure(sockId);
    if (outcome.loggedIn) {
        noteLoggedIn(sockId);
        loginSettled(sockId);
    }
    // The block reaches the other workers before the connection closes: an
    // operator who sees the close and tries a console finds the account
    // blocked there too.
    if (outcome.blockUntil >= 0) {
        zlog() << "User" << client.user << "blocked till" << outcome.blockUntil;
        auto account = mapUsers.find(client.user);
        if (account != mapUsers.end())
            account->blockTo = outcome.blockUntil;
        emit sSetUserParams(sockId, client.user, QString(), -1, outcome.blockUntil);
    }
    if (outcome.drop)
        dropSession(sockId);
    if (outcome.loggedIn) {
        const int level = mapUsers.value(client.user).level;
        emit sCommand(sockId, QString(), 15, 18, level, { client.user, client.peerIP });
    }
}

void TCPprocess::dropSession(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    // The last line its peer reads, behind every answer, on a line of its
    // own.
    if (it->unendedNotRun)
        sendToClient(sockId, QStringLiteral("\r\n") + QLatin1String(kUnendedNotRun), true, false, QString());
    QTcpSocket* socket = it->socket;
    const bool peerEnded = it->peerEnded;
    const qint64 lastTakenAt = it->lastTakenAt;
    mapClients.erase(it);
    emit sLogReadsEnd(sockId);
    if (peerEnded)
        sessionLeft(sockId);
    else
        loginSettled(sockId);
    releaseMemorySoon();
    if (!socket)
        return;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    socket->close(); // its disconnected() schedules the deletion
    watchClosing(socket, lastTakenAt);
}

void TCPprocess::endWhenAnswered(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    if (it->linesAtInterpreter.isEmpty() && it->answersOwed <= 0 && (!it->output || !it->output->isHolding())) {
        dropSession(sockId);
        return;
    }
    if (it->exitPending)
        return;
    it->exitPending = true;
    // Answers owed by other workers are waited for while they keep coming
    // (answerGiven starts the wait again).
    const int serial = ++it->exitWait;
    runAfter(storeWaitMs(), [this, sockId, serial] { exitWaitOver(sockId, serial); });
}

void TCPprocess::exitWaitOver(qintptr sockId, int serial)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end() || !it->exitPending || it->exitWait != serial)
        return;
    // A log answer waits for its reader to take what it holds: the stall
    // time bounds that wait; the next part restarts this one.
    if (it->logPageDue)
        return;
    if (it->answersOwed > 0) {
        zlog() << "Session" << sockId << "ends without" << it->answersOwed << "answers: none came within"
               << storeWaitMs() << "ms";
        it->answersOwed = 0;
    }
    // What the output holds goes within its own bound.
    it->exitPending = false;
    endWhenAnswered(sockId);
}

void TCPprocess::answerOwed(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it != mapClients.end())
        ++it->answersOwed;
}

void TCPprocess::answerGiven(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end() || it->answersOwed <= 0)
        return;
    --it->answersOwed;
    if (!it->exitPending)
        return;
    restartExitWait(sockId);
    serveSession(sockId);
}

void TCPprocess::restartExitWait(qintptr sockId)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end() || !it->exitPending)
        return;
    const int serial = ++it->exitWait;
    runAfter(storeWaitMs(), [this, sockId, serial] { exitWaitOver(sockId, serial); });
}

int TCPprocess::storeWaitMs() const
{
    return mStoreWaitMs > 0 ? mStoreWaitMs : SessionOutput::StoreWaitMs;
}

void TCPprocess::resetSession(qintptr sockId, bool peerLeft)
{
    auto it = mapClients.find(sockId);
    if (it == mapClients.end())
        return;
    if (peerLeft && it->state != stFILEINFO && it->state != stFILEDATA) {
        // The lines not served yet go with the session; text behind the
        // last line end is said in the log.
        FramedLine line;
        while (it->input.takeLine(line)) {
        }
        const QByteArray unended = it->input.takeUnendedText();
        if (!unended.isEmpty())
            unendedNotRun(sockId, unended, false);
    }
    QTcpSocket* socket = it->socket;
    mapClients.erase(it);
    emit sLogReadsEnd(sockId);
    if (peerLeft)
        sessionLeft(sockId);
    else
        loginSettled(sockId);
    releaseMemorySoon();
    if (!peerLeft)
        zlog() << "Session" << sockId << "disconnected: its client took no bytes";
    if (!socket)
        return;
    disconnect(socket, nullptr, this, nullptr);
    resetSocket(socket);
}

SessionOutput::Reply TCPprocess::heldReply(const QString& line, const QString& text, bool bAddNewLine,
                                          bool bWelcomeStr, const QString& user) const
{
    const QByteArray tail = replyBytes(text, bAddNewLine, bWelcomeStr, user);
    if (line.isEmpty())
        return SessionOutput::Reply(tail);
    return SessionOutput::Reply((line + QStringLiteral("\r\n")).toLocal8Bit(), tail);
}

QByteArray TCPprocess::replyBytes(const QString& msg, bool bAddNewLine, bool bWelcomeStr, const QString& user) const
{
    QByteArray bytes = msg.toLocal8Bit();
    if (bAddNewLine)
        bytes += "\r\n";
    if (bWelcomeStr)
        bytes += user.toLocal8Bit() + '@' + serverParams.name.toUtf8() + "-> ";
    return bytes;
}

void TCPprocess::sendToClient(qintptr sockId, const QString& msg, bool bAddNewLine, bool bWelcomeStr,
                              const QString& user)
{
    const auto it = mapClients.constFind(sockId);
    QTcpSocket* socket = it == mapClients.constEnd() ? nullptr : it->socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        answerForEndedSession(sockId);
        return;
    }
    emit slTCPwrite(socket, replyBytes(msg, bAddNewLine, bWelcomeStr, user));
}

void TCPprocess::answerForEndedSession(qintptr sockId)
{
    // The other workers answer what a session sent before it ended, often
    // thousands of lines: each answer is dropped without a word, the drops
    // are counted in one line a window.
    ++mEndedDrops;
    if (mEndedDropSessions.size() < kEndedDropSessionsKept)
        mEndedDropSessions.insert(sockId);
    mEndedDropLast = sockId;
    if (bEndedDropTraceDue)
        return;
    bEndedDropTraceDue = true;
    runAfter(kEndedDropTraceMs, [this] { traceEndedDrops(); });
}

void TCPprocess::traceEndedDrops()
{
    bEndedDropTraceDue = false;
    if (mEndedDrops == 0)
        return;
    if (mEndedDropSessions.size() == 1)
        zlog() << "Answers for ended sessions dropped:" << mEndedDrops << "for session" << mEndedDropLast;
    else
        zlog() << "Answers for ended sessions dropped:" << mEndedDrops << "for" << mEndedDropSessions.size()
               << "sessions, the last" << mEndedDropLast;
    mEndedDrops = 0;
    mEndedDropSessions.clear();
}

void TCPprocess::onTCPwrite(QTcpSocket* tcpSock, QByteArray msg)
{
    if (!tcpSock || tcpSock->state() != QAbstractSocket::ConnectedState) {
        zlog() << "onTCPwrite error, tcpSock is not connected";
        return;
    }
    // Through the session's output, which holds it behind a download.
    const auto it = mapClients.constFind(tcpSock->property(kSockIdProperty).toLongLong());
    if (it != mapClients.constEnd() && it->socket == tcpSock && it->output) {
        it->output->write(msg);
        noteOutput(it.key());
    } else {
        tcpSock->write(msg);
    }
}

void TCPprocess::writeUserLog(const QString& tableName, qintptr sockId, const QString& text, int slot,
                              const QString& IP)
{
    if (tableName != QLatin1String("UserLog"))
        return;
    const QVariantList row { nowSecs(), slot, sessionUser(sockId), 1, IP, text };
    emit sSaveTable({ row }, tableName);
}

QString TCPprocess::sessionUser(qintptr sockId) const
{
    const auto it = mapClients.constFind(sockId);
    return it == mapClients.constEnd() ? QString() : it->user;
}
