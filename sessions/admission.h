#pragma once
// Who may open a TCP session, as plain logic on a clock the caller passes in
// (milliseconds of a steady clock). These rules bound what a peer without an
// account, or with a stolen low account, can cost, and keep honest operators
// from paying for it. Each rule, the attack it answers, and the test
// (tst_admission, or tst_tcpadmission for "tcp:") that pins it:
//
// | rule                                                | answers                        | pinned by                      |
// |-----------------------------------------------------|--------------------------------|--------------------------------|
// | MaxLoggingIn places, MaxLoggingInPerAddress of one   | many connections, one address  | capOnConnectionsLoggingIn,     |
// | address holding or waiting; logged-in don't count    |                                | shareCountsTheWaiting          |
// | a full queue: wait (MaxWaiting, MaxWaitingPerAddress)| greeting floods while full     | queueOrder                     |
// | known addresses (a login within KnownForMs, each     | strangers keeping operators out| knownPlaces,                   |
// | account's KnownPerAccount latest) have KnownPlaces   |                                | knownServedFirst,              |
// | and KnownWaiting of their own, are served first; a   |                                | knownPerAccount                |
// | stranger never takes a known place                   |                                |                                |
// | an account's addresses hold at most an even share of | a low account's 16 addresses   | knownShareOfAccounts,          |
// | the known places and waiting places; the next place  | keeping other accounts out     | knownPlaceTakenForTheShare,    |
// | goes to the account that holds the fewest, and one   |                                | knownWaitingPlaceForTheShare   |
// | that holds two fewer than another (its waiter        |                                |                                |
// | counted) takes one of its places; with the known     |                                |                                |
// | waiting places full, one that holds two fewer (the   |                                |                                |
// | newcomer not counted) takes one of its waiting places|                                |                                |
// | a known address past its share or finding the known  | the same, and a known address  | knownAsStranger                |
// | waiting places full comes as a stranger              | worse off than a stranger      |                                |
// | a freed unknown place is drawn among the addresses   | reconnecting fastest winning   | lotteryNotARace,               |
// | waiting and refused or put out within TriedWindowMs, |                                | drawAmongThoseRefusedLately,   |
// | first those without a place within SeatMemoryMs;     |                                | seatMemory, refusalNotedAsTry  |
// | one not waiting has it kept ReserveMs                |                                |                                |
// | a kept place not claimed costs its address a pause   | refused addresses that never   | keptPlaceLapses                |
// | (PutOutPauseMs) and its place in the draws           | come back leaving places idle  |                                |
// | a newcomer finding the queue full puts a waiter      | waiting longest as an attacker | puttingOthersOut,              |
// | drawn at random out, unless paused (PutOutPauseMs)   |                                | pacedAttackerGainsNothing      |
// | an unknown address greeted GreetsPerAddress times in | greeting loops spending a core | greetingPace,                  |
// | GreetWindowMs is refused till the window ends; a     |                                | knownGreetingLoop,             |
// | known one GreetsPerKnownAddress times; past          | and loops from more addresses  | tcp: knownGreetingLoopPaced,   |
// | MaxRecentRefusals unknown addresses in a window, the | than are counted               | greetingPacePastTheBound       |
// | others share one count (known ones are fewer)        |                                |                                |
// | login time LoginGraceMs; BusyGraceMs for an unknown  | holding places to the end      | loginTime,                     |
// | address while others wait; DisplaceUnnamedMs for one |                                | displacementSparesATypedName   |
// | that typed no known name                             |                                |                                |
// | a place left without a login costs its address by    | probes, closes just before the | costByTimeHeld,                |
// | the time held (failuresForTimeHeld); an expiry       | login time runs out            | placeHeldNearTheLoginTime      |
// | GraceExpiryFailures                                  |                                |                                |
// | PenaltyFailures within PenaltyWindowMs hold the      | password guessing              | penalty, leavingWithoutLogin   |
// | address back PenaltyHoldMs, doubling to MaxHoldMs    |                                |                                |
// | one refusal line per address in RefusalLineMs; the   | refusal floods                 | oneRefusalLineASecond,         |
// | rest held unread RefusalHoldMs (HeldRefusalsPer-     | and parallel loops             | parallelRefusalBound,          |
// | Address of an address, HeldRefusals in all), then    |                                | tcp: refusalHoldOnOneClock     |
// | ResetsAtOnce resets a window, then each paced        |                                | resetPacePastTheBound          |
// | RefusalPaceMs; past MaxRecentRefusals addresses in a |                                |                                |
// | window the others share one count of resets          |                                |                                |
// | the server's listen queue as long as the system      | a flood dropping an operator's | tcp: listenQueueTheKernelHolds |
// | allows (65535 asked), the length it holds read back  | connection before it is seen   |                                |
// | and logged                                           |                                |                                |
// | RowBound: MaxRowsNotLoggedIn rows in RowWindowMs     | filling the user log           | rowBound, rowSummary           |
// | loginRefusal: MaxLoggedIn, MaxLoggedInPerAccount,    | one account's sessions         | loggedInPlaces                 |
// | SecurityOnlyPlaces                                   |                                |                                |
// | a logged-in session ended for taking nothing (its    | one account's sessions that    | tookNothing,                   |
// | output at its bound and not taken for the stall time,| read nothing and log in again  | tookNothingSparesOthers,       |
// | or by the bound for all sessions) is a failed step   | whenever they are cut          | tcp: reloginLoopHoldsAccount   |
// | of its account (tookNothing), one not logged in of   |                                |                                |
// | its address: PenaltyFailures within PenaltyWindowMs  |                                |                                |
// | refuse the account's logins PenaltyHoldMs, doubling  |                                |                                |
// | to MaxHoldMs (accountHeldLine); other accounts of    |                                |                                |
// | the same address, and its sessions in, untouched     |                                |                                |
//
// Failures during a hold count towards the next one, so a peer that keeps
// failing on the connections it still has stays held back; after
// QuietWindowMs without a failure the holds start again from PenaltyHoldMs.
// An address with nothing left to remember is forgotten within
// PenaltyWindowMs of that, at a constant cost per failure.

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QVariantList>
#include <QSet>
#include <QString>
#include <QVector>

