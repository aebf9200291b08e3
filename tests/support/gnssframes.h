#pragma once
// Frames of a GNSS card as it sends them on the card bus: 44h and 45h status
// parts with their length byte and CRC-8. A fake GNSS card of a test builds
// its replies here.

#include <QByteArray>
#include <QString>

namespace gnssframes {

// 77, length, 44h, slot, the part number, `payload` (frame bytes 5 on), CRC.
QByteArray stat1(int slot, int part, const QByteArray& payload);
// The same with 45h; `payload` starts with the port number.
QByteArray stat2(int slot, int part, const QByteArray& payload);
// Section 11 of the first status reply, the end of the card's status cycle, as
// the emulator sends it: state timer 773, reference 6, SMA mode 3, TIE
// offset 22 (77 0C 44 04 0B 05 03 06 03 05 16 17 22 64 for slot 4).
QByteArray keepAlive(int slot);
// Upper-case hexadecimal with blanks, as the bus tests write frames.
QString text(const QByteArray& frame);

} // namespace gnssframes
