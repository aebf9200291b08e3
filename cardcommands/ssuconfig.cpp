#include "ssuconfig.h"

#include "cardtypes.h"
#include "commoncarddata.h"
#include "configconverters.h"
#include "slotsmodel.h"

#include <QJsonValue>
#include <QStringList>

#include <array>

namespace ssuconfig {

namespace {

// Reads the keys of one card object, writing each key's text and the errors
// to the trace.
class KeyReader {
public:
    KeyReader(const QJsonObject& object, const TraceSink& trace)
        : mObject(object)
        , mTrace(trace)
    {
    }

    // The text of a key, empty when it is missing or not a string; traced
    // before any conversion.
    QString text(const char* key) const
    {
        const QString value = mObject.value(QLatin1String(key)).toString();
        emitLine(QLatin1String(key) + QLatin1Char(' ') + value);
        return value;
    }

    // A decimal 32-bit integer; 0 and the key's error line otherwise.
    qint32 integer(const char* key, const QString& word) const
    {
        bool ok = false;
        const int value = word.toInt(&ok, 10);
        if (ok)
            return value;
        emitLine(QStringLiteral("JSON config error. Wrong ") + QLatin1String(key) + QStringLiteral(" value ") + word);
        return 0;
    }

    bool onFlag(const char* key) const { return text(key) == QLatin1String("ON"); }

    // A list of N words, each converted by `convert`; another word count
    // writes no element (and `countError` with the value, when given).
    template <std::size_t N, typename Convert>
    void list(const char* key, std::array<qint32, N>& out, Convert convert, const char* countError = nullptr) const
    {
        const QString value = text(key);
        const QStringList words = value.split(QLatin1Char(' '));
        if (words.size() != int(N)) {
            if (countError)
                emitLine(QLatin1String(countError) + QLatin1Char(' ') + value);
            return;
        }
        for (std::size_t i = 0; i < N; ++i)
            out[i] = convert(words.at(int(i)));
    }

    template <std::size_t N>
    void integers(const char* key, std::array<qint32, N>& out, const char* countError = nullptr) const
    {
        list(key, out, [this, key](const QString& word) { return integer(key, word); }, countError);
    }

    void emitLine(const QString& line) const
    {
        if (mTrace)
            mTrace(line);
    }

private:
    const QJsonObject& mObject;
    const TraceSink& mTrace;
};

void readInput(const KeyReader& keys, InputConfig& cfg)
{
    keys.list("ssm", cfg.ssm, stringToSsm);
    keys.list("STS", cfg.STS, stringToStsThreshold);
    keys.list("typ", cfg.typ, stringToSignalType);
    keys.integers("wtRT", cfg.wtRT);
    keys.integers("Elsb", cfg.Elsb);
    keys.list("ssmB", cfg.ssmB, stringToSaBit);
}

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
        cfg.typeUSS = -1;
        keys.emitLine(QStringLiteral("Config JSON error! Wrong slot typeUss ") + type);
    }
}

bool activeMode(const KeyReader& keys) { return keys.text("mode") == QLatin1String("Active"); }

void readOutput(const KeyReader& keys, OutputConfig& cfg)
{
    cfg.mode = activeMode(keys);
    keys.list("typ", cfg.typ, stringToOutType);
    keys.integers("priBypass", cfg.priBypass, "readJSONconfig error, OutputCard priBypass");
    keys.integers("enableOutAtHoldover", cfg.enableOutAtHoldover,
                  "readJSONconfig error, OutputCard enableOutAtHoldover");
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
                           default:
                               return; // no keys of its own, or not read yet
                           }
                           store.setCardData(slot, record);
                       });
}

bool load(const QString& path, SlotsModel& store, const TraceSink& trace)
{
    store.clearCardData();
    QString text;
    if (!cardsconfig::readFile(path, text))
        return false;
    read(text, store, trace);
    return true;
}

} // namespace ssuconfig
