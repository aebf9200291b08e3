#include "lineframer.h"

#include <cstring>

QList<FramedLine> LineFramer::feed(const QByteArray& chunk)
{
    QList<FramedLine> lines;
    const char* data = chunk.constData();
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', size_t(chunk.size())));
    const int end = nul ? int(nul - data) : chunk.size();

    int at = 0;
    while (at < end) {
        if (mAfterCR) {
            mAfterCR = false;
            if (data[at] == '\n') {
                ++at;
                continue;
            }
        }
        // The run of line bytes up to the next CR or LF (or the end).
        int stop = at;
        while (stop < end && data[stop] != '\r' && data[stop] != '\n')
            ++stop;

        if (!mDropping) {
            const int room = MaxLineBytes - mPartial.size();
            if (stop - at > room) {
                lines << FramedLine { QByteArray(), true };
                mPartial.clear();
                mDropping = true;
            } else {
                mPartial.append(data + at, stop - at);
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
        mAfterCR = data[stop] == '\r';
        at = stop + 1;
    }
    return lines;
}
