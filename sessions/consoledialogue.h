#pragma once
// The session of a serial console as plain logic: its login answers, its exit
// command and the texts of its replies. A console holds one session; unlike a
// TCP session it counts no failed login, blocks no account and has no reply
// header of its own (it sent its header line when it took the command).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace console {

// The name "get userinfo" shows for a console: "USB" for the client id -8,
// "RS232" for -16, empty for any other id.
QString clientName(qintptr sockId);

// The exit command itself: optional blanks, an optional address ("A" or "a",
// two digits and blanks) and "exit". Any address logs out.
bool isExitCommand(const QString& line);

// What a console does after the interpreter's verdict on one login step.
struct LoginAnswer {
    QString reply;         // sent as it is (no line end, no prompt); empty when logged in
    int state = -1;        // the session state afterwards (login::SessionState)
    QString user;          // the session's user afterwards
    bool loggedIn = false; // send "\r\n" and the prompt
};

// The answer in `state` (stLOGIN or stPASSWORD) to the verdict `bRes` on the
// line `sData`; `blockTo` is the named account's block time (name step) and
// `now` the current time, both in seconds since the epoch. The name is
// echoed with "\r\n"; a password never is. Any other state answers nothing
// and keeps the state.
LoginAnswer answerLogin(int state, const QString& user, const QString& sData, bool bRes, qint64 blockTo, qint64 now);

// The lines of a card command result without their line end: command 1
// shows "No active alarms" when there is none.
QString commandResultText(int command, const QStringList& lData);

// One batch of log rows as one text without its line end: each row a log
// line, joined by "\r\n", or by ", " for a table whose name contains "reclist".
QString logBatchText(const QList<QVariantList>& rows, const QString& tableName);

// "USB" or "RS232", ", ", the user, ", " and the name of the level.
QString userInfoLine(qintptr sockId, const QString& user, int level);

} // namespace console
