/*
 * Splits received chunks into lines, one run of bytes between line ends per loop pass. Unfinished
 * text and the flags for a CR, a NUL or a refused line live in members, so where a chunk is cut
 * does not change the lines.
 */
#include "lineframer.h"

#include <cstring>

QList<FramedLine> LineFramer::feed(const QByteArray& chunk)
{
    QList<FramedLine> lines;
    const char* data = chunk.constData();
    const int end = chunk.size();

    int at = 0;
    while (at < end) {
        // The flag is spent on one byte: in CR LF LF the second LF gives an empty line.
        if (isLfOfCr(mAfterCR, data[at])) {
            ++at;
            continue;
        }
        const int stop = runEnd(data, at, end);

        // The line's text ends at its first NUL.
        int textEnd = at;
        if (!mAfterNul) {
            const void* nul = std::memchr(data + at, '\0', size_t(stop - at));
            textEnd = nul ? int(static_cast<const char*>(nul) - data) : stop;
            mAfterNul = nul != nullptr;
        }

        if (!mDropping) {
            const int room = MaxLineBytes - mPartial.size();
            // With 4090 bytes waiting, room is 6: six more still fit, a seventh refuses the line.
            if (textEnd - at > room) {
                lines << FramedLine { QByteArray(), true };
                mPartial.clear();
                mDropping = true;
            } else {
                mPartial.append(data + at, textEnd - at);
            }
        }
        if (stop == end)
            break;

        // A line end.
        if (mDropping)
            mDropping = false;
        else
            lines << FramedLine { mPartial, false };
        mPartial.clear();
        mAfterNul = false;
        mAfterCR = data[stop] == '\r';
        at = stop + 1;
    }
    return lines;
}
