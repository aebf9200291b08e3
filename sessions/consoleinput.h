#pragma once
// What an operator session (a serial console, or a TCP session) has received
// and not yet handled, taken one line at a time. Lines end at CR, LF, or CR
// LF as one end, also across reads (LineFramer; a line above
// LineFramer::MaxLineBytes is refused once).
// A line is cut from the received bytes only when the session asks for it,
// so the bytes behind it stay as they arrived: lines behind a login step wait
// for its answer, and the bytes behind a line that starts an upload are taken
// raw as the upload's bytes.
//
// A NUL byte ends its line's text when the bytes are cut into lines (not
// when taken raw): the bytes after it up to the line end are dropped, and
// the line end still ends the line.

#include "lineframer.h"

#include <QByteArray>
#include <QList>

class ConsoleInput {
public:
    // One chunk as the port delivered it.
    void append(const QByteArray& chunk);

    // The next line (or the report of a refused one). False when the bytes
    // left hold no line end: they wait in the framer for the next chunk.
    bool takeLine(FramedLine& line);
    // Once takeLine() gives no more: the bytes of a last line that has no
    // line end yet (never those of a refused line), taken away. At the end
    // of the stream they are never run as a line: only a line end makes a
    // line.
    QByteArray takeUnendedText();

    // Every byte not yet taken, as it arrived (the bytes of a started line
    // first); the line cutting starts afresh after it.
    QByteArray takeRaw();

    // `bytes` go back in front of what waits, as if they had not been taken
    // (the bytes behind a refused upload size line). With `skipLine` they,
    // and what follows them, are dropped up to the next line end first; with
    // `afterCR` the line taken before them ended with a CR, so an LF that
    // comes first belongs to it.
    void putBack(const QByteArray& bytes, bool skipLine = false, bool afterCR = false);

    // Bytes wait that no line has taken.
    bool hasBytes() const { return !mChunks.isEmpty() || !mFramer.rest().isEmpty(); }
    // Received bytes not yet cut into lines. The bytes the framer holds of
    // a line without its end are not counted: LineFramer bounds them.
    qint64 pendingBytes() const { return mPending; }

    void clear();

private:
    QList<QByteArray> mChunks; // received, not yet cut; the first one from mOffset
    int mOffset = 0;
    qint64 mPending = 0; // bytes of mChunks from mOffset
    LineFramer mFramer;
    QList<FramedLine> mReady; // cut, not yet taken
};
