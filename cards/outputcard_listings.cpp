// The output and distribution card part as text: the parameter listings and the values of the
// current configuration file.

#include "outputcard.h"

#include "cardtypes.h"
#include "converters.h"
#include "listingline.h"
#include "ssmquality.h"
#include "log.h"

namespace {

constexpr bool RO = true;
constexpr bool RW = false;
constexpr int OutputLedCount = 7;
constexpr int ListedPriBypass = 18; // signals 18 and 19 are not listed

// The channel type names of the listings and the configuration file.
QString typName(int typ)
{
    // A code outside 0 to 2 gives empty text, not an error. In the joined type list of the
    // configuration values its place still shows: types 2, 3, 0 come out as "E1", two blanks,
    // "OFF".
    switch (typ) {
    case 0:
        return QStringLiteral("OFF");
    case 1:
        return QStringLiteral("2048KHz");
    case 2:
        return QStringLiteral("E1");
    default:
        return QString();
    }
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Values each followed by one blank: the signal lists keep the last one.
QString spaced(const QVector<int>& values)
{
    QString text;
    for (int v : values)
        text += QString::number(v) + QLatin1Char(' ');
    return text;
}

} // namespace

// The position in the returned list becomes the number in the "led" lines, so reordering entries
// renumbers the LEDs that operators see. A kind that is neither output nor distribution gets an
// empty list and thus no LED lines.
QVector<int> OutputCard::ledList() const
{
    if (cardType == CardDistrib)
        return { cardLed, syncLed, modeLed, redLed1 };
    if (cardType != CardOutput)
        return {};
    // Starting from seven zeros keeps the later positions fixed even when zgLeds holds fewer than
    // two entries: a missing one stays 0 and syncLed is still led3.
    QVector<int> leds(OutputLedCount, 0);
    leds[0] = cardLed;
    for (int i = 0; i < zgLeds.size(); ++i) {
        if (1 + i >= OutputLedCount) {
            zlog() << "OutputCard allLeds error, wrong index!";
            continue;
        }
        leds[1 + i] = zgLeds.at(i);
    }
    // Written after the loop, so positions 3 to 6 hold these four LEDs even if zgLeds had more
    // than two entries.
    leds[3] = syncLed;
    leds[4] = modeLed;
    leds[5] = redLed1;
    leds[6] = redLed2;
    return leds;
}

QStringList OutputCard::getParams(bool verbose) const
{
    // The state tuple is what tells the cache that a kept listing is out of date. A member newly
    // read by buildParams must also join State and listingState(), or the old text stays.
    return listings.get(verbose, listingState(), [&] { return buildParams(verbose); });
}

QStringList OutputCard::buildParams(bool verbose) const
{
    QStringList lines;
    const auto line = [&](const QString& key, const QString& description, const QString& value, bool readOnly) {
        lines << listingLine(key, description, value, readOnly, verbose);
    };
    QStringList holdover;
    QStringList state;
    for (const OutChannel& channel : outChannels) {
        holdover << flag(channel.enableOutAtHoldover);
        state << flag(channel.stateOut);
    }

    line("mode", "ActiveMode", mode ? "Active" : "Passive", RW);
    line("sync", "Synchronization 500Hz Complete", flag(sync), RO);
    line("enableOuts", "Outputs enable", flag(enableOuts), RO);
    // Channel keys count from 1, so index 0 is listed as typ1 and index 19 as typ20; the LED lines
    // below count from 0.
    for (int i = 0; i < outChannels.size(); ++i)
        line("typ" + QString::number(i + 1), "Type of signal out", typName(outChannels.at(i).typ), RW);
    line("enableOutAtHoldover", "Enable Outputs At Holdover", holdover.join(' '), RW);
    line("stateOut", "State of Outputs", state.join(' '), RO);

    if (cardType == CardOutput) {
        QVector<int> bans;
        QVector<int> priorities;
        QVector<int> current;
        QVector<int> homes;
        for (int i = 0; i < outSignals.size(); ++i) {
            const OutSignal& s = outSignals.at(i);
            bans << s.banS;
            // With 20 signals the priBypass line therefore carries 18 values, while banS, priCurrS
            // and homeS carry 20.
            if (i < ListedPriBypass)
                priorities << s.priBypass;
            current << s.priCurrS;
            homes << s.homeS;
        }
        line("ssm", "SSM of signals out", ssmQualityToString(ssm), RW);
        line("ssmAuto", "SSM Auto Mode of signals out", onOff(ssmAuto), RW);
        line("ssmRAI", "SSM bit RAI of signals out", onOff(ssmRAI), RW);
        line("enableSSM", "enable SSM table of signals out", onOff(enableSSM), RW);
        line("enableBypass", "enable Bypass Mode", onOff(enableBypass), RW);
        line("actH", "Home for active", QString::number(actH), RO);
        line("bkpH", "Home for backup", QString::number(bkpH), RO);
        line("banS", "Bans of signals", spaced(bans), RO);
        // These are the priorities held in the signals, not the 10-entry priBypass table, which
        // only the configuration values use.
        line("priBypass", "Bypass mode Priorities of signals", spaced(priorities), RW);
        line("priCurrS", "Current priorities of signals", spaced(current), RO);
        line("homeS", "Homes of signals", spaced(homes), RO);
    }

    if (!verbose) {
        const QVector<int> leds = ledList();
        for (int i = 0; i < leds.size(); ++i)
            lines << QStringLiteral("led") + QString::number(i) + QStringLiteral(", ") + ledColorToString(leds.at(i));
    }
    return lines;
}

QStringList OutputCard::getJSONparams_Current() const
{
    QStringList types;
    QStringList holdover;
    for (const OutChannel& channel : outChannels) {
        types << typName(channel.typ);
        holdover << flag(channel.enableOutAtHoldover);
    }
    // The values carry no keys, so their order is their meaning; these three come first for both
    // kinds.
    QStringList values { mode ? "Active" : "Passive", types.join(' '), holdover.join(' ') };
    if (cardType != CardOutput)
        return values;
    QStringList table;
    for (int v : priBypass)
        table << QString::number(v);
    // Six more values make nine for an output card: five settings, then the whole priority table
    // as one blank-separated string, without the trailing blank that spaced() leaves.
    values << ssmQualityToString(ssm) << onOff(ssmAuto) << onOff(ssmRAI) << onOff(enableSSM) << onOff(enableBypass)
           << table.join(' ');
    return values;
}
