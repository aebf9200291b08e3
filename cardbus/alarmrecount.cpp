/*
 * Adds up the alarm counters of the cards in use and, as a separate step, turns a set of totals
 * into LED colours on the management block.
 */
#include "alarmrecount.h"

#include "card.h"
#include "cardtypes.h"
#include "slotsmodel.h"

namespace alarmrecount {

namespace {

// Stops at the shorter of the two, so surplus counts are ignored and missing ones add nothing.
void add(QVector<int>& sum, const QList<int>& counts)
{
    for (int i = 0; i < sum.size() && i < counts.size(); ++i)
        sum[i] += counts.at(i);
}

} // namespace

Counts count(QVector<Card>& cards, const SlotsModel& store, const EventTables& tables)
{
    Counts counts;
    for (int slot = 0; slot < cards.size(); ++slot) {
        Card& card = cards[slot];
        // A skipped card keeps its changed flags, because countAlarms is not called for it.
        if (!card.present || !store.isConfigured(slot))
            continue;
        QList<int> all;
        QList<int> changed;
        QList<int> notConfirmed;
        card.countAlarms(tables, all, changed, notConfirmed);
        add(counts.all, all);
        add(counts.changed, changed);
        add(counts.notConfirmed, notConfirmed);
    }
    return counts;
}

void setSummaryLeds(BMCard& bm, const QVector<int>& all)
{
    const int notAlarm = static_cast<int>(AlarmCounter::NotAlarm);
    for (int i = 0; i < all.size(); ++i) {
        int color = LedOff;
        if (all.at(i) != 0)
            color = i == notAlarm ? LedYellow : LedRed;
        bm.setLed(color, summaryLedIndex(static_cast<AlarmCounter>(i)));
    }
}

} // namespace alarmrecount
