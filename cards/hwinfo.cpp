/*
 * Turns two kinds of reply frame into fields of a Card record. decodeHwInfo picks a layout from
 * the slot, checks the frame's size against that layout's entry for the part number, and hands the
 * frame to one of three take functions, which fill the card, the log and the result flags. The
 * text helpers index the frame without checking its size, so the size checks must run before them.
 * decodeBootStatus is a separate path with one fixed size check. A refused frame returns 0 before
 * the card or the result is touched.
 */
#include "hwinfo.h"

#include "card.h"
#include "cardtime.h"
#include "cardtypes.h"

#include <QDate>

#include <array>

namespace hwinfo {

namespace {

// Bytes 4 and 5 must exist before the part number is looked up, because the minimum for the rest
// depends on it.
constexpr int HwMinFrame = 6; // up to the card type byte
constexpr int PartByte = 4;
// A frame with an unknown part number needs 13 bytes to be taken and logged as a wrong part; at 12
// it is refused.
constexpr int OtherPartMinimum = 12;
constexpr int BaseYear = 2020;
constexpr int SerialBaseYear = 2000;
constexpr int ExtendedReceiver = 29;
constexpr int GnssSlot1 = 4;
constexpr int GnssSlot2 = 5;

// Boot status: bytes 4-10 and the CRC; the progress byte 11 before a CRC.
constexpr int BootMinFrame = 12;
constexpr int BootProgressFrame = 13;
constexpr int BootLoading = 1;

// The index is the part number and the entry is the size to exceed. Part 0 reads up to byte 10, so
// 11 demands a frame of at least 12 bytes; the serial parts 1-4 read up to byte 9 and need 11.
constexpr std::array<int, 6> MinimaBM { 11, 10, 10, 10, 10, 7 };
// Parts 0-2 carry versions, part 3 only needs byte 6, and part 4 is the serial number, hence the
// low entry in the middle.
constexpr std::array<int, 6> MinimaGnss { 11, 11, 11, 7, 10, 7 };
constexpr std::array<int, 4> MinimaOther { 11, 11, 10, 7 };

// The cast makes the value 0-255 whatever the signedness of char on the platform. The index must
// lie inside the frame.
quint8 u8(const QByteArray& frame, int i)
{
    return static_cast<quint8>(frame.at(i));
}

qint8 s8(const QByteArray& frame, int i)
{
    return static_cast<qint8>(frame.at(i));
}

// Low byte first: 0x34 followed by 0x12 gives 0x1234, which is 4660.
quint16 u16(const QByteArray& frame, int i)
{
    return static_cast<quint16>(u8(frame, i) | (u8(frame, i + 1) << 8));
}

QString number(int value)
{
    return QString::number(value);
}

// The major number sits after the minor one in the frame: byte 9 = 3 and byte 10 = 2 give "2.3".
QString versionNumbers(const QByteArray& frame)
{
    return number(u8(frame, 10)) + QStringLiteral(".") + number(u8(frame, 9));
}

QString serialNumber(const QByteArray& frame)
{
    return number(u16(frame, 6));
}

// The sum is cut to 16 bits: 24 gives 2024, while 65535 wraps round to 1999.
QString serialYear(const QByteArray& frame)
{
    return number(static_cast<quint16>(u16(frame, 8) + SerialBaseYear));
}

// The name line and the version lines of a version part.
void logVersion(QList<QStringList>& log, const QString& name, const QByteArray& frame)
{
    log << QStringList { name } << QStringList { QStringLiteral("SWver "), versionNumbers(frame) }
        << QStringList { QStringLiteral("Date "), dateText(frame) };
}

void logSerial(QList<QStringList>& log, const QString& name, const QByteArray& frame)
{
    log << QStringList { name } << QStringList { QStringLiteral("SN "), serialNumber(frame) }
        << QStringList { QStringLiteral("Year "), serialYear(frame) };
}

QStringList wrongPart(quint8 part)
{
    // The part number as the character it is, not its digits.
    return { QStringLiteral("HWInfo error, wrong message part "), QString(QChar::fromLatin1(static_cast<char>(part))) };
}

// Each of the parts 0-4 stores one text. Part 4 also raises hwInfo and storeInventory, so the
// flags follow the last serial number and not the first. Parts 5 and unknown ones only add to the
// log.
void takeManagementBlock(const QByteArray& frame, int part, Card& card, HwInfoResult& result)
{
    QList<QStringList>& log = result.log;
    log << QStringList { QStringLiteral("Card type "), number(u8(frame, 5)) };
    switch (part) {
    case 0:
        logVersion(log, QStringLiteral("BM:"), frame);
        card.setSW(versionText(frame));
        break;
    case 1:
        logSerial(log, QStringLiteral("MC:"), frame);
        card.setSN(serialText(frame));
        break;
    case 2:
        logSerial(log, QStringLiteral("Rack:"), frame);
        card.bmPart.setRackSN(serialText(frame));
        break;
    case 3:
        logSerial(log, QStringLiteral("PB1:"), frame);
        card.bmPart.setPb1SN(serialText(frame));
        break;
    case 4:
        logSerial(log, QStringLiteral("PB2:"), frame);
        card.bmPart.setPb2SN(serialText(frame));
        card.setHwInfo(true);
        result.storeInventory = true;
        break;
    case 5:
        log << QStringList { QStringLiteral("Passwd "), number(u8(frame, 6)) };
        break;
    default:
        log << wrongPart(u8(frame, PartByte));
        break;
    }
}

// The serial number is part 2 here, so hwInfo and the inventory request are raised there, although
// a part 3 exists. Part 3 leaves the card as it is.
void takeOtherCard(const QByteArray& frame, int part, Card& card, HwInfoResult& result)
{
    QList<QStringList>& log = result.log;
    log << QStringList { QStringLiteral("Card type "), number(u8(frame, 5)) };
    switch (part) {
    case 0:
        logVersion(log, QStringLiteral("MCU:"), frame);
        card.setSW(versionText(frame));
        break;
    case 1:
        logVersion(log, QStringLiteral("FPGA:"), frame);
        card.setHW(versionText(frame));
        break;
    case 2:
        logSerial(log, QStringLiteral("S/N:"), frame);
        card.setSN(serialText(frame));
        card.setHwInfo(true);
        result.storeInventory = true;
        break;
    case 3:
        log << QStringList { QStringLiteral("Passwd "), number(u8(frame, 6)) };
        break;
    default:
        log << wrongPart(u8(frame, PartByte));
        break;
    }
}

// Unlike the other two layouts, this one logs whole frames in hexadecimal and writes no card type
// line. The serial number in part 4 raises the two flags and logs nothing.
void takeGnss(const QByteArray& frame, int part, Card& card, HwInfoResult& result)
{
    QList<QStringList>& log = result.log;
    const QString hex = QString::fromLatin1(frame.toHex());
    switch (part) {
    case 0:
        log << QStringList { QStringLiteral("MCU msg "), hex };
        card.setSW(versionText(frame));
        break;
    case 1:
        log << QStringList { QStringLiteral("FPGA GNSS msg "), hex };
        card.setHW(versionText(frame));
        break;
    case 2:
        log << QStringList { QStringLiteral("FPGA PTP/NPT msg "), hex };
        card.gnssPart.setPtpNtpHW(versionText(frame));
        break;
    case 3:
        log << QStringList { QStringLiteral("HW receiver GNSS msg "), hex }
            << QStringList { QStringLiteral("Receiver ver "), number(s8(frame, 6)) };
        card.gnssPart.setReceiverSW(u8(frame, 6));
        if (u8(frame, 6) == ExtendedReceiver)
            log << QStringList { QStringLiteral("Extended options") };
        break;
    case 4:
        card.setSN(serialText(frame));
        card.setHwInfo(true);
        result.storeInventory = true;
        break;
    // A known part with nothing to store; its own case keeps it from being logged as a wrong part.
    case 5:
        break;
    default:
        log << wrongPart(u8(frame, PartByte));
        break;
    }
}

} // namespace

// Any slot number that is not the management block's, 4 or 5 falls through to OtherCard, including
// numbers outside the rack.
Layout layoutOfSlot(int slot)
{
    if (slot == BMSlot)
        return Layout::ManagementBlock;
    if (slot == GnssSlot1 || slot == GnssSlot2)
        return Layout::Gnss;
    return Layout::OtherCard;
}

int minimumSize(Layout layout, int part)
{
    // Generic because the tables differ in length, six entries against four. The range test comes
    // before the indexing, so part 4 gives 10 for a GNSS slot but 12 for another card.
    const auto from = [part](const auto& minima) {
        return part >= 0 && part < static_cast<int>(minima.size()) ? minima[part] : OtherPartMinimum;
    };
    switch (layout) {
    case Layout::ManagementBlock:
        return from(MinimaBM);
    case Layout::Gnss:
        return from(MinimaGnss);
    case Layout::OtherCard:
        break;
    }
    return from(MinimaOther);
}

QString dateText(const QByteArray& frame)
{
    // Bytes 15, 3 and 4 give 15 March 2024. QDate accepts impossible values such as day 31 of
    // month 2 and reports them through isValid, which selects the zero text.
    const QDate date(s8(frame, 8) + BaseYear, s8(frame, 7), s8(frame, 6));
    return date.isValid() ? date.toString(QLatin1String(DateFormat)) : QStringLiteral("00.00.0000");
}

QString versionText(const QByteArray& frame)
{
    return versionNumbers(frame) + QStringLiteral(" ") + dateText(frame);
}

QString serialText(const QByteArray& frame)
{
    return serialNumber(frame) + QStringLiteral(" ") + serialYear(frame);
}

int decodeHwInfo(const QByteArray& frame, int slot, Card& card, HwInfoResult& result)
{
    if (frame.size() < HwMinFrame)
        return 0;
    const Layout layout = layoutOfSlot(slot);
    // The part is unsigned here and signed in the switch below. Both readings agree for table
    // entries, and 0xFF, as 255 or as -1, is outside the table either way: it needs more than 12
    // bytes and ends in the wrong part case.
    if (frame.size() <= minimumSize(layout, u8(frame, PartByte)))
        return 0;
    const int part = s8(frame, PartByte);
    switch (layout) {
    case Layout::ManagementBlock:
        takeManagementBlock(frame, part, card, result);
        break;
    case Layout::Gnss:
        takeGnss(frame, part, card, result);
        result.appendCard = true;
        break;
    case Layout::OtherCard:
        takeOtherCard(frame, part, card, result);
        result.appendCard = true;
        break;
    }
    return 1;
}

int decodeBootStatus(const QByteArray& frame, Card& card)
{
    if (frame.size() < BootMinFrame)
        return 0;
    // Counted after the size check, so a refused frame does not count as a reply.
    card.incReplyCount();
    card.blCardType = s8(frame, 4);
    card.fwDay = s8(frame, 5);
    card.fwMonth = s8(frame, 6);
    card.fwYear = s8(frame, 7) + BaseYear;
    card.fwMinor = s8(frame, 8);
    card.fwMajor = s8(frame, 9);
    card.BLState = s8(frame, 10);
    // Day, month and year must be set first. An impossible date is stored as an invalid QDate,
    // while the three numbers keep the received values.
    card.fwDate = QDate(card.fwYear, card.fwMonth, card.fwDay);
    card.fwVersion = number(card.fwMajor) + QStringLiteral(".") + number(card.fwMinor);
    // In any other state, or in a 12-byte frame, Progress keeps its previous value.
    if (card.BLState == BootLoading && frame.size() >= BootProgressFrame)
        card.Progress = s8(frame, 11);
    return 1;
}

} // namespace hwinfo
