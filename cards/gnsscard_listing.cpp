// The GNSS card's own listings: the parameters of the card, its module, its
// advanced positioning settings and its LEDs, and the antenna monitor.

#include "gnsscard.h"

#include "converters.h"
#include "listingline.h"
#include "ssmquality.h"

#include <QMap>

namespace {

// Formats stored values of the card as lines of key, optional description, value and optional
// access mark. getParams collects its lines in one Lines object, whose verbose choice is fixed at
// the start, while getAntKomParams builds its list through two local lambdas. Codes pass through
// small name tables first, and a code without a name gives an empty value, not a missing line. The
// number of lines from getParams still varies with the channels, receiverSW and verbose.
constexpr int ReceiverWithAdvancedSettings = 29;
// zzz is the milliseconds with leading zeros, here after a colon: 45 ms past 07:08:09 reads
// 07:08:09:045.
const char* const DateTimeFormat = "dd.MM.yyyy HH:mm:ss:zzz";

QString nameOf(const QMap<int, QString>& names, int code)
{
    return names.value(code);
}

QString stateName(int state)
{
    // Codes 4 and 5 have no entry, so such a state is listed with an empty value.
    static const QMap<int, QString> names { { 0, "Warmup" },   { 1, "Freerun" },    { 2, "Tracking" },
                                            { 3, "Holdover" }, { 6, "Adjustment" }, { 255, "Error" } };
    return nameOf(names, state);
}

QString smaModeName(int mode)
{
    // getJSONparams_Current takes the same five names from a table of its own in
    // gnsscard_json.cpp; a change made in one table only would let the listing and the
    // configuration file differ.
    static const QMap<int, QString> names { { 0, "workMode" }, { 1, "ppsAnt" }, { 2, "ppsInp" }, { 3, "ppsPtp1" },
                                            { 4, "ppsPtp2" } };
    return nameOf(names, mode);
}

QString advSetModeName(int mode)
{
    static const QMap<int, QString> names { { 0, "Off" }, { 1, "Accum" }, { 2, "FixPnt" } };
    return nameOf(names, mode);
}

QString statAccName(int status)
{
    // Two codes lie above 255, so the status must arrive uncut: reduced to its low byte, 256 would
    // read as 0, "Off", and 257 as 1, "InProc".
    static const QMap<int, QString> names { { 0, "Off" }, { 1, "InProc" }, { 256, "Done" }, { 257, "Invalid" } };
    return nameOf(names, status);
}

QString flag(bool value)
{
    return value ? QStringLiteral("ON") : QStringLiteral("OFF");
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Every line but the position ones: key, ", ", verbose: description and ", ",
// the value, verbose: the access mark.
class Lines {
public:
    explicit Lines(bool verbose)
        : mVerbose(verbose)
    {
    }
    void add(const QString& key, const QString& description, const QString& value, bool readOnly)
    {
        mLines << listingLine(key, description, value, readOnly, mVerbose);
    }
    void number(const QString& key, const QString& description, qint32 value, bool readOnly)
    {
        mLines << GNSSCard::paramLine(value, key, description, readOnly, mVerbose);
    }
    // "Latitude " and "Longtitude " take the value with no ", " between.
    void position(const QString& key, const QString& description, const QString& value)
    {
        // With the key "latitude" and the value "55.75000 N" the verbose line is "latitude,
        // Latitude 55.75000 N, RO" and the plain one "latitude, 55.75000 N". The blank that ends
        // the description is the only gap before the value.
        QString line = key + QStringLiteral(", ");
        if (mVerbose)
            line += description;
        line += value;
        if (mVerbose)
            line += QStringLiteral(", RO");
        mLines << line;
    }
    void header(const QString& text) { mLines << text; }
    bool verbose() const { return mVerbose; }
    QStringList result() const { return mLines; }

private:
    bool mVerbose;
    QStringList mLines;
};

const bool RO = true;
const bool RW = false;

} // namespace

// Also the first value of getJSONparams_Current, so its wording reaches the configuration file
// too. Mode 1 with manualChannel 2 gives "MANUAL-2".
QString GNSSCard::modeText() const
{
    switch (mode) {
    case 0:
        return QStringLiteral("AUTO");
    case 1:
        return QStringLiteral("MANUAL-") + QString::number(manualChannel);
    default:
        return QString();
    }
}

QStringList GNSSCard::getParams(bool verbose) const
{
    Lines out(verbose);
    out.add("mode", "GNSS Mode", modeText(), RW);
    out.add("state", "GNSS State", stateName(state), RO);
    out.number("actC", "Active channel number", actC, RO);
    out.add("measMode", "Measurment Mode", flag(measMode), RW);
    out.number("wtBan", "measBanWaitTime", wtBan, RW);
    out.add("banFPGA", "banFromFPGA", flag(banFPGA), RO);
    // Keys count from 1 and the index from 0, so channel 0 gives wtRT1. Each property has its own
    // loop, which groups the lines by property, not by channel.
    for (int i = 0; i < channels.size(); ++i) {
        const QString n = QString::number(i + 1);
        out.number("wtRT" + n, "waitToRestoreTime_" + n, channels.at(i).wtRT, RW);
    }
    for (int i = 0; i < channels.size(); ++i) {
        const QString n = QString::number(i + 1);
        out.add("power" + n, "Power_Inp" + n, flag(channels.at(i).power), RW);
    }
    for (int i = 0; i < channels.size(); ++i) {
        const QString n = QString::number(i + 1);
        out.add("state" + n, "State_Inp" + n, flag(channels.at(i).state), RO);
    }
    QString priT, priCurr, clkClass;
    for (const GnssChannel& channel : channels) {
        // Each number brings its own blank, so 1, 2 and 3 give "1 2 3 " with one left at the end,
        // unlike perChannel in the configuration lists.
        priT += QString::number(channel.priT) + QLatin1Char(' ');
        priCurr += QString::number(channel.priCurr) + QLatin1Char(' ');
        clkClass += QString::number(channel.clkClass) + QLatin1Char(' ');
    }
    out.add("priT", "Channels priorities", priT, RW);
    out.add("priCurr", "Current Priorites", priCurr, RO);
    out.add("clkClass", "Channels Clock Class", clkClass, RW);
    out.add("ssm", "SSM of signals", ssmQualityToString(ssm), RO);
    out.add("SMAmode", "SMA 1PPS mode", smaModeName(SMAmode), RW);
    out.number("offsetTIE", "TIE Offset", offsetTIE, RW);
    out.add("enableSSM", "SSM Enable", flag(enableSSM), RW);

    const GnssModule& m = module;
    out.header("GNSS Module params:");
    out.add("pdop", "PDOP coef", fixed(m.pdop, 2), RO);
    out.add("pdopMask", "PDOP mask", fixed(m.pdopMask, 1), RW);
    out.number("measDataValid", "MeasurmentsDataValididty", m.measDataValid, RO);
    out.add("dateTime", "DateTime", m.dateTime.toString(QLatin1String(DateTimeFormat)), RO);
    out.number("antennaCableDelay", "AntennaCableDelay", m.antennaCableDelay, RW);
    // Latitude knows only codes 0 and 2, longitude 1 and 3. With another code the letter is
    // missing and the value ends in the blank put before it.
    const QString north = m.latHemisphere == 0 ? "N" : m.latHemisphere == 2 ? "S" : "";
    const QString west = m.lonHemisphere == 1 ? "W" : m.lonHemisphere == 3 ? "E" : "";
    out.position("latitude", "Latitude ", fixed(m.latitude, 5) + QLatin1Char(' ') + north);
    out.position("longtitude", "Longtitude ", fixed(m.longtitude, 5) + QLatin1Char(' ') + west);
    out.add("altitude", "Altitude", fixed(m.altitude, 1), RO);
    out.number("satTrCount", "satelliteTractionCount", m.satTrCount, RO);
    out.number("SNR", "SNR satellites", m.SNR, RW);
    out.number("SNRmask", "SNR mask", m.SNRmask, RW);
    out.number("elevationMask", "ElevationMask", m.elevationMask, RW);
    out.number("stateTimerCounter", "StateTimerCounter", m.stateTimerCounter, RO);
    out.number("refNumber", "Reference Number", m.refNumber, RO);
    QString systems;
    selectedSystems(systems);
    out.add("selSys", "Selected Systems", systems, RW);
    out.number("countGPS", "count GPS", m.countGPS, RO);
    out.number("countGlonass", "count Glonass", m.countGlonass, RO);
    out.number("countBeiDou", "count BeiDou", m.countBeiDou, RO);
    out.number("countGalileo", "count Galileo", m.countGalileo, RO);

    // For another receiverSW value the header and its lines are left out and the LED lines move
    // up, so a line's position does not identify it.
    if (receiverSW == ReceiverWithAdvancedSettings) {
        out.header("Advanced Settings:");
        out.add("AdvSetMode", "Advansed Settings Mode", advSetModeName(m.AdvSetMode), RW);
        out.add("CoordSys", "Coordinate System", m.CoordSys ? "LatLonAlt" : "XYZ", RW);
        out.add("AltInval", "Altitude Invalid", flag(m.AltInval), RW);
        out.number("XLatFix", "X Or Latitude", m.XLatFix, RW);
        out.number("YLongFix", "Y Or Longtitude", m.YLongFix, RW);
        out.number("ZAltFix", "Z Or Altitude", m.ZAltFix, RW);
        out.number("precFP", "Precision Fixed Position", m.precFP, RW);
        out.number("minTAcc", "Min Time Accumulation", m.minTAcc, RW);
        out.number("limLocPrec", "Limit Location Precision", m.limLocPrec, RW);
        out.number("timeAcc", "Time Accumulation", m.timeAcc, RO);
        out.add("statAcc", "Status Accumulation", statAccName(m.statAcc), RO);
        out.number("X_Lat", "X Or Latitude", m.X_Lat, RO);
        out.number("Y_Long", "Y Or Longtitude", m.Y_Long, RO);
        out.number("Z_Alt", "Z Or Alttitude", m.Z_Alt, RO);
        out.number("averVal", "Average Value", m.averVal, RO);
    }

    QStringList lines = out.result();
    if (!verbose) {
        // The number in a key is the place in this joined list. The last entry is labelled led7
        // only when ledsChannels and ledsAux hold six entries together; with five it would be
        // led6.
        const QVector<int> leds = QVector<int> { led0 } + ledsChannels + ledsAux + QVector<int> { led7 };
        for (int i = 0; i < leds.size(); ++i)
            lines << QStringLiteral("led%1, ").arg(i) + ledColorToString(leds.at(i));
    }
    return lines;
}

QStringList GNSSCard::getAntKomParams(bool verbose) const
{
    QStringList out;
    // The key doubles as the description, so a verbose line is given it twice. The lambda holds
    // out and verbose by reference and must not outlive this call.
    const auto number = [&](const char* key, qint32 value, bool readOnly) {
        out << paramLine(value, key, key, readOnly, verbose);
    };
    const auto onOff = [&](const char* key, bool value, bool readOnly) {
        out << listingLine(key, key, flag(value), readOnly, verbose);
    };
    // parseAntKom sets this for every frame it does not refuse, even one whose sub-message carries
    // no values it stores, so ON does not mean that the values below have arrived.
    onOff("antKomConnect", antKomConnect, RO);
    number("thrGlonass", thrGlonass, RW);
    number("thrGPS", thrGPS, RW);
    onOff("antKomEnable", antKomEnable, RW);
    onOff("NoiseThrBan", NoiseThrBan, RW);
    number("pkgVersion", pkgVersion, RO);
    // parseAntKom reads this word as unsigned 32 bits. It bypasses the lambda above, whose qint32
    // parameter would turn 0x80000000 into -2147483648.
    out << paramLine(diagWord, QStringLiteral("diagWord"), QStringLiteral("diagWord"), RO, verbose);
    // The noise and power values come from sub-message 2, the thresholds and switches from 0,
    // pkgVersion and diagWord from 1. One listing can therefore mix values from frames received at
    // different times.
    number("numNoiseGlonass", numNoiseGlonass, RO);
    number("numNoiseGPS", numNoiseGPS, RO);
    number("pwrNoiseGlonass", pwrNoiseGlonass, RO);
    number("pwrNoiseGPS", pwrNoiseGPS, RO);
    number("pwrNoiseCommon", pwrNoiseCommon, RO);
    number("pwrCompGlonass", pwrCompGlonass, RO);
    number("pwrCompGPS", pwrCompGPS, RO);
    return out;
}
