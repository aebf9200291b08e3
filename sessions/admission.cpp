#include "admission.h"

#include "cardtime.h"

namespace admission {

namespace {

// Remembered addresses beyond which a failure first sweeps the stale ones.
constexpr int kSweepAbove = 256;

void dropOldFailures(QVector<qint64>& failures, qint64 now)
{
    int keep = 0;
    while (keep < failures.size() && now - failures.at(keep) >= PenaltyWindowMs)
        ++keep;
    failures.remove(0, keep);
}

} // namespace

Verdict Admission::admit(qintptr id, const QString& address, qint64 now)
{
    if (isHeld(address, now))
        return Verdict::RefusedHeld;
    if (mLoggingIn.size() >= MaxLoggingIn)
        return Verdict::RefusedFull;
    mLoggingIn.insert(id, now);
    return Verdict::Admitted;
}

void Admission::release(qintptr id)
{
    mLoggingIn.remove(id);
}

QList<qintptr> Admission::expired(qint64 now)
{
    QList<qintptr> ids;
    for (auto it = mLoggingIn.begin(); it != mLoggingIn.end();) {
        if (now - it.value() >= mLoginGraceMs) {
            ids << it.key();
            it = mLoggingIn.erase(it);
        } else {
            ++it;
        }
    }
    return ids;
}

qint64 Admission::nextExpiry() const
{
    qint64 next = -1;
    for (const qint64 admittedAt : mLoggingIn) {
        if (next < 0 || admittedAt + mLoginGraceMs < next)
            next = admittedAt + mLoginGraceMs;
    }
    return next;
}

qint64 Admission::failed(const QString& address, qint64 now)
{
    if (mSources.size() > kSweepAbove)
        forgetStale(now);
    Source& source = mSources[address];
    dropOldFailures(source.failures, now);
    source.failures << now;
    if (source.failures.size() < PenaltyFailures)
        return -1;
    source.failures.clear();
    source.heldUntil = now + PenaltyHoldMs;
    return source.heldUntil;
}

bool Admission::isHeld(const QString& address, qint64 now) const
{
    const auto it = mSources.constFind(address);
    return it != mSources.constEnd() && now < it->heldUntil;
}

void Admission::forgetStale(qint64 now)
{
    for (auto it = mSources.begin(); it != mSources.end();) {
        dropOldFailures(it->failures, now);
        if (it->failures.isEmpty() && now >= it->heldUntil)
            it = mSources.erase(it);
        else
            ++it;
    }
}

QString heldBackText(const QString& address, qint64 untilSecs)
{
    return QStringLiteral("Address %1 held back till %2 after %3 failed logins within %4 s")
        .arg(address, dateTimeFromSecs(untilSecs).toString(QLatin1String(TimeFormat)))
        .arg(PenaltyFailures)
        .arg(PenaltyWindowMs / 1000);
}

} // namespace admission
