// A console's received bytes on arbitrary input cut into arbitrary reads,
// lines taken one at a time and, from a point the input picks, the rest taken
// raw as an upload would. The first byte picks the read sizes, the second the
// line after which the rest is taken raw (255: never). Checked: the lines are
// those of the line framer fed the same reads whole; the raw bytes are the
// input's last bytes (when no NUL or refused line dropped any); the exit
// command is only ever a line that ends with "exit".

#include "consoledialogue.h"
#include "consoleinput.h"
#include "lineframer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray flat(const FramedLine& line)
{
    return line.tooLong ? QByteArray("\x01too long") : line.bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t pattern = data[0];
    const int rawAfter = data[1];
    const QByteArray input(reinterpret_cast<const char*>(data + 2), int(size - 2));

    QList<QByteArray> reads;
    for (int at = 0, step = 0; at < input.size(); ++step) {
        const int n = qMin(1 + int((pattern * 131u + unsigned(step) * 977u) % 5000u), input.size() - at);
        reads << input.mid(at, n);
        at += n;
    }

    // The framer's lines, read by read.
    LineFramer framer;
    QList<QByteArray> expected;
    for (const QByteArray& read : reads) {
        for (const FramedLine& line : framer.feed(read))
            expected << flat(line);
    }

    ConsoleInput console;
    QList<QByteArray> taken;
    QByteArray raw;
    bool rawTaken = false;
    bool dropped = input.contains('\0');
    for (const QByteArray& read : reads) {
        console.append(read);
        FramedLine line;
        while (!rawTaken && console.takeLine(line)) {
            if (line.tooLong)
                dropped = true;
            if (line.bytes.size() > LineFramer::MaxLineBytes || line.bytes.contains('\r')
                || line.bytes.contains('\n') || line.bytes.contains('\0'))
                std::abort();
            const QString text = QString::fromLatin1(line.bytes);
            if (console::isExitCommand(text) && !text.endsWith(QLatin1String("exit")))
                std::abort();
            taken << flat(line);
            if (taken.size() == rawAfter + 1) {
                raw = console.takeRaw();
                rawTaken = true;
            }
        }
        if (rawTaken)
            raw += console.takeRaw();
    }

    if (!rawTaken) {
        if (taken != expected)
            std::abort();
    } else {
        if (taken != expected.mid(0, taken.size()))
            std::abort();
        if (!dropped && !input.endsWith(raw))
            std::abort();
        if (console.hasBytes())
            std::abort();
    }
    return 0;
}
