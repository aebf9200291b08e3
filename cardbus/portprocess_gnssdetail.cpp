// The GNSS card's detail replies: 51h (a satellite), 52h (a port's
// statistics) and 57h (the antenna monitor). Each goes to the GNSS part of
// the frame's slot, whatever kind of card the slot holds; nothing of them is
// reported as an event.

#include "portprocess.h"

int PortProcess::parseSatellite(const QByteArray& frame, int slot)
{
    return vectCards[slot].gnssPart.parseSatellite(frame);
}

int PortProcess::parsePortStatistics(const QByteArray& frame, int slot)
{
    // Taken whatever the decoder says.
    vectCards[slot].gnssPart.parsePortStatistics(frame);
    return 1;
}

int PortProcess::parseAntenna(const QByteArray& frame, int slot)
{
    // Every frame counts as an antenna monitor reply, a refused one too.
    GNSSCard& gnss = vectCards[slot].gnssPart;
    gnss.parseAntKom(frame);
    gnss.incAntReplyCount();
    return 1;
}
