#pragma once
// Who may open a TCP session, as plain logic on a clock the caller passes in
// (milliseconds of a steady clock). Three rules bound what a peer without an
// account can cost:
// - a connection that has not logged in within LoginGraceMs is closed;
// - at most MaxLoggingIn connections may be logging in at once, a further
//   one is refused before the greeting; logged-in sessions do not count;
// - PenaltyFailures failed login steps (unknown name or wrong password) from
//   one address within PenaltyWindowMs hold that address back: its new
//   connections are refused before the greeting for PenaltyHoldMs.
// Failures during a hold count towards the next one, so a peer that keeps
// failing on the connections it still has stays held back.

#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

namespace admission {

constexpr qint64 LoginGraceMs = 60 * 1000;
constexpr int MaxLoggingIn = 32;
constexpr int PenaltyFailures = 10;
constexpr qint64 PenaltyWindowMs = 60 * 1000;
constexpr qint64 PenaltyHoldMs = 60 * 1000;

enum class Verdict {
    Admitted,
    RefusedFull, // MaxLoggingIn connections are logging in
    RefusedHeld, // the address is held back
};

class Admission {
public:
    // The login time, LoginGraceMs unless a test shortens it.
    void setLoginGrace(qint64 ms) { mLoginGraceMs = ms; }
    qint64 loginGrace() const { return mLoginGraceMs; }

    // A new connection `id` from `address` at `now`; an admitted one counts
    // as logging in until it is released.
    Verdict admit(qintptr id, const QString& address, qint64 now);
    // The connection logged in or ended; unknown ids are ignored.
    void release(qintptr id);
    void releaseAll() { mLoggingIn.clear(); }
    // Connections whose login time has run out at `now`, ascending ids;
    // they are released.
    QList<qintptr> expired(qint64 now);
    // When the next login time runs out; -1 when no connection is logging in.
    qint64 nextExpiry() const;

    // One failed login step from `address` at `now`. Returns the time until
    // which the address is held back when this failure starts (or renews) a
    // hold, else -1.
    qint64 failed(const QString& address, qint64 now);
    bool isHeld(const QString& address, qint64 now) const;

    int loggingIn() const { return mLoggingIn.size(); }
    // Addresses remembered (failures within the window or a hold running).
    int sources() const { return mSources.size(); }

private:
    struct Source {
        QVector<qint64> failures; // within the window, oldest first
        qint64 heldUntil = -1;
    };
    // Drops the addresses with nothing left to remember at `now`.
    void forgetStale(qint64 now);

    qint64 mLoginGraceMs = LoginGraceMs;
    QMap<qintptr, qint64> mLoggingIn; // id -> admitted at
    QHash<QString, Source> mSources;
};

// The text of the one "UserLog" row that says `address` is held back until
// `untilSecs` (seconds since the epoch, shown in UTC).
QString heldBackText(const QString& address, qint64 untilSecs);

} // namespace admission