#include <deque>
#include <functional>
#include <set>
#include <utility>

namespace admission {

constexpr qint64 LoginGraceMs = 60 * 1000;
constexpr int MaxLoggingIn = 64;
constexpr int MaxLoggingInPerAddress = 4;
constexpr int MaxWaiting = 64;
constexpr int MaxWaitingPerAddress = 1;
// Of those, the places and waiting places of known addresses.
constexpr int KnownPlaces = 8;
constexpr int KnownWaiting = 16;
// How long an address stays known after a login from it, and how many are
// kept: each account's most recent, and of all of them the most recent.
constexpr qint64 KnownForMs = 30LL * 24 * 3600 * 1000;
constexpr int KnownPerAccount = 16;
constexpr int MaxKnownAddresses = 4096;
// An unknown address that had a place within SeatMemoryMs is drawn after
// the others (at most MaxSeatMemory addresses remembered, the most recent).
constexpr qint64 SeatMemoryMs = 10 * 60 * 1000;
constexpr int MaxSeatMemory = 4096;
// An address refused or put out of the queue within PutOutPauseMs puts no
// waiting connection out.
constexpr qint64 PutOutPauseMs = 4 * 1000;
// One refusal line per address in this time at most; the other refusals
// close at once.
constexpr qint64 RefusalLineMs = 1000;
// Addresses remembered for the last two at most (the most recent), and
// counted each on its own for the greeting and reset paces within a window
// (CountPerAddress).
constexpr int MaxRecentRefusals = 8192;
static_assert(MaxKnownAddresses < MaxRecentRefusals, "each known address has a greeting count of its own");
constexpr qint64 DisplaceUnnamedMs = 20 * 1000;
// The login time of an unknown address's connection while others wait for
// a place (-1: none shorter).
constexpr qint64 BusyGraceMs = 30 * 1000;
// A freed place for an unknown address is drawn among the addresses that
// wait and those refused for a full queue or put out of it within
// TriedWindowMs; one drawn while not waiting has it kept for ReserveMs.
constexpr qint64 TriedWindowMs = 10 * 1000;
constexpr qint64 ReserveMs = 6 * 1000;
constexpr int PenaltyFailures = 10;
// Two login times, so that two expiries in a row add up.
constexpr qint64 PenaltyWindowMs = 2 * LoginGraceMs;
constexpr int GraceExpiryFailures = 5;
// A place held for less than FreeHoldMs costs nothing; then one failed step
// for every HoldStepMs begun.
constexpr qint64 FreeHoldMs = 5 * 1000;
constexpr qint64 HoldStepMs = 20 * 1000;
// A place held within the last 1/NearGraceDivisor of its login time costs
// as much as one that ran out of it.
constexpr int NearGraceDivisor = 4;
constexpr qint64 PenaltyHoldMs = 60 * 1000;
constexpr qint64 MaxHoldMs = 10 * 60 * 1000;
constexpr qint64 QuietWindowMs = 10 * 60 * 1000;
// "UserLog" rows of connections not logged in, across all addresses, in
// any RowWindowMs; past it one summary row per window.
constexpr int MaxRowsNotLoggedIn = 60;
constexpr qint64 RowWindowMs = 60 * 1000;
// Logged-in TCP sessions at once, of one account at once, and the places
// among them that only Security accounts may take; the consoles are not
// counted.
constexpr int MaxLoggedIn = 256;
constexpr int MaxLoggedInPerAccount = 32;
constexpr int SecurityOnlyPlaces = 8;
// An unknown address greeted this many times within GreetWindowMs is
// refused until the window is over.
constexpr int GreetsPerAddress = 8;
constexpr qint64 GreetWindowMs = 1000;
// A known address, this many times: an account's whole share of logged-in
// sessions (MaxLoggedInPerAccount) may open within one window, far more
// than an office or a script needs, while a loop that connects and closes
// at once spends a few percent of a core at most.
constexpr int GreetsPerKnownAddress = 32;

// How many times each address did something within a window that starts
// with its first time. At most MaxRecentRefusals addresses have a count of
// their own; while that many are counted, the others share one count, with
// a window of its own, so that past the bound they are paced together
// rather than not at all.
class CountPerAddress {
public:
    explicit CountPerAddress(qint64 windowMs, int bound = MaxRecentRefusals)
        : mWindowMs(windowMs)
        , mBound(bound)
    {
    }
    int count(const QString& address, qint64 now) const;
    void note(const QString& address, qint64 now);
    // Forgets the windows that are over at `now`.
    void forget(qint64 now);

private:
    // Whether `address` is one of those that share the count.
    bool shares(const QString& address) const { return from.size() >= mBound && !from.contains(address); }

