// The alarm list of a Card: starting and ending alarms, confirmation, counts
// per level, removal with "EventLog" rows, and the alarm lines.

#include "card.h"

#include "cardtime.h"
#include "log.h"

#include <algorithm>
#include <array>

namespace {

const QString Sep = QStringLiteral(", ");

// "dd.MM.yyyy HH:mm:ss" in UTC. Alarm lines are built for every alarm of a
// list at each change, so the years 1000 to 9999 are written by hand (the
// proleptic Gregorian calendar, as the date type counts); other times as the
// date type writes them.
QString timeText(qint64 seconds)
{
    // Between these bounds the year has exactly four digits, as the fixed 19-character text below
    // needs.
    constexpr qint64 First = -30610224000; // 01.01.1000 00:00:00
    constexpr qint64 Last = 253402300799; // 31.12.9999 23:59:59
    if (seconds < First || seconds > Last)
        return dateTimeFromSecs(seconds).toString(QLatin1String(TimeFormat));
    qint64 days = seconds / 86400;
    qint64 secs = seconds % 86400;
    // Division rounds toward zero, so times before 1970 must move to the day before: -1 gives day
    // 0 and -1 s, then day -1 and 86399 s, which is 31.12.1969 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Days since 1970-01-01 to year, month and day.
    const qint64 z = days + 719468;
    // Days are counted from 1 March of year 0, which puts the leap day at the end of a year, and
    // split into eras of 400 years. For seconds = 0, z is 719468, era 4, doe 135080, yoe 369 and
    // doy 306; mp 10 then gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
    const int values[] = { day, month, year, int(secs / 3600), int(secs / 60 % 60), int(secs % 60) };
    char text[19];
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, values[0], 2);
    text[2] = '.';
    put(3, values[1], 2);
    text[5] = '.';
    put(6, values[2], 4);
    text[10] = ' ';
    put(11, values[3], 2);
    text[13] = ':';
    put(14, values[4], 2);
    text[16] = ':';
    put(17, values[5], 2);
    return QString::fromLatin1(text, int(sizeof text));
}

} // namespace

// Both the look-up and the stored alarm in appendAlarm use this copy, so a start and its end meet
// under one slot even if the events name another.
Alarm Card::withCardSlotAndKind(const Alarm& alarm) const
{
    Alarm copy = alarm;
    if (!isManagementBlock()) {
        copy.slot = slot;
        copy.cardType = type;
    }
    return copy;
}

bool Card::isMasked(const Alarm& alarm, const EventTables& tables)
{
    return tables.levelEntry(alarm.code, alarm.cardType).mask != 0;
}

void Card::keepAlarmLines(bool kept, const QVector<int>& removed)
{
    // kept must be taken before the list changes, since the change moves revision() on. Lines out
    // of step are left alone and built again by getAlarmMessages.
    if (!kept)
        return;
    // Removed positions come ascending: take them off from the last.
    for (int k = removed.size() - 1; k >= 0; --k) {
        const int i = removed.at(k);
        if (i < alarmLines.lines.size())
            alarmLines.lines.removeAt(i);
    }
    alarmLines.revision = alarms.revision();
}

int Card::appendAlarm(bool isStart, const Alarm& event)
{
    const Alarm copy = withCardSlotAndKind(event);
    const int running = alarms.findRunning(copy.code, copy.channel, copy.slot);
    if (running >= 0) {
        if (isStart) {
            zlog() << QStringLiteral("Alarm append error! Alarm exists, id %1, channel %2").arg(copy.code).arg(copy.channel);
            return 1;
        }
        const bool kept = alarmLinesKept();
        // An end event carries its moment in start, which becomes the alarm's end. The alarm stays
        // in the list, and its line stays valid because getAlarmMessages shows only the start.
        alarms.endKept(running, copy.start);
        keepAlarmLines(kept);
        return 2;
    }
    if (!isStart)
        return -1;
    // Its line is built when the lines are next asked for.
    const bool kept = alarmLinesKept();
    alarms.appendKept(copy);
    keepAlarmLines(kept);
    return 0;
}

void Card::renewAlarms(int code, int newLevel, int newMask)
{
    Q_UNUSED(newMask)
    if (newLevel == -1)
        return;
    // Ended alarms are marked too. flagsAt leaves revision() alone, while a range-for over this
    // non-const list would count as an outside change.
    for (int i = 0; i < alarms.size(); ++i) {
        Alarm& alarm = alarms.flagsAt(i);
        if (alarm.code == code) {
            alarm.changed = true;
            alarm.notConfirmed = true;
        }
    }
}

