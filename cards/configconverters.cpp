/*
 * Looks configuration words up in constant word and code tables with a linear search that gives
 * the code of the first match, or -1. Five converters compare the whole text through wordCode and
 * differ in table and case rule. stringToMeasType instead searches for translated words inside the
 * text, and slotFromString parses digits without a table.
 */
#include "configconverters.h"

#include "log.h"

#include <QObject>

namespace {

struct WordCode {
    const char* word;
    int code;
};

template<size_t N>
int wordCode(const QString& text, const WordCode (&table)[N], Qt::CaseSensitivity cs)
{
    for (const WordCode& entry : table) {
        if (text.compare(QLatin1String(entry.word), cs) == 0)
            return entry.code;
    }
    return -1;
}

const WordCode measTypes[] = {
    { QT_TR_NOOP("TDEV"), 0 },
    { QT_TR_NOOP("MTIE"), 1 },
    { QT_TR_NOOP("df_F"), 2 },
};
const WordCode ssmWords[] = {
    { "NONE", 0 }, { "PRC", 2 }, { "SSU_T", 4 }, { "SSU_L", 8 }, { "SEC", 11 }, { "DNU", 15 },
};
const WordCode stsThresholds[] = {
    { "NONE", 0 }, { "LOW", 1 }, { "HIGH", 2 },
};
const WordCode signalTypes[] = {
    { "OFF", 0 }, { "1Mhz", 1 }, { "2048Khz", 2 }, { "5Mhz", 3 }, { "10Mhz", 4 }, { "E1", 5 }, { "AUTO", 6 },
};
const WordCode outTypes[] = {
    { "OFF", 0 }, { "2048Khz", 1 }, { "E1", 2 },
};
const WordCode saBits[] = {
    { "sa4", 0 }, { "sa5", 1 }, { "sa6", 2 }, { "sa7", 3 }, { "sa8", 4 },
};

} // namespace

int stringToMeasType(const QString& text)
{
    // The words pass through QObject::tr, so with a translator installed the text must contain the
    // translated word. Table order decides when several occur: untranslated, "MTIE TDEV" gives 0,
    // not 1.
    for (const WordCode& entry : measTypes) {
        if (text.contains(QObject::tr(entry.word), Qt::CaseInsensitive))
            return entry.code;
    }
    return -1;
}

int stringToSsm(const QString& text) { return wordCode(text, ssmWords, Qt::CaseSensitive); }
int stringToStsThreshold(const QString& text) { return wordCode(text, stsThresholds, Qt::CaseSensitive); }
int stringToSignalType(const QString& text) { return wordCode(text, signalTypes, Qt::CaseInsensitive); }
int stringToOutType(const QString& text) { return wordCode(text, outTypes, Qt::CaseInsensitive); }
int stringToSaBit(const QString& text) { return wordCode(text, saBits, Qt::CaseSensitive); }

int slotFromString(const QString& text)
{
    if (text.size() != 3)
        return -1;
    bool ok = false;
    // The fixed base 10 keeps a leading zero from meaning octal: "A08" gives 8.
    const int slot = text.mid(1, 2).toInt(&ok, 10);
    if (!ok) {
        zlog() << "Error, wrong slot string" << text;
        return -1;
    }
    return slot;
}
