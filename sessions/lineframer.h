#pragma once
// Cuts the bytes an operator sends into lines: a line ends at CR, at LF, or
// at CR LF taken as one end, also when the CR and the LF arrive in two
// chunks. A line that has no end yet waits for the next chunk. A NUL byte
// ends its line's text: the bytes after it are dropped up to the line end,
// also when they arrive in a later chunk, and the line end still ends the
// line, so the next line is read as itself. A line longer than MaxLineBytes
// is refused: the framer reports
// it once, as soon as the limit is passed, and drops its bytes up to its line
// end, so the waiting bytes never exceed the limit.

#include <QByteArray>
#include <QList>

struct FramedLine {
    QByteArray bytes;    // the line without its end; empty for a refused line
    bool tooLong = false; // the line passed MaxLineBytes and was dropped
};

class LineFramer {
public:
    static constexpr int MaxLineBytes = 4096;

    // The lines that `chunk` completes, in order; a refused line is one
    // entry with tooLong set.
    QList<FramedLine> feed(const QByteArray& chunk);

    // The bytes of the line that has no end yet (at most MaxLineBytes).
    const QByteArray& rest() const { return mPartial; }
    // The bytes up to the next line end are dropped without a report, as
    // those of a refused line (the rest of a line refused elsewhere).
    void skipLine()
    {
        mPartial.clear();
        mDropping = true;
    }
    // The line before the next bytes ended with a CR (taken elsewhere): an
    // LF that comes first belongs to it.
    void lineEndedByCR() { mAfterCR = true; }
    // True while the bytes of a refused line are being dropped.
    bool isDropping() const { return mDropping; }

    // Where the run of line bytes from `at` stops: at the next CR or LF, or
    // at `end`.
    static int runEnd(const char* data, int at, int end)
    {
        while (at < end && data[at] != '\r' && data[at] != '\n')
            ++at;
        return at;
    }
    // Whether `c` is the LF of a CR LF end whose CR ended the line before
    // (`afterCR`, cleared by the call).
    static bool isLfOfCr(bool& afterCR, char c)
    {
        const bool was = afterCR;
        afterCR = false;
        return was && c == '\n';
    }

private:
    QByteArray mPartial;
    bool mAfterCR = false;  // the last line ended with CR: an LF next belongs to it
    bool mDropping = false; // inside a refused line, up to its end
    bool mAfterNul = false; // the line's text ended at a NUL: drop up to its end
};
