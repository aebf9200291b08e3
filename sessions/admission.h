#pragma once
// Who may open a TCP session, as plain logic on a clock the caller passes in
// (milliseconds of a steady clock). These rules bound what a peer without an
// account can cost:
// - a connection that has not logged in within LoginGraceMs is closed;
// - at most MaxLoggingIn connections may be logging in at once, and at most
//   MaxLoggingInPerAddress of them from one address; a further one is
//   refused before the greeting; logged-in sessions do not count;
// - while MaxLoggingIn are logging in, a newcomer takes the place of the
//   connection that has made no login step for longest, once that is
//   DisplaceSilentMs or more;
// - PenaltyFailures failed login steps (unknown name or wrong password) from
//   one address within PenaltyWindowMs hold that address back: its new
//   connections are refused before the greeting. A connection that runs out
//   of login time (or gives its place) costs GraceExpiryFailures steps, one
//   its peer closes without any login step SilentCloseFailures;
// - the first hold lasts PenaltyHoldMs, each further one twice the last, up
//   to MaxHoldMs; after QuietWindowMs without a failure they start again
//   from PenaltyHoldMs.
// Failures during a hold count towards the next one, so a peer that keeps
// failing on the connections it still has stays held back.
//
// RowBound bounds the "UserLog" rows of connections not logged in, for the
// whole controller.

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

namespace admission {

constexpr qint64 LoginGraceMs = 60 * 1000;
constexpr int MaxLoggingIn = 32;
constexpr int MaxLoggingInPerAddress = 4;
constexpr qint64 DisplaceSilentMs = 20 * 1000;
constexpr int PenaltyFailures = 10;
// Two login times, so that two expiries in a row add up.
constexpr qint64 PenaltyWindowMs = 2 * LoginGraceMs;
constexpr int GraceExpiryFailures = 5;
constexpr int SilentCloseFailures = 1;
constexpr qint64 PenaltyHoldMs = 60 * 1000;
constexpr qint64 MaxHoldMs = 10 * 60 * 1000;
constexpr qint64 QuietWindowMs = 10 * 60 * 1000;
// "UserLog" rows of connections not logged in, across all addresses, in
// any RowWindowMs; past it one summary row per window.
constexpr int MaxRowsNotLoggedIn = 60;
constexpr qint64 RowWindowMs = 60 * 1000;
// Logged-in TCP sessions at once; the consoles are not counted.
constexpr int MaxLoggedIn = 256;

enum class Verdict {
    Admitted,
    AdmittedInPlace, // admitted; a silent connection gave its place (takeDisplaced)
    RefusedFull,     // MaxLoggingIn connections are logging in
    RefusedHeld,     // the address is held back
    RefusedShare,    // the address has MaxLoggingInPerAddress logging in
};

class Admission {
public:
    // The login time, LoginGraceMs unless a test shortens it.
    void setLoginGrace(qint64 ms) { mLoginGraceMs = ms; }
    qint64 loginGrace() const { return mLoginGraceMs; }

    // A new connection `id` from `address` at `now`; an admitted one counts
    // as logging in until it is released.
    Verdict admit(qintptr id, const QString& address, qint64 now);
    // The connections that gave their place to a newcomer since the last
    // call; already released and charged.
    QList<qintptr> takeDisplaced();
    // A login step (a line to check) of connection `id` at `now`.
    void stepped(qintptr id, qint64 now);
    // The connection logged in or was ended by the server; unknown ids are
    // ignored.
    void release(qintptr id);
    void releaseAll() { mLoggingIn.clear(); }
    // The peer closed connection `id` while it was logging in: charged when
    // it never made a login step, then released.
    void left(qintptr id, qint64 now);
    // Connections whose login time has run out at `now`, ascending ids;
    // they are released and charged.
    QList<qintptr> expired(qint64 now);
    // When the next login time runs out; -1 when no connection is logging in.
    qint64 nextExpiry() const;

    // One failed login step from `address` at `now`. Returns the time until
    // which the address is held back when this failure starts (or renews) a
    // hold, else -1.
    qint64 failed(const QString& address, qint64 now);
    bool isHeld(const QString& address, qint64 now) const;

    int loggingIn() const { return mLoggingIn.size(); }
    // Addresses remembered (failures within the window, a hold running, or
    // holds that have not had their quiet window yet).
    int sources() const { return mSources.size(); }

    // Called with the address and the end of every hold that starts (or is
    // renewed), whatever path charged the failure.
    std::function<void(const QString& address, qint64 until)> onHold;

private:
    struct Attempt {
        QString address;
        qint64 admittedAt = 0;
        qint64 heardAt = 0; // admission or the last login step
        bool stepped = false;
    };
    struct Source {
        QVector<qint64> failures; // within the window, oldest first
        qint64 heldUntil = -1;
        qint64 lastFailure = -1;
        int holds = 0; // holds since the last quiet window
    };
    // `count` failed steps of `address` at `now`; the hold they start, or -1.
    qint64 charge(const QString& address, qint64 now, int count);
    int loggingInFrom(const QString& address) const;
    // The connection silent for longest, when that is DisplaceSilentMs or
    // more; else -1.
    qintptr longestSilent(qint64 now) const;
    // Drops the addresses with nothing left to remember at `now`.
    void forgetStale(qint64 now);

    qint64 mLoginGraceMs = LoginGraceMs;
    QMap<qintptr, Attempt> mLoggingIn;
    QList<qintptr> mDisplaced;
    QHash<QString, Source> mSources;
};

// The text of the one "UserLog" row that says `address` is held back until
// `untilSecs` (seconds since the epoch, shown in UTC).
QString heldBackText(const QString& address, qint64 untilSecs);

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
