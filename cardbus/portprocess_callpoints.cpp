// The state replies go to the handler of the card's kind; the GNSS steps of
// the card pass run the network configuration read-back and the antenna data.

#include "portprocess.h"

int PortProcess::parseStat1(const QByteArray& frame, int slot, int cardType)
{
    switch (cardType) {
    case CardInput:
    case CardClock:
        return parseInputGenStat(frame, slot, cardType, true);
    case CardOutput:
    case CardDistrib:
        return parseOutputStat1(frame, slot, cardType);
    case CardGNSS:
        return parseGnssStat1(frame, slot);
    default:
        return 1;
    }
}

int PortProcess::parseStat2(const QByteArray& frame, int slot, int cardType)
{
    switch (cardType) {
    case CardInput:
    case CardClock:
        return parseInputGenStat(frame, slot, cardType, false);
    case CardOutput:
        return parseOutputStat2(frame, slot);
    case CardGNSS:
        return parseGnssStat2(frame, slot);
    default:
        // A distribution card's 45h is taken without effect.
        return 1;
    }
}

void PortProcess::checkGnssCard(int slot, bool isFirstGnss)
{
    queueNetConfReadBack(slot);
    // Only the first GNSS card of the pass gets antenna data.
    if (isFirstGnss)
        antennaStep(slot);
    checkNetConfSendTimeout(slot);
    checkNetConfReadTimeout(slot);
}
