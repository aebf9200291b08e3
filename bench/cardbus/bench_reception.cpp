// Reception throughput: a long stream of valid frames, frames split across
// ticks, start bytes inside payloads and line noise, cut tick by tick as the
// polling cycle does. Prints bytes per second on one core.

#include "uartframe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QVector>

#include <cstdio>

namespace {

QByteArray frame(QRandomGenerator& rng)
{
    const int payload = int(rng.bounded(0, 40));
    QByteArray f;
    f.append(char(0x77));
    f.append(char(payload + 3));
    f.append(char(0x44));
    f.append(char(rng.bounded(19)));
    for (int i = 0; i < payload; ++i)
        f.append(rng.bounded(6) == 0 ? char(0x77) : char(rng.bounded(256u)));
    f.append(char(rng.bounded(256u)));
    return f;
}

} // namespace

int main()
{
    QRandomGenerator rng(42);
    QByteArray stream;
    while (stream.size() < 32 * 1024 * 1024) {
        stream += frame(rng);
        if (rng.bounded(50) == 0) // a burst of line noise now and then
            for (int i = 0, n = int(rng.bounded(1, 20)); i < n; ++i)
                stream.append(char(rng.bounded(256u)));
    }
    // Cut the stream into tick-sized chunks of irregular size (about what
    // 100 ms at line rate brings), so frames straddle ticks.
    QVector<int> chunks;
    for (int at = 0; at < stream.size();) {
        const int n = qMin(int(rng.bounded(4000, 14000)), stream.size() - at);
        chunks << n;
        at += n;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 frames = 0;
    QByteArray buffer;
    int at = 0;
    for (const int n : chunks) {
        buffer += QByteArray::fromRawData(stream.constData() + at, n);
        at += n;
        const uart::Reception r = uart::receive(buffer);
        buffer = r.kept;
        frames += r.frames.size();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double rate = stream.size() / seconds;
    std::printf("reception: %d bytes in %.3f s, %lld frames\n", stream.size(), seconds, static_cast<long long>(frames));
    std::printf("reception: %.1f MB/s (line rate 92160 B/s: %.0f x)\n", rate / 1e6, rate / 92160.0);
    return 0;
}
