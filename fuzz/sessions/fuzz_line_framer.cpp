// The session line framer on arbitrary bytes cut into arbitrary chunks. The
// first byte picks a chunk size pattern. Checked: no line holds CR, LF or NUL
// or passes the limit, the waiting rest stays within the limit, and the
// chunking changes nothing (same lines as one chunk), NUL bytes included.

#include "lineframer.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(const QList<FramedLine>& lines)
{
    for (const FramedLine& line : lines) {
        if (line.bytes.size() > LineFramer::MaxLineBytes)
            std::abort();
        if (line.tooLong && !line.bytes.isEmpty())
            std::abort();
        if (line.bytes.contains('\r') || line.bytes.contains('\n') || line.bytes.contains('\0'))
            std::abort();
    }
}

QList<QByteArray> flatten(const QList<FramedLine>& lines)
{
    QList<QByteArray> out;
    for (const FramedLine& line : lines)
        out << (line.tooLong ? QByteArray("\x01too long") : line.bytes);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pattern = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));

    LineFramer chunked;
    QList<FramedLine> lines;
    int at = 0;
    int step = 0;
    while (at < input.size()) {
        // Chunk sizes from 1 to 5000, varied by the pattern byte.
        const int n = qMin(1 + int((pattern * 131u + unsigned(step) * 977u) % 5000u), input.size() - at);
        const QList<FramedLine> got = chunked.feed(input.mid(at, n));
        check(got);
        if (chunked.rest().size() > LineFramer::MaxLineBytes)
            std::abort();
        lines += got;
        at += n;
        ++step;
    }

    LineFramer whole;
    const QList<FramedLine> once = whole.feed(input);
    if (flatten(once) != flatten(lines) || whole.rest() != chunked.rest())
        std::abort();
    return 0;
}
