/*
 * Collects the log rows and text lines that changes on one card produce, until output() hands them
 * out. Events leave only a row and a line. Alarms also change the card's alarm list, refresh the
 * store's lines and ask for a recount, and these effects happen at once, whatever output() later
 * filters.
 */
#include "changereport.h"

#include "card.h"
#include "log.h"
#include "slotsmodel.h"

ChangeReport::ChangeReport(Card& card, SlotsModel& store, const EventTables& tables, qint64 now, bool& recount,
                           bool debug)
    : mCard(card)
    , mStore(store)
    , mTables(tables)
    , mNow(now)
    , mRecount(recount)
    , mDebug(debug)
{
}

Alarm ChangeReport::record(int code, int channel, const QString& text) const
{
    Alarm a;
    a.start = mNow;
    a.end = -1;
    a.code = code;
    a.channel = channel;
    a.slot = -1;
    a.cardType = 0;
    a.changed = true;
    a.notConfirmed = true;
    a.ended = false;
    a.text = text;
    return a;
}

void ChangeReport::addLine(const QString& line)
{
    mLines << line;
    if (mDebug)
        zlog() << "tcpMsg" << line;
}

void ChangeReport::event(int code, int channel, const QString& text)
{
    event(record(code, channel, text));
}

void ChangeReport::event(const Alarm& a)
{
    const QVariantList row = mCard.getEventLogRow(a, mNow, mNow);
    // An event without a row still gets its line. The true marks the row as one that a quiet start
    // drops.
    if (!row.isEmpty())
        mRows << Row { row, true };
    addLine(mCard.getAlarmMessage(a, mTables, false, true));
}

void ChangeReport::alarm(bool active, int code, int channel, const QString& text)
{
    const Alarm a = record(code, channel, text);
    if (active) {
        mCard.appendAlarm(true, a);
        addLine(mCard.getAlarmMessage(a, mTables, false, true));
    } else {
        // The ending is entered in the card's list first, so that removeEndedAlarms can act on it
        // and hand back rows.
        mCard.appendAlarm(false, a);
        QList<QVariantList> ended;
        mCard.removeEndedAlarms(ended, mTables, false);
        for (const QVariantList& row : qAsConst(ended))
            mRows << Row { row, false };
        addLine(mCard.getAlarmMessage(a, mTables, true, true));
    }
    mStore.setAlarmLines(mCard.getSlot(), mCard.getAlarmMessages(mTables));
    mRecount = true;
}

void ChangeReport::alarmsRemoved(const QList<QVariantList>& rows)
{
    for (const QVariantList& row : rows)
        mRows << Row { row, false };
    mStore.setAlarmLines(mCard.getSlot(), mCard.getAlarmMessages(mTables));
    mRecount = true;
}

ChangeReport::Output ChangeReport::output(bool quietStart) const
{
    Output out;
    for (const Row& row : mRows) {
        // With one event row, one ended alarm row and two lines, a quiet start returns just the
        // alarm row.
        if (!quietStart || !row.isEvent)
            out.rows << row.values;
    }
    if (!quietStart) {
        for (const QString& line : mLines) {
            // Blank lines are dropped here, not in addLine, so the debug log still shows them.
            if (!line.isEmpty())
                out.lines << line;
        }
    }
    return out;
}
