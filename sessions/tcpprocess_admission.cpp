// Who may connect: connections take the places to log in as they come,
// waiting (not greeted) while the places are full. Addresses operators
// logged in from (the user log's recent logins, and every login since) have
// places and waiting places of their own, shared among their accounts, and
// are served first; among the others a freed place, and the waiting place a
// newcomer takes when the queue is full, go by lot. A connection that has
// not logged in within the login time is told so and closed; those beyond
// the queue's bounds or an address's share or pace, and those of an address
// held back after too many failed login steps, are closed before they have
// a socket object, with one line that says why at most once a second per
// address; the others are held unread a moment before their reset, within
// bounds, and past the bounds each address's further refusals are paced.
// A waiting connection whose peer has gone leaves the queue. A connection
// that ends without a login costs its address by the time it held a place.
// The rows of connections not logged in are bounded for the whole
// controller, and so are logged-in sessions, per account too. A session
// ended for taking no output costs its account as a failed step costs an
// address: an account held so logs in nowhere over TCP till its hold ends.
// The serial consoles know nothing of it.

#include "tcpprocess.h"

#include "log.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

using namespace admission;

namespace {

// At most one trace line a second about refused connections.
constexpr qint64 kRefusalTraceMs = 1000;
// Pause before accepting again after accepting failed (no descriptor left).
constexpr int kAcceptRetryMs = 1000;
// The listen queue asked for; the system caps it at its largest.
constexpr int kListenBacklog = 65535;

// The length of the listen queue the kernel holds for listening socket
// `fd` (a listening socket's TCP_INFO gives it as tcpi_sacked); -1 when it
// cannot be read.
int listenQueueHeld(int fd)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < socklen_t(offsetof(tcp_info, tcpi_sacked) + sizeof info.tcpi_sacked))
        return -1;
    return int(info.tcpi_sacked);
}
// Connections taken in one turn of the event loop, at most.
constexpr int kAcceptsAtOnce = 64;
// Bytes a waiting connection's socket reads ahead; the rest waits in the
// kernel. One: a socket that holds what it may stops reading, so it never
// reads the end of the stream of a peer that sent its login and then shut
// its sending side (which would close the connection).
constexpr qint64 kWaitingReadAhead = 1;
// How often the waiting sockets are looked at for a peer that has gone.
constexpr int kWaiterCheckMs = 500;

const char* refusalReason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::RefusedHeld:
        return "held back";
    case Verdict::RefusedShare:
        return "its share of those logging in or waiting";
    case Verdict::RefusedPace:
        return "greeted too often";
    default:
        return "too many logging in and waiting";
    }
}

} // namespace

bool TCPprocess::admitConnection(QTcpSocket* socket, qintptr sockId)
{
    const QString address = socket->peerAddress().toString();
    return placeConnection(socket, sockId, mAdmission.admit(sockId, address, admissionNow()), address);
}

void TCPprocess::admitDescriptor(int fd, const QString& address)
{
    const qintptr sockId = nextSockId++;
    const Verdict verdict = mAdmission.admit(sockId, address, admissionNow());
    if (isRefusal(verdict)) {
        refuseDescriptor(fd, address, verdict);
        return;
    }
    auto* socket = new QTcpSocket(pServer);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        mAdmission.release(sockId, admissionNow());
        settleAdmissionSoon();
        return;
    }
    if (placeConnection(socket, sockId, verdict, address))
        openSession(socket, sockId);
}

bool TCPprocess::placeConnection(QTcpSocket* socket, qintptr sockId, Verdict verdict, const QString& address)
{
    if (verdict == Verdict::Admitted || verdict == Verdict::AdmittedInPlace) {
        settleAdmission();
        return true;
    }
    if (verdict == Verdict::Waiting) {
        // Not greeted and not read until it has a place; its bytes wait.
        socket->setReadBufferSize(kWaitingReadAhead);
        waitingSockets.insert(sockId, socket);
        connect(socket, &QTcpSocket::disconnected, this, [this, sockId] { waitingLeft(sockId); });
        scheduleWaiterCheck();
        settleAdmission();
        return false;
    }
    // Refused: a connection the server object accepted itself.
    const qint64 now = admissionNow();
    if (mAdmission.refusalLineDue(address, now)) {
        socket->write(refusalLine(verdict, now, mAdmission.heldUntil(address, now)).toLatin1());
        socket->flush();
    }
    socket->abort();
    socket->deleteLater();
    releaseMemorySoon();
    traceRefusal(address, verdict);
    return false;
}

