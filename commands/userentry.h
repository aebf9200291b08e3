#pragma once
// One operator account, as the interpreter and the TCP sessions keep it.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

struct UserEntry {
    QString name;
    QString passwd; // plain text, as the accounts table stores it
    int level = 0;  // UserLevel
    qint64 blockTo = 0; // logins refused until then (s since the epoch, UTC); 0 not blocked
    // blockTo comes from wrong passwords, not from an operator: it ends by
    // itself, so the account still counts as one that can be used.
    bool lockout = false;
};

// Takes the rows of the accounts table [name, passwd, level, blockTo] into
// `accounts`: an account of the same name is replaced, the others stay. A row
// with fewer than four values is skipped with "Db table error! " and the
// table name.
void takeUsersTable(const QList<QVariantList>& rows, const QString& tableName, QMap<QString, UserEntry>& accounts);
