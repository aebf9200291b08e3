#pragma once
// When the log channel's writer writes the lines it holds. It writes at
// most once per BatchDelayMs while lines keep coming, so that it wakes once
// for a batch of lines rather than once a line; a line that comes after a
// quiet spell is written at once. Lines held past FillMark, and lines
// pressed for (a flush waits, lines were dropped), are written without the
// delay. A plain value on a clock its user reads: milliseconds of a
// steady clock for the channel, any numbers for a test.

#include "log.h"

#include <QtGlobal>

namespace platform {

class LogPacing {
public:
    static constexpr qint64 BatchDelayMs = 50;
    static constexpr qint64 FillMark = LogChannelBytes / 8;

    // Whether `held` bytes go out without the delay.
    static bool urgent(qint64 held, bool pressed) { return pressed || held >= FillMark; }

    // The milliseconds the writer waits, at `nowMs`, before it writes the
    // `held` bytes; 0 for at once.
    qint64 waitMs(qint64 nowMs, qint64 held, bool pressed) const
    {
        if (!mPassed || urgent(held, pressed))
            return 0;
        return qMax<qint64>(0, mLastPassMs + BatchDelayMs - nowMs);
    }

    // A pass of the writer begins at `nowMs`.
    void passBegins(qint64 nowMs)
    {
        mLastPassMs = nowMs;
        mPassed = true;
    }

private:
    qint64 mLastPassMs = 0;
    bool mPassed = false;
};

} // namespace platform
