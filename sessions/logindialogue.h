#pragma once
// The login dialogue of a TCP session as plain logic: what a session answers
// to the interpreter's verdict on a login name or a password, and the count
// of wrong passwords per account, which outlives the connections.
//
// A session asks for the name, then for the password. Unknown names are
// counted per connection: the 11th closes it without a word. Wrong passwords
// are counted per account across connections: the 11th closes the session
// and blocks the account for BlockSeconds, and the count starts again; a
// successful login clears it. A blocked account is refused at the name step,
// and at the password step when it was blocked after the name was taken.

#include <QHash>
#include <QString>

namespace login {

// Dialogue state of a session.
enum SessionState : int {
    stIDLE = -1,    // no session
    stLOGIN = 0,    // waiting for the login name
    stPASSWORD = 1, // waiting for the password
    stCOMMAND = 2,  // logged in: lines are commands
    stFILEINFO = 3, // an upload is announced
    stFILEDATA = 4, // receiving the bytes of an upload
    stFILESEND = 5, // input is dropped
};

// Failures of one kind answered with the question again; the next one closes.
constexpr int MaxFailures = 10;
// How long the last of too many wrong passwords blocks an account.
constexpr qint64 BlockSeconds = 600;

// Wrong passwords per account name, across connections.
class PasswordFailures {
public:
    // Counts one more failure of `account`; returns the count.
    int add(const QString& account);
    void reset(const QString& account);
    int count(const QString& account) const { return mCounts.value(account); }

private:
    QHash<QString, int> mCounts;
};

// The part of a session record the dialogue reads and changes.
struct Session {
    int state = stLOGIN;
    int loginFailures = 0; // unknown names on this connection
    QString user;          // the account name once the name was taken
};

// What the session does after one step.
struct Outcome {
    QString reply;          // sent as it is (no line end, no prompt); empty: nothing
    bool loggedIn = false;  // send "\r\n" and the prompt, then the login event
    bool drop = false;      // close the session without a word
    QString userLogText;    // text of the "UserLog" row; empty: no row
    qint64 blockUntil = -1; // >= 0: block the session's account until then
    bool failed = false;    // an unknown name or a wrong password
};

// A login name as a "UserLog" row writes it: at most RowNameChars
// characters; a longer one is cut, with a mark that says so and how long
// the name was.
constexpr int RowNameChars = 64;
QString rowName(const QString& name);

// "Blocked till " and the block time in UTC.
QString blockedText(qint64 blockTo);

// True when an account blocked until `blockTo` refuses a login at `now`
// (also when now equals blockTo).
inline bool isBlocked(qint64 blockTo, qint64 now) { return now <= blockTo; }

// The answer to a password line of an account that is blocked now: the
// password is not checked, the dialogue goes back to the name.
Outcome refuseBlockedPassword(Session& session, qint64 blockTo);

// The interpreter's verdict `bRes` on the line `sData` that the session sent
// in its state (stLOGIN or stPASSWORD; any other state gets an empty outcome). `blockTo` is the verdict's block time of the named account
// (name step); `accountBlockTo` is the block time the session side holds for
// the session's account (password step). `now` in seconds since the epoch.
Outcome answer(Session& session, PasswordFailures& failures, const QString& sData, bool bRes, qint64 blockTo,
               qint64 accountBlockTo, qint64 now);

} // namespace login
