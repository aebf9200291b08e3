#include "consoleinput.h"

void ConsoleInput::append(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return;
    mChunks << chunk;
    mPending += chunk.size();
}

bool ConsoleInput::takeLine(FramedLine& line)
{
    for (;;) {
        if (!mReady.isEmpty()) {
            line = mReady.takeFirst();
            return true;
        }
        if (mChunks.isEmpty())
            return false;

        // The bytes up to and including the next line end of the first chunk
        // go to the framer (which ends a line's text at a NUL).
        const QByteArray& head = mChunks.first();
        const char* data = head.constData();
        int stop = mOffset;
        while (stop < head.size() && data[stop] != '\r' && data[stop] != '\n')
            ++stop;
        const bool lineEnd = stop < head.size();
        const int length = stop - mOffset + (lineEnd ? 1 : 0);
        mReady = mFramer.feed(QByteArray(data + mOffset, length));
        mOffset += length;
        mPending -= length;
        if (!lineEnd || mOffset >= head.size()) {
            mChunks.removeFirst();
            mOffset = 0;
        }
    }
}

QByteArray ConsoleInput::takeUnendedText()
{
    // Bytes not yet cut go to the framer first; lines they end stay ready.
    FramedLine line;
    if (takeLine(line)) {
        mReady.prepend(line);
        return QByteArray();
    }
    const QByteArray text = mFramer.rest();
    if (!text.isEmpty())
        mFramer.skipLine();
    return text;
}

QByteArray ConsoleInput::takeRaw()
{
    QByteArray raw;
    for (const FramedLine& line : qAsConst(mReady)) {
        if (!line.tooLong)
            raw += line.bytes + '\n';
    }
    raw += mFramer.rest();
    for (int i = 0; i < mChunks.size(); ++i)
        raw += i == 0 ? mChunks.at(i).mid(mOffset) : mChunks.at(i);
    clear();
    return raw;
}

void ConsoleInput::putBack(const QByteArray& bytes, bool skipLine, bool afterCR)
{
    // What the framer and the cut lines hold came before anything not yet
    // cut: give it back raw too, so that the order stays.
    QByteArray front = bytes + takeRaw();
    if (skipLine)
        mFramer.skipLine();
    else if (afterCR)
        mFramer.lineEndedByCR();
    append(front);
}

void ConsoleInput::clear()
{
    mChunks.clear();
    mOffset = 0;
    mPending = 0;
    mFramer = LineFramer();
    mReady.clear();
}