    qint64 mWindowMs;
    int mBound;
    QHash<QString, std::pair<qint64, int>> from; // start of the window, count
    std::deque<std::pair<qint64, QString>> queue; // by time queued, oldest first
    std::pair<qint64, int> shared { 0, 0 };        // of the addresses past the bound
};

enum class Verdict {
    Admitted,        // holds a place now
    AdmittedInPlace, // holds a place now; a connection gave its place (takeDisplaced)
    Waiting,         // waits for a place (takeSeated says when it has one)
    RefusedFull,     // the places and the queue are full
    RefusedHeld,     // the address is held back
    RefusedShare,    // the address has its share holding places or waiting
    RefusedPace,     // the address was greeted GreetsPerAddress times within GreetWindowMs
};

inline bool isRefusal(Verdict verdict)
{
    return verdict == Verdict::RefusedFull || verdict == Verdict::RefusedHeld || verdict == Verdict::RefusedShare
        || verdict == Verdict::RefusedPace;
}

// `account` logged in from `address` at `atSecs` (seconds since the epoch).
struct KnownLogin {
    QString account;
    QString address;
    qint64 atSecs = 0;
};

// The login rows of the "UserLog" rows `rows` (time, slot, user, kind,
// address, text) within KnownForMs of `nowSecs`: each account's addresses
// with the time of its latest login from each, at most KnownPerAccount an
// account (its most recent), of the MaxKnownAddresses most recent
// addresses; the most recent first. Rows of connections that did not log
// in, and rows without an address (the consoles), are passed over.
QVector<KnownLogin> knownFromUserLog(const QList<QVariantList>& rows, qint64 nowSecs);

// The failed login steps that a place held for `heldMs` costs when its
// connection ends without a login, its login time being `graceMs`.
int failuresForTimeHeld(qint64 heldMs, qint64 graceMs = LoginGraceMs, bool nearGraceCostsExpiry = true);

class Admission {
public:
    // The login time, LoginGraceMs unless a test shortens it.
    void setLoginGrace(qint64 ms) { mLoginGraceMs = ms; }
    qint64 loginGrace() const { return mLoginGraceMs; }

