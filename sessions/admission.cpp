/*
 * Decides which connections get a place for logging in, which wait, which are refused and which
 * must give up a place, and keeps the failure counts, known addresses and refusal pacing behind
 * those decisions. A connection enters through admit(); seatWaiting() hands places to waiters
 * whenever one is released, left or expired. Effects on other connections gather in lists that the
 * caller has to fetch with the take functions. Time comes in as `now`, so callers must use one
 * steady millisecond clock throughout, and nextDue() tells when to call expired() next.
 */
#include "admission.h"

#include "cardtime.h"
#include "cardtypes.h"

#include <QRandomGenerator>
#include <QVarLengthArray>

#include <algorithm>

namespace admission {

namespace {

// Addresses a summary row names at most; further ones are still counted as
// rows, not as addresses.
constexpr int kLeftOutAddresses = 4096;

// Relies on the failures being in time order, as charge() appends them, so the stale ones are all
// at the front. One exactly PenaltyWindowMs old is already stale.
void dropOldFailures(QVector<qint64>& failures, qint64 now)
{
    int keep = 0;
    while (keep < failures.size() && now - failures.at(keep) >= PenaltyWindowMs)
        ++keep;
    failures.remove(0, keep);
}

} // namespace

// Turns the time a place was held into failures for charge(). The division rounds up: two full
// steps count 2, one millisecond more counts 3, as far as GraceExpiryFailures allows.
int failuresForTimeHeld(qint64 heldMs, qint64 graceMs, bool nearGraceCostsExpiry)
{
    if (heldMs < FreeHoldMs)
        return 0;
    // Closing just before the login time runs out must not be cheaper than
    // letting it run out.
    if (nearGraceCostsExpiry && heldMs >= graceMs - graceMs / NearGraceDivisor)
        return GraceExpiryFailures;
    return qMin(GraceExpiryFailures, int((heldMs + HoldStepMs - 1) / HoldStepMs));
}

// Picks the known logins out of user log rows, most recent first. Column 0 is the time in seconds,
// 2 the account, 4 the address and 5 the text; shorter rows are skipped.
QVector<KnownLogin> knownFromUserLog(const QList<QVariantList>& rows, qint64 nowSecs)
{
    static const QString loginText = QStringLiteral("Login success, username ");
    // Each account's latest login from each address.
    QHash<QPair<QString, QString>, qint64> latest;
    for (const QVariantList& row : rows) {
        if (row.size() < 6)
            continue;
        const qint64 at = row.at(0).toLongLong();
        const QString address = row.at(4).toString();
        if (address.isEmpty() || !row.at(5).toString().startsWith(loginText))
            continue;
        if ((nowSecs - at) * 1000 >= KnownForMs)
            continue;
        const QPair<QString, QString> key { row.at(2).toString(), address };
        auto it = latest.find(key);
        if (it == latest.end())
            latest.insert(key, at);
        else if (at > *it)
            *it = at;
    }
    QVector<KnownLogin> logins;
    logins.reserve(latest.size());
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
        logins.append({ it.key().first, it.key().second, it.value() });
    // The hash has no fixed order, so equal times are settled by address and then account.
    // Otherwise the bounds below could keep different logins from the same rows.
    std::sort(logins.begin(), logins.end(), [](const KnownLogin& a, const KnownLogin& b) {
        if (a.atSecs != b.atSecs)
            return a.atSecs > b.atSecs;
        return a.address != b.address ? a.address < b.address : a.account < b.account;
    });
    // The most recent first: what the bounds keep.
    QHash<QString, int> ofAccount;
    QSet<QString> addresses;
    QVector<KnownLogin> known;
    for (const KnownLogin& login : qAsConst(logins)) {
        int& count = ofAccount[login.account];
        if (count >= KnownPerAccount)
            continue;
        if (!addresses.contains(login.address)) {
            // Turns away new addresses only; one already taken can still gain further accounts.
            if (addresses.size() >= MaxKnownAddresses)
                continue;
            addresses.insert(login.address);
        }
        ++count;
        known.append(login);
    }
    return known;
}

// `at` holds an address's latest time, `queue` the order of arrival. Noting an address again
// changes only `at`; its queue entry keeps the old time until forget() reaches it.
void Admission::Recent::note(const QString& address, qint64 now, int bound)
{
    const bool added = !at.contains(address);
    at.insert(address, now);
    if (added)
        queue.emplace_back(now, address);
    // Past the bound the oldest go first, whatever their time.
    while (at.size() > bound && !queue.empty()) {
        at.remove(queue.front().second);
        queue.pop_front();
    }
}

bool Admission::Recent::within(const QString& address, qint64 now, qint64 window) const
{
    const auto it = at.constFind(address);
    return it != at.constEnd() && now - *it < window;
}

// An entry that has run out by its queue time may have been noted again since, so `at` decides:
// still within the window, it is queued again with the later time. An address already taken out of
// `at` just loses its queue entry.
void Admission::Recent::forget(qint64 now, qint64 window)
{
    while (!queue.empty() && now - queue.front().first >= window) {
        QString address = std::move(queue.front().second);
        queue.pop_front();
        const auto it = at.find(address);
        if (it == at.end())
            continue;
        if (now - *it >= window)
            at.erase(it);
        else
            queue.emplace_back(*it, std::move(address));
    }
}

// Three indexes must agree: mKnown (an address with its accounts and latest time), mKnownOf (an
// account's logins by time) and mKnownByTime (addresses by latest time). The last two are keyed by
// time and address, so an entry must be erased under its old time before the new one goes in.
void Admission::loggedInFrom(const QString& account, const QString& address, qint64 now)
{
    auto& mine = mKnownOf[account];
    const auto known = mKnown.constFind(address);
    if (known != mKnown.constEnd() && known->accounts.contains(account)) {
        // The latest login wins, in whatever order they come.
        const qint64 before = known->accounts.value(account);
        if (before >= now)
            return;
        mine.erase({ before, address });
    } else if (int(mine.size()) >= KnownPerAccount) {
        // Older than each of the account's most recent: not one of them.
        if (now <= mine.begin()->first)
            return;
        // Copied, since the erase destroys the element. dropKnown() leaves mKnownOf alone, so
        // `mine` stays valid.
        const QString oldest = mine.begin()->second;
        mine.erase(mine.begin());
        dropKnown(oldest, account);
    }
    mine.emplace(now, address);
    auto entry = mKnown.find(address);
    if (entry == mKnown.end()) {
        entry = mKnown.insert(address, KnownAddress { now, {} });
        mKnownByTime.emplace(now, address);
    } else if (now > entry->at) {
        mKnownByTime.erase({ entry->at, address });
        entry->at = now;
        mKnownByTime.emplace(now, address);
    }
    entry->accounts.insert(account, now);
    // Those that are no longer known, and past the bound the oldest.
    while (!mKnownByTime.empty()
           && (int(mKnownByTime.size()) > MaxKnownAddresses || now - mKnownByTime.begin()->first >= KnownForMs)) {
        // Copied, because forgetKnown() erases the very element this text comes from.
        const QString gone = mKnownByTime.begin()->second;
        forgetKnown(gone);
    }
}

// Takes one account off an address; the caller removes the matching entry of mKnownOf. An address
// without accounts goes altogether, otherwise its time falls back to the latest one left: with
// logins at 900 and 700, dropping the first moves it to 700.
void Admission::dropKnown(const QString& address, const QString& account)
{
    const auto it = mKnown.find(address);
    if (it == mKnown.end())
        return;
    it->accounts.remove(account);
    if (it->accounts.isEmpty()) {
        mKnownByTime.erase({ it->at, address });
        mKnown.erase(it);
        return;
    }
    // Known still by the latest login of its other accounts.
    qint64 latest = 0;
    bool first = true;
    for (const qint64 at : qAsConst(it->accounts)) {
        latest = first ? at : qMax(latest, at);
        first = false;
    }
    if (latest != it->at) {
        mKnownByTime.erase({ it->at, address });
        it->at = latest;
        mKnownByTime.emplace(latest, address);
    }
}

// Removes an address from the three indexes. The per-account entries go first, while it->accounts
// still tells the times they are filed under.
void Admission::forgetKnown(const QString& address)
{
    const auto it = mKnown.find(address);
    if (it == mKnown.end())
        return;
    for (auto account = it->accounts.cbegin(); account != it->accounts.cend(); ++account) {
        const auto of = mKnownOf.find(account.key());
        if (of == mKnownOf.end())
            continue;
        of->erase({ account.value(), address });
        if (of->empty())
            mKnownOf.erase(of);
    }
    mKnownByTime.erase({ it->at, address });
    mKnown.erase(it);
}

// Moves log times onto the caller's millisecond clock by their age: with nowSecs 1000 and now
// 500000, a login at 940 becomes 440000. A row dated in the future counts as now.
void Admission::learnKnown(const QList<QVariantList>& rows, qint64 nowSecs, qint64 now)
{
    const auto known = knownFromUserLog(rows, nowSecs);
    // Oldest first, so that the bounds keep the most recent.
    for (auto it = known.crbegin(); it != known.crend(); ++it)
        loggedInFrom(it->account, it->address, now - qMax<qint64>(0, nowSecs - it->atSecs) * 1000);
}

bool Admission::isKnown(const QString& address, qint64 now) const
{
    const auto it = mKnown.constFind(address);
    return it != mKnown.constEnd() && now - it->at < KnownForMs;
}

// Tests hold, share and pace first, then looks for a place, then for a waiting place. After
// Waiting the id turns up later in takeSeated() or takePutOut(), unless it is released before. The
// same call may displace or put out other connections, so the take lists need reading whatever the
// verdict.
Verdict Admission::admit(qintptr id, const QString& address, qint64 now)
{
    forgetStale(now);
    forgetRecent(now);
    const auto refuse = [&](Verdict verdict) {
        // Noted for refusals of every kind, so that an address turned away cannot come back within
        // putOutPauseMs and put a waiter out.
        mOutFrom.note(address, now, MaxRecentRefusals);
        return verdict;
    };
    if (isHeld(address, now))
        return refuse(Verdict::RefusedHeld);
    if (placesFrom(address) + waitingFrom(address) >= MaxLoggingInPerAddress)
        return refuse(Verdict::RefusedShare);
    const bool knownAddress = isKnown(address, now);
    if (knownAddress ? mGreetedKnown.count(address, now) >= GreetsPerKnownAddress
                     : mGreeted.count(address, now) >= GreetsPerAddress)
        return refuse(Verdict::RefusedPace);
    // A known address past its account's share of the known places, or
    // that finds the known waiting places full, comes as a stranger.
    const QString account = knownAddress ? accountOf(address) : QString();
    bool known = knownAddress && (!mTuning.knownShares || knownShareLeft(account));
    if (known) {
        // Taken directly only while no known connection waits, or the newcomer would overtake the
        // queue.
        if (mKnownWaiting.empty() && occupied() < allPlaces()) {
            seat(id, address, account, now, true);
            return Verdict::Admitted;
        }
        // Places a late timer has not handed on yet make room in the queue.
        seatWaiting(now);
        if (int(mKnownWaiting.size()) >= KnownWaiting && mTuning.knownShares) {
            // The queue full: the last waiter of an account past its share
            // gives its waiting place.
            const int out = knownWaiterOverShare(account);
            if (out >= 0) {
                mOutFrom.note(mKnownWaiting.at(out).address, now, MaxRecentRefusals);
                mPutOut << mKnownWaiting.at(out).id;
                mKnownWaiting.erase(mKnownWaiting.begin() + out);
            }
        }
        known = int(mKnownWaiting.size()) < KnownWaiting;
        if (!known && !mTuning.knownShares) {
            mTriedFrom.note(address, now, MaxRecentRefusals);
            return refuse(Verdict::RefusedFull);
        }
    }
    if (!known) {
        // A place drawn for this address while it was not waiting.
        if (mReserved.remove(address) > 0) {
            // unknownPlaces() already counted the reservation, so turning it into a place leaves
            // that number unchanged and needs no test for room.
            seat(id, address, QString(), now, false);
            return Verdict::Admitted;
        }
        if (mWaiting.empty() && occupied() < allPlaces() && unknownPlaces() < mTuning.unknownPlaces) {
            seat(id, address, QString(), now, false);
            return Verdict::Admitted;
        }
    }
    if (waitingFrom(address) >= MaxWaitingPerAddress)
        return refuse(Verdict::RefusedShare);
    // Comes before the queue's length is judged: seating a waiter now may spare putting one out.
    seatWaiting(now);
    if (!known && int(mWaiting.size()) >= mTuning.unknownWaiting) {
        // A negative pause turns putting out off. The refused address is still noted as tried,
        // which lets drawForPlace() keep a place for it.
        if (mTuning.putOutPauseMs < 0 || mOutFrom.within(address, now, mTuning.putOutPauseMs)) {
            mTriedFrom.note(address, now, MaxRecentRefusals);
            return refuse(Verdict::RefusedFull);
        }
        // Prefers a waiter that had a place lately, so that those without one keep their chance.
        const int out = drawWaiting(true, now);
        mOutFrom.note(mWaiting.at(out).address, now, MaxRecentRefusals);
        mTriedFrom.note(mWaiting.at(out).address, now, MaxRecentRefusals);
        mPutOut << mWaiting.at(out).id;
        mWaiting.erase(mWaiting.begin() + out);
    }
    const int displacedBefore = mDisplaced.size() + mDisplacedForShare.size();
    (known ? mKnownWaiting : mWaiting).push_back(Waiter { id, address, known ? account : QString() });
    // May seat the newcomer straight away. Its id is then taken back out of mSeated, because the
    // verdict already tells the caller; if a displaced list grew meanwhile, the verdict says so.
    seatWaiting(now);
    const int at = mSeated.indexOf(id);
    if (at < 0)
        return Verdict::Waiting;
    mSeated.removeAt(at);
    return mDisplaced.size() + mDisplacedForShare.size() > displacedBefore ? Verdict::AdmittedInPlace
                                                                           : Verdict::Admitted;
}

// The account that logged in last from the address stands for it in the shares. Equal times go to
// the smaller name, so the answer does not hang on the hash's order.
QString Admission::accountOf(const QString& address) const
{
    const auto it = mKnown.constFind(address);
    if (it == mKnown.constEnd())
        return QString();
    QString account;
    qint64 latest = -1;
    for (auto a = it->accounts.cbegin(); a != it->accounts.cend(); ++a) {
        if (a.value() > latest || (a.value() == latest && a.key() < account)) {
            latest = a.value();
            account = a.key();
        }
    }
    return account;
}

QHash<QString, int> Admission::knownHeld(bool withWaiting) const
{
    QHash<QString, int> held;
    for (const Place& place : mPlaces) {
        if (place.known)
            ++held[place.account];
    }
    if (withWaiting) {
        for (const Waiter& waiter : mKnownWaiting)
            ++held[waiter.account];
    }
    return held;
}

// Splits the known places and waiting places evenly among the accounts holding some, `account`
// included. If they came to 12 and two other accounts held some, the share would be 12 / 3 = 4. It
// never falls below 1.
int Admission::knownShare(const QHash<QString, int>& held, const QString& account)
{
    const int wanting = held.size() + (held.contains(account) ? 0 : 1);
    return qMax(1, (KnownPlaces + KnownWaiting) / wanting);
}

bool Admission::knownShareLeft(const QString& account) const
{
    const QHash<QString, int> held = knownHeld(true);
    return held.value(account) < knownShare(held, account);
}

int Admission::knownWaiterOverShare(const QString& account) const
{
    // The account that holds the most, if that is more than `account`
    // would with the waiting place.
    const QHash<QString, int> held = knownHeld(true);
    int out = -1;
    for (int i = 0; i < int(mKnownWaiting.size()); ++i) {
        const int of = held.value(mKnownWaiting.at(i).account);
        // On a tie the later waiter is chosen, so the last to come gives way.
        if (out < 0 || of >= held.value(mKnownWaiting.at(out).account))
            out = i;
    }
    // The margin of one prevents swaps that would only turn the imbalance round: against an
    // account holding 1, one with 3 gives way (3 > 2), one with 2 does not.
    return out >= 0 && held.value(mKnownWaiting.at(out).account) > held.value(account) + 1 ? out : -1;
}

// Among equal accounts the longest seated connection goes. The waiter to be seated is already in
// its account's total and moving it to a place does not change that, so each displacement shrinks
// the largest holder and the loop in seatWaiting() comes to an end.
qintptr Admission::knownPlaceOverShare(const QString& account) const
{
    const QHash<QString, int> held = knownHeld(true);
    qintptr out = -1;
    int most = 0;
    qint64 since = 0;
    for (auto it = mPlaces.constBegin(); it != mPlaces.constEnd(); ++it) {
        if (!it->known)
            continue;
        const int of = held.value(it->account);
        if (out < 0 || of > most || (of == most && it->seatedAt < since)) {
            out = it.key();
            most = of;
            since = it->seatedAt;
        }
    }
    return out >= 0 && most > held.value(account) + 1 ? out : -1;
}

// The queue must not be empty, since the callers index it with the result. Among accounts holding
// equally many, the earliest waiter wins.
int Admission::knownWaiterToSeat() const
{
    if (!mTuning.knownShares)
        return 0;
    // The first waiter of the account that holds the fewest known places
    // and waiting places.
    const QHash<QString, int> held = knownHeld(true);
    int best = 0;
    for (int i = 1; i < int(mKnownWaiting.size()); ++i) {
        if (held.value(mKnownWaiting.at(i).account) < held.value(mKnownWaiting.at(best).account))
            best = i;
    }
    return best;
}

// Windows are fixed, not sliding: each begins with the first note, and once mWindowMs has passed
// since then the count reads 0, even if the last note is recent. Addresses that shares() picks,
// and that have no entry of their own, read one common counter.
int CountPerAddress::count(const QString& address, qint64 now) const
{
    const auto it = from.constFind(address);
    if (it != from.constEnd())
        return now - it->first >= mWindowMs ? 0 : it->second;
    if (!shares(address))
        return 0;
    return now - shared.first >= mWindowMs ? 0 : shared.second;
}

void CountPerAddress::note(const QString& address, qint64 now)
{
    if (shares(address)) {
        if (now - shared.first >= mWindowMs || shared.second == 0)
            shared = { now, 0 };
        ++shared.second;
        return;
    }
    auto it = from.find(address);
    if (it == from.end()) {
        it = from.insert(address, { now, 0 });
        queue.emplace_back(now, address);
    } else if (now - it->first >= mWindowMs) {
        *it = { now, 0 };
    }
    ++it->second;
}

// Only bounds the memory, as count() checks the window itself. An address whose window has
// restarted since it was queued goes back with the new start.
void CountPerAddress::forget(qint64 now)
{
    while (!queue.empty() && now - queue.front().first >= mWindowMs) {
        QString address = std::move(queue.front().second);
        queue.pop_front();
        const auto it = from.find(address);
        if (it == from.end())
            continue;
        if (now - it->first >= mWindowMs)
            from.erase(it);
        else
            queue.emplace_back(it->first, std::move(address));
    }
}

// Calls answered false are not noted, so a stream of refusals does not push the address's next
// line further off.
bool Admission::refusalLineDue(const QString& address, qint64 now)
{
    if (mLineTo.within(address, now, RefusalLineMs))
        return false;
    mLineTo.note(address, now, MaxRecentRefusals);
    return true;
}

// The swap leaves the list empty, so an id is handed out once; the three take functions below work
// alike.
QList<qintptr> Admission::takePutOut()
{
    QList<qintptr> ids;
    ids.swap(mPutOut);
    return ids;
}

// Runs at the start of admit() and seatWaiting(), so that a reservation that has run out no longer
// counts when room is judged.
void Admission::forgetRecent(qint64 now)
{
    mSeatedFrom.forget(now, mTuning.seatMemoryMs);
    mTriedFrom.forget(now, mTuning.triedWindowMs);
    for (auto it = mReserved.begin(); it != mReserved.end();) {
        if (now < *it) {
            ++it;
            continue;
        }
        // Not claimed: its address pays as one put out of the queue, and is
        // drawn again only once it has tried again.
        if (mTuning.keptPlaceCosts) {
            // Noted with the time the reservation ended, not `now`, so a late sweep does not
            // lengthen the pause.
            mOutFrom.note(it.key(), *it, MaxRecentRefusals);
            mTriedFrom.at.remove(it.key());
        }
        it = mReserved.erase(it);
    }
    mGreeted.forget(now);
    mGreetedKnown.forget(now);
    mOutFrom.forget(now, qMax<qint64>(0, mTuning.putOutPauseMs));
    mLineTo.forget(now, RefusalLineMs);
}

QList<qintptr> Admission::takeDisplaced()
{
    QList<qintptr> ids;
    ids.swap(mDisplaced);
    return ids;
}

QList<qintptr> Admission::takeDisplacedForShare()
{
    QList<qintptr> ids;
    ids.swap(mDisplacedForShare);
    return ids;
}

QList<qintptr> Admission::takeSeated()
{
    QList<qintptr> ids;
    ids.swap(mSeated);
    return ids;
}

// A named connection is passed over by longestUnnamed(), but knownPlaceOverShare() does not look
// at the mark. An id without a place is ignored.
void Admission::setNamed(qintptr id, bool named)
{
    const auto it = mPlaces.find(id);
    if (it != mPlaces.end())
        it->named = named;
}

// Gives up a place or waiting place without a charge. An id found nowhere still lets seatWaiting()
// run, which left() relies on after it has removed the place itself.
void Admission::release(qintptr id, qint64 now)
{
    if (mPlaces.remove(id) == 0) {
        for (std::deque<Waiter>* queue : { &mKnownWaiting, &mWaiting }) {
            const auto it = std::find_if(queue->begin(), queue->end(), [id](const Waiter& w) { return w.id == id; });
            if (it != queue->end()) {
                queue->erase(it);
                break;
            }
        }
    }
    seatWaiting(now);
}

// Drops connections, reservations and ids not yet fetched, and seats nobody. Failures, holds,
// known logins and paces stay.
void Admission::releaseAll()
{
    mReserved.clear();
    mPlaces.clear();
    mKnownWaiting.clear();
    mWaiting.clear();
    mSeated.clear();
    mDisplaced.clear();
    mDisplacedForShare.clear();
    mPutOut.clear();
}

void Admission::left(qintptr id, qint64 now)
{
    const auto it = mPlaces.find(id);
    if (it != mPlaces.end()) {
        const Place place = *it;
        mPlaces.erase(it);
        // Charged before release() draws the next address, so that a hold started here already
        // keeps this address from having the place reserved for it.
        const int cost = failuresForTimeHeld(now - place.seatedAt, graceOf(place), mTuning.nearGraceCostsExpiry);
        if (cost > 0)
            charge(place.address, now, cost);
    }
    release(id, now);
}

// Removes the places whose grace has run out; `graces`, if given, gets their graces in the order
// of the returned ids.
QList<qintptr> Admission::expired(qint64 now, QList<qint64>* graces)
{
    QList<qintptr> ids;
    QStringList addresses;
    for (auto it = mPlaces.begin(); it != mPlaces.end();) {
        const qint64 grace = graceOf(*it);
        if (now - it->seatedAt >= grace) {
            ids << it.key();
            if (graces)
                *graces << grace;
            addresses << it->address;
            it = mPlaces.erase(it);
        } else {
            ++it;
        }
    }
    // charge() can call onHold, so it runs once the walk over mPlaces has ended.
    for (const QString& address : qAsConst(addresses))
        charge(address, now, GraceExpiryFailures);
    seatWaiting(now);
    return ids;
}

// The earliest of the grace ends, reservation ends and moments when an unnamed place may be taken
// from its holder; -1 when nothing is pending. The answer depends on who waits, through graceOf()
// too, so ask again after each change.
qint64 Admission::nextDue() const
{
    qint64 next = -1;
    const auto sooner = [&next](qint64 due) {
        if (next < 0 || due < next)
            next = due;
    };
    for (const Place& place : mPlaces)
        sooner(place.seatedAt + graceOf(place));
    for (const qint64 until : mReserved)
        sooner(until);
    // A known address's connection takes any unnamed place, another one
    // only that of an unknown address.
    if (!mWaiting.empty() || !mKnownWaiting.empty()) {
        for (const Place& place : mPlaces) {
            if (!place.named && (!place.known || !mKnownWaiting.empty()))
                sooner(place.seatedAt + DisplaceUnnamedMs);
        }
    }
    return next;
}

qint64 Admission::failed(const QString& address, qint64 now)
{
    return charge(address, now, 1);
}

// Reports a new hold of an address through onHold, if set. tookNothing() charges accounts
// directly, so their holds are not reported this way.
qint64 Admission::charge(const QString& address, qint64 now, int count)
{
    const qint64 until = mSources.charge(address, now, count);
    if (until >= 0 && onHold)
        onHold(address, until);
    return until;
}

// Returns the end of the hold this charge started, or -1 if it started none, even while an earlier
// hold still runs; heldUntil() answers that question.
qint64 Admission::Sources::charge(const QString& key, qint64 now, int count)
{
    forgetStale(now);
    auto it = of.find(key);
    if (it == of.end()) {
        it = of.insert(key, Source());
        forgetQueue.emplace_back(now, key);
    }
    Source& source = *it;
    dropOldFailures(source.failures, now);
    // Tested before lastFailure is overwritten, since the quiet time runs from the previous
    // failure or the end of the last hold, whichever is later.
    if (source.holds > 0 && now - qMax(source.lastFailure, source.heldUntil) >= QuietWindowMs)
        source.holds = 0;
    source.lastFailure = now;
    for (int i = 0; i < count; ++i)
        source.failures << now;
    if (source.failures.size() < PenaltyFailures)
        return -1;
    // The failures are used up: the next hold takes a full set of new ones.
    source.failures.clear();
    // Doubles with each hold since the last quiet spell: the third, with `holds` at 2, is four
    // times the first, up to MaxHoldMs. Bounding the shift keeps a long run of holds from shifting
    // out of range.
    const qint64 hold = qMin(MaxHoldMs, PenaltyHoldMs << qMin(source.holds, 16));
    ++source.holds;
    source.heldUntil = now + hold;
    return source.heldUntil;
}

qint64 Admission::Sources::heldUntil(const QString& key, qint64 now) const
{
    const auto it = of.constFind(key);
    return it != of.constEnd() && now < it->heldUntil ? it->heldUntil : -1;
}

bool Admission::isHeld(const QString& address, qint64 now) const
{
    return heldUntil(address, now) >= 0;
}

qint64 Admission::heldUntil(const QString& address, qint64 now) const
{
    return mSources.heldUntil(address, now);
}

qint64 Admission::tookNothing(const QString& account, qint64 now)
{
    return mAccounts.charge(account, now, 1);
}

qint64 Admission::accountHeldUntil(const QString& account, qint64 now) const
{
    return mAccounts.heldUntil(account, now);
}

int Admission::placesFrom(const QString& address) const
{
    int count = 0;
    for (const Place& place : mPlaces)
        count += place.address == address;
    return count;
}

// Both queues are searched, because a known address past its share waits among the strangers.
int Admission::waitingFrom(const QString& address) const
{
    int count = 0;
    for (const Waiter& waiter : mKnownWaiting)
        count += waiter.address == address;
    for (const Waiter& waiter : mWaiting)
        count += waiter.address == address;
    return count;
}

// A stranger's grace shrinks as soon as anyone waits and grows back when the queues empty. With
// graces of 60000 and 20000, a place held for 25000 would fall due the moment a waiter arrives. A
// negative busyGraceMs turns this off.
qint64 Admission::graceOf(const Place& place) const
{
    if (place.known || mTuning.busyGraceMs < 0 || (mWaiting.empty() && mKnownWaiting.empty()))
        return mLoginGraceMs;
    return qMin(mLoginGraceMs, mTuning.busyGraceMs);
}

// Reservations count as strangers' places, so a kept place is not given away a second time.
int Admission::unknownPlaces() const
{
    int count = mReserved.size();
    for (const Place& place : mPlaces)
        count += !place.known;
    return count;
}

// Testing the longest seated candidate alone is enough, since the others have sat for no longer.
// `anyPlace` is set for known waiters, which may take a known place too.
qintptr Admission::longestUnnamed(qint64 now, bool anyPlace) const
{
    qintptr id = -1;
    qint64 since = 0;
    for (auto it = mPlaces.constBegin(); it != mPlaces.constEnd(); ++it) {
        if (!it->named && (anyPlace || !it->known) && (id < 0 || it->seatedAt < since)) {
            id = it.key();
            since = it->seatedAt;
        }
    }
    return id >= 0 && now - since >= DisplaceUnnamedMs ? id : -1;
}

// Hands out places until the queues are empty or no more room can be had, known waiters first.
// Without room it displaces a connection, which is charged for the time it held the place just as
// if it had left.
void Admission::seatWaiting(qint64 now)
{
    forgetRecent(now);
    for (;;) {
        const bool known = !mKnownWaiting.empty();
        if (!known && mWaiting.empty())
            return;
        const bool room = occupied() < allPlaces() && (known || unknownPlaces() < mTuning.unknownPlaces);
        if (!room) {
            qintptr out = longestUnnamed(now, known);
            bool forShare = false;
            if (out < 0 && known && mTuning.knownShares) {
                out = knownPlaceOverShare(mKnownWaiting.at(knownWaiterToSeat()).account);
                forShare = out >= 0;
            }
            if (out < 0)
                return;
            const Place place = mPlaces.take(out);
            (forShare ? mDisplacedForShare : mDisplaced) << out;
            const int cost = failuresForTimeHeld(now - place.seatedAt, graceOf(place), mTuning.nearGraceCostsExpiry);
            if (cost > 0)
                charge(place.address, now, cost);
        }
        Waiter waiter;
        if (known) {
            const int next = knownWaiterToSeat();
            waiter = mKnownWaiting.at(next);
            mKnownWaiting.erase(mKnownWaiting.begin() + next);
        } else {
            const int drawn = drawForPlace(now);
            if (drawn < 0) {
                // The place is kept for an address that is not waiting; a
                // place given up for it is the only one this time.
                if (!room)
                    return;
                // Each reservation raises unknownPlaces(), so this ends once the strangers' places
                // are used up.
                continue;
            }
            waiter = mWaiting.at(drawn);
            mWaiting.erase(mWaiting.begin() + drawn);
        }
        seat(waiter.id, waiter.address, waiter.account, now, known);
        mSeated << waiter.id;
    }
}

// The pace is noted by whether the address is known, not by the kind of place, to match the test
// in admit(): a known address seated as a stranger still uses up the known pace.
void Admission::seat(qintptr id, const QString& address, const QString& account, qint64 now, bool known)
{
    mPlaces.insert(id, Place { address, now, false, known, account });
    (isKnown(address, now) ? mGreetedKnown : mGreeted).note(address, now);
    if (!known) {
        mSeatedFrom.note(address, now, MaxSeatMemory);
        mTriedFrom.at.remove(address);
    }
}

// Returns an index into mWaiting, or -1 when the place was reserved for an address that is not
// waiting. mWaiting must not be empty, which guarantees something to draw from. Several
// connections gain an address nothing: with three waiters from one and one from another, each
// address has one chance in two.
int Admission::drawForPlace(qint64 now)
{
    if (mTuning.triedWindowMs <= 0)
        return drawWaiting(false, now);
    // Every address once: those waiting, and those that tried lately and
    // are not waiting (refused, or put out), unless held back or at their
    // share of the places.
    QHash<QString, int> placesOf;
    for (const Place& place : qAsConst(mPlaces))
        ++placesOf[place.address];
    // In the order they came: the waiting ones, then the others.
    QHash<QString, int> waiterOf;
    QVector<QString> fresh, seated;
    const auto consider = [&](const QString& address) {
        (mSeatedFrom.within(address, now, mTuning.seatMemoryMs) ? seated : fresh).append(address);
    };
    for (int i = 0; i < int(mWaiting.size()); ++i) {
        const QString& address = mWaiting.at(i).address;
        if (!waiterOf.contains(address)) {
            waiterOf.insert(address, i);
            consider(address);
        }
    }
    QSet<QString> taken;
    for (const auto& tried : mTriedFrom.queue) {
        const QString& address = tried.second;
        // The queue can still list an address removed from `at`, or list it twice once it was
        // noted again; this lookup and `taken` sort that out.
        const auto it = mTriedFrom.at.constFind(address);
        if (it == mTriedFrom.at.constEnd() || now - *it >= mTuning.triedWindowMs || waiterOf.contains(address)
            || mReserved.contains(address) || placesOf.value(address) >= MaxLoggingInPerAddress
            || isHeld(address, now) || taken.contains(address))
            continue;
        taken.insert(address);
        consider(address);
    }
    // Addresses that had a place within seatMemoryMs are drawn only when there is no other.
    const QVector<QString>& among = fresh.isEmpty() ? seated : fresh;
    const int bound = among.size();
    const int drawn = mDraw ? mDraw(bound) : int(QRandomGenerator::global()->bounded(quint32(bound)));
    const QString& address = among.at(qBound(0, drawn, bound - 1));
    const auto waiter = waiterOf.constFind(address);
    if (waiter != waiterOf.constEnd())
        return *waiter;
    // admit() turns this into a place when the address connects as a stranger; otherwise
    // forgetRecent() drops it after reserveMs.
    mReserved.insert(address, now + mTuning.reserveMs);
    return -1;
}

// Draws among the waiters that had a place lately, or had none, as `hadPlace` asks, and among all
// of them if none fits. Here each waiter counts, not each address. The queue must not be empty.
int Admission::drawWaiting(bool hadPlace, qint64 now)
{
    QVarLengthArray<int, MaxWaiting> among;
    for (int i = 0; i < int(mWaiting.size()); ++i) {
        if (mSeatedFrom.within(mWaiting.at(i).address, now, mTuning.seatMemoryMs) == hadPlace)
            among.append(i);
    }
    if (among.isEmpty()) {
        for (int i = 0; i < int(mWaiting.size()); ++i)
            among.append(i);
    }
    const int bound = among.size();
    const int drawn = mDraw ? mDraw(bound) : int(QRandomGenerator::global()->bounded(quint32(bound)));
    return among.at(qBound(0, drawn, bound - 1));
}

void Admission::forgetStale(qint64 now)
{
    mSources.forgetStale(now);
    mAccounts.forgetStale(now);
}

// A source goes only when it has no recent failures, no running hold and no hold count that would
// still lengthen the next one. Otherwise it is queued again at `now`, to be looked at after
// another PenaltyWindowMs.
void Admission::Sources::forgetStale(qint64 now)
{
    while (!forgetQueue.empty() && now - forgetQueue.front().first >= PenaltyWindowMs) {
        const QString key = std::move(forgetQueue.front().second);
        forgetQueue.pop_front();
        const auto it = of.find(key);
        if (it == of.end())
            continue;
        dropOldFailures(it->failures, now);
        const bool quiet = it->holds == 0 || now - qMax(it->lastFailure, it->heldUntil) >= QuietWindowMs;
        if (it->failures.isEmpty() && now >= it->heldUntil && quiet)
            of.erase(it);
        else
            forgetQueue.emplace_back(now, key);
    }
}

// The account's share is tested first and wins when both limits are reached. Were MaxLoggedIn 10
// and SecurityOnlyPlaces 2, other levels would be refused from 8 logged in.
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
        // Rounds up to whole seconds: 1500 ms left gives (1500 + 999) / 1000 = 2.
        return QStringLiteral("Address held back after failed logins, try again in %1 s!\r\n")
            .arg(qMax<qint64>(1, (heldUntil - now + 999) / 1000));
    case Verdict::RefusedShare:
        return QStringLiteral("Too many connections from this address logging in, try later!\r\n");
    case Verdict::RefusedPace:
        return QStringLiteral("Too many connections from this address, try later!\r\n");
    default:
        return QStringLiteral("Too many connections logging in, try later!\r\n");
    }
}

