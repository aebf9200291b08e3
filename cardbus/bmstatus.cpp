/*
 * Stores a status reply in the block's record and derives alarms from the difference between old
 * and new values. A permitted change to false starts an alarm, a change to true ends it. The
 * store's alarm lines are refreshed in the same pass, while log rows and text lines go back to the
 * caller.
 */
#include "bmstatus.h"

#include "card.h"
#include "slotsmodel.h"

#include <array>

namespace bmstatus {

namespace {

// In code order: 500 pwr1, 501 pwr2, 502 fuse1, 503 fuse2, 504 pwrBlock1,
// 505 pwrBlock2.
std::array<bool, 6> valuesOf(const BMCard& part)
{
    return { part.getPwr1(), part.getPwr2(), part.getFuse1(), part.getFuse2(), part.getPwrBlock1(),
             part.getPwrBlock2() };
}

} // namespace

Output apply(Card& bm, const BMStatus& status, SlotsModel& store, const EventTables& tables, const Gates& gates,
             qint64 now, bool& recount)
{
    Output out;
    bm.answered = true;
    BMCard& part = bm.bmPart;

    if (status.hasSound) {
        const bool oldSound = part.getAlarmSound();
        part.setAlarmSound(status.alarmSound);
        if (oldSound != status.alarmSound)
            recount = true;
    }

    // Must be read before the setters below, which overwrite the values compared against.
    const std::array<bool, 6> before = valuesOf(part);
    part.setPwr1(status.pwr1);
    part.setPwr2(status.pwr2);
    part.setFuse1(status.fuse1);
    part.setFuse2(status.fuse2);
    part.setPwrBlock1(status.pwrBlock1);
    part.setPwrBlock2(status.pwrBlock2);
    const std::array<bool, 6> after = valuesOf(part);

    for (int i = 0; i < 6; ++i) {
        // Even offsets belong to input 1, odd ones to input 2.
        const bool allowed = !gates.powerSlots || (i % 2 == 0 ? gates.power1 : gates.power2);
        // A change behind a closed gate is stored all the same, so opening the gate later raises
        // nothing until the value changes again.
        if (!allowed || before[i] == after[i])
            continue;
        Alarm record;
        record.start = now;
        // Index 3, fuse 2, gives 503; the order in valuesOf decides the code.
        record.code = FirstCode + i;
        record.slot = BMSlot;
        record.cardType = CardBM;
        record.channel = -1;
        if (after[i]) {
            bm.appendAlarm(false, record);
            bm.removeEndedAlarms(out.rows, tables, false);
            out.lines << bm.getAlarmMessage(record, tables, true, true);
            bm.setHwInfo(false);
        } else {
            bm.appendAlarm(true, record);
            out.lines << bm.getAlarmMessage(record, tables, false, true);
        }
        store.setAlarmLines(BMSlot, bm.getAlarmMessages(tables));
        recount = true;
    }
    return out;
}

} // namespace bmstatus