    // Draws a number below `bound` (at least 1); random unless a test or a
    // simulation sets its own.
    void setDraw(std::function<int(int bound)> draw) { mDraw = std::move(draw); }
    // The numbers below, for simulations of other choices.
    struct Tuning {
        // -1: a newcomer never puts a waiting one out, it is refused.
        qint64 putOutPauseMs = PutOutPauseMs;
        // 0: every draw among all.
        qint64 seatMemoryMs = SeatMemoryMs;
        int unknownPlaces = MaxLoggingIn - KnownPlaces;
        int unknownWaiting = MaxWaiting - KnownWaiting;
        // The login time of an unknown address's connection while others
        // wait (-1: the login time).
        qint64 busyGraceMs = BusyGraceMs;
        // A place held this part of its login time or more costs as an
        // expiry (0: by the time held only).
        bool nearGraceCostsExpiry = true;
        // A freed place is drawn among the addresses waiting and those
        // that tried within this time (0: among those waiting only); one
        // drawn while not waiting has the place kept for reserveMs.
        qint64 triedWindowMs = TriedWindowMs;
        qint64 reserveMs = ReserveMs;
        // Known places shared among accounts, a known address past its
        // share or finding the known queue full coming as a stranger
        // (false: known addresses in their order of arrival, refused when
        // their queue is full).
        bool knownShares = true;
        // A kept place not claimed pauses its address and takes it out of
        // the draws (false: it lapses without a cost).
        bool keptPlaceCosts = true;
    };
    void setTuning(const Tuning& tuning) { mTuning = tuning; }

    // `account` logged in from `address` at `now`: the address is known for
    // KnownForMs, as long as it is among the account's KnownPerAccount most
    // recent addresses or another account's. A login older than the one
    // of the account from the address already noted changes nothing.
    void loggedInFrom(const QString& account, const QString& address, qint64 now);
    // The same, the address being an account of its own.
    void loggedInFrom(const QString& address, qint64 now) { loggedInFrom(address, address, now); }
    // The same for each login of knownFromUserLog(rows, nowSecs), `now`
    // being the same moment on this clock; added to what is known, in any
    // order and in as many parts as it comes.
    void learnKnown(const QList<QVariantList>& rows, qint64 nowSecs, qint64 now);
    bool isKnown(const QString& address, qint64 now) const;
    int knownAddresses() const { return mKnown.size(); }

    // A new connection `id` from `address` at `now`; one that holds a place
    // or waits for one counts until it is released. A refusal counts as one
    // for the address (PutOutPauseMs).
    Verdict admit(qintptr id, const QString& address, qint64 now);
    // Whether the refusal of `address` at `now` gets its line: none was
    // given within RefusalLineMs.
    bool refusalLineDue(const QString& address, qint64 now);
    // The connections that gave their place to a newcomer since the last
    // call; already released and charged.
    QList<qintptr> takeDisplaced();
    // The connections that gave their known place to a known waiter of an
    // account that holds fewer, their account holding the most (by two or
    // more); already released and charged.
    QList<qintptr> takeDisplacedForShare();
    // The waiting connections put out of the queue by a newcomer since the
    // last call; already released.
    QList<qintptr> takePutOut();
    // The waiting connections that took a place since the last call, in the
    // order they took it.
    QList<qintptr> takeSeated();
    // Connection `id` has typed a known account name (and is asked for the
    // password), or is back at the name.
    void setNamed(qintptr id, bool named);
    // The connection logged in or was ended by the server, at `now`: its
    // place goes to the longest waiting; unknown ids are ignored.
    void release(qintptr id, qint64 now);
    void releaseAll();
    // The peer closed connection `id` at `now`: charged by the time it held
    // a place (nothing while it waited), then released.
    void left(qintptr id, qint64 now);
    // Connections whose login time has run out at `now`, ascending ids;
    // they are released and charged. Waiting connections take the places
    // freed, and those of connections that give theirs (takeDisplaced).
    // With `graces`, the login time that applied to each.
    QList<qintptr> expired(qint64 now, QList<qint64>* graces = nullptr);
    // When expired() has next something to do: a login time that runs out,
    // or a place a waiting connection may take; -1 when nothing is due.
    qint64 nextDue() const;

