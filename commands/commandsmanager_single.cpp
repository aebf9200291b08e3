// help and exit, the first parser of the chain.

#include "commandsmanager.h"

#include "grammar.h"
#include "helptext.h"
#include "log.h"

int CommandsManager::parseSingleCmd(QString cmdData, qintptr sockId, int level)
{
    // The address prefix holds capture groups 1 to 6, so the word is group 7; a group added to the
    // prefix shifts both numbers.
    QRegExp rx = grammar::expression(grammar::addressPrefix() + QStringLiteral("(help|exit)$"));
    if (rx.indexIn(cmdData) != 0)
        return NotMine;

    QString digits = rx.cap(6);
    if (!checkSlotNumber(digits)) {
        zlog() << "Wrong slot number " << digits;
        emit sendResult(sockId, cmdData, tr("Address error!"), true, true);
        return Handled;
    }
    // exit gets no answer here: it is claimed as Handled and nothing is emitted.
    if (rx.cap(7) == QLatin1String("help"))
        emit sendResult(sockId, cmdData, helpText(level), true, true);
    return Handled;
}
