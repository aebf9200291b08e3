/*
 * Builds the status frames of a GNSS card and renders frames as text. The public builders go
 * through one local helper, which sets the length and has the CRC filled in last, once all other
 * bytes stand.
 */
#include "gnssframes.h"

#include "uartframe.h"

namespace gnssframes {

namespace {

QByteArray frame(quint8 id, int slot, int part, const QByteArray& payload)
{
    QByteArray f;
    f.append(char(0x77));
    // The keep-alive's 8 payload bytes give 8 + 4 = 12, sent as 0C, in a frame of 14 bytes.
    f.append(char(payload.size() + 4)); // id, slot, part, payload, CRC
    f.append(char(id));
    f.append(char(slot));
    f.append(char(part));
    f.append(payload);
    f.append(char(0)); // the CRC's place
    return uart::withCrc(f);
}

} // namespace

QByteArray stat1(int slot, int part, const QByteArray& payload)
{
    return frame(0x44, slot, part, payload);
}

QByteArray stat2(int slot, int part, const QByteArray& payload)
{
    return frame(0x45, slot, part, payload);
}

QByteArray keepAlive(int slot)
{
    return stat1(slot, 11, QByteArray::fromHex("0503060305161722"));
}

QString text(const QByteArray& frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

} // namespace gnssframes
