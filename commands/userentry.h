#pragma once
// One operator account, as the interpreter and the TCP sessions keep it.

#include <QString>

struct UserEntry {
    QString name;
    QString passwd; // plain text, as the accounts table stores it
    int level = 0;  // UserLevel
    qint64 blockTo = 0; // logins refused until then (s since the epoch, UTC); 0 not blocked
};