    // One failed login step from `address` at `now`. Returns the time until
    // which the address is held back when this failure starts (or renews) a
    // hold, else -1.
    qint64 failed(const QString& address, qint64 now);
    bool isHeld(const QString& address, qint64 now) const;
    // When the hold of `address` ends; -1 when it is not held at `now`.
    qint64 heldUntil(const QString& address, qint64 now) const;

    // A logged-in session of `account` was ended at `now` for taking
    // nothing: its output at its bound and no byte taken for the stall
    // time, or ended by the bound for all sessions. It costs the account
    // as a failed login step costs an address: PenaltyFailures within
    // PenaltyWindowMs hold the account's logins back, PenaltyHoldMs
    // doubling to MaxHoldMs, so that sessions that read nothing and log in
    // again whenever they are cut cost the controller one round a hold.
    // Returns the time until which the account is held back when this
    // starts (or renews) a hold, else -1. The sessions of the account that
    // are logged in stay, and its addresses are not held.
    qint64 tookNothing(const QString& account, qint64 now);
    // When the hold of `account`'s logins ends; -1 when it is not held at
    // `now`.
    qint64 accountHeldUntil(const QString& account, qint64 now) const;

    int loggingIn() const { return mPlaces.size(); }
    int waiting() const { return int(mKnownWaiting.size() + mWaiting.size()); }
    // Addresses remembered (failures within the window, a hold running, or
    // holds that have not had their quiet window yet), and some that have
    // had nothing to remember for less than PenaltyWindowMs.
    int sources() const { return mSources.of.size(); }

