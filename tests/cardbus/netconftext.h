#pragma once
// A GNSS card's pending network configuration items as text, to compare
// with expected lists: "port/number/" then set, clear and done of NET, NTP
// and PTP as 0 or 1 ("0/5/001 001 110").

#include "gnsscard.h"

#include <QStringList>

namespace netconftext {

inline QString item(const NetConfSendItem& i)
{
    const auto b = [](bool v) { return v ? '1' : '0'; };
    return QString("%1/%2/%3%4%5 %6%7%8 %9%10%11")
        .arg(i.port)
        .arg(i.configNum)
        .arg(b(i.netSet))
        .arg(b(i.netClear))
        .arg(b(i.netDone))
        .arg(b(i.ntpSet))
        .arg(b(i.ntpClear))
        .arg(b(i.ntpDone))
        .arg(b(i.ptpSet))
        .arg(b(i.ptpClear))
        .arg(b(i.ptpDone));
}

inline QStringList items(const GNSSCard& g)
{
    QStringList out;
    for (const NetConfSendItem& i : g.lNetConfSend)
        out << item(i);
    return out;
}

} // namespace netconftext
