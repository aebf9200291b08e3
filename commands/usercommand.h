#pragma once
// The user account commands as plain logic: "user add|del|setpass" (form A)
// and "user block|disable" (form B), each a Security user's command. The
// account map changes here at once; the store, the session worker's copy of
// the accounts and the answer follow as actions, which the interpreter's
// user parser carries out in order. No I/O and no signals.

#include "userentry.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace usercmd {

struct Action {
    enum Kind {
        Reply, // sendResult(sockId, line, text, true, true)
        SaveUser, // sSaveTable with the "Users" row [name, password, level, 0]
        DeleteUser, // sDeleteFromTable("Users", name)
        LoginsChanged, // sLoginsChanged(add, name, password, level, time)
        SetUserParams, // sSetUserParams(sockId, name, password, level, time)
    };
    Kind kind = Reply;
    QString text; // Reply
    bool add = true; // LoginsChanged
    QString name;
    QString password;
    int level = -1;
    qint64 time = -1; // blockTo; -1 carries nothing (SetUserParams)
};

struct Outcome {
    bool matched = false; // false: not a user command (parser result 0)
    int result = 0; // parser result: 1 handled (a user-log row), 2 refused
    int slot = -1; // the slot out-value; set once the address has passed
    QVector<Action> actions;
    // Debug lines: written always, and with the trace flag only. No line
    // holds a typed password.
    QList<QStringList> log;
    QList<QStringList> trace;
};

// The user command `line` from a user of `level` (UserLevel, -1 for no
// account), against and onto `accounts`. A command that would leave no
// unblocked Security account (see hasUnblockedSecurity) is refused with
// nothing changed: without one, nobody could manage the accounts or reset
// the controller any more.
Outcome evaluate(const QString& line, int level, QMap<QString, UserEntry>& accounts,
                 qint64 now = QDateTime::currentSecsSinceEpoch());

// True when the outcome changes the stored accounts.
bool storesChange(const Outcome& outcome);

// True when `accounts` holds a Security account that no operator has blocked
// at `now` (seconds since the epoch): its block time is 0, not after `now`,
// or a lockout after wrong passwords, which ends by itself.
bool hasUnblockedSecurity(const QMap<QString, UserEntry>& accounts, qint64 now);

// A block time "dd.MM.yyyy" and "HH:mm:ss" in UTC, in seconds since the
// epoch; false when the two words name no moment.
bool blockTime(const QString& date, const QString& time, qint64& secs);

} // namespace usercmd
