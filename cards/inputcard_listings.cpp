// The input card part as text: the parameter listing and the values of the
// current configuration file.

#include "inputcard.h"

#include "cardtypes.h"
#include "converters.h"
#include "listingline.h"
#include "log.h"
#include "ssmquality.h"

#include <functional>

namespace {

constexpr int AllLeds = 6; // led0, the four inputs, led5

// Level 255 becomes "OFF"; the levels 0-3 are shown as digits.
QString sensibilityText(int level)
{
    return level == SensibilityOff ? QStringLiteral("OFF") : QString::number(level);
}

using ValueText = std::function<QString(const InputChannel&)>;

} // namespace

// parseStat1 skips type code 7, so the codes it stores all have a name here. The empty text is for
// values set some other way.
QString InputCard::typeName(int typ)
{
    switch (typ) {
    case InputOff:
        return QStringLiteral("OFF");
    case Input1Mhz:
        return QStringLiteral("1Mhz");
    case Input2048Khz:
        return QStringLiteral("2048Khz");
    case Input5Mhz:
        return QStringLiteral("5Mhz");
    case Input10Mhz:
        return QStringLiteral("10Mhz");
    case InputE1:
        return QStringLiteral("E1");
    case InputAuto:
        return QStringLiteral("AUTO");
    default:
        return QString();
    }
}

// Takes the stored InputThreshold, not the code of the 44h reply, where the two are swapped: a
// received 1 is stored as ThresholdHigh, value 2, and shown as "HIGH".
QString InputCard::thresholdName(int sts)
{
    switch (sts) {
    case ThresholdNone:
    case 3:
        return QStringLiteral("NONE");
    case ThresholdLow:
        return QStringLiteral("LOW");
    case ThresholdHigh:
        return QStringLiteral("HIGH");
    default:
        return QString();
    }
}

// The code counts from sa4: 0 gives "sa4" and 4 gives "sa8".
QString InputCard::ssmBitName(int ssmB)
{
    if (ssmB < 0 || ssmB > 4)
        return QString();
    return QStringLiteral("sa") + QString::number(ssmB + 4);
}

// The lambda runs only when the state differs from the one kept for this verbosity. Any new member
// that buildParams reads must therefore join listingState, or a stale listing would be returned.
QStringList InputCard::getParams(bool verbose) const
{
    return listings.get(verbose, listingState(), [&] { return buildParams(verbose); });
}

