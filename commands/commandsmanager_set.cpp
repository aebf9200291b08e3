// The set command, position 6 of the chain, and the register command,
// position 8: the checks and the keyword table are plain logic
// (setcommand.cpp, regcommand.cpp); here their actions leave as signals.

#include "commandsmanager.h"

#include "log.h"
#include "networkconfig.h"
#include "platform.h"
#include "regcommand.h"
#include "setcommand.h"

#include <QFileInfo>

#include <algorithm>

// Works in three stages: match and evaluate decide, the bounds of unstored changes may still
// refuse the line, and then the actions leave in the order evaluate gave them. A refusal returns
// before the row, the ticket and the first action, so nothing has to be undone.
int CommandsManager::parseSetCmd(QString cmdData, qintptr sockId, int& slot, int level)
{
    if (bDebug)
        zlog() << "parseSetCmd begin";
    setcmd::SetLine line;
    if (!setcmd::match(cmdData, line)) {
        if (bDebug)
            zlog() << "parseSetCmd return 0";
        return NotMine;
    }
    zlog() << "set command, slot " << line.digits << "slotNum" << line.digits << "cmd " << line.keyword
           << "channel " << line.channel << "data" << line.word(1) << "data_2" << line.word(2) << "data_3"
           << line.word(3) << "data_4" << line.word(4);

    setcmd::Context context;
    context.level = level;
    context.cardsPresent = cardsPresent;
    context.appDir = platform::appDir();
    context.defaultDbPresent = QFileInfo(platform::appFile(QStringLiteral("ssu_default.db"))).isFile();
    // The network file is passed as two functions, so it is opened only if evaluate calls them and
    // not for every set line.
    context.readNetworkFile = [](QString& text) {
        return netconf::readFile(platform::networkInterfacesPath(), text);
    };
    context.networkFileWritable = [] { return netconf::isWritable(platform::networkInterfacesPath()); };
    const setcmd::Outcome outcome = setcmd::evaluate(line, context);
    // Set before the refusal below, so the caller has the addressed slot on that path too.
    slot = outcome.slot;
    zlogLines(outcome.log);
    if (bDebug)
        zlogLines(outcome.trace);

    // A change past the bounds of changes not stored is refused whole: no
    // action, no row.
    if (setcmd::storesChange(outcome) && refusesUnstoredChange(sockId, cmdData))
        return Refused;

    // The row of a line that clears a log follows the clear, so that the
    // line that cleared the user log stays in it; every other line's row
    // leaves before its actions. Either way it leaves before the answer.
    const bool clears = std::any_of(outcome.actions.cbegin(), outcome.actions.cend(),
                                    [](const setcmd::Action& a) { return a.kind == setcmd::Action::ClearTable; });
    const bool opensUpload = std::any_of(outcome.actions.cbegin(), outcome.actions.cend(),
                                         [](const setcmd::Action& a) { return a.kind == setcmd::Action::SetFile; });
    if (!clears)
        writeLineRow(slot, outcome.result == Handled, opensUpload);
    // The ticket has to exist before the loop: answer() holds replies by it, and the level request
    // carries it. Begun later, the first replies would leave before the store had taken the
    // change.
    if (setcmd::storesChange(outcome)) {
        beginStoredChange();
        // True only when address, netmask, port or gateway changes. A new server name alone does
        // not count as a change whose effect waits.
        mLineEffectWaits = std::any_of(outcome.actions.cbegin(), outcome.actions.cend(), [](const setcmd::Action& a) {
            return a.kind == setcmd::Action::SendServerParams
                && movesNetwork(a.server.addr, a.server.mask, a.server.port, a.server.gateway);
        });
    }
    for (const setcmd::Action& a : outcome.actions) {
        switch (a.kind) {
        case setcmd::Action::Reply:
            answer(sockId, cmdData, a.msg, a.addNewLine, a.welcomeStr);
            break;
        case setcmd::Action::Closing:
            answer(sockId, QString(), QString(), true, true);
            break;
        case setcmd::Action::Frame:
            emit sUARTwrite(a.frame);
            break;
        case setcmd::Action::Command:
            emit sCommand(sockId, cmdData, a.command, a.number, a.chan, a.lArgs);
            break;
        case setcmd::Action::Tag:
            // A tag action reuses the general fields: text is the tag table, index the entry and
            // msg the new tag.
            setTag(a.text, a.index, a.msg);
            break;
        case setcmd::Action::SetNewLevel:
            // Its answer comes from the card bus link once stored; the
            // session keeps its place first.
            if (mLineTicket != 0)
                emit sendAwaitedResult(sockId, mLineTicket, cmdData);
            emit sSetNewLevel(sockId, cmdData, a.level.cardType, a.level.errID, a.level.newLev, a.level.mask,
                              a.level.resetMasks, mLineTicket);
            break;
        case setcmd::Action::SetFile:
            emit sSetFileCmd(sockId, a.text);
            break;
        case setcmd::Action::FcReset:
            emit sFcReset();
            break;
        case setcmd::Action::MeasReset:
            emit sMeasReset(a.number);
            break;
        case setcmd::Action::ClearTable:
            emit sClearTable(a.text, a.tmTo);
            // The row skipped before the loop is written here, behind the clear request. A second
            // clear in the same line adds no second row, as writeLineRow writes once per line.
            writeLineRow(slot, outcome.result == Handled);
            break;
        case setcmd::Action::Shell:
            platform::runShell(a.text);
            break;
        case setcmd::Action::SetClock:
            setSystemDateTime(a.text);
            break;
        case setcmd::Action::SetServerParams:
            // The fixed false fills the threshold ban parameter; a ban set by the operator travels
            // as the separate BanThrs action.
            emit sSetServerParams(sockId, a.server.name, a.server.addr, a.server.mask, a.server.port, false,
                                  a.server.gateway);
            break;
        case setcmd::Action::SendServerParams:
            announceServerParams(a.server.name, a.server.addr, a.server.mask, a.server.port, a.server.gateway);
            break;
        case setcmd::Action::BanThrs:
            emit sBanThrs(a.flag, true);
            break;
        }
    }
    return outcome.result;
}

