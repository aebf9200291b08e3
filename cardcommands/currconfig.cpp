/*
 * Builds a JSON document from the value lists the cards hand out and saves it. The cards supply
 * bare values and this code supplies the names, so the two are joined purely by position, with the
 * length as the only check. build makes one object per fitting card and, for a GNSS card, lets
 * addGnssObjects nest the module, port and network objects inside it. write is separate and takes
 * any finished array, so a failed save does not touch the document.
 */
#include "currconfig.h"

#include "card.h"
#include "cardtypes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

namespace currconfig {

namespace {

// The order of names here must follow the order in which getJSONparams_Current returns the values
// of that kind of card. Only the count is compared, so two names swapped would put values under
// the wrong keys without an error line.
const QStringList KeysInput { "slot", "cardType", "serialNum", "typ", "STS", "ssm", "wtRT", "Elsb", "ssmB" };
const QStringList KeysClock { "slot", "cardType", "serialNum", "gmode", "priT", "enableSSM", "typeUSS" };
const QStringList KeysOutput { "slot",          "cardType", "serialNum", "mode",       "typ",          "enableOutAtHoldover",
                               "ssm",           "ssmAuto",  "ssmRAI",    "enableSSM",  "enableBypass", "priBypass" };
const QStringList KeysDistrib { "slot", "cardType", "serialNum", "mode", "typ", "enableOutAtHoldover" };
const QStringList KeysGnss { "slot",  "cardType", "serialNum", "mode",    "measMode",  "wtBan",    "wtRT",
                             "power", "priT",     "clkClass",  "SMAmode", "offsetTIE", "enableSSM" };
const QStringList KeysGnssModule { "pdopMask", "antennaCableDelay", "SNR", "SNRmask", "elevationMask", "selSys" };
const QStringList KeysGnssAdvSet { "AdvSetMode", "CoordSys", "AltInval",  "XLatFix",   "YLongFix",
                                   "ZAltFix",    "precFP",   "minTAcc",   "limLocPrec" };
const QStringList KeysGnssPort { "speedSet", "mtu", "syncE", "qlMode", "ptpClock", "macAddress" };
const QStringList KeysNet { "valid", "ip4", "mask", "gateway", "ToS" };
const QStringList KeysNtp { "valid", "stratum", "serverRefId" };
const QStringList KeysPtp { "valid",           "txMode",         "wayMode",         "syncMode",      "delayMechanism",
                            "domainNumber",    "protocol",       "ptpMode",         "clockId",       "announceTimeout",
                            "syncInterval",    "delayRequest",   "pDelayRequest",   "priority1",     "priority2",
                            "clockClass",      "remoteMasterAddress", "enableRemoteMAC", "remoteMasterMAC" };
// Index 0, 1 and 2 mean the same group here, in netKeys and in the group argument of
// getJSONparams_NetConfig. A change to one order has to be made in all three.
const char* const NetGroups[] = { "NET", "NTP", "PTP" };

// The pointer refers to a list at file scope, so the caller may keep it across cards. nullptr
// means the kind has no list of its own.
const QStringList* keysOfKind(int type)
{
    switch (type) {
    case CardInput:
        return &KeysInput;
    case CardClock:
        return &KeysClock;
    case CardOutput:
        return &KeysOutput;
    case CardDistrib:
        return &KeysDistrib;
    case CardGNSS:
        return &KeysGnss;
    default:
        return nullptr;
    }
}

// The names are only text for the log. Eight values against nine keys read "Error, lParams.size !=
// keysCurrent.size: 8 != 9".
QString sizeError(const char* values, const char* keys, int valueCount, int keyCount)
{
    return QStringLiteral("Error, %1.size != %2.size: %3 != %4")
        .arg(QLatin1String(values), QLatin1String(keys))
        .arg(valueCount)
        .arg(keyCount);
}

// Key i to value i; empty when the lengths differ, with the debug line.
QJsonObject pairUp(const QStringList& keys, const QStringList& values, const char* valuesName,
                   const char* keysName, const TraceSink& trace)
{
    QJsonObject object;
    // The lengths are compared before any pairing, so a list of the wrong length yields no partial
    // object.
    if (values.size() != keys.size()) {
        trace(sizeError(valuesName, keysName, values.size(), keys.size()));
        return object;
    }
    for (int i = 0; i < keys.size(); ++i)
        object.insert(keys.at(i), values.at(i));
    return object;
}

void addGnssObjects(const GNSSCard& gnss, QJsonObject& object, const TraceSink& trace)
{
    // The result is inserted even when it is empty, so a mismatch in one part costs neither the
    // key nor the rest of the card.
    object.insert("GNSSmodule", pairUp(KeysGnssModule, gnss.getJSONparams_GnssModule(), "lPars_GnModule",
                                       "keysGnssModule", trace));
    object.insert("AdvancedSet", pairUp(KeysGnssAdvSet, gnss.getJSONparams_GnssAdvSet(), "lPars_GnAdvSet",
                                        "keysGnssAdvSet", trace));
    const QStringList* netKeys[] = { &KeysNet, &KeysNtp, &KeysPtp };
    for (int port = 0; port < GnssPortCount; ++port) {
        QJsonObject portObject = pairUp(KeysGnssPort, gnss.getJSONparams_GNSSport(port), "lPars_GNSSport",
                                        "keysGnssPort", trace);
        QJsonArray netConfigs;
        for (int number = 0; number < GnssNetConfigCount; ++number) {
            QJsonObject config;
            // The number is written as a string like the other leaves, and it equals the position
            // in the array.
            config.insert("number", QString::number(number));
            // Each group is paired on its own, so a NET list that does not fit leaves NTP and PTP
            // filled. The mismatch line is written again for each configuration it concerns.
            for (int group = 0; group < 3; ++group)
                config.insert(NetGroups[group],
                              pairUp(*netKeys[group], gnss.getJSONparams_NetConfig(port, group, number),
                                     "lPars_NetConf", "keysNetConf_curr", trace));
            netConfigs.append(config);
        }
        // The port object must be complete before it goes into `object`: insert stores the value
        // as it is then, and later changes to portObject would not reach the document.
        portObject.insert("NetConfigs", netConfigs);
        object.insert(QStringLiteral("GNSSport") + QString::number(port), portObject);
    }
}

} // namespace

QJsonArray build(const QVector<Card>& cards, const TraceSink& trace)
{
    QJsonArray document;
    const QStringList* keys = &KeysInput;
    for (const Card& card : cards) {
        // An absent card is passed over before its type is looked at, so it does not affect the
        // key list used for the next one.
        if (!card.present)
            continue;
        // `keys` lives outside the loop and changes only for a kind with its own list. After a
        // clock card, a card of another kind is written under the seven clock names if it returns
        // seven values, and left out otherwise. The list changes even when the card that brought
        // it is then left out.
        if (const QStringList* own = keysOfKind(card.type))
            keys = own;
        const QStringList values = card.getJSONparams_Current();
        if (values.size() != keys->size()) {
            trace(sizeError("lParams", "keysCurrent", values.size(), keys->size()));
            continue;
        }
        QJsonObject object;
        // QJsonObject keeps its members sorted by key, so the order in the file is not the order
        // of the list.
        for (int i = 0; i < keys->size(); ++i)
            object.insert(keys->at(i), values.at(i));
        // Reached only when the card's main list fitted; otherwise its GNSS objects are not built
        // either.
        if (card.type == CardGNSS)
            addGnssObjects(card.gnssPart, object, trace);
        document.append(object);
    }
    return document;
}

bool write(const QString& path, const QJsonArray& document, const TraceSink& trace)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        trace(QStringLiteral("JSON file write open error! ") + path);
        return false;
    }
    // An empty document is still written, as an empty array, and replaces the previous file.
    const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // commit does the rename and is reached only when the full text was accepted. A short write,
    // or the -1 of a failed one, ends the condition first, so a truncated text cannot replace the
    // old file.
    if (file.write(text) != text.size() || !file.commit()) {
        // An unfinished QSaveFile removes its temporary file: the previous
        // file stays as it was.
        trace(QStringLiteral("JSON file write error! ") + path + QStringLiteral(", ") + file.errorString());
        return false;
    }
    return true;
}

} // namespace currconfig
