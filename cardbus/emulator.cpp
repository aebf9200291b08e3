#include "emulator.h"

#include "portprocess.h"

namespace emulator {

QList<QByteArray> frames()
{
    static const QList<QByteArray> fixed {
        QByteArray::fromHex("77 0C 44 02 28 11 25 40 40 15 16 17 22 00"),
        QByteArray::fromHex("77 0C 45 02 03 01 01 00 01 01 00 00 13 00"),
        QByteArray::fromHex("77 0C 44 06 28 02 03 40 02 15 16 17 22 00"),
        QByteArray::fromHex("77 0C 45 06 06 04 01 00 01 01 00 00 13 00"),
        QByteArray::fromHex("77 0C 44 0A 00 11 03 40 40 15 16 17 22 00"),
        QByteArray::fromHex("77 0C 45 0A 01 04 01 00 01 01 00 00 13 00"),
        QByteArray::fromHex("77 0C 44 0E 00 05 03 40 04 05 16 17 22 00"),
        QByteArray::fromHex("77 0C 44 0E 08 05 03 40 04 05 16 17 22 00"),
        QByteArray::fromHex("77 0C 44 04 0B 05 03 06 03 05 16 17 22 00"),
    };
    return fixed;
}

} // namespace emulator

// The same frames on every tick, checked by the dispatcher like any
// emulator frame; what it answers does not matter here.
void PortProcess::cardsEmul()
{
    for (const QByteArray& frame : emulator::frames())
        parseMsg(frame, true);
}
