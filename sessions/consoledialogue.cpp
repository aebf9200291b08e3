/*
 * Turns login verdicts, command results and log rows into reply text without sending anything or
 * keeping state between calls. A login takes two calls to answerLogin: the state and user returned
 * by the name step must be passed back in for the password step. The other functions depend only
 * on their arguments.
 */
#include "consoledialogue.h"

#include "converters.h"
#include "grammar.h"
#include "logindialogue.h"
#include "replyformat.h"

namespace console {

QString clientName(qintptr sockId)
{
    switch (sockId) {
    case -8:
        return QStringLiteral("USB");
    case -16:
        return QStringLiteral("RS232");
    default:
        return QString();
    }
}

bool isExitCommand(const QString& line)
{
    QRegExp rx = grammar::expression(grammar::addressPrefix() + QStringLiteral("exit$"));
    // A match further in gives a position above 0 and no match gives -1, so "xexit" is not an
    // exit.
    return rx.indexIn(line) == 0;
}

LoginAnswer answerLogin(int state, const QString& user, const QString& sData, bool bRes, qint64 blockTo, qint64 now)
{
    LoginAnswer answer;
    answer.state = state;
    answer.user = user;
    if (state == login::stLOGIN) {
        const QString echo = sData + QStringLiteral("\r\n");
        if (!bRes) {
            // State and user keep the values passed in, so the next line is taken as a name again.
            answer.reply = echo + QStringLiteral("Unknown login!\r\nLogin: ");
        } else if (login::isBlocked(blockTo, now)) {
            answer.reply = echo + login::blockedText(blockTo) + QStringLiteral("\r\nLogin: ");
        } else {
            answer.reply = echo + QStringLiteral("Password: ");
            answer.state = login::stPASSWORD;
            answer.user = sData;
        }
    } else if (state == login::stPASSWORD) {
        if (bRes) {
            answer.state = login::stCOMMAND;
            answer.loggedIn = true;
        } else {
            // The state stays stPASSWORD, so the next line is another password for the same user.
            answer.reply = QStringLiteral("Unknown password!\r\nPassword: ");
        }
    }
    return answer;
}

QString commandResultText(int command, const QStringList& lData)
{
    // Any other command with an empty list gives an empty string.
    if (command == 1 && lData.isEmpty())
        return QStringLiteral("No active alarms");
    return lData.join(QStringLiteral("\r\n"));
}

QString logBatchText(const QList<QVariantList>& rows, const QString& tableName)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QVariantList& row : rows)
        lines << reply::logRowText(row);
    // The name test is case-sensitive.
    return lines.join(tableName.contains(QLatin1String("reclist")) ? QStringLiteral(", ") : QStringLiteral("\r\n"));
}

QString userInfoLine(qintptr sockId, const QString& user, int level)
{
    return clientName(sockId) + QStringLiteral(", ") + user + QStringLiteral(", ") + userLevelToString(level);
}

} // namespace console
