#include "recentlogins.h"

#include "tables.h"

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
    const QString time = quoted(dbcolumn::Sectime);
    const QString from = QStringLiteral(" FROM ") + quoted(table) + QStringLiteral(" WHERE (") + time
        + QStringLiteral(", rowid) < (?, ?) AND ");
    const QString newestFirst = QStringLiteral(" ORDER BY ") + time + QStringLiteral(" DESC, rowid DESC");
    // Both go along the index on the time when the file has one, between
    // one lower and one upper bound (SQLite takes one of each for the
    // range, and tests any other bound row by row).
    Statements result;
    result.sliceEnd = QStringLiteral("SELECT ") + time + QStringLiteral(", rowid") + from + time
        + QStringLiteral(" >= ?") + newestFirst + QStringLiteral(" LIMIT 1 OFFSET ?;");
    result.logins = QStringLiteral("SELECT rowid, ") + select.join(QStringLiteral(", ")) + from + QStringLiteral("(")
        + time + QStringLiteral(", rowid) >= (?, ?) AND ") + quoted(dbcolumn::Address) + QStringLiteral(" <> '' AND ")
        + select.at(5) + QStringLiteral(" LIKE ?") + newestFirst + QStringLiteral(";");
    return result;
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

} // namespace recentlogins
