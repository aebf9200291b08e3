// The GNSS card's status replies, 44h and 45h: the card is appended first
// (its first reply asks for the read-back of its network configurations),
// then the reply is taken and its changes reported (gnsschanges.h) and sent.

#include "portprocess.h"

#include "changereport.h"
#include "gnsschanges.h"
#include "slotsmodel.h"

void PortProcess::appendGnssCard(int slot)
{
    // Also before a refusal: the card is there, whatever its reply says.
    if (appendCard(CardGNSS, slot)) {
        vectCards[slot].gnssPart.readNetConf = true;
        netConfGetCounter = 0;
    }
}

int PortProcess::parseGnssStat1(const QByteArray& frame, int slot)
{
    appendGnssCard(slot);
    Card& card = vectCards[slot];
    ChangeReport report(card, *mSlotsModel, mEventTables, mClock.secs(), bRecountAlarms, bDebug);
    if (takeGnssStat1(card, frame, report) == 0)
        return 0;
    emitGnssReport(report);
    return 1;
}

int PortProcess::parseGnssStat2(const QByteArray& frame, int slot)
{
    appendGnssCard(slot);
    Card& card = vectCards[slot];
    ChangeReport report(card, *mSlotsModel, mEventTables, mClock.secs(), bRecountAlarms, bDebug);
    if (takeGnssStat2(card, frame, report) == 0)
        return 0;
    emitGnssReport(report);
    return 1;
}

void PortProcess::emitGnssReport(const ChangeReport& report)
{
    const ChangeReport::Output out = report.output(bStartupPending);
    if (!out.rows.isEmpty())
        emit sSaveTable(out.rows, QStringLiteral("EventLog"));
    if (!out.lines.isEmpty())
        emit sTcpAlrmMessages(out.lines);
}
