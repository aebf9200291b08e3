// The alarm recount at the end of a tick in which an alarm list changed: the
// counts per level, the management block's summary LEDs and its listings,
// the LED frame and the alarm indication.

#include "portprocess.h"

#include "alarmrecount.h"
#include "slotsmodel.h"

void PortProcess::recountAlarms()
{
    if (vectCards.size() <= BMSlot)
        return;
    const alarmrecount::Counts counts = alarmrecount::count(vectCards, *mSlotsModel, mEventTables);
    lAlarmsAll = counts.all;
    lAlarmsChanged = counts.changed;
    lAlarmsNotConf = counts.notConfirmed;
    // Cleared before the frames go out: a change made by a queued call
    // during their pauses asks for the next recount.
    bRecountAlarms = false;

    BMCard& bm = vectCards[BMSlot].bmPart;
    alarmrecount::setSummaryLeds(bm, lAlarmsAll);
    mSlotsModel->setPrm(BMSlot, bm.getPowerParams(false, true));
    mSlotsModel->setPar(BMSlot, bm.getPowerParams(true, true));
    sendLedByte();
    sendAlarmIndication();
}
