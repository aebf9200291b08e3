/*
 * Manages the life of a slot's record and writes its identity, firmware state and current values
 * as text. type selects which per-kind part reset clears and which one adds its values, so it must
 * be right before those calls. getInventory keeps its last line together with the items it was
 * built from, and builds it again only when one of them differs.
 */
#include "card.h"

#include "cardtime.h"
#include "converters.h"

#include <QObject>

namespace {
const QString ControllerSoftware = QStringLiteral("1.26.05.172");
const QString Sep = QStringLiteral(", ");
} // namespace

Card::Card()
    : SN(QStringLiteral("0"))
    , bmSW(ControllerSoftware)
{
    // slot is still -1 here, so a new record has the address A-1, whereas reset leaves the address
    // empty.
    address = slotToAddress(slot);
}

Card::~Card() = default;

QString Card::cardTypeName(int type)
{
    const QString name = cardTypeRawName(type);
    return name.isEmpty() ? name : QObject::tr(name.toLatin1().constData());
}

QString Card::alarmLevelName(int level)
{
    return alarmLevelToString(level);
}

QString Card::slotToAddress(int slot)
{
    return QStringLiteral("A") + QString::number(slot).rightJustified(2, QLatin1Char('0'));
}

void Card::reset()
{
    // The part is chosen by type, so this must come before type is cleared below.
    switch (type) {
    case CardInput:
        inputPart.reset();
        break;
    case CardOutput:
    case CardDistrib:
        outputPart.reset();
        break;
    case CardClock:
        generatorPart.reset();
        break;
    case CardGNSS:
        gnssPart.reset();
        break;
    default:
        break;
    }
    present = false;
    type = CardNone;
    slot = -1;
    address.clear();
    SN.clear();
    SW.clear();
    HW.clear();
    alarms.clear();
    polls = 0;
    replies = 0;
    hwInfo = false;
    answered = false;
}

void Card::setSN(const QString& text)
{
    if (SN != text)
        SN = text;
}

void Card::setSW(const QString& text)
{
    if (SW != text)
        SW = text;
}

void Card::setHW(const QString& text)
{
    if (HW != text)
        HW = text;
}

void Card::incReplyCount()
{
    ++replies;
    if (replies > 1000)
        replies = 0;
    // The reply after number 1000 counts to 1001 and wraps to 0; polls takes the same value, so
    // getLostReplies is 0 after every reply.
    polls = replies;
}

QString Card::getInventory() const
{
    InventoryItems items { address, SN, SW, HW, {}, type };
    if (type == CardBM) {
        // HW is not in this kind's line, so a change of it must not make the kept line look
        // outdated.
        items.hw.clear();
        items.extra[0] = bmPart.getRackSN();
        items.extra[1] = bmPart.getPb1SN();
        items.extra[2] = bmPart.getPb2SN();
        items.extra[3] = bmSW;
    } else if (type == CardGNSS) {
        items.extra[0] = gnssPart.getPtpNtpHW();
        items.extra[1] = gnssPart.getReceiverSWText();
    }
    // An empty line means nothing has been built yet, since a built one has at least its
    // separators.
    if (items == inventoryItems && !inventoryLine.isEmpty())
        return inventoryLine;

    QString line = address + Sep + cardTypeRawName(type);
    switch (type) {
    case CardBM:
        line += Sep + "SN " + SN + Sep + "SW " + SW + Sep + "rackSN " + items.extra[0] + Sep + "pb1SN "
            + items.extra[1] + Sep + "pb2SN " + items.extra[2] + Sep + "bmSW " + bmSW;
        break;
    case CardGNSS:
        line += Sep + "SN " + SN + Sep + "SW " + SW + Sep + "HW " + HW + Sep + "ptpNtpHW " + items.extra[0]
            + Sep + "receiverSW " + items.extra[1];
        break;
    default:
        line += Sep + "SN " + SN + Sep + "SW " + SW + Sep + "HW " + HW;
        break;
    }
    inventoryItems = items;
    inventoryLine = line;
    return line;
}

QStringList Card::getFirmwareState() const
{
    return {
        cardTypeRawName(blCardType) + ", SW " + fwVersion + " " + fwDate.toString(QLatin1String(DateFormat)),
        "BLState " + QString::number(BLState),
        "Progress " + QString::number(Progress),
    };
}

QStringList Card::getJSONparams_Current() const
{
    // A kind without a case below, the management block among them, gives just these three values.
    QStringList values { address, cardTypeName(type), SN };
    switch (type) {
    case CardInput:
        values += inputPart.getJSONparams_Current();
        break;
    case CardOutput:
    case CardDistrib:
        values += outputPart.getJSONparams_Current();
        break;
    case CardClock:
        values += generatorPart.getJSONparams_Current();
        break;
    case CardGNSS:
        values += gnssPart.getJSONparams_Current();
        break;
    default:
        break;
    }
    return values;
}
