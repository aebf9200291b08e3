// Card bus reception from arbitrary bytes in arbitrary chunks: what is kept
// between ticks stays within one unfinished frame, and every frame handed on
// begins with the start byte and is exactly as long as its length byte says.

#include "uartframe.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray buffer;
    size_t at = 0;
    while (at < size) {
        // The first byte of each chunk gives its length.
        const size_t n = std::min<size_t>(size - at - 1, data[at]) ;
        buffer += QByteArray(reinterpret_cast<const char*>(data + at + 1), int(n));
        at += n + 1;
        const uart::Reception r = uart::receive(buffer);
        buffer = r.kept;
        if (buffer.size() > 128 || r.overflow)
            std::abort();
        for (const QByteArray& f : r.frames) {
            if (f.size() < 2 || f.at(0) != uart::kStartByte || f.size() != int(qint8(f.at(1))) + 2)
                std::abort();
        }
    }
    return 0;
}
