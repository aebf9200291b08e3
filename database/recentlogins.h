#pragma once
// The operators' recent logins in the user log, as plain values: the
// statements that read them from whatever "UserLog" the file holds, and the
// reduction of the rows read, newest first, to what the TCP sessions keep.
// No I/O.

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <limits>

namespace recentlogins {

// How far back logins count, and what is kept of them: each account's
// PerAccount most recent addresses, the Addresses most recent addresses
// over all, and at most MaxPairs (account, address) pairs, so that what
// crosses to the sessions is bounded whatever the log holds.
constexpr int Days = 30;
constexpr int PerAccount = 16;
constexpr int Addresses = 4096;
constexpr int MaxPairs = 4 * Addresses;
// Rows of the log (logins or not) one slice visits at most.
constexpr int SliceRows = 2048;

// The text of a successful login's row begins so.
inline const QString LoginText = QStringLiteral("Login success, username ");

// Where a slice starts: every row before (time, rowid) in the order newest
// first. The first slice starts before every row.
struct Position {
    qint64 time = std::numeric_limits<qint64>::max();
    qint64 rowid = std::numeric_limits<qint64>::max();
};

// The statements of the slices, built from the column names the file gives
// its "UserLog" (in their order): the time, the user and the address by
// their names, the others by their positions.
struct Statements {
    // Values bound: the slice's start (time, rowid), the oldest time, the
    // offset SliceRows - 1. One row: the time and rowid of the slice's last
    // row; none when fewer rows are left (the last slice, which ends at the
    // oldest time).
    QString sliceEnd;
    // Values bound: the slice's start (time, rowid), its end (time, rowid,
    // included), the login text's pattern. The logins of the slice, newest
    // first: rowid, then the row's six values in the order of the table.
    QString logins;
};

// The statements for a table whose columns are `columns`; empty, with
// `why` set, when the table cannot hold the log (too few columns, a named
// one missing).
Statements statements(const QString& table, const QStringList& columns, QString* why);

// A name as an SQL identifier, whatever characters it holds.
QString quoted(const QString& name);

// The login rows read newest first, kept or passed over: an account's
// address once (its latest login), PerAccount addresses an account, no
// address past the Addresses most recent ones, MaxPairs pairs in all.
class Reducer {
public:
    // True when the login of `account` from `address` (older than every one
    // taken before) is to be kept.
    bool take(const QString& account, const QString& address);
    // No further login can be kept.
    bool full() const { return mPairs >= MaxPairs; }
    int pairs() const { return mPairs; }
    int addresses() const { return mAddresses.size(); }

private:
    QHash<QString, QSet<QString>> mByAccount;
    QSet<QString> mAddresses;
    int mPairs = 0;
};

// A reading in slices while it lasts.
struct Reading {
    Statements statements;
    qint64 since = 0; // the oldest time read, in seconds since the epoch
    Position next;
    Reducer reducer;
    QElapsedTimer started;
};

} // namespace recentlogins