QString accountHeldLine(qint64 now, qint64 heldUntil)
{
    return QStringLiteral("\r\nAccount held back after sessions that took no output, try again in %1 s!\r\n")
        .arg(qMax<qint64>(1, (heldUntil - now + 999) / 1000));
}

QString heldBackText(const QString& address, qint64 untilSecs)
{
    return QStringLiteral("Address %1 held back till %2 after %3 failed logins within %4 s")
        .arg(address, dateTimeFromSecs(untilSecs).toString(QLatin1String(TimeFormat)))
        .arg(PenaltyFailures)
        .arg(PenaltyWindowMs / 1000);
}

// With Hold and Pace the descriptor is kept here until takeDue() or takeAll() returns it; with
// Reset it is not kept and stays with the caller.
RefusalHold::Action RefusalHold::take(int fd, const QString& address, qint64 now)
{
    mResets.forget(now);
    if (mHoldMs <= 0)
        return Action::Reset;
    const bool room = int(mHeld.size() + mPaced.size()) < mBound;
    int& from = mFrom[address];
    if (from < HeldRefusalsPerAddress && room) {
        ++from;
        mHeld.push_back(Held { now + mHoldMs, fd, address });
        return Action::Hold;
    }
    // The lookup above made an entry even for an address without holds; left in place, mFrom would
    // grow with every new address.
    if (from == 0)
        mFrom.remove(address);
    // Past its holds an address has a few resets at once; past those each
    // of its connections waits for the pace, so that it cannot come again
    // at full speed, while other addresses are accepted as they come.
    if (mResets.count(address, now) < ResetsAtOnce || !room) {
        // Without room even an address past its resets is reset at once, so the descriptors kept
        // here stay within mBound.
        mResets.note(address, now);
        return Action::Reset;
    }
    mPaced.push_back(Held { now + RefusalPaceMs, fd, address });
    return Action::Pace;
}

