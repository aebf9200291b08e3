// The GNSS card's value lists for the current configuration file: the card,
// the module, the advanced settings, a port and one group of a numbered
// network configuration. The names are the ones the configuration reader
// turns back into codes; a code without a name leaves an empty text in its
// place, so every list keeps its length.

#include "gnsscard.h"

#include "gnssptpnames_p.h"
#include "log.h"

#include <QMap>

namespace {

using gnssptp::delayMechanismName;
using gnssptp::protocolName;
using gnssptp::ptpModeName;
using gnssptp::syncModeName;
using gnssptp::txModeName;
using gnssptp::wayModeName;

// Turns the card's stored state into ordered lists of texts in which a value is known by its place
// alone, with no key beside it. Small helpers map flags, numbers and codes to text, and the const
// getters put the results in a fixed order without changing the card. The getters for a port or a
// network configuration check their indices first; a bad one is logged and answered with an empty
// list.
QString flag(bool value) { return value ? QStringLiteral("ON") : QStringLiteral("OFF"); }
QString valid(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
// qint64 holds every signed and unsigned 32-bit value, so an unsigned one above 2147483647 is not
// written as negative.
QString num(qint64 value) { return QString::number(value); }

// QMap::value returns an empty QString for a code missing from the table, so no caller needs a
// check.
QString nameOf(const QMap<int, QString>& names, int code) { return names.value(code); }

QString smaModeName(int code)
{
    static const QMap<int, QString> names { { 0, "workMode" }, { 1, "ppsAnt" }, { 2, "ppsInp" }, { 3, "ppsPtp1" },
                                            { 4, "ppsPtp2" } };
    return nameOf(names, code);
}
QString advSetModeName(int code)
{
    static const QMap<int, QString> names { { 0, "Off" }, { 1, "Accum" }, { 2, "FixPnt" } };
    return nameOf(names, code);
}
QString portSpeedName(int code)
{
    // The codes skip 3: 10M is 4, and 3 gives an empty text.
    static const QMap<int, QString> names { { 0, "Auto" }, { 1, "1000M" }, { 2, "100M" }, { 4, "10M" } };
    return nameOf(names, code);
}
QString ptpClockName(int code)
{
    static const QMap<int, QString> names { { 1, "MasterInternal" }, { 2, "MasterGnss" }, { 3, "MasterSlave" },
                                            { 7, "Slave" } };
    return nameOf(names, code);
}

// One text per channel joined by single blanks.
template <typename Text>
QString perChannel(const QVector<GnssChannel>& channels, Text text)
{
    // join puts blanks only between words: priorities 1, 2 and 3 become "1 2 3" with no blank at
    // the end. With no channels the text is empty but still takes its place in the list.
    QStringList words;
    for (const GnssChannel& channel : channels)
        words << text(channel);
    return words.join(QLatin1Char(' '));
}

bool validPort(int port) { return port >= 0 && port < GnssPortCount; }

} // namespace

QStringList GNSSCard::getJSONparams_Current() const
{
    return {
        modeText(),
        flag(measMode),
        num(wtBan),
        perChannel(channels, [](const GnssChannel& c) { return num(c.wtRT); }),
        perChannel(channels, [](const GnssChannel& c) { return flag(c.power); }),
        perChannel(channels, [](const GnssChannel& c) { return num(c.priT); }),
        perChannel(channels, [](const GnssChannel& c) { return num(c.clkClass); }),
        smaModeName(SMAmode),
        num(offsetTIE),
        flag(enableSSM),
    };
}

QStringList GNSSCard::getJSONparams_GnssModule() const
{
    QString systems;
    // Must run before the list is built, which takes the text as its sixth value.
    selectedSystems(systems);
    return {
        QString::number(module.pdopMask, 'f', 1),
        num(module.antennaCableDelay),
        num(module.SNR),
        num(module.SNRmask),
        num(module.elevationMask),
        systems,
    };
}

// Filled whatever receiverSW holds, while getParams lists these settings for one receiver value
// only.
QStringList GNSSCard::getJSONparams_GnssAdvSet() const
{
    return {
        advSetModeName(module.AdvSetMode),
        module.CoordSys ? QStringLiteral("LatLonAlt") : QStringLiteral("XYZ"),
        flag(module.AltInval),
        num(module.XLatFix),
        num(module.YLongFix),
        num(module.ZAltFix),
        num(module.precFP),
        num(module.minTAcc),
        num(module.limLocPrec),
    };
}

QStringList GNSSCard::getJSONparams_GNSSport(int port) const
{
    // Both the fixed port limit and the present size of ports are checked, because at() needs an
    // index inside the list.
    if (!validPort(port) || port >= ports.size()) {
        zlog() << QStringLiteral("GNSSCard getJSONparams_GNSSport error, wrong portNum ") + num(port);
        return {};
    }
    const GnssPort& p = ports.at(port);
    return {
        portSpeedName(p.speedSet), num(p.mtu), flag(p.syncE), flag(p.qlMode), ptpClockName(p.ptpClock), p.macAddress,
    };
}

QStringList GNSSCard::getJSONparams_NetConfig(int port, int confType, int configNum) const
{
    if (!validPort(port) || port >= ports.size()) {
        zlog() << QStringLiteral("GNSSCard getJSONparams_NetConfig error, wrong portNum ") + num(port);
        return {};
    }
    // This check lets the switch below use default for 2 alone; without it an unknown kind would
    // come out as a PTP list.
    if (confType < 0 || confType > 2) {
        zlog() << QStringLiteral("GNSSCard getJSONparams_NetConfig error, wrong confType ") + num(confType);
        return {};
    }
    const QList<GnssNetConfig>& configs = ports.at(port).netConfigs;
    if (configNum < 0 || configNum >= GnssNetConfigCount || configNum >= configs.size()) {
        zlog() << QStringLiteral("GNSSCard getJSONparams_NetConfig error, wrong configNum ") + num(configNum);
        return {};
    }
    const GnssNetConfig& g = configs.at(configNum);
    switch (confType) {
    case 0:
        return { valid(g.netValid), g.ip4, g.mask, g.gateway, num(g.ToS) };
    case 1:
        return { valid(g.ntpValid), num(g.stratum), g.serverRefId };
    default:
        // Nineteen values, the three of the remote master included, whatever ptpMode is.
        // getNetConfig lists those three only in mode 0; doing so here would change the list's
        // length.
        return {
            valid(g.ptpValid),
            txModeName(g.txMode),
            wayModeName(g.wayMode),
            syncModeName(g.syncMode),
            delayMechanismName(g.delayMechanism),
            num(g.domainNumber),
            protocolName(g.protocol),
            ptpModeName(g.ptpMode),
            g.clockId,
            num(g.announceTimeout),
            num(g.syncInterval),
            num(g.delayRequest),
            num(g.pDelayRequest),
            num(g.priority1),
            num(g.priority2),
            num(g.clockClass),
            g.remoteMasterAddress,
            flag(g.enableRemoteMAC),
            g.remoteMasterMAC,
        };
    }
}
