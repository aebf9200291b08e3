#include "typedinputbound.h"

#include "lineframer.h"

#include <QtGlobal>

QByteArray TypedInputBound::admit(const QByteArray& chunk, qint64 held)
{
    QByteArray kept;
    const char* data = chunk.constData();
    const int end = chunk.size();
    int at = 0;
    while (at < end) {
        if (LineFramer::isLfOfCr(mAfterCR, data[at])) {
            if (!mLastDropped)
                kept += '\n';
            ++at;
            continue;
        }
        const int stop = LineFramer::runEnd(data, at, end);
        const bool lineEnd = stop < end;

        // A line is held or dropped as it begins.
        if (mLineBytes == 0 && !mDropping && held + kept.size() >= mMaxHeld)
            mDropping = true;
        if (mDropping) {
            if (!lineEnd)
                break;
            mDropping = false;
            ++mDropped;
            mLastDropped = true;
            mAfterCR = data[stop] == '\r';
            at = stop + 1;
            continue;
        }

        // Past the bound, a held line's bytes beyond those the framer takes
        // before it refuses the line change nothing of how it is cut.
        qint64 take = stop - at;
        if (held + kept.size() + take > mMaxHeld)
            take = qMin(take, qMax<qint64>(0, LineFramer::MaxLineBytes + 1 - mLineBytes));
        kept.append(data + at, int(take));
        mLineBytes += take;
        if (!lineEnd)
            break;
        kept += data[stop];
        mLineBytes = 0;
        mLastDropped = false;
        mAfterCR = data[stop] == '\r';
        at = stop + 1;
    }
    return kept;
}

qint64 TypedInputBound::takeDropped()
{
    const qint64 count = mDropped;
    mDropped = 0;
    return count;
}

void TypedInputBound::reset()
{
    *this = TypedInputBound(mMaxHeld);
}