void TCPprocess::refuseDescriptor(int fd, const QString& address, Verdict verdict)
{
    const qint64 now = admissionNow();
    if (mAdmission.refusalLineDue(address, now)) {
        // One line that says why, then the close; no row, the trace says
        // how many.
        const QByteArray line = refusalLine(verdict, now, mAdmission.heldUntil(address, now)).toLatin1();
        (void)::send(fd, line.constData(), size_t(line.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(fd);
    } else {
        // Closed with a reset: nothing is left behind in the kernel. A peer
        // that comes again at once after each refusal would do so thousands
        // of times a second: its connection is held, unread, for the hold
        // before the reset, within bounds per address and in all.
        const linger reset { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        switch (mRefusalHold.take(fd, address, now)) {
        case RefusalHold::Action::Hold:
        case RefusalHold::Action::Pace:
            scheduleRefusalWake();
            break;
        case RefusalHold::Action::Reset:
            ::close(fd);
            break;
        }
    }
    traceRefusal(address, verdict);
}

void TCPprocess::endHeldRefusals()
{
    for (const int fd : mRefusalHold.takeDue(admissionNow()))
        ::close(fd);
    scheduleRefusalWake();
}

void TCPprocess::scheduleRefusalWake()
{
    const qint64 due = mRefusalHold.nextDue();
    if (due < 0 || (refusalWakeAt >= 0 && refusalWakeAt <= due))
        return;
    refusalWakeAt = due;
    runAfter(int(qMax<qint64>(0, due - admissionNow())), [this] {
        refusalWakeAt = -1;
        endHeldRefusals();
    });
}

void TCPprocess::traceRefusal(const QString& address, Verdict verdict)
{
    const qint64 now = admissionNow();
    ++refusedUntraced;
    if (refusalTracedAt < 0 || now - refusalTracedAt >= kRefusalTraceMs) {
        zlog() << "Connections refused before the greeting:" << refusedUntraced << "last from" << address << refusalReason(verdict);
        refusedUntraced = 0;
        refusalTracedAt = now;
    }
}

void TCPprocess::waitingLeft(qintptr sockId)
{
    QTcpSocket* socket = waitingSockets.take(sockId);
    if (socket) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    mAdmission.left(sockId, admissionNow());
    releaseMemorySoon();
    settleAdmissionSoon();
}

void TCPprocess::scheduleWaiterCheck()
{
    if (waiterCheckPending || waitingSockets.isEmpty())
        return;
    waiterCheckPending = true;
    runAfter(kWaiterCheckMs, [this] {
        waiterCheckPending = false;
        checkWaitingClosed();
    });
}

void TCPprocess::checkWaitingClosed()
{
    if (waitingSockets.isEmpty())
        return;
    scheduleWaiterCheck();
    std::vector<pollfd> fds;
    std::vector<qintptr> ids;
    fds.reserve(size_t(waitingSockets.size()));
    for (auto it = waitingSockets.cbegin(); it != waitingSockets.cend(); ++it) {
        fds.push_back(pollfd { int(it.value()->socketDescriptor()), POLLRDHUP, 0 });
        ids.push_back(it.key());
    }
    if (::poll(fds.data(), nfds_t(fds.size()), 0) <= 0)
        return;
    for (size_t i = 0; i < fds.size(); ++i) {
        // A peer that has sent something and then ended its stream is
        // waiting for its answers, not gone: it keeps its place. One that
        // ended without a byte, or reset, has left.
        const bool gone = (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))
            || ((fds[i].revents & POLLRDHUP) && waitingSockets.value(ids[i])->bytesAvailable() == 0);
        if (gone)
            waitingLeft(ids[i]);
    }
}

void TCPprocess::noteLoggedIn(qintptr sockId)
{
    const ClientInfo client = mapClients.value(sockId);
    mAdmission.loggedInFrom(client.user, client.peerIP, admissionNow());
}

void TCPprocess::onRecentLogins(QList<QVariantList> lRecs, bool isLast)
{
    // Added to the logins since the start, which are more recent.
    mAdmission.learnKnown(lRecs, QDateTime::currentSecsSinceEpoch(), admissionNow());
    if (isLast)
        zlog() << "Addresses operators logged in from:" << mAdmission.knownAddresses();
}

void TCPprocess::settleAdmission()
{
    settleQueued = false;
    for (const qintptr out : mAdmission.takePutOut()) {
        QTcpSocket* socket = waitingSockets.take(out);
        if (!socket)
            continue;
        disconnect(socket, nullptr, this, nullptr);
        // What it sent is read first, so that the close leaves the line to
        // be read rather than resetting the connection.
        socket->setReadBufferSize(0);
        socket->readAll();
        socket->write(refusalLine(Verdict::RefusedFull, 0, -1).toLatin1());
        socket->flush();
        socket->abort();
        socket->deleteLater();
        releaseMemorySoon();
    }
    // A connection that gives its place reads why before the end of its
    // stream, as every other one the server closes.
    for (const qintptr displaced : mAdmission.takeDisplaced()) {
        zlog() << "Session" << displaced << "from" << mapClients.value(displaced).peerIP
               << "closed for a newcomer: no account name within" << DisplaceUnnamedMs / 1000 << "s";
        sendToClient(displaced,
                     QStringLiteral("\r\nNo account name within %1 s while others wait, connection closed!\r\n")
                         .arg(DisplaceUnnamedMs / 1000),
                     false, false, QString());
        dropSession(displaced);
    }
    for (const qintptr displaced : mAdmission.takeDisplacedForShare()) {
        zlog() << "Session" << displaced << "from" << mapClients.value(displaced).peerIP
               << "closed for a newcomer: its account holds the most known places";
        sendToClient(displaced,
                     QStringLiteral("\r\nPlace given to another account's waiting connection: this account holds "
                                    "the most, connection closed!\r\n"),
                     false, false, QString());
        dropSession(displaced);
    }
    for (const qintptr seated : mAdmission.takeSeated()) {
        QTcpSocket* socket = waitingSockets.take(seated);
        if (!socket) {
            mAdmission.release(seated, admissionNow());
            continue;
        }
        disconnect(socket, nullptr, this, nullptr);
        openSession(socket, seated);
    }
    // Releases made meanwhile may have seated more.
    if (settleQueued)
        settleAdmission();
    scheduleLoginTimer();
}

void TCPprocess::settleAdmissionSoon()
{
    if (settleQueued)
        return;
    settleQueued = true;
    QMetaObject::invokeMethod(this, [this] { if (settleQueued) settleAdmission(); }, Qt::QueuedConnection);
}

void TCPprocess::releaseAdmission()
{
    mAdmission.releaseAll();
    if (pLoginTimer)
        pLoginTimer->stop();
    for (const int fd : mRefusalHold.takeAll())
        ::close(fd);
    for (QTcpSocket* socket : qAsConst(waitingSockets)) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        delete socket;
    }
    waitingSockets.clear();
}

void TCPprocess::loginSettled(qintptr sockId)
{
    mAdmission.release(sockId, admissionNow());
    settleAdmissionSoon();
}

void TCPprocess::noteLoginFailure(qintptr sockId)
{
    mAdmission.failed(mapClients.value(sockId).peerIP, admissionNow());
}

void TCPprocess::noteLoginState(qintptr sockId)
{
    mAdmission.setNamed(sockId, mapClients.value(sockId).state == login::stPASSWORD);
}

void TCPprocess::sessionLeft(qintptr sockId)
{
    mAdmission.left(sockId, admissionNow());
    settleAdmissionSoon();
}

void TCPprocess::noteTookNothing(qintptr sockId)
{
    const auto it = mapClients.constFind(sockId);
    if (it == mapClients.constEnd())
        return;
    const qint64 now = admissionNow();
    if (it->state < login::stCOMMAND || it->user.isEmpty()) {
        mAdmission.failed(it->peerIP, now);
        return;
    }
    const qint64 until = mAdmission.tookNothing(it->user, now);
    if (until >= 0)
        zlog() << "Logins of" << it->user << "held back for" << (until - now) / 1000 << "s:" << PenaltyFailures
               << "of its sessions ended for taking no output within" << PenaltyWindowMs / 1000 << "s";
}

void TCPprocess::writeHeldRow(const QString& address, qint64 heldUntil)
{
    const qint64 untilSecs = (QDateTime::currentMSecsSinceEpoch() + (heldUntil - admissionNow()) + 999) / 1000;
    const QString text = heldBackText(address, untilSecs);
    zlog() << text;
    writeBoundedRow(QString(), address, text);
}

void TCPprocess::writeBoundedRow(const QString& user, const QString& address, const QString& text)
{
    const qint64 now = admissionNow();
    if (!mRowBound.take(address, now)) {
        scheduleRowSummary();
        return;
    }
    const QVariantList row { QDateTime::currentSecsSinceEpoch(), 18, user, 1, address, text };
    emit sSaveTable({ row }, QStringLiteral("UserLog"));
}

void TCPprocess::writeRowSummary()
{
    const QString text = mRowBound.takeSummary(admissionNow());
    if (!text.isEmpty()) {
        zlog() << text;
        const QVariantList row { QDateTime::currentSecsSinceEpoch(), 18, QString(), 1, QString(), text };
        emit sSaveTable({ row }, QStringLiteral("UserLog"));
    }
    scheduleRowSummary();
}

void TCPprocess::scheduleRowSummary()
{
    armTimer(pRowTimer, mRowBound.summaryDue(), RowWindowMs, &TCPprocess::writeRowSummary);
}

bool TCPprocess::refuseOverLoggedInCap(qintptr sockId)
{
    const ClientInfo client = mapClients.value(sockId);
    int loggedIn = 0;
    int ofAccount = 0;
    for (auto it = mapClients.cbegin(); it != mapClients.cend(); ++it) {
        if (it.key() == sockId || it->state < login::stCOMMAND)
            continue;
        ++loggedIn;
        ofAccount += it->user == client.user;
    }
    const qint64 now = admissionNow();
    const qint64 heldUntil = mAdmission.accountHeldUntil(client.user, now);
    if (heldUntil >= 0) {
        zlog() << "Login of" << client.user << "from" << client.peerIP << "refused: the account is held back for"
               << (heldUntil - now + 999) / 1000 << "s after sessions that took no output";
        sendToClient(sockId, accountHeldLine(now, heldUntil), false, false, QString());
        dropSession(sockId);
        return true;
    }
    const LoginRefusal refusal = loginRefusal(loggedIn, ofAccount, mapUsers.value(client.user).level);
    if (refusal == LoginRefusal::None)
        return false;
    if (refusal == LoginRefusal::AccountShare) {
        zlog() << "Login of" << client.user << "from" << client.peerIP << "refused:" << MaxLoggedInPerAccount
               << "sessions of the account logged in";
        sendToClient(sockId, QStringLiteral("\r\nToo many sessions of this account logged in, try later!\r\n"),
                     false, false, QString());
    } else {
        zlog() << "Login of" << client.user << "from" << client.peerIP << "refused:" << loggedIn
               << "sessions logged in";
        sendToClient(sockId, QStringLiteral("\r\nToo many sessions logged in, try later!\r\n"), false, false,
                     QString());
    }
    dropSession(sockId);
    return true;
}

void TCPprocess::closeLateLogins()
{
    QList<qint64> graces;
    const QList<qintptr> late = mAdmission.expired(admissionNow(), &graces);
    for (int i = 0; i < late.size(); ++i) {
        const qintptr sockId = late.at(i);
        const auto it = mapClients.constFind(sockId);
        if (it == mapClients.constEnd())
            continue;
        if (it->state == login::stLOGIN || it->state == login::stPASSWORD) {
            // The time that applied: shorter while others wait.
            const qint64 secs = (graces.at(i) + 999) / 1000;
            zlog() << "Session" << sockId << "from" << it->peerIP << "closed: no login within" << secs << "s";
            sendToClient(sockId, QStringLiteral("\r\nNo login within %1 s, connection closed!\r\n").arg(secs), false,
                         false, QString());
            dropSession(sockId);
        }
    }
    settleAdmission();
}

void TCPprocess::scheduleLoginTimer()
{
    armTimer(pLoginTimer, mAdmission.nextDue(), mAdmission.loginGrace(), &TCPprocess::closeLateLogins);
}

void TCPprocess::armTimer(QTimer*& timer, qint64 due, qint64 longest, void (TCPprocess::*onTimeout)())
{
    if (due < 0) {
        if (timer)
            timer->stop();
        return;
    }
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, onTimeout);
    }
    const qint64 wait = qBound<qint64>(0, due - admissionNow(), longest);
    // A running timer that fires no later is left alone.
    if (timer->isActive() && timer->remainingTime() <= wait)
        return;
    timer->start(int(wait));
}

