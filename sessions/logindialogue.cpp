/*
 * Turns the verdict on a name or password into a reply, a new session state and requests to the
 * caller, which does the sending, closing and blocking itself. A good name moves the session from
 * stLOGIN to stPASSWORD, a good password on to stCOMMAND, and a block found at the password step
 * sends it back to the name. Unknown names are counted in the session, wrong passwords in the
 * PasswordFailures passed in.
 */
#include "logindialogue.h"

#include "cardtime.h"

namespace login {

int PasswordFailures::add(const QString& account)
{
    // A new account starts from 0, so its first failure returns 1.
    return ++mCounts[account];
}

void PasswordFailures::reset(const QString& account)
{
    mCounts.remove(account);
}

QString rowName(const QString& name)
{
    if (name.size() <= RowNameChars)
        return name;
    // A pair of UTF-16 units is kept whole.
    const int keep = name.at(RowNameChars - 1).isHighSurrogate() ? RowNameChars - 1 : RowNameChars;
    return name.left(keep) + QStringLiteral("... [cut from %1 characters]").arg(name.size());
}

QString blockedText(qint64 blockTo)
{
    return QStringLiteral("Blocked till ") + dateTimeFromSecs(blockTo).toString(QLatin1String(TimeFormat));
}

Outcome refuseBlockedPassword(Session& session, qint64 blockTo)
{
    Outcome out;
    out.reply = blockedText(blockTo) + QStringLiteral("\r\nLogin: ");
    // loginFailures stays, so earlier unknown names still count.
    session.state = stLOGIN;
    session.user.clear();
    return out;
}

Outcome answer(Session& session, PasswordFailures& failures, const QString& sData, bool bRes, qint64 blockTo,
               qint64 accountBlockTo, qint64 now)
{
    Outcome out;
    if (session.state != stLOGIN && session.state != stPASSWORD)
        return out;
    // Used by the name step only: at the password step sData is the password, which goes into
    // neither reply nor log text.
    const QString echo = sData + QStringLiteral("\r\n");
    if (session.state == stLOGIN) {
        if (!bRes) {
            ++session.loginFailures;
            out.failed = true;
            out.userLogText = QStringLiteral("Login attempt ") + QString::number(session.loginFailures)
                + QStringLiteral(" with username ") + rowName(sData);
            if (session.loginFailures <= MaxFailures)
                out.reply = echo + QStringLiteral("Unknown login!\r\nLogin: ");
            else
                out.drop = true;
        } else if (!isBlocked(blockTo, now)) {
            out.reply = echo + QStringLiteral("Password: ");
            session.state = stPASSWORD;
            session.user = sData;
        } else {
            // The state stays stLOGIN and no failure is counted.
            out.reply = echo + blockedText(blockTo) + QStringLiteral("\r\nLogin: ");
        }
        return out;
    }

    // The password step. An account blocked meanwhile by another session
    // logs in no more, whatever the verdict.
    if (isBlocked(accountBlockTo, now))
        return refuseBlockedPassword(session, accountBlockTo);

    if (!bRes) {
        const int count = failures.add(session.user);
        out.failed = true;
        out.userLogText = QStringLiteral("Login attempt ") + QString::number(count) + QStringLiteral(", username ")
            + rowName(session.user);
        if (count <= MaxFailures) {
            out.reply = QStringLiteral("Unknown password!\r\nPassword: ");
        } else {
            out.drop = true;
            // An eleventh failure at 1000 blocks until 1600: a login at 1600 is still refused, one
            // at 1601 is not.
            out.blockUntil = now + BlockSeconds;
            failures.reset(session.user);
        }
        return out;
    }

    failures.reset(session.user);
    session.state = stCOMMAND;
    out.loggedIn = true;
    out.userLogText = QStringLiteral("Login success, username ") + rowName(session.user);
    return out;
}

} // namespace login