qint64 RefusalHold::nextDue() const
{
    if (mHeld.empty())
        return mPaced.empty() ? -1 : mPaced.front().until;
    return mPaced.empty() ? mHeld.front().until : qMin(mHeld.front().until, mPaced.front().until);
}

// Held entries give back their address's share in mFrom; paced ones never took any.
QList<int> RefusalHold::takeDue(qint64 now)
{
    QList<int> fds;
    while (!mHeld.empty() && mHeld.front().until <= now) {
        const Held& held = mHeld.front();
        fds << held.fd;
        const auto it = mFrom.find(held.address);
        if (it != mFrom.end() && --*it <= 0)
            mFrom.erase(it);
        mHeld.pop_front();
    }
    while (!mPaced.empty() && mPaced.front().until <= now) {
        fds << mPaced.front().fd;
        mPaced.pop_front();
    }
    return fds;
}

QList<int> RefusalHold::takeAll()
{
    QList<int> fds;
    for (const Held& held : mHeld)
        fds << held.fd;
    for (const Held& paced : mPaced)
        fds << paced.fd;
    mHeld.clear();
    mPaced.clear();
    mFrom.clear();
    return fds;
}

// A sliding window over the rows written, shared by all addresses. A row left out is counted for
// the summary but not added to mWritten, so a flood of them does not keep the window full.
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

// Empty until a row has been left out and summaryDue() is reached. Taking the text resets the
// counts, so the next row left out begins a new summary.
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
