// What a console holds of what is typed, on arbitrary input cut into
// arbitrary reads, nothing served meanwhile. The first byte picks the read
// sizes, the second the bound. Checked: what is held stays within the bound
// and one line; the lines cut from it are, in order, lines cut from the whole
// input (none made up, none changed); the dropped lines are at most the line
// ends typed.

#include "lineframer.h"
#include "typedinputbound.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

QList<QByteArray> lines(const QByteArray& bytes)
{
    LineFramer framer;
    QList<QByteArray> out;
    for (const FramedLine& line : framer.feed(bytes))
        out << (line.tooLong ? QByteArray("\x01too long") : line.bytes);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t pattern = data[0];
    const qint64 bound = 16 * (qint64(data[1]) + 1);
    const QByteArray input(reinterpret_cast<const char*>(data + 2), int(size - 2));

    TypedInputBound gate(bound);
    QByteArray held;
    for (int at = 0, step = 0; at < input.size(); ++step) {
        const int n = qMin(1 + int((pattern * 131u + unsigned(step) * 977u) % 5000u), input.size() - at);
        held += gate.admit(input.mid(at, n), held.size());
        at += n;
        if (held.size() > bound + LineFramer::MaxLineBytes + 3)
            std::abort();
    }

    const QList<QByteArray> all = lines(input);
    int next = 0;
    for (const QByteArray& line : lines(held)) {
        while (next < all.size() && all.at(next) != line)
            ++next;
        if (next == all.size())
            std::abort();
        ++next;
    }
    if (gate.dropped() > input.count('\r') + input.count('\n'))
        std::abort();
    return 0;
}
