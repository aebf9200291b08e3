// The get command, position 5 of the chain: tag lists answered here, card
// readings handed to the card bus worker as numbered read commands, file,
// user and account requests handed to the sessions and the card bus worker.

#include "commandsmanager.h"

#include "getcommand.h"
#include "log.h"
#include "platform.h"

// The line is split by getcmd::match and decided by getcmd::evaluate, which sends nothing itself;
// the actions it returns leave here as signals. No user-log row is written and no ticket is taken
// on this path, so replies go out through sendResult at once rather than through answer().
int CommandsManager::parseGetCmd(QString cmdData, qintptr sockId, int level)
{
    // The evaluator's list numbers index mTags directly. The build compares the two counts; the
    // order inside both enums has to be kept equal by hand.
    static_assert(int(TagListCount) == int(getcmd::TagListCount), "tag lists in the same order");
    getcmd::GetLine line;
    if (!getcmd::match(cmdData, line)) {
        if (bDebug)
            zlog() << "parseGetCmd return 0";
        return NotMine;
    }
    if (bDebug) {
        zlog() << "parseGetCmd begin";
        zlog() << "text command, slot " << line.digits << "type" << line.keyword << " cmd " << line.argument
               << "channel " << line.channel;
    }

    getcmd::Context context;
    context.level = level;
    context.cardsPresent = cardsPresent;
    context.tags = mTags;
    context.dbFile = platform::appFile(QStringLiteral("ssu.db"));
    const getcmd::Outcome outcome = getcmd::evaluate(line, context);
    zlogLines(outcome.log);
    if (bDebug)
        zlogLines(outcome.trace);

    // The order of the actions is the order of the answer: a refused keyword, for example, gives
    // "Unknown cmd!" without a line break, and the closing reply after it brings the break.
    for (const getcmd::Action& a : outcome.actions) {
        switch (a.kind) {
        case getcmd::Action::Reply:
            emit sendResult(sockId, cmdData, a.msg, a.addNewLine, a.welcomeStr);
            break;
        case getcmd::Action::Closing:
            if (bDebug)
                zlog() << "parseGetCmd before bSendWelcome";
            emit sendResult(sockId, QString(), QString(), true, true);
            break;
        case getcmd::Action::Command:
            emit sCommand(sockId, cmdData, a.command, a.slot, a.chan, a.lArgs);
            break;
        case getcmd::Action::GetFile:
            emit sGetFileCmd(sockId, cmdData, a.filePath);
            break;
        case getcmd::Action::MakeConfJson:
            emit sMakeConfJson(sockId, cmdData);
            break;
        case getcmd::Action::UserInfo:
            emit sUserInfo(sockId, cmdData);
            break;
        case getcmd::Action::GetUsers:
            // The level goes along because the listing is made elsewhere, by the receiver of the
            // signal.
            emit sGetUsers(sockId, cmdData, level);
            break;
        }
    }
    if (bDebug)
        zlog() << "parseGetCmd return" << outcome.result;
    return outcome.result;
}
