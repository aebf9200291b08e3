// Card presence: a slot's card becomes present with its first frame
// (appendCard) and turns the arrival into the card-in event; the loss of a
// card becomes the card-out alarm on the management block's list (CardInOut).

#include "portprocess.h"

#include "log.h"
#include "slotsmodel.h"

namespace {

constexpr int CodeCardIn = 0;
constexpr int CodeCardOut = 1;

QString rowText(const QVariantList& row)
{
    QStringList items;
    for (const QVariant& value : row)
        items << value.toString();
    return QStringLiteral("(") + items.join(QStringLiteral(", ")) + QStringLiteral(")");
}

} // namespace

bool PortProcess::appendCard(int cardType, int slot)
{
    if (slot < 0 || slot >= vectCards.size()) {
        zlog() << "appendCard Wrong slot number " << slot;
        return false;
    }
    Card& card = vectCards[slot];
    if (card.present)
        return false;
    card.present = true;
    card.type = cardType;
    card.slot = slot;
    card.address = Card::slotToAddress(slot);
    mSlotsModel->setPresent(slot, true);
    emit sCardsActualChanged(slot, true);
    CardInOut(cardType, slot, true);
    return true;
}

int PortProcess::CardInOut(int cardType, int slot, bool isIn)
{
    Alarm record;
    record.start = mClock.secs();
    record.code = -1;
    if (slot < 0 || slot >= vectCards.size() || vectCards.size() <= BMSlot) {
        zlog() << "CardInOut error, wrong address " << slot << ", return 1!";
        return 1;
    }
    record.slot = slot;
    record.cardType = cardType;
    const qint64 t = record.start;
    Card& card = vectCards[slot];
    Card& bm = vectCards[BMSlot];

    // Rows of events wait out the quiet start; rows of alarms that left the
    // management block's list are stored in any case.
    QList<QVariantList> eventRows;
    QList<QVariantList> alarmRows;
    QStringList lines;
    QVariantList row;

    if (isIn) {
        record.code = CodeCardIn;
        row = card.getEventLogRow(record, t, t);
        if (!row.isEmpty())
            eventRows << row;
        lines << card.getAlarmMessage(record, mEventTables, false, true);

        // The card-out alarm of this slot ends with any card's return.
        record.code = CodeCardOut;
        if (bm.appendAlarm(false, record) == 2) {
            bm.removeEndedAlarms(alarmRows, mEventTables, false);
            lines << bm.getAlarmMessage(record, mEventTables, true, true);
        }
        mSlotsModel->setAlarmLines(BMSlot, bm.getAlarmMessages(mEventTables));
        bRecountAlarms = true;
    } else {
        record.code = CodeCardOut;
        if (mSlotsModel->isConfigured(slot)) {
            bm.appendAlarm(true, record);
            bRecountAlarms = true;
            mSlotsModel->setAlarmLines(BMSlot, bm.getAlarmMessages(mEventTables));
        } else {
            row = card.getEventLogRow(record, t, t);
            if (!row.isEmpty())
                eventRows << row;
        }
        lines << bm.getAlarmMessage(record, mEventTables, false, true);
    }

    QList<QVariantList> rows = alarmRows;
    if (!bStartupPending)
        rows = eventRows + alarmRows;
    if (!rows.isEmpty())
        emit sSaveTable(rows, QStringLiteral("EventLog"));
    if (!bStartupPending)
        emitAlarmLines(lines);

    if (bDebug) {
        zlog() << (isIn ? "Card_in msg " : "Card_out msg ") << rowText(row);
        zlog() << "tcpMsg" << lines.value(lines.size() - 1);
    }
    return 0;
}