void Card::confirmAlarms(const EventTables& tables)
{
    if (!configured)
        return;
    for (int i = 0; i < alarms.size(); ++i) {
        Alarm& alarm = alarms.flagsAt(i);
        if (!isMasked(alarm, tables))
            alarm.notConfirmed = false;
    }
}

void Card::countAlarms(const EventTables& tables, QList<int>& totals, QList<int>& changed, QList<int>& unconfirmed)
{
    // Indexed by AlarmCounter: MINOR, MAJOR, CRITICAL, NOT_ALARM.
    std::array<int, 4> total {};
    std::array<int, 3> changedCount {};
    std::array<int, 3> unconfirmedCount {};

    // Outside the configuration the counts stay 0, but ten numbers are still appended: four
    // totals, three changed and three unconfirmed.
    if (configured) {
        for (int i = 0; i < alarms.size(); ++i) {
            Alarm& alarm = alarms.flagsAt(i);
            const LevelEntry entry = tables.levelEntry(alarm.code, alarm.cardType);
            // Skipped before the flag is cleared, so a masked alarm keeps its changed flag for a
            // count after it is unmasked.
            if (entry.mask != 0)
                continue;
            const int level = entry.level;
            // The range needs Critical to have the lowest value of the three levels and Minor the
            // highest; their counters must be 0 to 2 to fit the smaller arrays.
            if (level >= static_cast<int>(AlarmLevel::Critical) && level <= static_cast<int>(AlarmLevel::Minor)) {
                const int k = static_cast<int>(alarmCounterOf(static_cast<AlarmLevel>(level)));
                ++total[k];
                if (alarm.changed)
                    ++changedCount[k];
                if (alarm.notConfirmed)
                    ++unconfirmedCount[k];
            } else if (level == static_cast<int>(AlarmLevel::NotAlarm)) {
                ++total[static_cast<int>(AlarmCounter::NotAlarm)];
            }
            // A second count straight after this one, with the same tables, reports no changed
            // alarms; unconfirmed ones go on being counted until confirmAlarms.
            alarm.changed = false;
        }
    }

    for (int n : total)
        totals.append(n);
    for (int n : changedCount)
        changed.append(n);
    for (int n : unconfirmedCount)
        unconfirmed.append(n);
}

void Card::removeEndedAlarms(QList<QVariantList>& rows, const EventTables& tables, bool clearAll)
{
    // Ended alarms of a card outside the configuration and masked ones leave
    // without a row; confirmed ones leave with theirs, in list order.
    const bool kept = alarmLinesKept();
    QVector<int> removed;
    // removeKept asks once per alarm in list order, so the predicate can append the row itself.
    alarms.removeKept(
        [&](const Alarm& a) {
            if (!a.ended)
                return false;
            if (!configured || isMasked(a, tables))
                return true;
            if (a.notConfirmed)
                return false;
            rows.append(getEventLogRow(a, a.start, a.end));
            return true;
        },
        &removed);
    keepAlarmLines(kept, removed);
    // Comes last, so that confirmed alarms have left their rows; running and unconfirmed ones go
    // without.
    if (clearAll)
        alarms.clear();
}

void Card::removeAllAlarms(QList<QVariantList>& rows, const EventTables& tables, qint64 endTime, int firstCode,
                           int lastCode)
{
    const auto inRange = [firstCode, lastCode](const Alarm& a) { return a.code >= firstCode && a.code <= lastCode; };
    const bool kept = alarmLinesKept();
    // Ends and rows come first, while the alarms are still in the list; the removal below takes
    // them whether the card is configured or not.
    if (configured) {
        for (int i = 0; i < alarms.size(); ++i) {
            if (!inRange(alarms.at(i)))
                continue;
            if (!alarms.at(i).ended)
                alarms.endKept(i, endTime);
            // Read after endKept, so that the row carries the new end; an alarm that had already
            // ended keeps its own.
            const Alarm& alarm = alarms.at(i);
            if (!isMasked(alarm, tables))
                rows.append(getEventLogRow(alarm, alarm.start, alarm.end));
        }
    }
    QVector<int> removed;
    alarms.removeKept(inRange, &removed);
    keepAlarmLines(kept, removed);
}

void Card::removeCombinerAlarms(QList<QVariantList>& rows, const EventTables& tables, qint64 endTime)
{
    removeAllAlarms(rows, tables, endTime, AlarmCombinerFirst, AlarmCombinerLast);
}

