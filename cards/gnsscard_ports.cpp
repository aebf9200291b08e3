// The GNSS card's listings of what its detail replies fill: one Ethernet
// port, the statistics and PTP state of a port, and the satellites in view.

#include "gnsscard.h"

#include "gnssstatistics.h"
#include "listingline.h"
#include "log.h"

#include <QMap>

namespace {

// Each listing line carries one of these two flags: RO marks a value as read-only in the listing,
// RW one that can be set.
const bool RO = true;
const bool RW = false;

QString flag(bool value)
{
    return value ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// A code outside the table gives an empty text.
QString nameOf(const QMap<int, QString>& names, int code)
{
    return names.value(code);
}

QString speedCurrName(int code)
{
    // Code 0 reads "NoConnection" here but "Auto" in speedSetName, so the two speeds need a table
    // each. Code 3 is in neither and gives an empty text.
    static const QMap<int, QString> names { { 0, "NoConnection" }, { 1, "1000M" }, { 2, "100M" }, { 4, "10M" } };
    return nameOf(names, code);
}

QString speedSetName(int code)
{
    static const QMap<int, QString> names { { 0, "Auto" }, { 1, "1000M" }, { 2, "100M" }, { 4, "10M" } };
    return nameOf(names, code);
}

QString portTypeName(int code)
{
    static const QMap<int, QString> names { { 0, "RJ45" }, { 1, "SFP" } };
    return nameOf(names, code);
}

QString ptpClockName(int code)
{
    // The codes have a gap: 4, 5 and 6 give an empty text, as 0 does.
    static const QMap<int, QString> names { { 1, "MasterInternal" }, { 2, "MasterGnss" }, { 3, "MasterSlave" },
                                            { 7, "Slave" } };
    return nameOf(names, code);
}

QString systemName(int code)
{
    static const QMap<int, QString> names { { 0, "GPS" }, { 1, "Glonass" }, { 2, "BeiDou" }, { 3, "Galileo" } };
    return nameOf(names, code);
}

bool isPort(int port)
{
    // The cast folds both bounds into one comparison: -1 becomes 4294967295, which is not below
    // GnssPortCount, so negative ports fail like those from 2 up.
    return uint(port) < uint(GnssPortCount);
}

} // namespace

QStringList GNSSCard::getPort(int port, bool verbose) const
{
    // Both tests are needed before ports.at(): the size test alone would let -1 through, and
    // isPort alone says nothing of how many ports the list holds at the moment.
    if (!isPort(port) || port >= ports.size()) {
        zlog() << "GNSSCard getPort error, wrong portNum " << port;
        return {};
    }
    const GnssPort& p = ports.at(port);
    // The order here is the order of the listing. A code without a name still gives its line, with
    // an empty value, so the list has eight entries for every accepted port.
    return {
        listingLine("speedCurr", "Current Speed", speedCurrName(p.speedCurr), RO, verbose),
        listingLine("speedSet", "Set Speed", speedSetName(p.speedSet), RW, verbose),
        paramLine(qint32(p.mtu), "mtu", "MTU", RW, verbose),
        listingLine("portType", "Port Type", portTypeName(p.portType), RO, verbose),
        listingLine("syncE", "SyncE", flag(p.syncE), RW, verbose),
        listingLine("qlMode", "QL Mode", flag(p.qlMode), RW, verbose),
        listingLine("ptpClock", "PtpClock", ptpClockName(p.ptpClock), RW, verbose),
        listingLine("macAddress", "MAC Address", p.macAddress, RW, verbose),
    };
}

QStringList GNSSCard::getPortStatistics(int port, bool verbose) const
{
    if (!isPort(port) || port >= ports.size()) {
        zlog() << "GNSSCard getPortStatistics error, wrong portNum " << port;
        return {};
    }
    const GnssPortStatistics& s = ports.at(port).statistics;
    QStringList out;
    // Every line is read-only and repeats its key as the description.
    const auto number = [&](const QString& key, qint32 value) { out << paramLine(value, key, key, RO, verbose); };
    // The 64-bit values go through their own lambda because qint32 would cut off their upper half.
    // The 8- and 16-bit fields can use `number`, since qint32 holds 65535 unchanged.
    const auto wide = [&](const QString& key, quint64 value) { out << paramLine(value, key, key, RO, verbose); };
    const auto text = [&](const QString& key, const QString& value) {
        out << listingLine(key, key, value, RO, verbose);
    };
    const GnssCounterField* counters = gnssCounterFields();
    // The member pointer of each table entry picks the field out of `s`: entry 0 reads
    // s.rxL2MIIcounter. A counter added to the table therefore appears here without a change to
    // this loop.
    for (int i = 0; i < GnssCounterCount; ++i)
        number(QLatin1String(counters[i].key), s.*(counters[i].field));
    // The fields outside the counter table are written by hand. Their *_low and *_tail halves are
    // left out, as they only hold part of a value between two frames.
    wide("ToD_TEMAC", s.ToD_TEMAC);
    text("remoteMasterMAC", s.remoteMasterMAC);
    text("remoteMasterConnection", flag(s.remoteMasterConnection));
    text("remoteMasterAddress", s.remoteMasterAddress);
    number("UTCoffset", s.UTCoffset);
    number("clockVariance", s.clockVariance);
    number("Priority1", s.Priority1);
    number("clockClass", s.clockClass);
    number("clockAccurate", s.clockAccurate);
    number("Priority2", s.Priority2);
    wide("clockID", s.clockID);
    number("localsteprem", s.localsteprem);
    number("timeSource", s.timeSource);
    number("delayT2T1_ns", s.delayT2T1_ns);
    wide("delayT2T1_ToD", s.delayT2T1_ToD);
    number("delayT4T3_ns", s.delayT4T3_ns);
    wide("delayT4T3_ToD", s.delayT4T3_ToD);
    return out;
}

QStringList GNSSCard::getSatellites(bool verbose) const
{
    QStringList out;
    for (const GnssSatellite& s : module.satellites) {
        // Empty slots have ID 0 and are passed over, so the listing can be shorter than the slot
        // vector, or empty.
        if (s.ID <= 0)
            continue;
        const QString tracked = s.tracked ? QStringLiteral("1") : QStringLiteral("0");
        // The short form is one line per satellite with the bare system code, for example "5, 0,
        // 45, 120, 38, 1" for a tracked GPS satellite.
        if (!verbose) {
            out << QStringList { QString::number(s.ID),        QString::number(s.type), QString::number(s.elevation),
                                 QString::number(s.azimuth),   QString::number(s.snr),  tracked }
                       .join(QStringLiteral(", "));
            continue;
        }
        // The long form gives six lines and an empty one as separator, also after the last
        // satellite, so two satellites make 14 entries. The system is named here; an unknown code
        // leaves the text after "type, " empty.
        out << QStringLiteral("ID, ") + QString::number(s.ID) << QStringLiteral("type, ") + systemName(s.type)
            << QStringLiteral("elevation, ") + QString::number(s.elevation)
            << QStringLiteral("azimuth, ") + QString::number(s.azimuth)
            << QStringLiteral("snr, ") + QString::number(s.snr) << QStringLiteral("tracked, ") + tracked
            << QString();
    }
    return out;
}
