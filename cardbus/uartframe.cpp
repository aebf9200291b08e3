/*
 * Computes the checksum of outgoing frames and cuts incoming bytes into frames by start byte and
 * declared length. In receive, a buffer with one start byte is judged directly, while one with
 * several goes through splitFrames and its tail is judged afterwards. No state is held between
 * calls, so the caller must put the returned kept bytes in front of the next arrivals.
 */
#include "uartframe.h"

#include "log.h"

namespace uart {

quint8 crc8(const QByteArray& bytes)
{
    quint8 crc = 0;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? quint8((crc << 1) ^ 0x07) : quint8(crc << 1);
    }
    return crc;
}

// The last byte is dropped whatever it holds, so a frame built without the placeholder loses a
// payload byte. An empty frame becomes the single byte 00.
QByteArray withCrc(QByteArray frame)
{
    if (!frame.isEmpty())
        frame.chop(1);
    frame.append(char(crc8(frame)));
    return frame;
}

namespace {

// checkFrame over a range of bytes.
int checkBytes(const char* bytes, int size)
{
    if (size < 2)
        return chkTooShort;
    if (bytes[0] != kStartByte)
        return chkNoStart;
    // With N = 9 a frame has 11 bytes. A length byte of 0x80 or more reads as negative, which
    // makes every candidate too long.
    const int expected = int(qint8(bytes[1])) + 2;
    if (size == expected)
        return chkOk;
    return size < expected ? chkIncomplete : chkTooLong;
}

} // namespace

int checkFrame(const QByteArray& frame)
{
    return checkBytes(frame.constData(), frame.size());
}

QList<QByteArray> splitFrames(const QByteArray& data, char startByte, bool debug)
{
    // The accumulator is the range [begin, i) of the data.
    QList<QByteArray> result;
    const char* bytes = data.constData();
    const int size = data.size();
    int begin = 0;
    for (int i = 0; i < size; ++i) {
        if (bytes[i] != startByte || i == begin)
            continue;
        const int res = checkBytes(bytes + begin, i - begin);
        if (res == chkOk) {
            result.append(data.mid(begin, i - begin));
            begin = i;
            if (debug)
                zlog() << "Message " << result.size() - 1 << "norm";
            continue;
        }
        if (debug) {
            const QByteArray part = data.mid(begin, i - begin);
            zlog() << "message " << part << part.toHex(' ') << " wrong!";
            zlog() << "checkRes" << res;
            zlog() << "Messages count " << result.size();
        }
        // After an incomplete or too short part, begin stays put and this start byte counts as
        // payload: in 77 05 02 77 the second 77 is the fourth of seven bytes.
        if (res == chkTooLong)
            begin = i;
    }
    result.append(data.mid(begin));
    return result;
}

Reception receive(const QByteArray& buffer, bool debug)
{
    Reception r;
    const int first = buffer.indexOf(kStartByte);
    if (first < 0)
        return r;
    const QByteArray data = first == 0 ? buffer : buffer.mid(first);

    const int starts = data.count(kStartByte);
    if (starts == 1) {
        switch (checkFrame(data)) {
        case chkOk:
            r.frames.append(data);
            break;
        case chkTooLong:
            r.wrongMessage = true;
            break;
        default:
            r.kept = data;
            break;
        }
    } else {
        QList<QByteArray> parts = splitFrames(data, kStartByte, debug);
        // There is something to take even when no cut was made, because splitFrames appends the
        // tail unconditionally.
        const QByteArray tail = parts.takeLast();
        r.frames = parts;
        switch (checkFrame(tail)) {
        case chkOk:
            r.frames.append(tail);
            break;
        case chkTooShort:
        case chkIncomplete:
            r.kept = tail;
            break;
        // A tail longer than declared is dropped here without setting wrongMessage, which reports
        // the lone-frame case only.
        default:
            break;
        }
    }
    if (r.kept.size() > kMaxKeptBytes) {
        r.kept.clear();
        r.overflow = true;
    }
    return r;
}

} // namespace uart
