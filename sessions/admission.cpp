#include "admission.h"

#include "cardtime.h"

namespace admission {

namespace {

// Remembered addresses beyond which a failure first sweeps the stale ones.
constexpr int kSweepAbove = 256;
// Addresses a summary row names at most; further ones are still counted as
// rows, not as addresses.
constexpr int kLeftOutAddresses = 4096;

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
    if (loggingInFrom(address) >= MaxLoggingInPerAddress)
        return Verdict::RefusedShare;
    Verdict verdict = Verdict::Admitted;
    if (mLoggingIn.size() >= MaxLoggingIn) {
        const qintptr silent = longestSilent(now);
        if (silent < 0)
            return Verdict::RefusedFull;
        const QString silentAddress = mLoggingIn.take(silent).address;
        mDisplaced << silent;
        charge(silentAddress, now, GraceExpiryFailures);
        verdict = Verdict::AdmittedInPlace;
    }
    mLoggingIn.insert(id, Attempt { address, now, now, false });
    return verdict;
}

QList<qintptr> Admission::takeDisplaced()
{
    QList<qintptr> ids;
    ids.swap(mDisplaced);
    return ids;
}

void Admission::stepped(qintptr id, qint64 now)
{
    const auto it = mLoggingIn.find(id);
    if (it == mLoggingIn.end())
        return;
    it->heardAt = now;
    it->stepped = true;
}

void Admission::release(qintptr id)
{
    mLoggingIn.remove(id);
}

void Admission::left(qintptr id, qint64 now)
{
    const auto it = mLoggingIn.find(id);
    if (it == mLoggingIn.end())
        return;
    const Attempt attempt = *it;
    mLoggingIn.erase(it);
    if (!attempt.stepped)
        charge(attempt.address, now, SilentCloseFailures);
}

QList<qintptr> Admission::expired(qint64 now)
{
    QList<qintptr> ids;
    QStringList addresses;
    for (auto it = mLoggingIn.begin(); it != mLoggingIn.end();) {
        if (now - it->admittedAt >= mLoginGraceMs) {
            ids << it.key();
            addresses << it->address;
            it = mLoggingIn.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& address : qAsConst(addresses))
        charge(address, now, GraceExpiryFailures);
    return ids;
}

qint64 Admission::nextExpiry() const
{
    qint64 next = -1;
    for (const Attempt& attempt : mLoggingIn) {
        if (next < 0 || attempt.admittedAt + mLoginGraceMs < next)
            next = attempt.admittedAt + mLoginGraceMs;
    }
    return next;
}

qint64 Admission::failed(const QString& address, qint64 now)
{
    return charge(address, now, 1);
}

qint64 Admission::charge(const QString& address, qint64 now, int count)
{
    if (mSources.size() > kSweepAbove)
        forgetStale(now);
    Source& source = mSources[address];
    dropOldFailures(source.failures, now);
    if (source.holds > 0 && now - qMax(source.lastFailure, source.heldUntil) >= QuietWindowMs)
        source.holds = 0;
    source.lastFailure = now;
    for (int i = 0; i < count; ++i)
        source.failures << now;
    if (source.failures.size() < PenaltyFailures)
        return -1;
    source.failures.clear();
    const qint64 hold = qMin(MaxHoldMs, PenaltyHoldMs << qMin(source.holds, 16));
    ++source.holds;
    source.heldUntil = now + hold;
    if (onHold)
        onHold(address, source.heldUntil);
    return source.heldUntil;
}

bool Admission::isHeld(const QString& address, qint64 now) const
{
    const auto it = mSources.constFind(address);
    return it != mSources.constEnd() && now < it->heldUntil;
}

int Admission::loggingInFrom(const QString& address) const
{
    int count = 0;
    for (const Attempt& attempt : mLoggingIn)
        count += attempt.address == address;
    return count;
}

qintptr Admission::longestSilent(qint64 now) const
{
    qintptr id = -1;
    qint64 since = 0;
    for (auto it = mLoggingIn.constBegin(); it != mLoggingIn.constEnd(); ++it) {
        if (id < 0 || it->heardAt < since) {
            id = it.key();
            since = it->heardAt;
        }
    }
    return id >= 0 && now - since >= DisplaceSilentMs ? id : -1;
}

void Admission::forgetStale(qint64 now)
{
    for (auto it = mSources.begin(); it != mSources.end();) {
        dropOldFailures(it->failures, now);
        const bool quiet = it->holds == 0 || now - qMax(it->lastFailure, it->heldUntil) >= QuietWindowMs;
        if (it->failures.isEmpty() && now >= it->heldUntil && quiet)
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

bool RowBound::take(const QString& address, qint64 now)
{
    int old = 0;
    while (old < mWritten.size() && now - mWritten.at(old) >= RowWindowMs)
        ++old;
    mWritten.remove(0, old);
    if (mWritten.size() < MaxRowsNotLoggedIn) {
        mWritten << now;
        return true;
    }
    if (mFirstLeftOut < 0)
        mFirstLeftOut = now;
    ++mLeftOut;
    if (mLeftOutFrom.size() < kLeftOutAddresses)
        mLeftOutFrom.insert(address);
    return false;
}

QString RowBound::takeSummary(qint64 now)
{
    if (mFirstLeftOut < 0 || now < summaryDue())
        return QString();
    const QString text = QStringLiteral("Rows not written: %1 from %2 addresses not logged in, over %3 within %4 s")
                             .arg(mLeftOut)
                             .arg(mLeftOutFrom.size())
                             .arg(MaxRowsNotLoggedIn)
                             .arg(RowWindowMs / 1000);
    mLeftOut = 0;
    mLeftOutFrom.clear();
    mFirstLeftOut = -1;
    return text;
}

} // namespace admission
