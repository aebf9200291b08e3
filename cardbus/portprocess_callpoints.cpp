// Call points whose work is not built yet. Each reply handler takes its
// frame and changes nothing (the state replies of GNSS cards go to their
// handlers); the event parser takes nothing; the GNSS steps of the card
// pass and the firmware check do nothing.

#include "portprocess.h"

int PortProcess::parseStat1(const QByteArray& frame, int slot, int cardType)
{
    if (cardType == CardGNSS)
        return parseGnssStat1(frame, slot);
    return 1;
}

int PortProcess::parseStat2(const QByteArray& frame, int slot, int cardType)
{
    if (cardType == CardGNSS)
        return parseGnssStat2(frame, slot);
    return 1;
}

int PortProcess::parseMeas(const QByteArray& frame)
{
    Q_UNUSED(frame)
    return 1;
}

int PortProcess::parseHwInfo(const QByteArray& frame, int slot)
{
    Q_UNUSED(frame)
    Q_UNUSED(slot)
    return 1;
}

int PortProcess::parseBMStatus(const QByteArray& frame)
{
    Q_UNUSED(frame)
    return 1;
}

int PortProcess::parseOutMeas(const QByteArray& frame)
{
    Q_UNUSED(frame)
    return 1;
}

int PortProcess::parseSatellite(const QByteArray& frame, int slot)
{
    Q_UNUSED(frame)
    Q_UNUSED(slot)
    return 1;
}

int PortProcess::parsePortStatistics(const QByteArray& frame, int slot)
{
    Q_UNUSED(frame)
    Q_UNUSED(slot)
    return 1;
}

int PortProcess::parseNetConfig(const QByteArray& frame, int slot)
{
    Q_UNUSED(frame)
    Q_UNUSED(slot)
    return 1;
}

int PortProcess::parseBootStatus(const QByteArray& frame, int slot)
{
    Q_UNUSED(frame)
    Q_UNUSED(slot)
    return 1;
}

int PortProcess::parseAntenna(const QByteArray& frame, int slot)
{
    Q_UNUSED(frame)
    Q_UNUSED(slot)
    return 1;
}

int PortProcess::parseEventMsg(const QByteArray& frame, QList<Alarm>& lAlarms, QList<Alarm>& lEvents,
                               QList<Alarm>& lEndAlarms, bool isAlarmStart)
{
    Q_UNUSED(frame)
    Q_UNUSED(lAlarms)
    Q_UNUSED(lEvents)
    Q_UNUSED(lEndAlarms)
    Q_UNUSED(isAlarmStart)
    return 0;
}

void PortProcess::applyEventLists(int slot, const QList<Alarm>& lAlarms, const QList<Alarm>& lEvents,
                                  const QList<Alarm>& lEndAlarms, bool isAlarmStart)
{
    Q_UNUSED(slot)
    Q_UNUSED(lAlarms)
    Q_UNUSED(lEvents)
    Q_UNUSED(lEndAlarms)
    Q_UNUSED(isAlarmStart)
}

void PortProcess::feedNetConfQueues() { }

void PortProcess::checkGnssCard(int slot, bool isFirstGnss)
{
    Q_UNUSED(slot)
    Q_UNUSED(isFirstGnss)
}

void PortProcess::checkFirmwareFile() { }
