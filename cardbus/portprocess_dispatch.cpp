// The reply dispatcher: every frame from a card passes the entry checks here
// and goes to the handler of its message id. The small handlers live here
// too: the card announcement, the FPGA register answer, the alarm
// confirmation and the firmware-ready check in front of the event frames.

#include "portprocess.h"

#include "converters.h"
#include "log.h"
#include "slotsmodel.h"
#include "uartframe.h"

namespace {

constexpr int MinFrame = 4; // start, length, id, address
constexpr int AnnounceMinFrame = 5; // up to the hardware identifier
constexpr int FpgaMinFrame = 7; // up to the register address
constexpr int FpgaDataStart = 7;
constexpr int FpgaMaxData = 5;
constexpr quint8 FirmwareEventType = 15;

quint8 byteAt(const QByteArray& frame, int index)
{
    return static_cast<quint8>(frame.at(index));
}

// A byte the frame does not have reads as 0.
quint8 byteOrZero(const QByteArray& frame, int index)
{
    return index < frame.size() ? byteAt(frame, index) : 0;
}

QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

int PortProcess::parseMsg(const QByteArray& frame, bool fromEmulator)
{
    if (mParseHook)
        mParseHook(frame, fromEmulator);

    if (frame.size() < MinFrame) {
        zlog() << "Error parseMsg, too short " << frame.toHex();
        return 0;
    }
    if (fromEmulator && uart::checkFrame(frame) != uart::chkOk) {
        zlog() << "Wrong msg " << frame.toHex(' ') << frame.toHex();
        return 0;
    }
    const int slot = byteAt(frame, 3) & 0x7F;
    if (slot >= vectCards.size()) {
        zlog() << "Wrong slot number " << slot;
        return 0;
    }
    const Card& card = vectCards.at(slot);
    const int cardType = card.present ? card.type : cardTypeByAddr(slot);
    if (cardType == CardUnknown) {
        zlog() << "Wrong card type by slot " << slot;
        return 0;
    }

    switch (byteAt(frame, 2)) {
    case uart::MsgState44:
        return parseStat1(frame, slot, cardType);
    case uart::MsgState45:
        return parseStat2(frame, slot, cardType);
    case uart::MsgMeasurement:
        parseMeas(frame);
        return 1;
    case uart::MsgHardware:
        return parseHwInfo(frame, slot, cardType);
    case uart::MsgBMStatus:
        return parseBMStatus(frame);
    case uart::MsgConfirmAlarms:
        return parseConfirmAlarms();
    case uart::MsgRegister:
        return parseFpgaResponse(frame, slot);
    case uart::MsgEvent06:
    case uart::MsgEvent07:
        return parseEventFrame(frame, slot);
    case uart::MsgThresholds:
        parseOutMeas(frame);
        return 1;
    case uart::MsgCardInOut:
        return parseCardAnnounce(frame, slot);
    case uart::MsgSatellites:
        return parseSatellite(frame, slot);
    case uart::MsgPortStatistics:
        return parsePortStatistics(frame, slot);
    case uart::MsgNetConfig:
        return parseNetConfig(frame, slot);
    case uart::MsgBootStatus:
        return parseBootStatus(frame, slot);
    case uart::MsgAntenna:
        return parseAntenna(frame, slot);
    default:
        return 1;
    }
}

void PortProcess::emitAlarmLines(const QStringList& lines)
{
    // A card outside the configuration gives empty lines; a session would
    // show them as bare headers.
    QStringList sent;
    for (const QString& line : lines) {
        if (!line.isEmpty())
            sent << line;
    }
    if (!sent.isEmpty())
        emit sTcpAlrmMessages(sent);
}

// 3Fh: the card announces itself with its hardware identifier in byte 4.
int PortProcess::parseCardAnnounce(const QByteArray& frame, int slot)
{
    if (frame.size() < AnnounceMinFrame)
        return 0;
    appendCard(cardTypeByHwId(byteAt(frame, 4)), slot);
    Card& card = vectCards[slot];
    card.incReplyCount();

    Alarm announce;
    announce.start = mClock.secs();
    announce.code = 10;
    if (card.appendAlarm(true, announce) != 0)
        return 1; // already announced
    const QString line = card.getAlarmMessage(announce, mEventTables, false, true);
    if (bDebug)
        zlog() << "tcpMsg" << line;
    mSlotsModel->setAlarmLines(slot, card.getAlarmMessages(mEventTables));
    bRecountAlarms = true;
    // Sent in the quiet start too: the announcement is the one line then.
    emitAlarmLines({ line });
    return 1;
}

// 42h: byte 5 the count of data bytes, byte 6 the register, data from byte 7.
int PortProcess::parseFpgaResponse(const QByteArray& frame, int slot)
{
    if (frame.size() < FpgaMinFrame)
        return 0;
    const QString frameHex = QString::fromLatin1(frame.toHex());
    zlog() << "FPGA_RESP: " << frameHex;
    QString line = QStringLiteral("Slot: A") + QString::number(slot).rightJustified(2, QLatin1Char('0'))
        + QStringLiteral(", ") + QStringLiteral("NumBytes: ") + hex2(byteAt(frame, 5))
        + QStringLiteral(", REGADDR: ") + hex2(byteAt(frame, 6)) + QStringLiteral(", DATA: ");
    const int n = static_cast<qint8>(byteAt(frame, 5));
    // The data and the CRC byte behind them must be there.
    if (n >= 1 && n <= FpgaMaxData && FpgaDataStart + n < frame.size())
        line += QString::fromLatin1(frame.mid(FpgaDataStart, n).toHex());
    else
        zlog() << "FPGA_RESP error, wrong numBytes: " << n;
    emit sTcpAlrmMessages({ frameHex, line });
    return 1;
}

// 55h: the operator confirmed the alarms at the block; every present
// configured card confirms its own, and the ended ones leave the lists.
int PortProcess::parseConfirmAlarms()
{
    zlog() << "Msg 55h";
    for (int slot = 0; slot < vectCards.size(); ++slot) {
        Card& card = vectCards[slot];
        if (!card.present || !mSlotsModel->isConfigured(slot))
            continue;
        card.confirmAlarms(mEventTables);
        QList<QVariantList> rows;
        card.removeEndedAlarms(rows, mEventTables, false);
        if (!rows.isEmpty())
            emit sSaveTable(rows, QStringLiteral("EventLog"));
    }
    // Confirmed alarms change the counts behind the indicators and the
    // alarm sound, rows or not.
    bRecountAlarms = true;
    return 1;
}

// 06h and 07h: a card event begins or ends. A 06h of type 15 tells whether
// the card waits for a firmware image.
int PortProcess::parseEventFrame(const QByteArray& frame, int slot)
{
    const bool isStart = byteAt(frame, 2) == uart::MsgEvent06;
    if (isStart && byteOrZero(frame, 5) == FirmwareEventType && slot < fwReadyFlags.size()) {
        zlog() << "ALARM_FIRMWARE " << slot;
        fwReadyFlags[slot] = 0;
        if (byteOrZero(frame, 6) == 1) {
            zlog() << QStringLiteral("Card ") + QString::number(slot) + QStringLiteral(" ready to get firmware!");
            fwReadyFlags[slot] = 1;
        }
    }
    QList<Alarm> alarms;
    QList<Alarm> events;
    QList<Alarm> endAlarms;
    if (parseEventMsg(frame, alarms, events, endAlarms, isStart) == 1)
        applyEventLists(slot, alarms, events, endAlarms, isStart);
    return 1;
}
