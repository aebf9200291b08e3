#include "recentlogins.h"

#include "tables.h"

#include <algorithm>

namespace recentlogins {

QString quoted(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

Statements statements(const QString& table, const QStringList& columns, QString* why)
{
    // The six columns in the table's order: the named ones by their names,
    // the others by their positions.
    constexpr int Columns = 6;
    if (columns.size() < Columns) {
        *why = QStringLiteral("the table %1 has %2 columns, not %3").arg(table).arg(columns.size()).arg(Columns);
        return {};
    }
    QStringList select;
    for (int i = 0; i < Columns; ++i)
        select << quoted(columns.at(i));
    const QString named[] = { dbcolumn::Sectime, dbcolumn::User, dbcolumn::Address };
    const int namedAt[] = { 0, 2, 4 };
    for (int i = 0; i < 3; ++i) {
        // SQLite's column names do not tell case apart.
        bool found = false;
        for (const QString& column : columns)
            found = found || column.compare(named[i], Qt::CaseInsensitive) == 0;
        if (!found) {
            *why = QStringLiteral("the table %1 has no column %2").arg(table, named[i]);
            return {};
        }
        select[namedAt[i]] = quoted(named[i]);
    }
    const QString from = QStringLiteral(" FROM ") + quoted(table);
    Statements result;
    result.rowids = QStringLiteral("SELECT min(rowid), max(rowid)") + from + QStringLiteral(";");
    // A range of rowids: the table's own pages, one after the other (the
    // "+" keeps the index on the time out of it).
    result.logins = QStringLiteral("SELECT rowid, ") + select.at(0) + QStringLiteral(", ") + select.at(2)
        + QStringLiteral(", ") + select.at(4) + from + QStringLiteral(" WHERE rowid > ? AND rowid <= ? AND +")
        + select.at(0) + QStringLiteral(" >= ? AND ") + select.at(4) + QStringLiteral(" <> '' AND ") + select.at(5)
        + QStringLiteral(" GLOB ?;");
    result.row = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + from
        + QStringLiteral(" WHERE rowid = ?;");
    return result;
}

namespace {

bool newer(const Login& a, const Login& b)
{
    return a.stamp.newerThan(b.stamp);
}

} // namespace

void Latest::see(const Login& login)
{
    QVector<Login>& mine = mByAccount[login.account];
    for (Login& kept : mine) {
        if (kept.address == login.address) {
            if (login.stamp.newerThan(kept.stamp))
                kept.stamp = login.stamp;
            return;
        }
    }
    if (mine.size() < mPerAccount) {
        mine << login;
        return;
    }
    // In place of the oldest address kept, when newer: an address put out
    // so never comes back with an older login, as every one kept is newer.
    auto oldest = std::min_element(mine.begin(), mine.end(), [](const Login& a, const Login& b) { return newer(b, a); });
    if (login.stamp.newerThan(oldest->stamp))
        *oldest = login;
}

QSet<QString> Latest::addresses() const
{
    QSet<QString> all;
    for (const QVector<Login>& mine : mByAccount) {
        for (const Login& login : mine)
            all.insert(login.address);
    }
    return all;
}

QList<Login> Latest::newestFirst() const
{
    QList<Login> all;
    for (const QVector<Login>& mine : mByAccount) {
        for (const Login& login : mine)
            all << login;
    }
    std::sort(all.begin(), all.end(), newer);
    return all;
}

void LatestPairs::see(const Login& login)
{
    if (!mAddresses.contains(login.address))
        return;
    Stamp& stamp = mPairs[qMakePair(login.account, login.address)];
    if (login.stamp.newerThan(stamp))
        stamp = login.stamp;
}

QList<Login> LatestPairs::newestFirst() const
{
    QList<Login> all;
    all.reserve(mPairs.size());
    for (auto it = mPairs.cbegin(); it != mPairs.cend(); ++it)
        all << Login { it.key().first, it.key().second, it.value() };
    std::sort(all.begin(), all.end(), newer);
    return all;
}

bool Reducer::take(const QString& account, const QString& address)
{
    if (full())
        return false;
    auto mine = mByAccount.find(account);
    if (mine != mByAccount.end() && (mine->contains(address) || mine->size() >= PerAccount))
        return false;
    if (!mAddresses.contains(address)) {
        // Older than each of the Addresses most recent ones.
        if (mAddresses.size() >= Addresses)
            return false;
        mAddresses.insert(address);
    }
    if (mine == mByAccount.end())
        mine = mByAccount.insert(account, {});
    mine->insert(address);
    ++mPairs;
    return true;
}

QList<Login> reduce(const QList<Login>& logins, Reducer& reducer)
{
    QList<Login> kept;
    for (const Login& login : logins) {
        if (reducer.take(login.account, login.address))
            kept << login;
    }
    return kept;
}

} // namespace recentlogins
