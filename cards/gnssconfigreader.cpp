/*
 * Fills a GnssConfig from one JSON object, section by section: `read` wraps the card object and
 * its nested objects in KeyReaders and hands each to the function that writes the matching part of
 * the record. Nearly every value is fetched as text first and then converted, by the KeyReader for
 * numbers and flags or by a word converter for codes. Refused numbers travel beside the values:
 * the module keeps one flag per value, while a network configuration folds them into the validity
 * of the NET, NTP or PTP group. Network configurations are stored by their own number, not by
 * their place in the array.
 */
#include "gnssconfigreader.h"

#include "converters.h"

#include <QJsonArray>
#include <QJsonValue>

namespace gnssconfig {

namespace {

using configkeys::KeyReader;

// The range joins the signed and the unsigned reading of a byte, so a file may write the same bits
// as -1 or as 255.
constexpr qint64 ByteMin = -128;
constexpr qint64 ByteMax = 255;
constexpr int NetConfigs = 16;
// The ranges the receiver's set commands take.
constexpr qint64 SnrMax = 255;
// These are the limits of qint16, so the cast in readModule loses nothing.
constexpr qint64 CableDelayMin = -32768;
constexpr qint64 CableDelayMax = 32767;
constexpr qint64 ElevationMaskMax = 90;

// The nested object `key`, empty when it is missing or no object.
QJsonObject objectOf(const QJsonObject& parent, const char* key)
{
    // toObject() gives an empty object for a missing key or another type, so callers need no test
    // of their own.
    return parent.value(QLatin1String(key)).toObject();
}

// A number the card reads as one byte, kept as its low 8 bits; a refusal
// turns `*taken` false when it is given.
template <typename T>
T byteOf(const KeyReader& keys, const char* key, bool* taken = nullptr)
{
    // The range is checked before the cast, and T decides how the byte is read: 200 stays 200 as
    // quint8 but becomes -56 as qint8. With qint32 nothing is narrowed and -1 stays -1.
    return T(keys.integerIn(key, keys.text(key), ByteMin, ByteMax, taken));
}

// A module value within min..max; `refused` says when it is not (its frame
// is then left out of the push).
qint32 moduleValue(const KeyReader& keys, const char* key, qint64 min, qint64 max, bool& refused)
{
    // The flag must start true, because the reader reports only a refusal through it. Unlike the
    // shared flag of byteOf, `refused` is written anew for each value.
    bool taken = true;
    const qint32 value = keys.integerIn(key, keys.text(key), min, max, &taken);
    refused = !taken;
    return value;
}

void readMode(const KeyReader& keys, GnssConfig& cfg)
{
    const QString mode = keys.text("mode");
    if (mode == QLatin1String("AUTO")) {
        cfg.mode = 0;
        cfg.manualChannel = -1;
    } else if (mode.contains(QLatin1String("MANUAL"))) {
        // The channel follows the first "-"; without one the whole text is read.
        cfg.mode = 1;
        // "MANUAL-2" has its dash at 6, so mid(7) gives "2" and channel 2. Plain "MANUAL" has no
        // dash, the whole text fails to convert, and the error line is written.
        const int dash = mode.indexOf(QLatin1Char('-'));
        bool ok = false;
        const int channel = (dash < 0 ? mode : mode.mid(dash + 1)).toInt(&ok, 10);
        if (!ok)
            keys.emitLine(QStringLiteral("JSON config error. Wrong gnssmode value ") + mode);
        // A bad channel does not undo the mode: it stays MANUAL, with channel 0.
        cfg.manualChannel = ok ? channel : 0;
    } else {
        // Any other text, "auto" in small letters included, leaves the mode marked as unknown.
        cfg.mode = -1;
        cfg.manualChannel = -1;
    }
}

void readCard(const KeyReader& keys, GnssConfig& cfg)
{
    readMode(keys, cfg);
    cfg.measMode = keys.onFlag("measMode");
    cfg.wtBan = keys.integer("wtBan", keys.text("wtBan"));
    keys.integers("wtRT", cfg.wtRT);
    // Only the exact word "ON" switches an input on; every other word in the list counts as off.
    keys.list("power", cfg.power, [](const QString& word) { return word == QLatin1String("ON"); });
    keys.integers("priT", cfg.priT);
    keys.integers("clkClass", cfg.clkClass);
    cfg.SMAmode = stringToSmaMode(keys.text("SMAmode"));
    cfg.offsetTIE = keys.integer("offsetTIE", keys.text("offsetTIE"));
    cfg.enableSSM = keys.onFlag("enableSSM");
}

void readModule(const KeyReader& keys, GnssModuleConfig& m)
{
    bool taken = true;
    // This value has no range, only the demand to be a number, so it goes past moduleValue and
    // carries its flag itself.
    m.pdopMask = keys.number("pdopMask", keys.text("pdopMask"), &taken);
    m.pdopMaskRefused = !taken;
    m.antennaCableDelay
        = qint16(moduleValue(keys, "antennaCableDelay", CableDelayMin, CableDelayMax, m.antennaCableDelayRefused));
    // The range check inside moduleValue comes before the cast; without it 256 would silently
    // become 0.
    m.SNR = quint8(moduleValue(keys, "SNR", 0, SnrMax, m.SNRRefused));
    m.SNRmask = quint8(moduleValue(keys, "SNRmask", 0, SnrMax, m.SNRmaskRefused));
    m.elevationMask = moduleValue(keys, "elevationMask", 0, ElevationMaskMax, m.elevationMaskRefused);
    const QString systems = keys.text("selSys");
    const char* const names[4] = { "GPS", "Glonass", "BeiDou", "Galileo" };
    // Each name is searched anywhere in the text, so the separator does not matter: "GPS,BeiDou"
    // gives true, false, true, false. The order of `names` must match that of selSys. All four
    // flags are overwritten, also when the text is empty.
    for (int i = 0; i < 4; ++i)
        m.selSys[std::size_t(i)] = systems.contains(QLatin1String(names[i]));
}

void readAdvanced(const KeyReader& keys, GnssAdvancedSet& a)
{
    a.AdvSetMode = stringToAdvSetMode(keys.text("AdvSetMode"));
    a.CoordSys = stringToCoordSys(keys.text("CoordSys")) != 0;
    a.AltInval = keys.onFlag("AltInval");
    a.XLatFix = keys.integer("XLatFix", keys.text("XLatFix"));
    a.YLongFix = keys.integer("YLongFix", keys.text("YLongFix"));
    a.ZAltFix = keys.integer("ZAltFix", keys.text("ZAltFix"));
    a.precFP = keys.integer("precFP", keys.text("precFP"));
    a.minTAcc = keys.integer("minTAcc", keys.text("minTAcc"));
    a.limLocPrec = keys.integer("limLocPrec", keys.text("limLocPrec"));
}

// "valid": any integer other than 0 sets the group valid; no message.
bool validOf(const KeyReader& keys)
{
    // A text that is no integer converts to 0 and so means not valid: "1" and "-1" set the group,
    // "yes" does not.
    return keys.text("valid").toInt(nullptr, 10) != 0;
}

// One element of "NetConfigs": every field of the entry is written. A
// group with a refused value is not valid: it never reaches the card with a
// value the file did not give.
NetConfig readNetConfig(const QJsonObject& element, const TraceSink& trace)
{
    // The entry starts from the defaults of NetConfig, not from what the port held before under
    // this number.
    NetConfig c;
    const KeyReader net(objectOf(element, "NET"), trace, false);
    bool netTaken = true;
    c.netValid = validOf(net);
    c.ip4 = net.text("ip4");
    c.mask = net.text("mask");
    c.gateway = net.text("gateway");
    c.ToS = byteOf<qint32>(net, "ToS", &netTaken);
    // This must follow the last byteOf of the group. With "valid" "1" and "ToS" "300" the group
    // ends up not valid, though its addresses are still stored.
    c.netValid = c.netValid && netTaken;

    const KeyReader ntp(objectOf(element, "NTP"), trace, false);
    // Each group has its own flag, so a refused stratum leaves NET and PTP as they are.
    bool ntpTaken = true;
    c.ntpValid = validOf(ntp);
    c.stratum = byteOf<qint32>(ntp, "stratum", &ntpTaken);
    c.serverRefId = ntp.text("serverRefId");
    c.ntpValid = c.ntpValid && ntpTaken;

    const KeyReader ptp(objectOf(element, "PTP"), trace, false);
    // All eight byte fields of the group share this flag, and one refusal is enough to clear
    // ptpValid. The coded words, the addresses and the clock id do not touch it.
    bool ptpTaken = true;
    c.ptpValid = validOf(ptp);
    c.txMode = stringToTxMode(ptp.text("txMode"));
    c.wayMode = stringToWayMode(ptp.text("wayMode"));
    c.syncMode = stringToSyncMode(ptp.text("syncMode"));
    c.delayMechanism = stringToDelayMechanism(ptp.text("delayMechanism"));
    c.domainNumber = byteOf<qint32>(ptp, "domainNumber", &ptpTaken);
    c.protocol = stringToProtocol(ptp.text("protocol"));
    c.ptpMode = stringToPtpMode(ptp.text("ptpMode"));
    c.clockId = ptp.text("clockId");
    // The four qint8 fields keep a sign: "-3" and "253" both store -3. For the quint8 fields
    // below, "-1" stores 255.
    c.announceTimeout = byteOf<qint8>(ptp, "announceTimeout", &ptpTaken);
    c.syncInterval = byteOf<qint8>(ptp, "syncInterval", &ptpTaken);
    c.delayRequest = byteOf<qint8>(ptp, "delayRequest", &ptpTaken);
    c.pDelayRequest = byteOf<qint8>(ptp, "pDelayRequest", &ptpTaken);
    c.priority1 = byteOf<quint8>(ptp, "priority1", &ptpTaken);
    c.priority2 = byteOf<quint8>(ptp, "priority2", &ptpTaken);
    c.clockClass = byteOf<quint8>(ptp, "clockClass", &ptpTaken);
    c.remoteMasterAddress = ptp.text("remoteMasterAddress");
    c.enableRemoteMAC = ptp.onFlag("enableRemoteMAC");
    c.remoteMasterMAC = ptp.text("remoteMasterMAC");
    c.ptpValid = c.ptpValid && ptpTaken;
    return c;
}

void readPort(const QJsonObject& object, GnssPortConfig& port, const TraceSink& trace)
{
    const KeyReader keys(object, trace, false);
    port.speedSet = stringToPortSpeed(keys.text("speedSet"));
    port.mtu = keys.integer("mtu", keys.text("mtu"));
    port.syncE = keys.onFlag("syncE");
    port.qlMode = keys.onFlag("qlMode");
    port.ptpClock = stringToPtpClock(keys.text("ptpClock"));
    port.macAddress = keys.text("macAddress");

    const QJsonArray configs = object.value(QLatin1String("NetConfigs")).toArray();
    for (const QJsonValue& value : configs) {
        const QJsonObject element = value.toObject();
        bool ok = false;
        // The number has to be a JSON string: toString() gives an empty text for an unquoted 3,
        // which fails to convert, and the element is skipped.
        const int number = element.value(QLatin1String("number")).toString().toInt(&ok, 10);
        if (!ok)
            continue;
        // The index operator of std::array checks nothing, so this test is what keeps the write
        // below inside the 16 entries.
        if (number < 0 || number >= NetConfigs) {
            if (trace)
                trace(QStringLiteral("JSON error, wrong net config number ") + QString::number(number));
            continue;
        }
        port.netConfigs[std::size_t(number)] = readNetConfig(element, trace);
    }
}

} // namespace

void read(const QJsonObject& card, GnssConfig& cfg, const TraceSink& trace)
{
    // The sections fill separate parts of `cfg`, so their order settles only the order of the
    // trace lines.
    readCard(KeyReader(card, trace), cfg);
    readModule(KeyReader(objectOf(card, "GNSSmodule"), trace), cfg.module);
    readAdvanced(KeyReader(objectOf(card, "AdvancedSet"), trace), cfg.advSet);
    readPort(objectOf(card, "GNSSport0"), cfg.ports[0], trace);
    readPort(objectOf(card, "GNSSport1"), cfg.ports[1], trace);
}

} // namespace gnssconfig
