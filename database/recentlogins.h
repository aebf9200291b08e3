#pragma once
// The operators' recent logins in the user log, as plain values: the
// statements that read them from whatever "UserLog" the file holds, and the
// reduction of the login rows to what the TCP sessions keep. No I/O.
//
// What is kept is defined on the logins newest first (Reducer), yet the log
// is read in the order of its rows, a slice of rowids at a time: the pages of
// the table one after the other, whatever order the times are in, instead of
// a lookup of the row behind each entry of the index on the time. Two reads
// of the table give the same result as the reading newest first:
// - the first keeps each account's PerAccount most recent addresses
//   (Latest): newest first, an account's logins from older addresses are
//   passed over, except where an address was refused for the cap on all
//   addresses and a known one came after;
// - only then may an older login count, and only from an address kept by
//   the first read (every address known is one of those). When they are
//   Addresses or fewer, no login is refused for that cap and the second read
//   is not needed; otherwise it keeps the latest login of each account from
//   each of those addresses.
// The logins kept that way, newest first, go through the Reducer, whose
// refusals change nothing of what it keeps after.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <limits>
#include <memory>
#include <utility>

namespace recentlogins {

// How far back logins count, and what is kept of them: each account's
// PerAccount most recent addresses, the Addresses most recent addresses
// over all, and at most MaxPairs (account, address) pairs, so that what
// crosses to the sessions is bounded whatever the log holds.
constexpr int Days = 30;
constexpr int PerAccount = 16;
constexpr int Addresses = 4096;
constexpr int MaxPairs = 4 * Addresses;
// Rowids of the log one slice of a read visits at most, and rows read again
// by their rowid (the logins kept) one request at most.
constexpr qint64 SliceRowids = 32768;
constexpr int FetchRows = 2048;

// The text of a successful login's row begins so.
inline const QString LoginText = QStringLiteral("Login success, username ");

// Where a login stands in the order newest first: the later time, and of two
// equal times the later row (the larger rowid), is the newer.
struct Stamp {
    qint64 time = std::numeric_limits<qint64>::min();
    qint64 rowid = std::numeric_limits<qint64>::min();
    bool newerThan(const Stamp& other) const
    {
        return time != other.time ? time > other.time : rowid > other.rowid;
    }
};

// The statements of a reading, built from the column names the file gives
// its "UserLog" (in their order): the time, the user and the address by
// their names, the others by their positions.
struct Statements {
    // No value bound. One row: the smallest and the largest rowid of the
    // log (NULL when it is empty).
    QString rowids;
    // Values bound: the slice's rowids (first excluded, last included), the
    // oldest time, the login text's pattern (GLOB, which tells case apart).
    // The logins of the slice: rowid, time, user, address.
    QString logins;
    // Value bound: a rowid. The row's six values in the order of the table.
    QString row;
};

// The statements for a table whose columns are `columns`; empty, with
// `why` set, when the table cannot hold the log (too few columns, a named
// one missing).
Statements statements(const QString& table, const QStringList& columns, QString* why);

// A name as an SQL identifier, whatever characters it holds.
QString quoted(const QString& name);

// One login: who, from where, when.
struct Login {
    QString account;
    QString address;
    Stamp stamp;
};

// The logins met in any order, each account's `perAccount` most recent
// addresses with the latest login from each.
class Latest {
public:
    explicit Latest(int perAccount = PerAccount)
        : mPerAccount(perAccount)
    {
    }
    void see(const Login& login);
    // Every address kept, of all accounts.
    QSet<QString> addresses() const;
    // The logins kept, newest first.
    QList<Login> newestFirst() const;

private:
    int mPerAccount;
    QHash<QString, QVector<Login>> mByAccount;
};

// The latest login of each (account, address) pair among the addresses
// given, met in any order.
class LatestPairs {
public:
    explicit LatestPairs(QSet<QString> addresses)
        : mAddresses(std::move(addresses))
    {
    }
    void see(const Login& login);
    QList<Login> newestFirst() const;

private:
    QSet<QString> mAddresses;
    QHash<QPair<QString, QString>, Stamp> mPairs;
};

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

// What of `logins` (newest first) the Reducer keeps, in their order; the
// reducer is left with them.
QList<Login> reduce(const QList<Login>& logins, Reducer& reducer);

// A reading in slices while it lasts.
struct Reading {
    enum class Pass { Accounts, Pairs, Rows };
    Statements statements;
    qint64 since = 0; // the oldest time read, in seconds since the epoch
    // The log's rows when the reading began; the next slice's rowids are
    // above `next`. Nothing to read when `next` is not below `lastRowid`.
    bool bounded = false;
    qint64 next = 0;
    qint64 lastRowid = 0;
    Pass pass = Pass::Accounts;
    Latest latest;
    std::unique_ptr<LatestPairs> pairs;
    // The logins kept, newest first, and how many of them are sent.
    QList<Login> kept;
    int sent = 0;
    Reducer reducer;
    QElapsedTimer started;
};

} // namespace recentlogins
