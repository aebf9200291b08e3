// The alarm side of the shelf: the configuration check (a card-missing alarm
// on the management block for every configured slot without a card), the
// alarm indicators and sound of the block after each recount, and the
// switch-over of a redundant output or distribution pair.

#include "portprocess.h"

#include "alarmindication.h"
#include "frame_builders.h"
#include "log.h"
#include "slotsmodel.h"

namespace {

constexpr int CodeCardMissing = 1;

bool isOutputKind(int type)
{
    return type == CardOutput || type == CardDistrib;
}

} // namespace

void PortProcess::onCheckConfig()
{
    if (bDebug)
        zlog() << "onCheckConfig begin";
    if (vectCards.size() <= BMSlot)
        return;
    const QVector<bool> configured = mSlotsModel->getConfFlags();
    const QVector<int> types = mSlotsModel->getConfTypes();
    const qint64 now = mClock.secs();

    QStringList lines;
    Card& bm = vectCards[BMSlot];
    for (int slot = 0; slot < configured.size() && slot < vectCards.size(); ++slot) {
        if (!configured.at(slot) || mSlotsModel->isPresent(slot))
            continue;
        Alarm missing;
        missing.start = now;
        missing.code = CodeCardMissing;
        missing.slot = slot;
        missing.cardType = types.value(slot);
        // A check that finds the slot still empty adds no second alarm, but
        // sends the line again.
        bm.appendAlarm(true, missing);
        bRecountAlarms = true;
        mSlotsModel->setAlarmLines(BMSlot, bm.getAlarmMessages(mEventTables));
        lines << bm.getAlarmMessage(missing, mEventTables, false, true);
    }
    emitAlarmLines(lines);
    if (bDebug)
        zlog() << "onCheckConfig end";
}

void PortProcess::sendAlarmIndication()
{
    using alarmindication::Indicator;
    const QVector<Indicator> levels = alarmindication::indicators(lAlarmsAll, lAlarmsChanged, lAlarmsNotConf);
    for (int i = 0; i < levels.size(); ++i) {
        if (levels.at(i) == Indicator::On)
            sendSlotAlarm(i, 1);
        else if (levels.at(i) == Indicator::Off)
            sendSlotAlarm(i, 0);
    }
    const bool setting = vectCards.size() > BMSlot && vectCards.at(BMSlot).bmPart.getAlarmSound();
    sendAlarmSound(alarmindication::soundOn(setting, lAlarmsNotConf));
}

void PortProcess::onSwitchAct(int slot)
{
    if (bDebug)
        zlog() << "onSwitchAct begin";
    if (slot < 0 || slot >= vectCards.size()) {
        zlog() << QStringLiteral("onSwitchAct wrong slot %1").arg(slot);
        return;
    }
    const Card& card = vectCards.at(slot);
    if (!isOutputKind(card.getType()))
        return;
    const int partner = alarmindication::pairPartner(slot);

    // The frame goes to the active card of the pair, and only while the
    // passive one is synchronized.
    int activeSlot = -1;
    if (card.outputPart.getMode()) {
        if (partner < 0) {
            zlog() << QStringLiteral("onSwitchAct wrong passiveSlot %1").arg(partner);
            return;
        }
        const Card& passive = vectCards.at(partner);
        if (isOutputKind(passive.getType()) && passive.outputPart.getSync())
            activeSlot = slot;
    } else {
        if (partner < 0) {
            zlog() << QStringLiteral("onSwitchAct wrong activeSlot %1").arg(partner);
            return;
        }
        const Card& active = vectCards.at(partner);
        if (isOutputKind(active.getType()) && card.outputPart.getSync())
            activeSlot = partner;
    }
    if (activeSlot < 0)
        return;
    const QByteArray frame = frames::switchAct(activeSlot);
    if (bDebug)
        zlog() << "uartCmd" << frame.toHex(' ');
    emit slUARTwrite(frame);
    if (bDebug)
        zlog() << "onSwitchAct end";
}
