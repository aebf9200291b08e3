#include "admission.h"

#include "cardtime.h"
#include "cardtypes.h"

namespace admission {

namespace {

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

int failuresForTimeHeld(qint64 heldMs)
{
    if (heldMs < FreeHoldMs)
        return 0;
    return int((heldMs + HoldStepMs - 1) / HoldStepMs);
}

Verdict Admission::admit(qintptr id, const QString& address, qint64 now)
{
    forgetStale(now);
    if (isHeld(address, now))
        return Verdict::RefusedHeld;
    if (placesFrom(address) + waitingFrom(address) >= MaxLoggingInPerAddress)
        return Verdict::RefusedShare;
    if (mWaiting.empty() && mPlaces.size() < MaxLoggingIn) {
        mPlaces.insert(id, Place { address, now, false });
        return Verdict::Admitted;
    }
    if (waitingFrom(address) >= MaxWaitingPerAddress)
        return Verdict::RefusedShare;
    // Places a late timer has not handed on yet make room in the queue.
    seatWaiting(now);
    if (int(mWaiting.size()) >= MaxWaiting)
        return Verdict::RefusedFull;
    const int displacedBefore = mDisplaced.size();
    mWaiting.push_back(Waiter { id, address });
    seatWaiting(now);
    const int at = mSeated.indexOf(id);
    if (at < 0)
        return Verdict::Waiting;
    mSeated.removeAt(at);
    return mDisplaced.size() > displacedBefore ? Verdict::AdmittedInPlace : Verdict::Admitted;
}

QList<qintptr> Admission::takeDisplaced()
{
    QList<qintptr> ids;
    ids.swap(mDisplaced);
    return ids;
}

QList<qintptr> Admission::takeSeated()
{
    QList<qintptr> ids;
    ids.swap(mSeated);
    return ids;
}

void Admission::setNamed(qintptr id, bool named)
{
    const auto it = mPlaces.find(id);
    if (it != mPlaces.end())
        it->named = named;
}

void Admission::release(qintptr id, qint64 now)
{
    if (mPlaces.remove(id) == 0) {
        for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
            if (it->id == id) {
                mWaiting.erase(it);
                break;
            }
        }
    }
    seatWaiting(now);
}

void Admission::releaseAll()
{
    mPlaces.clear();
    mWaiting.clear();
    mSeated.clear();
    mDisplaced.clear();
}

void Admission::left(qintptr id, qint64 now)
{
    const auto it = mPlaces.find(id);
    if (it != mPlaces.end()) {
        const Place place = *it;
        mPlaces.erase(it);
        const int cost = failuresForTimeHeld(now - place.seatedAt);
        if (cost > 0)
            charge(place.address, now, cost);
    }
    release(id, now);
}

QList<qintptr> Admission::expired(qint64 now)
{
    QList<qintptr> ids;
    QStringList addresses;
    for (auto it = mPlaces.begin(); it != mPlaces.end();) {
        if (now - it->seatedAt >= mLoginGraceMs) {
            ids << it.key();
            addresses << it->address;
            it = mPlaces.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& address : qAsConst(addresses))
        charge(address, now, GraceExpiryFailures);
    seatWaiting(now);
    return ids;
}

qint64 Admission::nextDue() const
{
    qint64 next = -1;
    const auto sooner = [&next](qint64 due) {
        if (next < 0 || due < next)
            next = due;
    };
    for (const Place& place : mPlaces)
        sooner(place.seatedAt + mLoginGraceMs);
    if (!mWaiting.empty()) {
        for (const Place& place : mPlaces) {
            if (!place.named)
                sooner(place.seatedAt + DisplaceUnnamedMs);
        }
    }
    return next;
}

qint64 Admission::failed(const QString& address, qint64 now)
{
    return charge(address, now, 1);
}

qint64 Admission::charge(const QString& address, qint64 now, int count)
{
    forgetStale(now);
    auto it = mSources.find(address);
    if (it == mSources.end()) {
        it = mSources.insert(address, Source());
        mForgetQueue.emplace_back(now, address);
    }
    Source& source = *it;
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
    return heldUntil(address, now) >= 0;
}

qint64 Admission::heldUntil(const QString& address, qint64 now) const
{
    const auto it = mSources.constFind(address);
    return it != mSources.constEnd() && now < it->heldUntil ? it->heldUntil : -1;
}

int Admission::placesFrom(const QString& address) const
{
    int count = 0;
    for (const Place& place : mPlaces)
        count += place.address == address;
    return count;
}

int Admission::waitingFrom(const QString& address) const
{
    int count = 0;
    for (const Waiter& waiter : mWaiting)
        count += waiter.address == address;
    return count;
}

qintptr Admission::longestUnnamed(qint64 now) const
{
    qintptr id = -1;
    qint64 since = 0;
    for (auto it = mPlaces.constBegin(); it != mPlaces.constEnd(); ++it) {
        if (!it->named && (id < 0 || it->seatedAt < since)) {
            id = it.key();
            since = it->seatedAt;
        }
    }
    return id >= 0 && now - since >= DisplaceUnnamedMs ? id : -1;
}

void Admission::seatWaiting(qint64 now)
{
    while (!mWaiting.empty()) {
        if (mPlaces.size() >= MaxLoggingIn) {
            const qintptr unnamed = longestUnnamed(now);
            if (unnamed < 0)
                return;
            const Place place = mPlaces.take(unnamed);
            mDisplaced << unnamed;
            const int cost = failuresForTimeHeld(now - place.seatedAt);
            if (cost > 0)
                charge(place.address, now, cost);
        }
        const Waiter waiter = mWaiting.front();
        mWaiting.pop_front();
        mPlaces.insert(waiter.id, Place { waiter.address, now, false });
        mSeated << waiter.id;
    }
}

void Admission::forgetStale(qint64 now)
{
    while (!mForgetQueue.empty() && now - mForgetQueue.front().first >= PenaltyWindowMs) {
        const QString address = std::move(mForgetQueue.front().second);
        mForgetQueue.pop_front();
        const auto it = mSources.find(address);
        if (it == mSources.end())
            continue;
        dropOldFailures(it->failures, now);
        const bool quiet = it->holds == 0 || now - qMax(it->lastFailure, it->heldUntil) >= QuietWindowMs;
        if (it->failures.isEmpty() && now >= it->heldUntil && quiet)
            mSources.erase(it);
        else
            mForgetQueue.emplace_back(now, address);
    }
}

LoginRefusal loginRefusal(int loggedIn, int ofAccount, int level)
{
    if (ofAccount >= MaxLoggedInPerAccount)
        return LoginRefusal::AccountShare;
    const int places = level == UserLevelSecurity ? MaxLoggedIn : MaxLoggedIn - SecurityOnlyPlaces;
    return loggedIn >= places ? LoginRefusal::Full : LoginRefusal::None;
}

QString refusalLine(Verdict verdict, qint64 now, qint64 heldUntil)
{
    switch (verdict) {
    case Verdict::RefusedHeld:
        return QStringLiteral("Address held back after failed logins, try again in %1 s!\r\n")
            .arg(qMax<qint64>(1, (heldUntil - now + 999) / 1000));
    case Verdict::RefusedShare:
        return QStringLiteral("Too many connections from this address logging in, try later!\r\n");
    default:
        return QStringLiteral("Too many connections logging in, try later!\r\n");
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
