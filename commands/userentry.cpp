/*
 * Copies stored account rows into the map, keyed by name, so a later row replaces an earlier one.
 */
#include "userentry.h"

#include "log.h"

void takeUsersTable(const QList<QVariantList>& rows, const QString& tableName, QMap<QString, UserEntry>& accounts)
{
    for (const QVariantList& row : rows) {
        if (row.size() < 4) {
            zlog() << "Db table error! " << tableName;
            continue;
        }
        // No column holds lockout, so a stored block loads as an operator's.
        UserEntry entry;
        entry.name = row.at(0).toString();
        entry.passwd = row.at(1).toString();
        entry.level = row.at(2).toInt();
        entry.blockTo = row.at(3).toLongLong();
        accounts.insert(entry.name, entry);
    }
}