    // Called with the address and the end of every hold that starts (or is
    // renewed), whatever path charged the failure.
    std::function<void(const QString& address, qint64 until)> onHold;

private:
    struct Place {
        QString address;
        qint64 seatedAt = 0;
        bool named = false;
        bool known = false; // holds a known place
        QString account;    // of a known place: the account of its address
    };
    struct Waiter {
        qintptr id = 0;
        QString address;
        QString account; // of a known waiter
    };
    // Addresses by the time of their last event, bounded: the most recent
    // `bound` within `window` of now.
    struct Recent {
        QHash<QString, qint64> at;
        std::deque<std::pair<qint64, QString>> queue; // by time queued, oldest first
        void note(const QString& address, qint64 now, int bound);
        bool within(const QString& address, qint64 now, qint64 window) const;
        void forget(qint64 now, qint64 window);
    };
    struct Source {
        QVector<qint64> failures; // within the window, oldest first
        qint64 heldUntil = -1;
        qint64 lastFailure = -1;
        int holds = 0; // holds since the last quiet window
    };
    // `count` failed steps of `address` at `now`; the hold they start, or -1.
    qint64 charge(const QString& address, qint64 now, int count);
    // Failed steps, holds and their forgetting, of addresses or of
    // accounts.
    struct Sources {
        QHash<QString, Source> of;
        // Every remembered key once, by the time it was last queued, oldest
        // first: when PenaltyWindowMs have passed since, it is forgotten
        // or, with something left to remember, queued again.
        std::deque<std::pair<qint64, QString>> forgetQueue;
        // `count` failed steps of `key` at `now`; the hold they start, or -1.
        qint64 charge(const QString& key, qint64 now, int count);
        qint64 heldUntil(const QString& key, qint64 now) const;
        void forgetStale(qint64 now);
    };
    int placesFrom(const QString& address) const;
    int waitingFrom(const QString& address) const;
    int unknownPlaces() const;
    int allPlaces() const { return mTuning.unknownPlaces + KnownPlaces; }
    // Places taken, and kept for an address drawn while not waiting.
    int occupied() const { return mPlaces.size() + mReserved.size(); }
    // Index into mWaiting of the connection that takes a freed unknown
    // place, drawn among the addresses that wait or tried lately; -1 when
    // the place is kept for an address drawn while not waiting.
    int drawForPlace(qint64 now);
    // The login time of `place` now: shorter for an unknown address's
    // connection while others wait.
    qint64 graceOf(const Place& place) const;
    // The connection longest in place without a known account name, when
    // that is DisplaceUnnamedMs or more (among those of unknown addresses
    // only, unless `anyPlace`); else -1.
    qintptr longestUnnamed(qint64 now, bool anyPlace) const;
    // Gives connection `id` its place, a known one of `account` or not.
    void seat(qintptr id, const QString& address, const QString& account, qint64 now, bool known);
    // The account of the latest login from a known address.
    QString accountOf(const QString& address) const;
    // The known places (and waiting places) each account's addresses hold.
    QHash<QString, int> knownHeld(bool withWaiting) const;
    // An even share of the known places and waiting places among the
    // accounts of `held` and `account`.
    static int knownShare(const QHash<QString, int>& held, const QString& account);
    // Whether `account`'s addresses hold less than their share.
    bool knownShareLeft(const QString& account) const;
    // Index into mKnownWaiting of the last waiter of the account that holds
    // the most, when that is more than `account` would hold with one more;
    // else -1.
    int knownWaiterOverShare(const QString& account) const;
    // The known place held longest of the account that holds the most,
    // when that is more than `account` would hold with one more; else -1.
    qintptr knownPlaceOverShare(const QString& account) const;
    // Index into mKnownWaiting of the one that takes a place: the first of
    // the account that holds the fewest known places and waiting places.
    int knownWaiterToSeat() const;
    // Index into mWaiting of a waiting connection drawn at random, among
    // those whose address had a place within SeatMemoryMs (`hadPlace`) or
    // not, or among all when none is.
    int drawWaiting(bool hadPlace, qint64 now);
    void forgetRecent(qint64 now);
    // Waiting connections take free places, and those of connections
    // longest in place without a known name.
    void seatWaiting(qint64 now);
    // Forgets the addresses that have had nothing to remember since the
    // checks due by `now`.
    void forgetStale(qint64 now);