void TCPprocess::watchListeningSocket()
{
    // The server listens with a short queue of its own (50): a flood of
    // connections would fill it and drop an operator's. Listening again on
    // the same socket only sets the queue's length; the system caps it at
    // its largest (net.core.somaxconn). The log says the length the kernel
    // holds, read back, whether the second listen took or not.
    const int fd = int(pServer->socketDescriptor());
    if (::listen(fd, kListenBacklog) != 0)
        zlog() << "Listen queue not lengthened:" << std::strerror(errno);
    const int held = listenQueueHeld(fd);
    QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
    const bool largest = held >= 0 && held < kListenBacklog && somaxconn.open(QIODevice::ReadOnly)
        && somaxconn.readAll().trimmed().toInt() == held;
    if (held < 0)
        zlog() << "Listen queue: its length not read back:" << std::strerror(errno);
    else
        zlog() << QStringLiteral("Listen queue: %1 connections%2 (%3 asked)")
                      .arg(held)
                      .arg(largest ? QStringLiteral(", the system's largest") : QString())
                      .arg(kListenBacklog);
    // The server's own accepting stays off: once an accept has found the
    // queue empty, it takes every later failure for a passing one and tries
    // again at once, as long as no descriptor is free.
    pServer->pauseAccepting();
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, pServer);
    pAcceptNotifier = notifier;
    connect(notifier, &QObject::destroyed, this, [this, notifier] {
        if (pAcceptNotifier == notifier)
            pAcceptNotifier = nullptr;
    });
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] { acceptPending(notifier); });
}

void TCPprocess::acceptPending(QSocketNotifier* notifier)
{
    for (int i = 0; i < kAcceptsAtOnce && pServer && notifier->isEnabled(); ++i) {
        sockaddr_storage peer {};
        socklen_t peerSize = sizeof peer;
        const int fd = ::accept4(int(notifier->socket()), reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO || errno == EPERM)
                continue; // that connection is gone; the next one may not be
            acceptPaused(notifier, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (acceptPauses > 0) {
            zlog() << "Accepting connections again after" << acceptPauses << "pauses";
            acceptPauses = 0;
        }
        admitDescriptor(fd, QHostAddress(reinterpret_cast<const sockaddr*>(&peer)).toString());
    }
}

void TCPprocess::acceptPaused(QSocketNotifier* notifier, const QString& reason)
{
    // The listening socket is left unwatched for the pause.
    notifier->setEnabled(false);
    if (acceptPauses++ == 0)
        zlog() << "Accepting connections paused:" << reason << "- again every" << kAcceptRetryMs << "ms";
    QTimer::singleShot(kAcceptRetryMs, notifier, [notifier] { notifier->setEnabled(true); });
}