// With four inputs the short form has 1 + 6*4 + 4 + 4 + 6 = 39 lines: master mode, common groups,
// Elsb, ssmB and LEDs. The verbose form has 1 + 6*4 + 5*4 + 4 = 49, with sensibilities instead of
// Elsb and no LEDs.
QStringList InputCard::buildParams(bool verbose) const
{
    // One parameter that every input has. The key and the description are stems to which the input
    // number is added, and `value` picks the text out of a channel.
    struct Group {
        const char* key;
        const char* description;
        bool readOnly;
        ValueText value;
    };
    const ValueText typ = [](const InputChannel& ch) { return typeName(ch.typ); };
    const ValueText sts = [](const InputChannel& ch) { return thresholdName(ch.STS); };
    const ValueText ssm = [](const InputChannel& ch) { return ssmQualityToString(ch.ssm); };
    const ValueText wtRT = [](const InputChannel& ch) { return QString::number(ch.wtRT); };
    const ValueText sti = [](const InputChannel& ch) { return QString::number(ch.sti); };
    const ValueText meaM = [](const InputChannel& ch) { return onOff(ch.meaM); };
    const ValueText ssmB = [](const InputChannel& ch) { return ssmBitName(ch.ssmB); };

    const Group both[] = {
        { "typ", "Type_Inp", false, typ },
        { "STS", "Stat_Threshold_Inp", false, sts },
        { "ssm", "SSM_Inp", false, ssm },
        { "wtRT", "waitToRestoreTime_Inp", false, wtRT },
        { "sti", "State_Inp", true, sti },
        { "meaM", "Meas_Mode", false, meaM },
    };
    // The first four can read "OFF", because the decoder stores SensibilityOff when their on bit
    // is clear. sbEHDB has no such bit and shows its level.
    const Group sensibilities[] = {
        { "sbATE", "Sensibility_AlarmTransmittingEnd", false,
          [](const InputChannel& ch) { return sensibilityText(ch.sbATE); } },
        { "sbECRC", "Sensibility_ErrorCRC", false, [](const InputChannel& ch) { return sensibilityText(ch.sbECRC); } },
        { "sbEMC", "Sensibility_ErrorMultiCycle", false,
          [](const InputChannel& ch) { return sensibilityText(ch.sbEMC); } },
        { "sbECS", "Sensibility_ErrorCycleSync", false,
          [](const InputChannel& ch) { return sensibilityText(ch.sbECS); } },
        { "sbEHDB", "Sensibility_ErrorHDB3_", false,
          [](const InputChannel& ch) { return sensibilityText(ch.sbEHDB); } },
    };

    QStringList lines;
    // Lists one parameter for all inputs before the next begins: typ1 to typ4, then STS1 to STS4.
    // Inputs are numbered from 1, the vector from 0.
    const auto addGroup = [&](const Group& g) {
        for (int i = 0; i < channels.size(); ++i) {
            const QString n = QString::number(i + 1);
            lines << listingLine(QLatin1String(g.key) + n, QLatin1String(g.description) + n, g.value(channels.at(i)),
                                 g.readOnly, verbose);
        }
    };

    lines << listingLine(QStringLiteral("isMaster"), QStringLiteral("Master Mode"),
                         isMaster ? QStringLiteral("true") : QStringLiteral("false"), true, verbose);
    for (const Group& g : both)
        addGroup(g);
    // Both branches show the same two reported bytes. An Elsb of 5 in the short form appears in
    // the verbose one as sbATE 1, the next three "OFF" and sbEHDB 0.
    if (verbose) {
        for (const Group& g : sensibilities)
            addGroup(g);
    } else {
        for (int i = 0; i < channels.size(); ++i)
            lines << listingLine(QStringLiteral("Elsb") + QString::number(i + 1), QString(),
                                 QString::number(channels.at(i).Elsb), true, false);
    }
    addGroup({ "ssmB", "SSM_Bit", false, ssmB });

    if (!verbose) {
        // Starts with every LED off, so a leds vector with fewer than four entries still gives six
        // lines.
        QVector<int> all(AllLeds, LedOff);
        all[0] = led0;
        for (int i = 0; i < leds.size(); ++i) {
            // Inputs take places 1-4 and place 5 belongs to led5. A fifth entry in leds would land
            // there, so it is logged and left out.
            if (i + 1 >= AllLeds - 1) {
                zlog() << "InputCard allLeds error, wrong index!";
                continue;
            }
            all[i + 1] = leds.at(i);
        }
        all[AllLeds - 1] = led5;
        for (int k = 0; k < AllLeds; ++k)
            lines << listingLine(QStringLiteral("led") + QString::number(k), QString(), ledColorToString(all.at(k)),
                                 true, false);
    }
    return lines;
}

// The six texts are told apart by position only, so their order must stay as it is. Unlike
// getParams, this builds them anew at each call.
QStringList InputCard::getJSONparams_Current() const
{
    const auto join = [this](const ValueText& value) {
        QString text;
        for (const InputChannel& ch : channels)
            text += value(ch) + QLatin1Char(' ');
        // Removes the blank after the last value. With no channels the text is empty and chop
        // leaves it so.
        text.chop(1);
        return text;
    };
    return {
        join([](const InputChannel& ch) { return typeName(ch.typ); }),
        join([](const InputChannel& ch) { return thresholdName(ch.STS); }),
        join([](const InputChannel& ch) { return ssmQualityToString(ch.ssm); }),
        join([](const InputChannel& ch) { return QString::number(ch.wtRT); }),
        join([](const InputChannel& ch) { return QString::number(ch.Elsb); }),
        join([](const InputChannel& ch) { return ssmBitName(ch.ssmB); }),
    };
}
