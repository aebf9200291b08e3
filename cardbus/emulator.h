#pragma once
// Emulator mode: the card replies the card bus worker feeds to its own
// dispatcher at the end of every tick, in place of a shelf.

#include <QByteArray>
#include <QList>

namespace emulator {

// Nine frames, each 14 bytes with a CRC place that is not checked: the
// first and second status of the input card in slot 2 and of the generator
// in slot 6, of the output card in slot 10, two first status parts of the
// distribution card in slot 14, and part 11 of the GNSS card in slot 4.
QList<QByteArray> frames();

} // namespace emulator
