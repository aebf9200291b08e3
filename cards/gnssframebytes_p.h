#pragma once
// Shared by the GNSS part's frame decoders: the reader of a frame's bytes
// (little-endian words, bounds checked by the caller) and the refusal line of
// a part that is too short.

#include "log.h"

#include <QByteArray>
#include <QString>

namespace gnssframe {

class Bytes {
public:
    explicit Bytes(const QByteArray& frame)
        : mFrame(frame)
    {
    }
    quint8 u8(int i) const { return static_cast<quint8>(mFrame.at(i)); }
    int s8(int i) const { return static_cast<qint8>(mFrame.at(i)); }
    quint16 u16(int i) const { return static_cast<quint16>(u8(i) | (u8(i + 1) << 8)); }
    qint16 s16(int i) const { return static_cast<qint16>(u16(i)); }
    quint32 u32(int i) const
    {
        return quint32(u8(i)) | (quint32(u8(i + 1)) << 8) | (quint32(u8(i + 2)) << 16) | (quint32(u8(i + 3)) << 24);
    }
    qint32 s32(int i) const { return static_cast<qint32>(u32(i)); }
    // A byte as two lower-case hexadecimal digits.
    QString hex2(int i) const { return QStringLiteral("%1").arg(u8(i), 2, 16, QLatin1Char('0')); }
    QString dec(int i) const { return QString::number(u8(i)); }

private:
    const QByteArray& mFrame;
};

// Signed hexadecimal: -1 is "-1", not the two's complement digits.
inline QString hexText(int value)
{
    return value < 0 ? QStringLiteral("-") + QString::number(-qint64(value), 16) : QString::number(value, 16);
}

// A part of message `id` no longer than `minimum` bytes: its two refusal
// lines (`text` names the part's kind), and true.
inline bool isShortPart(const QByteArray& frame, quint8 id, int part, int minimum,
                        const char* text = "h GNSSCard Parse error, short message ")
{
    if (frame.size() > minimum)
        return false;
    zlog() << hexText(id) << text << hexText(part);
    zlog() << frame.size() << " <= " << minimum;
    return true;
}

// The same for a frame without parts: `text` ends the first line.
inline bool isShortFrame(const QByteArray& frame, quint8 id, const char* text, int minimum)
{
    if (frame.size() > minimum)
        return false;
    zlog() << hexText(id) << text;
    zlog() << frame.size() << " <= " << minimum;
    return true;
}

} // namespace gnssframe