EventLogRow Card::getEventLogRow(const Alarm& alarm, qint64 start, qint64 end) const
{
    // removeEndedAlarms and removeAllAlarms ask only for configured cards, so no empty row reaches
    // their lists.
    if (!configured)
        return {};
    const Alarm a = withCardSlotAndKind(alarm);
    return { start, end, a.slot, a.cardType, a.code, a.channel, a.text };
}

// Expects an alarm already passed through withCardSlotAndKind. Gives five items, and up to seven
// when there are a channel and a text.
QStringList Card::alarmItems(const Alarm& alarm, const EventTables& tables, bool isEnd) const
{
    QStringList items {
        slotToAddress(alarm.slot),
        cardTypeName(alarm.cardType),
        (isEnd ? QStringLiteral("END ") : QString()) + tables.text(alarm.code),
        QString::number(alarm.code),
        alarmLevelName(tables.levelEntry(alarm.code, alarm.cardType).level),
    };
    if (alarm.channel != -1)
        items << QStringLiteral("chan ") + QString::number(alarm.channel);
    if (!alarm.text.isEmpty())
        items << alarm.text;
    return items;
}

// A change of an item here must be made in alarmItems as well, or the two listings drift apart.
QString Card::getAlarmMessage(const Alarm& alarm, const EventTables& tables, bool isEnd, bool isTrap) const
{
    if (!configured)
        return QString();
    const Alarm a = withCardSlotAndKind(alarm);
    // The items of alarmItems, appended in place: this line is built for
    // every alarm of a list at each change of the list.
    QString line;
    line.reserve(96);
    // The start is shown even when isEnd is true.
    line += isTrap ? QStringLiteral("TRAP") : timeText(a.start);
    line += Sep;
    line += slotToAddress(a.slot);
    line += Sep;
    line += cardTypeName(a.cardType);
    line += Sep;
    if (isEnd)
        line += QLatin1String("END ");
    line += tables.text(a.code);
    line += Sep;
    line += QString::number(a.code);
    line += Sep;
    line += alarmLevelName(tables.levelEntry(a.code, a.cardType).level);
    if (a.channel != -1) {
        line += Sep;
        line += QLatin1String("chan ");
        line += QString::number(a.channel);
    }
    if (!a.text.isEmpty()) {
        line += Sep;
        line += a.text;
    }
    return line;
}

QString Card::getCurrAlarmMessage(const Alarm& alarm, const EventTables& tables, bool isEnded) const
{
    const Alarm a = withCardSlotAndKind(alarm);
    // A running alarm shows END with nothing after it; the code's text further on therefore comes
    // without an END of its own.
    QStringList items {
        timeText(a.start),
        QStringLiteral("END ") + (isEnded ? timeText(a.end) : QString()),
        a.notConfirmed ? QStringLiteral("NOT_CONF") : QStringLiteral("CONFIRM"),
        isMasked(a, tables) ? QStringLiteral("MASK") : QStringLiteral("-"),
    };
    items += alarmItems(a, tables, false);
    return items.join(Sep);
}

QStringList Card::getAlarmMessages(const EventTables& tables) const
{
    // Lines are kept while the list, the tables and the card stay as they
    // were; the lines of alarms appended since are added.
    AlarmLines& kept = alarmLines;
    // Tables are compared by address, revision and sizes, so an entry altered in place is noticed
    // only when tables.revision moves.
    if (!alarmLinesKept() || kept.tables != &tables || kept.tablesRevision != tables.revision
        || kept.texts != tables.eventTexts.size() || kept.levels != tables.eventLevels.size()
        || kept.configured != configured || kept.slot != slot || kept.type != type
        || kept.lines.size() > alarms.size()) {
        kept = AlarmLines();
        kept.tables = &tables;
        kept.tablesRevision = tables.revision;
        kept.texts = tables.eventTexts.size();
        kept.levels = tables.eventLevels.size();
        kept.configured = configured;
        kept.slot = slot;
        kept.type = type;
    }
    // With 3 lines for 5 alarms only positions 3 and 4 are built. A card outside the configuration
    // gets an empty line per alarm, which keeps the positions equal.
    for (int i = kept.lines.size(); i < alarms.size(); ++i)
        kept.lines << getAlarmMessage(alarms.at(i), tables, false, false);
    kept.revision = alarms.revision();
    return kept.lines;
}

QStringList Card::getCurrAlarmMessages(const EventTables& tables) const
{
    // Built anew at each call: these lines show the confirmation flag, whose changes revision()
    // does not follow.
    QStringList lines;
    for (const Alarm& alarm : alarms)
        lines << getCurrAlarmMessage(alarm, tables, alarm.ended);
    return lines;
}
