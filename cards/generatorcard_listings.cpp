// The generator card part as text: the parameter and combiner listings and
// the values of the current configuration file.

#include "generatorcard.h"

#include "converters.h"
#include "listingline.h"
#include "ssmquality.h"

#include <functional>

namespace {

// Code 4 is the only one tested, so an unexpected code reads as SSU_B and the text is never empty.
// The listing and the configuration values both come through here, which keeps their wording the
// same.
QString unitType(int typeUSS)
{
    return typeUSS == 4 ? QStringLiteral("SSU_A") : QStringLiteral("SSU_B");
}

// One value per channel, each followed by a blank.
QString channelTable(const QVector<GenChannel>& channels, const std::function<int(const GenChannel&)>& value)
{
    // The blank after the last value stays: 1, 2 and 3 give "1 2 3 " with a blank at the end. An
    // empty vector gives an empty text.
    QString text;
    for (const GenChannel& ch : channels)
        text += QString::number(value(ch)) + QLatin1Char(' ');
    return text;
}

} // namespace

// The manual channel is read in manual mode only, so its -1 for none does not show in the others;
// in manual mode it would give "MANUAL--1".
QString GeneratorCard::modeText(int mode, int manual)
{
    switch (mode) {
    case GenModeAuto:
        return QStringLiteral("AUTO");
    case GenModeManual:
        return QStringLiteral("MANUAL-") + QString::number(manual);
    case GenModeForceHoldover:
        return QStringLiteral("FORCE_HOLDOVER");
    default:
        return QString();
    }
}

QString GeneratorCard::stateName(int code)
{
    // The codes have gaps: 4 and 5, for example, reach the default and give an empty text.
    switch (code) {
    case GenStateWarmup:
        return QStringLiteral("Warmup");
    case GenStateFreerun:
        return QStringLiteral("Freerun");
    case GenStateTracking:
        return QStringLiteral("Tracking");
    case GenStateHoldover:
        return QStringLiteral("Holdover");
    case GenStateAdjustment:
        return QStringLiteral("Adjustment");
    case GenStateError:
        return QStringLiteral("Error");
    default:
        return QString();
    }
}

QStringList GeneratorCard::getParams(bool verbose) const
{
    // The tuple of current values is the cache's key, and the lambda builds the lines only when
    // the cache asks for them. A field newly shown by buildParams must also join State and
    // listingState(), or a change to it alone would not renew the listing.
    return listings.get(verbose, listingState(), [&] { return buildParams(verbose); });
}

QStringList GeneratorCard::buildParams(bool verbose) const
{
    const auto line = [verbose](const char* key, const char* description, const QString& value, bool readOnly) {
        return listingLine(QLatin1String(key), QLatin1String(description), value, readOnly, verbose);
    };
    QStringList lines {
        line("isMaster", "Master Mode", isMaster ? QStringLiteral("true") : QStringLiteral("false"), true),
        line("gmode", "GeneratorMode", modeText(gmode, manualChannel), false),
        line("state", "GeneratorState", stateName(state), true),
        line("actC", "Active channel number", QString::number(actC), true),
        line("banT", "Channels table of bans", channelTable(channels, [](const GenChannel& c) { return c.banT ? 1 : 0; }),
             true),
        line("priT", "Channels table of priorities", channelTable(channels, [](const GenChannel& c) { return c.priT; }),
             false),
        line("priCurrT", "Channels table of current priorities",
             channelTable(channels, [](const GenChannel& c) { return c.priCurrT; }), true),
        line("ssm", "SSM of signals", ssmQualityToString(ssm), true),
        line("enableSSM", "Enable SSM table", onOff(enableSSM), false),
        line("stateTimerCounter", "State Timer Counter", QString::number(stateTimerCounter), true),
        line("genType", "Generator Type", genType == 0 ? QStringLiteral("quartz") : QStringLiteral("rubidium"), true),
        line("typeUSS", "USS Type", unitType(typeUSS), false),
    };
    // The short form adds the error line and one line per LED to the 12 above: with four LEDs, 12
    // + 1 + 4 = 17. As this branch runs only when verbose is false, the LED lines pass a plain
    // false.
    if (!verbose) {
        lines << line("error", "", QString::number(error), true);
        for (int i = 0; i < leds.size(); ++i)
            lines << listingLine(QStringLiteral("led") + QString::number(i), QString(), ledColorToString(leds.at(i)),
                                 true, false);
    }
    return lines;
}

// Built afresh on each call, with no cache, so the combiner fields need no place in State. The
// 8-bit combState widens to int for stateName, so 255 still matches GenStateError.
QStringList GeneratorCard::getCombinerParams(bool verbose) const
{
    const auto line = [verbose](const char* key, const char* description, const QString& value, bool readOnly) {
        return listingLine(QLatin1String(key), QLatin1String(description), value, readOnly, verbose);
    };
    return {
        line("enableCombiner", "Enable Combiner", onOff(enableCombiner), false),
        line("gnssSlotComb", "Gnss slot Combiner", QString::number(gnssSlotComb), false),
        line("genPllComb", "Generator Pll on Combiner", onOff(genPllComb), true),
        line("actChanComb", "Active channel Combiner", QString::number(actChanComb), true),
        line("currTuneComb", "Current Tune Combiner", QString::number(currTuneComb), true),
        line("combState", "CombinerState", stateName(combState), true),
        line("stateTimerComb", "State Timer Counter Combiner", QString::number(stateTimerComb), true),
    };
}

QStringList GeneratorCard::getJSONparams_Current() const
{
    // This is the card's own ten-entry table, not the priT of each channel that the listing shows.
    // Joining leaves no blank at the end.
    QStringList priorities;
    for (int p : priT)
        priorities << QString::number(p);
    // The texts have no keys, so their order is what identifies them; an unknown mode still fills
    // the first place with an empty text.
    return {
        modeText(gmode, manualChannel),
        priorities.join(QLatin1Char(' ')),
        onOff(enableSSM),
        unitType(typeUSS),
    };
}
