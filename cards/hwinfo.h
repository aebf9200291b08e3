#pragma once
// What a card is rather than how it is doing: the hardware information reply
// (7Dh), sent in numbered parts with versions, dates and serial numbers, and
// the boot status reply (63h) of the card's boot loader. Plain decoders into
// a Card record: no I/O, no thread.

#include <QByteArray>
#include <QList>
#include <QStringList>

class Card;

namespace hwinfo {

// The part layouts of the 7Dh reply. The slot decides, not the card's kind.
enum class Layout { ManagementBlock, Gnss, OtherCard };
Layout layoutOfSlot(int slot);
// The size a frame must exceed to carry `part` (byte 4, unsigned) in the
// layout; 12 for a part the layout has no row for.
int minimumSize(Layout layout, int part);

// "dd.MM.yyyy" of day byte 6, month byte 7 and year byte 8 + 2020 (the three
// signed), or "00.00.0000" when they give no date. The frame holds byte 8.
QString dateText(const QByteArray& frame);
// Byte 10 "." byte 9 " " and the date text. The frame holds byte 10.
QString versionText(const QByteArray& frame);
// The number of bytes 6-7 and, after a blank, the year: bytes 8-9 + 2000
// (both unsigned 16-bit little-endian). The frame holds byte 9.
QString serialText(const QByteArray& frame);

struct HwInfoResult {
    // The card's kind is to be made present in the slot (every taken reply
    // of the GNSS and other-card layouts).
    bool appendCard = false;
    // The slot's stored inventory line is to be replaced by the card's.
    bool storeInventory = false;
    // Debug lines, each a list of items; written whatever the debug flag.
    QList<QStringList> log;
};

// 7Dh into `card` (the record of `slot`): 1 taken, 0 refused (shorter than 6
// bytes, or not longer than the part's minimum; nothing changes then). A
// part without a row is taken with a log line and changes nothing. The part
// that sets the serial number also sets hwInfo (the management block: its
// last part, 4).
int decodeHwInfo(const QByteArray& frame, int slot, Card& card, HwInfoResult& result);

// 63h into `card`: one more reply, then the boot loader's card kind, firmware
// date and version and state from bytes 4-10 (signed), and while the state is
// 1 the progress from byte 11. 1 taken; 0 refused for a frame of 11 bytes or
// fewer, which changes nothing. Byte 11 of a 12-byte frame is its CRC, so the
// progress needs 13 bytes.
int decodeBootStatus(const QByteArray& frame, Card& card);

} // namespace hwinfo
