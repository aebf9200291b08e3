/*
 * Maps between stored codes and operator names through constant tables, each searched from the
 * top. codeOf goes from text to code and nameOf from code to name; card kinds, user levels and
 * alarm levels use one table for both directions, so the two cannot drift apart. The last two
 * functions work without names: one derives the card kind from ranges of slot numbers, the other
 * from a hardware identifier used as an array index.
 */
#include "converters.h"

#include "cardtypes.h"
#include "log.h"

#include <QObject>

namespace {

struct NameCode {
    const char* name;
    int code;
};

// The flag must suit the table: true for tables whose names are marked with QT_TR_NOOP, false for
// those compared as written.
template<size_t N>
int codeOf(const QString& text, const NameCode (&table)[N], bool translated)
{
    for (const NameCode& entry : table) {
        // The translation is looked up at every comparison, so a newly installed translator counts
        // from the next call on. The text must then equal the translated name.
        const QString name = translated ? QObject::tr(entry.name) : QString::fromLatin1(entry.name);
        if (text == name)
            return entry.code;
    }
    return -1;
}

// Gives the untranslated literal, leaving the choice to translate to the caller. nullptr marks a
// code outside the table, and callers must test for it before building a string.
template<size_t N>
const char* nameOf(int code, const NameCode (&table)[N])
{
    for (const NameCode& entry : table) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

// QT_TR_NOOP marks a name for the translation tools and leaves the literal unchanged, so the table
// can be constant and set up before any translator exists. The translation itself happens at
// lookup.
const NameCode cardTypes[] = {
    { QT_TR_NOOP("CardInput"), CardInput },
    { QT_TR_NOOP("CardOutput"), CardOutput },
    { QT_TR_NOOP("CardClock"), CardClock },
    { QT_TR_NOOP("CardBM"), CardBM },
    { QT_TR_NOOP("CardDistrib"), CardDistrib },
    { QT_TR_NOOP("CardGNSS"), CardGNSS },
};

const NameCode userLevels[] = {
    { QT_TR_NOOP("User"), UserLevelUser },
    { QT_TR_NOOP("Administrator"), UserLevelAdministrator },
    { QT_TR_NOOP("Security"), UserLevelSecurity },
};

const NameCode alarmLevels[] = {
    { QT_TR_NOOP("CRITICAL"), static_cast<int>(AlarmLevel::Critical) },
    { QT_TR_NOOP("MAJOR"), static_cast<int>(AlarmLevel::Major) },
    { QT_TR_NOOP("MINOR"), static_cast<int>(AlarmLevel::Minor) },
    { QT_TR_NOOP("NOT_ALARM"), static_cast<int>(AlarmLevel::NotAlarm) },
};

const NameCode ledColors[] = {
    { "OFF", LedOff },
    { "GREEN", LedGreen },
    { "RED", LedRed },
    { "YELLOW", LedYellow },
    { "GREEN_BLINK", LedGreenBlink },
    { "RED_BLINK", LedRedBlink },
    { "YELLOW_BLINK", LedYellowBlink },
};

// "Slave" is 7 here but 0 in ptpModes, so the two tables cannot stand in for each other.
const NameCode ptpClocks[] = {
    { QT_TR_NOOP("MasterInternal"), 1 },
    { QT_TR_NOOP("MasterGnss"), 2 },
    { QT_TR_NOOP("MasterSlave"), 3 },
    { QT_TR_NOOP("Slave"), 7 },
};
const NameCode txModes[] = {
    { QT_TR_NOOP("Unicast"), 0 },
    { QT_TR_NOOP("Multicast"), 1 },
    { QT_TR_NOOP("Mixed"), 2 },
};
const NameCode wayModes[] = {
    { QT_TR_NOOP("OneWay"), 0 },
    { QT_TR_NOOP("TwoWay"), 1 },
};
// The codes have a gap (0, then 3), so they cannot serve as table indexes.
const NameCode syncModes[] = {
    { QT_TR_NOOP("OneStep"), 0 },
    { QT_TR_NOOP("TwoStep"), 3 },
};
const NameCode delayMechanisms[] = {
    { QT_TR_NOOP("E2E"), 0 },
    { QT_TR_NOOP("P2P"), 1 },
};
const NameCode protocols[] = {
    { QT_TR_NOOP("L2MCast1"), 0 },
    { QT_TR_NOOP("L2MCast2"), 1 },
    { QT_TR_NOOP("Ipv4"), 2 },
    { QT_TR_NOOP("Ipv6"), 3 },
};
const NameCode ptpModes[] = {
    { QT_TR_NOOP("Master"), 1 },
    { QT_TR_NOOP("Slave"), 0 },
};
const NameCode portSpeeds[] = {
    { QT_TR_NOOP("Auto"), 0 },
    { QT_TR_NOOP("1000M"), 1 },
    { QT_TR_NOOP("100M"), 2 },
    { QT_TR_NOOP("10M"), 4 },
};
const NameCode smaModes[] = {
    { "workMode", 0 },
    { "ppsAnt", 1 },
    { "ppsInp", 2 },
    { "ppsPtp1", 3 },
    { "ppsPtp2", 4 },
};
const NameCode advSetModes[] = {
    { "Off", 0 },
    { "Accum", 1 },
    { "FixPnt", 2 },
};
const NameCode coordSystems[] = {
    { "LatLonAlt", 1 },
    { "XYZ", 0 },
};

// Card kind by hardware identifier 0..14.
const int hwIdCardTypes[15] = {
    CardInput, CardGNSS, CardClock, CardNone, CardOutput, CardDistrib,
    CardNone, CardNone, CardNone, CardNone, CardNone, CardNone, CardNone, CardNone,
    CardBM,
};

} // namespace

int stringToCardType(const QString& name) { return codeOf(name, cardTypes, true); }
int stringToUserLevel(const QString& name) { return codeOf(name, userLevels, true); }
int stringToAlarmLevel(const QString& name) { return codeOf(name, alarmLevels, true); }
int stringToPtpClock(const QString& name) { return codeOf(name, ptpClocks, true); }
int stringToTxMode(const QString& name) { return codeOf(name, txModes, true); }
int stringToWayMode(const QString& name) { return codeOf(name, wayModes, true); }
int stringToSyncMode(const QString& name) { return codeOf(name, syncModes, true); }
int stringToDelayMechanism(const QString& name) { return codeOf(name, delayMechanisms, true); }
int stringToProtocol(const QString& name) { return codeOf(name, protocols, true); }
int stringToPtpMode(const QString& name) { return codeOf(name, ptpModes, true); }
int stringToPortSpeed(const QString& name) { return codeOf(name, portSpeeds, true); }
int stringToSmaMode(const QString& name) { return codeOf(name, smaModes, false); }
int stringToAdvSetMode(const QString& name) { return codeOf(name, advSetModes, false); }
int stringToCoordSys(const QString& name) { return codeOf(name, coordSystems, false); }

// CardNone and CardUnknown are not in the table and give the empty text.
QString cardTypeRawName(int type)
{
    const char* name = nameOf(type, cardTypes);
    return name ? QString::fromLatin1(name) : QString();
}

QString alarmLevelToString(int level)
{
    const char* name = nameOf(level, alarmLevels);
    return name ? QObject::tr(name) : QString();
}

QString userLevelToString(int level)
{
    const char* name = nameOf(level, userLevels);
    return name ? QObject::tr(name) : QString();
}

QString ledColorToString(int color)
{
    const char* name = nameOf(color, ledColors);
    return name ? QString::fromLatin1(name) : QString();
}

int cardTypeByAddr(int slot)
{
    // Slots outside the rack are refused first, because the range tests below have no lower bound
    // and the final return takes whatever is left.
    if (slot < 0 || slot > BMSlot) {
        zlog() << "cardTypeByAddr slot error" << slot;
        return CardUnknown;
    }
    // The tests run upwards and each relies on those before it, so their order matters. Slot 9
    // fails the limits 3 and 5 and stops at 9 as CardClock; slots 12 to 17 pass every test and end
    // as CardDistrib.
    if (slot <= 3)
        return CardInput;
    if (slot <= 5)
        return CardGNSS;
    if (slot <= 9)
        return CardClock;
    if (slot <= 11)
        return CardOutput;
    if (slot == BMSlot)
        return CardBM;
    return CardDistrib;
}

int cardTypeByHwId(int id)
{
    // The mask brings any int, negative ones included, into 0..255, and the bound then protects
    // the 15-entry array. For example 270 becomes 14 and gives CardBM, while -1 becomes 255 and
    // gives CardNone.
    const quint8 byte = static_cast<quint8>(id & 0xFF);
    return byte < 15 ? hwIdCardTypes[byte] : CardNone;
}
