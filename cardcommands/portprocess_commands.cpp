// The numbered operator commands: the one entry onCommand with its slot
// check and dispatch, and the read codes 0..17 (their lines are built in
// readcodes.cpp); the write codes go on in portprocess_writecodes.cpp.

#include "portprocess.h"

#include "commandcode.h"
#include "log.h"
#include "readcodes.h"
#include "slotsmodel.h"

void PortProcess::onCommand(qintptr sockId, QString strData, int command, int slot, int chan, QStringList lArgs)
{
    if (bDebug)
        zlog() << "PortProcess onCommand begin" << command << slot << chan;
    // The slot first: a bad slot is answered whatever the number.
    if (slot < 0 || slot >= vectCards.size()) {
        zlog() << "onCommand wrong slot << " << slot;
        emit sCommandResult(sockId, strData, slot, command, { tr("Wrong slot number!") });
        return;
    }

    switch (commandKind(command)) {
    case CommandKind::None:
        return;
    case CommandKind::Write:
        runWriteCode(sockId, strData, command, slot, chan, lArgs);
        if (bDebug)
            zlog() << "PortProcess onCommand end";
        return;
    case CommandKind::Read:
        break;
    }

    const readcodes::Shelf shelf { vectCards, mEventTables, *mSlotsModel, bPowerSlots, bPowerA19, bPowerA20,
                                   mClock.secs(), bDebug };
    const readcodes::Answer answer = readcodes::read(shelf, command, slot, chan, lArgs);
    zlogLines(answer.log);
    switch (answer.kind) {
    case readcodes::Answer::Nothing:
        break;
    case readcodes::Answer::Lines:
        emit sCommandResult(sockId, strData, slot, command, answer.lines);
        break;
    case readcodes::Answer::AskLevels:
        // The store's rows come back to onCardLevReaded, which answers.
        emit sGetCardEvLev(sockId, strData, QStringLiteral("EventLevels"), answer.cardType, slot);
        break;
    }
    if (bDebug)
        zlog() << "PortProcess onCommand end";
}
