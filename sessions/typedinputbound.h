#pragma once
// What a console holds of the bytes typed at it, bounded in whole lines, as
// a serial line that overruns loses what finds no room. A line that begins
// while the bytes held are under the bound is held whole (past the bound,
// only as much of it as LineFramer takes before it refuses a line, and its
// line end); a line that begins at or above the bound is dropped up to its
// line end and counted. Lines end at CR, LF, or CR LF taken as one end, as
// LineFramer cuts them, so that what is held is cut into the same lines.
// Under the bound every byte is held as it came (the raw bytes of an
// upload included).

#include <QByteArray>

class TypedInputBound {
public:
    explicit TypedInputBound(qint64 maxHeld)
        : mMaxHeld(maxHeld)
    {
    }

    // The part of `chunk` to hold, `held` bytes being held already.
    QByteArray admit(const QByteArray& chunk, qint64 held);

    // Lines dropped so far (a line counts once its line end has come).
    qint64 dropped() const { return mDropped; }
    // The count of dropped lines, which starts again from 0.
    qint64 takeDropped();

    // Everything forgotten: the next byte begins a line.
    void reset();

private:
    qint64 mMaxHeld;
    qint64 mLineBytes = 0;     // bytes held of the line under way (0: at a line start)
    bool mDropping = false;    // the line under way is dropped up to its end
    bool mAfterCR = false;     // the last line ended with CR: an LF next belongs to it
    bool mLastDropped = false; // that line was dropped, and its LF goes with it
    qint64 mDropped = 0;
};
