// The state replies of input and generator cards: the card is appended, the
// reply decoded and reported (inputgenreplies.cpp), and what the report holds
// is sent.

#include "portprocess.h"

#include "inputgenreplies.h"
#include "slotsmodel.h"

int PortProcess::parseInputGenStat(const QByteArray& frame, int slot, int cardType, bool isFirst)
{
    appendCard(cardType, slot);
    const inputgen::Target target { vectCards[slot], *mSlotsModel, mEventTables, mClock,
                                    bRecountAlarms, bDebug, bStartupPending };
    inputgen::Outcome outcome;
    if (cardType == CardInput)
        outcome = isFirst ? inputgen::inputStat1(target, frame) : inputgen::inputStat2(target, frame);
    else
        outcome = isFirst ? inputgen::generatorStat1(target, frame) : inputgen::generatorStat2(target, frame);

    if (!outcome.emitted.rows.isEmpty())
        emit sSaveTable(outcome.emitted.rows, QStringLiteral("EventLog"));
    if (!outcome.emitted.lines.isEmpty())
        emit sTcpAlrmMessages(outcome.emitted.lines);
    return outcome.result;
}
