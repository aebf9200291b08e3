/*
 * Cuts the byte stream of a card bus into frames and hands them out as hex text. Both read calls
 * append bus bytes to one pending buffer and drain it through takeOne(), which records each frame
 * before the ignore list is applied. An incomplete tail waits there for the next call.
 */
#include "busframes.h"

#include <QDeadlineTimer>

BusFrames::BusFrames(PtyBus& bus)
    : mBus(bus)
{
}

bool BusFrames::takeOne(QString& frame)
{
    // Bytes in front of a start byte belong to no frame.
    const int start = mPending.indexOf(char(0x77));
    if (start < 0) {
        mPending.clear();
        return false;
    }
    mPending.remove(0, start);
    if (mPending.size() < 2)
        return false;
    // The length byte counts what follows it, so 77 03 5D 12 76 takes 3 + 2 = 5 bytes.
    const int size = quint8(mPending.at(1)) + 2;
    if (mPending.size() < size)
        return false;
    frame = QString::fromLatin1(mPending.left(size).toHex(' ').toUpper());
    mPending.remove(0, size);
    mSeen << frame;
    return true;
}

QStringList BusFrames::readFor(int ms)
{
    QStringList out;
    mPending += mBus.readFor(ms);
    QString frame;
    while (takeOne(frame)) {
        if (!mIgnored.contains(frame))
            out << frame;
    }
    return out;
}

QStringList BusFrames::readUntil(const QString& wanted, int timeoutMs)
{
    QStringList out;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Frames behind the one waited for stay for the next read.
        QString frame;
        while (takeOne(frame)) {
            if (!mIgnored.contains(frame))
                out << frame;
            // Compared after the filter, so an ignored frame can still end the wait, though it is
            // not returned.
            if (frame == wanted)
                return out;
        }
        if (deadline.hasExpired())
            return out;
        mPending += mBus.readFor(20);
    }
}
