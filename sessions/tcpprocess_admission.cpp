// Who may connect: a connection that has not logged in within the login time
// is closed, connections beyond the cap of those logging in are refused
// before the greeting, and so are those of an address held back after too
// many failed login steps. Logged-in sessions are never touched, and the
// serial consoles know nothing of it.

#include "tcpprocess.h"

#include "log.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace admission;

namespace {

// At most one trace line a second about refused connections.
constexpr qint64 kRefusalTraceMs = 1000;
// Pause before accepting again after the listening socket stopped on an error.
constexpr int kAcceptRetryMs = 1000;

} // namespace

bool TCPprocess::admitConnection(QTcpSocket* socket, qintptr sockId)
{
    const QString address = socket->peerAddress().toString();
    const qint64 now = admissionNow();
    const Verdict verdict = mAdmission.admit(sockId, address, now);
    if (verdict == Verdict::Admitted) {
        scheduleLoginTimer();
        return true;
    }
    // Closed before the greeting, without a row; the trace says how many.
    socket->abort();
    socket->deleteLater();
    releaseMemorySoon();
    ++refusedUntraced;
    if (refusalTracedAt < 0 || now - refusalTracedAt >= kRefusalTraceMs) {
        zlog() << "Connections refused before the greeting:" << refusedUntraced << "last from" << address
               << (verdict == Verdict::RefusedHeld ? "held back" : "too many logging in");
        refusedUntraced = 0;
        refusalTracedAt = now;
    }
    return false;
}

void TCPprocess::loginSettled(qintptr sockId)
{
    mAdmission.release(sockId);
    if (mAdmission.loggingIn() == 0 && pLoginTimer)
        pLoginTimer->stop();
}

void TCPprocess::noteLoginFailure(qintptr sockId)
{
    const QString address = mapClients.value(sockId).peerIP;
    const qint64 now = admissionNow();
    const qint64 heldUntil = mAdmission.failed(address, now);
    if (heldUntil < 0)
        return;
    const qint64 untilSecs = (QDateTime::currentMSecsSinceEpoch() + (heldUntil - now) + 999) / 1000;
    const QString text = heldBackText(address, untilSecs);
    zlog() << text;
    const QVariantList row { QDateTime::currentSecsSinceEpoch(), 18, QString(), 1, address, text };
    emit sSaveTable({ row }, QStringLiteral("UserLog"));
}

void TCPprocess::closeLateLogins()
{
    const QList<qintptr> late = mAdmission.expired(admissionNow());
    for (const qintptr sockId : late) {
        const auto it = mapClients.constFind(sockId);
        if (it == mapClients.constEnd())
            continue;
        if (it->state == login::stLOGIN || it->state == login::stPASSWORD) {
            zlog() << "Session" << sockId << "from" << it->peerIP << "closed: no login within"
                   << mAdmission.loginGrace() / 1000 << "s";
            dropSession(sockId);
        }
    }
    scheduleLoginTimer();
}

void TCPprocess::scheduleLoginTimer()
{
    const qint64 next = mAdmission.nextExpiry();
    if (next < 0) {
        if (pLoginTimer)
            pLoginTimer->stop();
        return;
    }
    if (!pLoginTimer) {
        pLoginTimer = new QTimer(this);
        pLoginTimer->setSingleShot(true);
        connect(pLoginTimer, &QTimer::timeout, this, &TCPprocess::closeLateLogins);
    }
    const qint64 wait = qBound<qint64>(0, next - admissionNow(), mAdmission.loginGrace());
    // A running timer that fires no later is left alone.
    if (pLoginTimer->isActive() && pLoginTimer->remainingTime() <= wait)
        return;
    pLoginTimer->start(int(wait));
}

void TCPprocess::acceptPaused(const QString& reason)
{
    zlog() << "Accepting connections paused:" << reason;
    QPointer<QTcpServer> server = pServer;
    QTimer::singleShot(kAcceptRetryMs, this, [server] {
        if (server && server->isListening())
            server->resumeAccepting();
    });
}
