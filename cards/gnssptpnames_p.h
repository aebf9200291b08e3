#pragma once
// The names of the PTP codes of a GNSS network configuration, shared by its
// listing and its configuration value list. A code outside a table gives an
// empty text.

#include <QMap>
#include <QString>

namespace gnssptp {

inline QString nameOf(const QMap<int, QString>& names, int code)
{
    return names.value(code);
}

inline QString txModeName(int code)
{
    static const QMap<int, QString> names { { 0, "Unicast" }, { 1, "Multicast" }, { 2, "Mixed" } };
    return nameOf(names, code);
}
inline QString wayModeName(int code)
{
    static const QMap<int, QString> names { { 0, "OneWay" }, { 1, "TwoWay" } };
    return nameOf(names, code);
}
inline QString syncModeName(int code)
{
    static const QMap<int, QString> names { { 0, "OneStep" }, { 3, "TwoStep" } };
    return nameOf(names, code);
}
inline QString delayMechanismName(int code)
{
    static const QMap<int, QString> names { { 0, "E2E" }, { 1, "P2P" } };
    return nameOf(names, code);
}
inline QString protocolName(int code)
{
    static const QMap<int, QString> names { { 0, "L2MCast1" }, { 1, "L2MCast2" }, { 2, "Ipv4" }, { 3, "Ipv6" } };
    return nameOf(names, code);
}
inline QString ptpModeName(int code)
{
    static const QMap<int, QString> names { { 0, "Slave" }, { 1, "Master" } };
    return nameOf(names, code);
}

} // namespace gnssptp