// The clock is set before the restart, so that the service comes up with the new time. parseSetCmd
// does not use the result.
bool CommandsManager::setSystemDateTime(const QString& dateTime)
{
    platform::setSystemClock(dateTime);
    platform::runInitScript(QStringLiteral("S60zor"), QStringLiteral("restart"));
    return true;
}

// There is no separate match step: evaluate reports through `matched` whether the line belongs
// here. An empty frame means that nothing goes to the UART, whatever the result is.
int CommandsManager::parseRegCmd(QString cmdData, qintptr sockId, int& slot, int level)
{
    const regcmd::Outcome outcome = regcmd::evaluate(cmdData, level);
    if (!outcome.matched)
        return NotMine;
    // Without a frame the caller's slot keeps its value, which is -1 when no parser has set one.
    if (!outcome.frame.isEmpty())
        slot = outcome.slot;
    // Every matched line is logged, also one that is not Handled, whereas parseSetCmd logs Handled
    // lines only.
    writeLineRow(slot, true);
    if (!outcome.frame.isEmpty()) {
        zlog() << "uartCmd " << QString::fromLatin1(outcome.frame.toHex());
        emit sUARTwrite(outcome.frame);
    } else if (outcome.result == Handled) {
        // Handled without a frame is the wrong slot case. mid(1, 2) skips the first character of
        // the line and takes the next two for the log.
        zlog() << "Wrong slot number " << cmdData.mid(1, 2);
    }
    // sendResult and not answer(), as a register command begins no stored change and has no ticket
    // to wait for.
    emit sendResult(sockId, cmdData, outcome.reply, true, true);
    return outcome.result;
}