    qint64 mLoginGraceMs = LoginGraceMs;
    std::function<int(int)> mDraw;
    Tuning mTuning;
    QMap<qintptr, Place> mPlaces;
    std::deque<Waiter> mKnownWaiting; // oldest first
    std::deque<Waiter> mWaiting;      // of unknown addresses, oldest first
    QList<qintptr> mDisplaced;
    QList<qintptr> mDisplacedForShare;
    QList<qintptr> mPutOut;
    // A known address: its accounts, each with the time of its latest
    // login from it, and the latest of those.
    struct KnownAddress {
        qint64 at = 0;
        QHash<QString, qint64> accounts;
    };
    // The account no longer keeps `address` among its most recent.
    void dropKnown(const QString& address, const QString& account);
    void forgetKnown(const QString& address);
    // Known addresses, also by their last login; each account's addresses
    // by its logins from them, at most KnownPerAccount.
    QHash<QString, KnownAddress> mKnown;
    std::set<std::pair<qint64, QString>> mKnownByTime;
    QHash<QString, std::set<std::pair<qint64, QString>>> mKnownOf;
    Recent mSeatedFrom;  // unknown addresses that had a place
    Recent mTriedFrom;   // unknown addresses refused for a full queue, or put out
    QHash<QString, qint64> mReserved; // place kept for an address, till
    Recent mOutFrom;     // addresses refused or put out
    Recent mLineTo;      // addresses that read a refusal line
    // Places taken, per address: of unknown addresses, and of known ones
    // (fewer than MaxRecentRefusals, so that each has a count of its own
    // however many strangers come).
    CountPerAddress mGreeted { GreetWindowMs };
    CountPerAddress mGreetedKnown { GreetWindowMs };
    QList<qintptr> mSeated;
    Sources mSources;
    // Accounts whose sessions were ended for taking nothing.
    Sources mAccounts;
};

// Why a login that gave the right password is refused its session: the
// account has its share of the logged-in sessions, or all the places its
// level may take are taken. `loggedIn` TCP sessions are logged in, of them
// `ofAccount` of the account, whose level is `level`.
enum class LoginRefusal { None, AccountShare, Full };
LoginRefusal loginRefusal(int loggedIn, int ofAccount, int level);

// The line a login refused for its account's hold (Admission::tookNothing)
// reads before its session ends, the hold ending at `heldUntil`.
QString accountHeldLine(qint64 now, qint64 heldUntil);

// The line a refused connection reads before it is closed: held back until
// `heldUntil` at `now`, or refused for `verdict`.
QString refusalLine(Verdict verdict, qint64 now, qint64 heldUntil);

// The text of the one "UserLog" row that says `address` is held back until
// `untilSecs` (seconds since the epoch, shown in UTC).
QString heldBackText(const QString& address, qint64 untilSecs);

// Refused connections that read no line are held, unread, for
// RefusalHoldMs before their reset, so that a peer that comes again at once
// after each refusal does so once a hold at most: at most
// HeldRefusalsPerAddress of one address and HeldRefusals in all. Past those
// an address has ResetsAtOnce resets at once within ResetWindowMs; each
// further connection of it is held RefusalPaceMs before its reset (within
// HeldRefusals in all, else reset at once), so that one address is paced
// while the others are accepted as they come.
constexpr qint64 RefusalHoldMs = 1000;
constexpr int HeldRefusalsPerAddress = 64;
constexpr int HeldRefusals = 512;
constexpr int ResetsAtOnce = 64;
constexpr qint64 ResetWindowMs = 1000;
constexpr qint64 RefusalPaceMs = 100;

class RefusalHold {
public:
    enum class Action { Hold, Reset, Pace };
    // 0: none is held (every one is reset at once).
    void setHoldMs(qint64 ms) { mHoldMs = ms; }
    void setBound(int all) { mBound = all; }
    int bound() const { return mBound; }
    // Connection `fd` of `address` refused without its line at `now`.
    Action take(int fd, const QString& address, qint64 now);
    // The connections whose hold or pace is over at `now`.
    QList<int> takeDue(qint64 now);
    QList<int> takeAll();
    // When the next hold or pace ends; -1 when none is held.
    qint64 nextDue() const;
    int held() const { return int(mHeld.size() + mPaced.size()); }

private:
    struct Held {
        qint64 until = 0;
        int fd = -1;
        QString address;
    };
    qint64 mHoldMs = RefusalHoldMs;
    int mBound = HeldRefusals;
    std::deque<Held> mHeld;  // by `until`
    std::deque<Held> mPaced; // by `until`
    QHash<QString, int> mFrom;
    CountPerAddress mResets { ResetWindowMs }; // resets at once
};

// At most MaxRowsNotLoggedIn rows in any RowWindowMs; the rows over it are
// counted with their addresses, and one summary row says how many, a window
// after the first of them.
class RowBound {
public:
    // True when the row of `address` at `now` is to be written.
    bool take(const QString& address, qint64 now);
    // When the summary row is due; -1 when no row was left out.
    qint64 summaryDue() const { return mFirstLeftOut < 0 ? -1 : mFirstLeftOut + RowWindowMs; }
    // The summary row's text once it is due at `now` (the count starts
    // again), else empty.
    QString takeSummary(qint64 now);

private:
    QVector<qint64> mWritten; // times of the rows written, oldest first, at most MaxRowsNotLoggedIn
    int mLeftOut = 0;
    QSet<QString> mLeftOutFrom;
    qint64 mFirstLeftOut = -1;
};

} // namespace admission
