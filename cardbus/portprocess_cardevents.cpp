// The cards' own alarm and event frames, 06h and 07h: the card of the
// frame's class is made present, the frame decoded (eventframes.h), the
// card's reset and the management block's reset carried out, and the lists
// applied to the card's alarm list with their rows and lines. Neither road
// waits for the end of the quiet start: card events are stored and sent at
// once.

#include "portprocess.h"

#include "eventframes.h"
#include "log.h"
#include "slotsmodel.h"

int PortProcess::parseEventMsg(const QByteArray& frame, QList<Alarm>& lAlarms, QList<Alarm>& lEvents,
                               QList<Alarm>& lEndAlarms, bool isAlarmStart)
{
    // The dispatcher hands over frames of a slot of the rack only.
    const int slot = frame.size() > 3 ? static_cast<quint8>(frame.at(3)) & 0x7F : -1;
    if (slot < 0 || slot >= vectCards.size() || vectCards.size() <= BMSlot)
        return 0;

    // Before anything else of the frame: a refused frame still tells that
    // the card is there.
    const int kind = cardevents::classCardKind(frame);
    if (kind != CardNone && appendCard(kind, slot) && kind == CardGNSS) {
        vectCards[slot].gnssPart.readNetConf = true;
        netConfGetCounter = 0;
    }

    const cardevents::Shelf shelf { bPowerSlots, mSlotsModel->isConfigured(6), mSlotsModel->isConfigured(8) };
    const qint64 now = mClock.secs();
    Card& card = vectCards[slot];
    cardevents::Decoded decoded = cardevents::decodeEventFrame(frame, card, shelf, isAlarmStart, now);
    zlogLines(decoded.log);

    if (decoded.cardReset) {
        bRecountAlarms = true;
        if (decoded.thrRequestAgain)
            bThrRequested = false; // the card pass asks for its thresholds again
        if (decoded.gnssReadBack) {
            card.gnssPart.readNetConf = true;
            netConfGetCounter = 0;
        }
        if (decoded.clearList) {
            // As when the card is lost: every alarm leaves with its row.
            const QList<QVariantList> rows = cardevents::clearAfterReset(card, mEventTables, now);
            if (!rows.isEmpty())
                emit sSaveTable(rows, QStringLiteral("EventLog"));
            mSlotsModel->setAlarmLines(slot, {});
        }
    }
    if (decoded.managementReset) {
        // The next once-a-second pass starts the shelf anew, and asks the
        // block for its hardware information again.
        bStartupPending = true;
        Card& bm = vectCards[BMSlot];
        bm.answered = true;
        bm.setHwInfo(false);
    }

    lAlarms = decoded.alarms;
    lEvents = decoded.events;
    lEndAlarms = decoded.endAlarms;
    return decoded.result;
}

void PortProcess::applyEventLists(int slot, const QList<Alarm>& lAlarms, const QList<Alarm>& lEvents,
                                  const QList<Alarm>& lEndAlarms, bool isAlarmStart)
{
    Card& card = vectCards[slot];
    const cardevents::Applied applied
        = cardevents::applyEventLists(card, mEventTables, lAlarms, lEvents, lEndAlarms, isAlarmStart);
    if (bDebug) {
        for (const QString& line : applied.lines)
            zlog() << "tcpMsg" << line;
    }
    if (applied.listChanged) {
        bRecountAlarms = true;
        mSlotsModel->setAlarmLines(slot, card.getAlarmMessages(mEventTables));
    }
    if (!applied.rows.isEmpty())
        emit sSaveTable(applied.rows, QStringLiteral("EventLog"));
    emitAlarmLines(applied.lines);
}
