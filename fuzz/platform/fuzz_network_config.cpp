// The network configuration file and the operator's values from arbitrary
// bytes. Before the first NUL: up to three lines, the address, netmask and
// gateway; after it: the file's text. Checked: a value the checks take is a
// plain dotted quad; a netmask is also an address; a rewrite keeps the number
// of lines, and every line it changed is a tab, one of the three keywords, a
// blank and the value given for it.

#include "networkconfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void checkValue(const QString& value)
{
    const bool address = netconf::isIPv4(value);
    if (netconf::isNetmask(value) && !address)
        std::abort();
    if (address) {
        if (value.size() < 7 || value.size() > 15 || value.count(QLatin1Char('.')) != 3)
            std::abort();
        for (const QChar c : value) {
            if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
                std::abort();
        }
    }
    int port = 0;
    if (netconf::parsePort(value, port) && (port < 1 || port > 65535))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int nul = bytes.indexOf('\0');
    const QStringList values = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)).split(QLatin1Char('\n'));
    const QString text = nul < 0 ? QString() : QString::fromUtf8(bytes.mid(nul + 1));
    const QString addr = values.value(0), netmask = values.value(1), gateway = values.value(2);
    for (const QString& v : { addr, netmask, gateway })
        checkValue(v);

    QString out, why;
    if (!netconf::rewrite(text, QStringLiteral("eth0"), addr, netmask, gateway, out, &why)) {
        if (why.isEmpty() || !out.isEmpty())
            std::abort();
        return 0;
    }
    const QStringList before = text.split(QLatin1Char('\n'));
    const QStringList after = out.split(QLatin1Char('\n'));
    if (before.size() != after.size())
        std::abort();
    const QString keys[] = { QStringLiteral("address"), QStringLiteral("netmask"), QStringLiteral("gateway") };
    const QString given[] = { addr, netmask, gateway };
    for (int i = 0; i < before.size(); ++i) {
        if (before.at(i) == after.at(i))
            continue;
        QString line = after.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        bool known = false;
        for (int k = 0; k < 3; ++k)
            known = known || (!given[k].isEmpty() && line == QLatin1Char('\t') + keys[k] + QLatin1Char(' ') + given[k]);
        if (!known)
            std::abort();
    }
    return 0;
}
