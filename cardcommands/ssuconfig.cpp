/*
 * Turns the text of the card configuration into one CommonCardData record per described slot.
 * cardsconfig::parse walks the text and hands each element's slot, kind, serial number and JSON
 * object to the lambda in read, which fills a fresh record with the reader for that kind and
 * stores it. The readers share nothing but the KeyReader, so a wrong value costs a trace line and
 * a fallback, not the rest of the record. Clearing the store is the job of load alone; read called
 * directly merges into what is there.
 */
#include "ssuconfig.h"

#include "cardtypes.h"
#include "commoncarddata.h"
#include "configconverters.h"
#include "configkeys.h"
#include "gnssconfigreader.h"
#include "slotsmodel.h"

#include <QJsonValue>
#include <QStringList>


namespace ssuconfig {

namespace {

using configkeys::KeyReader;

// The key "typ" is also used by output and distribution cards, but here its words go through
// stringToSignalType instead of stringToOutType, so the readers cannot share that line.
void readInput(const KeyReader& keys, InputConfig& cfg)
{
    keys.list("ssm", cfg.ssm, stringToSsm);
    keys.list("STS", cfg.STS, stringToStsThreshold);
    keys.list("typ", cfg.typ, stringToSignalType);
    keys.integers("wtRT", cfg.wtRT);
    keys.integers("Elsb", cfg.Elsb);
    keys.list("ssmB", cfg.ssmB, stringToSaBit);
}

// The mode texts are compared case-sensitively. The stored gmode is 0 for automatic, 1 for manual,
// 2 for forced holdover and -1 for any other text; manualChannel is -1 except in manual mode.
void readClock(const KeyReader& keys, ClockConfig& cfg)
{
    const QString mode = keys.text("gmode");
    if (mode == QLatin1String("AUTO")) {
        cfg.gmode = 0;
        cfg.manualChannel = -1;
    } else if (mode == QLatin1String("FORCE_HOLDOVER")) {
        cfg.gmode = 2;
        cfg.manualChannel = -1;
    } else if (mode.contains(QLatin1String("MANUAL"))) {
        // The channel follows the first "-"; without one the whole text is read.
        cfg.gmode = 1;
        const int dash = mode.indexOf(QLatin1Char('-'));
        bool ok = false;
        // "MANUAL-3" gives channel 3. "MANUAL" and "MANUAL-x" do not convert, so they write the
        // trace line and fall back to channel 0, still in manual mode.
        const int channel = (dash < 0 ? mode : mode.mid(dash + 1)).toInt(&ok, 10);
        if (!ok)
            keys.emitLine(QStringLiteral("JSON config error. Wrong gmode value ") + mode);
        cfg.manualChannel = ok ? channel : 0;
    } else {
        cfg.gmode = -1;
        cfg.manualChannel = -1;
    }

    keys.integers("priT", cfg.priT);
    cfg.enableSSM = keys.onFlag("enableSSM");

    const QString type = keys.text("typeUSS");
    if (type == QLatin1String("SSU_A")) {
        cfg.typeUSS = 4;
    } else if (type == QLatin1String("SSU_B")) {
        cfg.typeUSS = 8;
    } else {
        // Unlike an unknown gmode, an unknown type is reported. The card's record is stored all
        // the same, with -1 here.
        cfg.typeUSS = -1;
        keys.emitLine(QStringLiteral("Config JSON error! Wrong slot typeUss ") + type);
    }
}

// Only the exact word "Active" counts; any other text, the empty one included, makes the card
// inactive.
bool activeMode(const KeyReader& keys) { return keys.text("mode") == QLatin1String("Active"); }

void readOutput(const KeyReader& keys, OutputConfig& cfg)
{
    cfg.mode = activeMode(keys);
    keys.list("typ", cfg.typ, stringToOutType);
    keys.integers("priBypass", cfg.priBypass, "readJSONconfig error, OutputCard priBypass");
    keys.integers("enableOutAtHoldover", cfg.enableOutAtHoldover,
                  "readJSONconfig error, OutputCard enableOutAtHoldover");
    // A single word for the whole card, where an input card reads "ssm" as a list.
    cfg.ssm = stringToSsm(keys.text("ssm"));
    cfg.ssmAuto = keys.onFlag("ssmAuto");
    cfg.ssmRAI = keys.onFlag("ssmRAI");
    cfg.enableSSM = keys.onFlag("enableSSM");
    cfg.enableBypass = keys.onFlag("enableBypass");
}

void readDistrib(const KeyReader& keys, DistribConfig& cfg)
{
    cfg.mode = activeMode(keys);
    keys.list("typ", cfg.typ, stringToOutType);
    keys.integers("enableOutAtHoldover", cfg.enableOutAtHoldover,
                  "readJSONconfig error, CardDistrib enableOutAtHoldover");
}

} // namespace

void read(const QString& text, SlotsModel& store, const TraceSink& trace)
{
    cardsconfig::parse(text, trace,
                       [&store, &trace](int slot, int cardType, const QString& serialNum, const QJsonObject& object) {
                           // Starting from a new record means that a key left out gives the
                           // default and not the slot's earlier setting.
                           CommonCardData record;
                           record.slot = slot;
                           record.cardType = cardType;
                           record.serialNum = serialNum;
                           const KeyReader keys(object, trace);
                           switch (cardType) {
                           case CardInput:
                               readInput(keys, record.input);
                               break;
                           case CardClock:
                               readClock(keys, record.clock);
                               break;
                           case CardOutput:
                               readOutput(keys, record.output);
                               break;
                           case CardDistrib:
                               readDistrib(keys, record.distrib);
                               break;
                           case CardGNSS:
                               gnssconfig::read(object, record.gnss, trace);
                               break;
                           default:
                               // Returning before the store call leaves any record the slot
                               // already has untouched.
                               return; // no keys of its own, or not read yet
                           }
                           store.setCardData(slot, record);
                       });
}

bool load(const QString& path, SlotsModel& store, const TraceSink& trace)
{
    // Clearing comes before the file is opened, so a false result means a store of defaults, not
    // an unchanged one.
    store.clearCardData();
    QString text;
    if (!cardsconfig::readFile(path, text))
        return false;
    read(text, store, trace);
    return true;
}

} // namespace ssuconfig
