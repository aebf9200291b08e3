// The session's own look at a set line before the interpreter: the level
// and the address with its card are checked here, against the session
// layer's copies of the accounts and of the cards present.

#include "tcpprocess.h"

#include "log.h"
#include "replyformat.h"
#include "setcommand.h"

int TCPprocess::parseSetCmd(const QString& line, qintptr sockId, int& slot)
{
    if (bDebug)
        zlog() << "parseSetCmd begin";
    setcmd::SetLine set;
    if (!setcmd::match(line, set)) {
        if (bDebug)
            zlog() << "parseSetCmd return 0";
        return 0;
    }
    zlog() << "set command, slot " << set.digits << "slotNum" << set.digits << "cmd " << set.keyword
           << "channel " << set.channel << "data" << set.word(1) << "data_2" << set.word(2) << "data_3"
           << set.word(3) << "data_4" << set.word(4);

    const QString user = sessionUser(sockId);
    const auto account = mapUsers.constFind(user);
    const int level = account == mapUsers.constEnd() ? -1 : account->level;
    if (level < 1) {
        if (bDebug)
            zlog() << "parseSetCmd Not allowed, return 2";
        sendToClient(sockId, reply::answerText(line, headerLine(), QStringLiteral("Not allowed to a user with this level!")),
                     true, true, user);
        return 2;
    }

    const QString digits = set.digits.isEmpty() ? QStringLiteral("18") : set.digits;
    bool isNumber = false;
    const int number = digits.toInt(&isNumber, 10);
    slot = isNumber ? number : -1;
    if (!isNumber || number < 0 || number > 18 || !cardsPresent.value(number)) {
        zlog() << "Wrong slot number " << digits;
        if (bDebug)
            zlog() << "parseSetCmd Wrong slot, return 1";
        sendToClient(sockId, reply::answerText(line, headerLine(), QStringLiteral("Address error!")), true, true, user);
        return 1;
    }
    const int fileWords = parseSetFileWords(line, set.keyword, sockId, number, level);
    if (fileWords >= 0)
        return fileWords;
    // Every other set line is the interpreter's.
    if (bDebug)
        zlog() << "parseSetCmd return 0";
    return 0;
}
