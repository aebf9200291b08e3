/*
 * Translates one stored configuration group into the ordered list of payloads that carry it to the
 * card. build() checks the numbers, forms the shared two-byte head and either returns a single
 * clear payload or dispatches to net(), ntp() or ptp(), which append their parts in sending order.
 * dottedParts() and macParts() also vet operator input in gnsswritecodes.cpp, so changing what
 * they accept affects both storing and sending.
 */
#include "netconfframes.h"

#include <QStringList>

#include <initializer_list>

namespace netconfframes {

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int v : values)
        data.append(char(v & 0xFF));
    return data;
}

constexpr char SubNetConfig = 0x30;
// These values go on the wire: a write carries the kind after the address byte, a clear carries
// 10h + kind.
constexpr int KindNet = 0;
constexpr int KindNtp = 1;
constexpr int KindPtp = 2;
constexpr int PtpModeMaster = 1;

QByteArray head(int port, int configNum)
{
    QByteArray data;
    data.append(SubNetConfig);
    data.append(char(configNum * 16 + port));
    return data;
}

// The four numbers of an address, last part first (the address as a 32-bit
// number, least significant byte first).
QByteArray reversed(const quint8 (&o)[4])
{
    QByteArray bytes;
    for (int i = 3; i >= 0; --i)
        bytes.append(char(o[i]));
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

void add(QList<Part>& parts, const QByteArray& data, bool pause = false) { parts.append(Part { data, pause }); }

QList<Part> net(const NetConfig& c, const QByteArray& a)
{
    QList<Part> parts;
    if (!c.netValid)
        return parts;
    const QString* fields[3] = { &c.ip4, &c.mask, &c.gateway };
    for (int i = 0; i < 3; ++i) {
        quint8 o[4];
        // i is also the part number sent, so the order of the fields array matters; only part 0
        // asks for the pause.
        if (dottedParts(*fields[i], o))
            add(parts, a + QByteArray(1, '\0') + QByteArray(1, char(i)) + reversed(o), i == 0);
    }
    add(parts, a + QByteArray::fromHex("0003") + QByteArray(1, char(c.ToS & 0xFF)));
    return parts;
}

QList<Part> ntp(const NetConfig& c, const QByteArray& a)
{
    QList<Part> parts;
    bool ok = false;
    // An empty or non-numeric id fails here and drops the whole group, stratum included.
    const quint32 refId = c.serverRefId.toUInt(&ok);
    if (!c.ntpValid || !ok)
        return parts;
    add(parts, a + QByteArray(1, char(0x01)) + QByteArray(1, char(c.stratum & 0xFF)) + le32(refId), true);
    return parts;
}

QList<Part> ptp(const NetConfig& c, const QByteArray& a)
{
    QList<Part> parts;
    if (!c.ptpValid)
        return parts;
    const auto part = [&a](int i, const QByteArray& x) {
        return a + QByteArray(1, char(0x02)) + QByteArray(1, char(i)) + x;
    };
    // Packs 16 bits, sent low byte first; the domain fills bits 6 to 13 and so straddles both
    // bytes. With txMode 1, wayMode 1, syncMode 2, delayMechanism 1, domain 5 and protocol 1, w is
    // 4175h and goes out as 75 41.
    const quint32 w = quint32(c.txMode & 0x3) | quint32(c.wayMode & 0x1) << 2 | quint32(c.syncMode & 0x3) << 3
        | quint32(c.delayMechanism & 0x1) << 5 | quint32(c.domainNumber & 0xFF) << 6 | quint32(c.protocol & 0x3) << 14;
    const bool master = c.ptpMode == PtpModeMaster;
    QByteArray x0;
    x0.append(char(w & 0xFF));
    x0.append(char((w >> 8) & 0xFF));
    x0.append(char(master ? 1 : 2));
    x0.append('\0');
    add(parts, part(0, x0), true);

    bool ok = false;
    quint64 clockId = c.clockId.toULongLong(&ok);
    // Unlike the NTP id, an unreadable clock id does not stop the write: parts 1 and 2 go out as
    // zeros.
    if (!ok)
        clockId = 0;
    add(parts, part(1, le32(quint32(clockId & 0xFFFFFFFFu))));
    add(parts, part(2, le32(quint32(clockId >> 32))));

    QByteArray x3;
    x3.append(char(c.announceTimeout));
    x3.append(char(c.syncInterval));
    x3.append(char(c.delayRequest));
    x3.append(char(c.pDelayRequest));
    add(parts, part(3, x3));
    QByteArray x4;
    x4.append(char(c.priority1));
    x4.append(char(c.priority2));
    x4.append(char(c.clockClass));
    x4.append('\0');
    add(parts, part(4, x4));

    const QByteArray zeros(4, '\0');
    // A master still sends parts 5 to 7, as zeros, so its list has all eight parts.
    if (master) {
        add(parts, part(5, zeros));
        add(parts, part(6, zeros));
        add(parts, part(7, zeros));
        return parts;
    }
    quint8 o[4];
    if (dottedParts(c.remoteMasterAddress, o))
        add(parts, part(5, reversed(o)));
    if (!c.enableRemoteMAC) {
        add(parts, part(6, zeros));
        add(parts, part(7, zeros));
        return parts;
    }
    quint8 m[6];
    if (macParts(c.remoteMasterMAC, m)) {
        // 00:1A:2B:3C:4D:5E gives 5E 4D 3C 2B, then 1A 00 00 80. The closing 80h goes out only
        // with an enabled MAC; the disabled branch above sends zeros there.
        add(parts, part(6, bytes({ m[5], m[4], m[3], m[2] })));
        add(parts, part(7, bytes({ m[1], m[0], 0, 0x80 })));
    }
    return parts;
}

} // namespace

bool dottedParts(const QString& text, quint8 (&parts)[4])
{
    const QStringList words = text.split(QLatin1Char('.'));
    if (words.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const ushort value = words.at(i).toUShort(&ok);
        // toUShort() accepts up to 65535, so the byte limit needs its own test. On failure parts
        // may already be partly filled, so use it only after true.
        if (!ok || value > 0xFF)
            return false;
        parts[i] = quint8(value);
    }
    return true;
}

bool macParts(const QString& text, quint8 (&parts)[6])
{
    const QStringList words = text.split(QLatin1Char(':'));
    if (words.size() != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const ushort value = words.at(i).toUShort(&ok, 16);
        if (!ok || value > 0xFF)
            return false;
        parts[i] = quint8(value);
    }
    return true;
}

QList<Part> build(const GnssConfig& cfg, int port, int configNum, int kind, bool clear)
{
    if (uint(port) > 1 || uint(configNum) > 15 || uint(kind) > 2)
        return {};
    const QByteArray a = head(port, configNum);
    // Returns before cfg is read; clearing NTP of configuration 3 on port 1 gives 30 31 11.
    if (clear)
        return { Part { a + QByteArray(1, char(0x10 + kind)), false } };
    const NetConfig& c = cfg.ports[size_t(port)].netConfigs[size_t(configNum)];
    switch (kind) {
    case KindNet:
        return net(c, a);
    case KindNtp:
        return ntp(c, a);
    case KindPtp:
        return ptp(c, a);
    default:
        return {};
    }
}

} // namespace netconfframes
