// The alarm list of a Card: starting and ending alarms, confirmation, counts
// per level, removal with "EventLog" rows, and the alarm lines.

#include "card.h"

#include "cardtime.h"
#include "log.h"

#include <algorithm>
#include <array>

namespace {

const QString Sep = QStringLiteral(", ");

QString timeText(qint64 seconds)
{
    return dateTimeFromSecs(seconds).toString(QLatin1String(TimeFormat));
}

} // namespace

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

int Card::appendAlarm(bool isStart, const Alarm& event)
{
    const Alarm copy = withCardSlotAndKind(event);
    auto running = std::find_if(alarms.begin(), alarms.end(), [&copy](const Alarm& a) {
        return !a.ended && a.code == copy.code && a.channel == copy.channel && a.slot == copy.slot;
    });
    if (running != alarms.end()) {
        if (isStart) {
            zlog() << QStringLiteral("Alarm append error! Alarm exists, id %1, channel %2").arg(copy.code).arg(copy.channel);
            return 1;
        }
        running->end = copy.start;
        running->ended = true;
        return 2;
    }
    if (!isStart)
        return -1;
    alarms.append(copy);
    return 0;
}

void Card::renewAlarms(int code, int newLevel, int newMask)
{
    Q_UNUSED(newMask)
    if (newLevel == -1)
        return;
    for (Alarm& alarm : alarms) {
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
    for (Alarm& alarm : alarms) {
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

    if (configured) {
        for (Alarm& alarm : alarms) {
            const LevelEntry entry = tables.levelEntry(alarm.code, alarm.cardType);
            if (entry.mask != 0)
                continue;
            const int level = entry.level;
            if (level >= static_cast<int>(AlarmLevel::Critical) && level <= static_cast<int>(AlarmLevel::Minor)) {
                const int i = static_cast<int>(alarmCounterOf(static_cast<AlarmLevel>(level)));
                ++total[i];
                if (alarm.changed)
                    ++changedCount[i];
                if (alarm.notConfirmed)
                    ++unconfirmedCount[i];
            } else if (level == static_cast<int>(AlarmLevel::NotAlarm)) {
                ++total[static_cast<int>(AlarmCounter::NotAlarm)];
            }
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
    if (!configured) {
        alarms.erase(std::remove_if(alarms.begin(), alarms.end(), [](const Alarm& a) { return a.ended; }),
                     alarms.end());
    }
    alarms.erase(std::remove_if(alarms.begin(), alarms.end(),
                                [&tables](const Alarm& a) { return a.ended && isMasked(a, tables); }),
                 alarms.end());
    for (auto it = alarms.begin(); it != alarms.end();) {
        if (it->ended && !it->notConfirmed) {
            rows.append(getEventLogRow(*it, it->start, it->end));
            it = alarms.erase(it);
        } else {
            ++it;
        }
    }
    if (clearAll)
        alarms.clear();
}

void Card::removeAllAlarms(QList<QVariantList>& rows, const EventTables& tables, qint64 endTime, int firstCode,
                           int lastCode)
{
    const auto inRange = [firstCode, lastCode](const Alarm& a) { return a.code >= firstCode && a.code <= lastCode; };
    if (configured) {
        for (Alarm& alarm : alarms) {
            if (!inRange(alarm))
                continue;
            if (!alarm.ended) {
                alarm.end = endTime;
                alarm.ended = true;
            }
            if (!isMasked(alarm, tables))
                rows.append(getEventLogRow(alarm, alarm.start, alarm.end));
        }
    }
    alarms.erase(std::remove_if(alarms.begin(), alarms.end(), inRange), alarms.end());
}

void Card::removeCombinerAlarms(QList<QVariantList>& rows, const EventTables& tables, qint64 endTime)
{
    removeAllAlarms(rows, tables, endTime, AlarmCombinerFirst, AlarmCombinerLast);
}

EventLogRow Card::getEventLogRow(const Alarm& alarm, qint64 start, qint64 end) const
{
    if (!configured)
        return {};
    const Alarm a = withCardSlotAndKind(alarm);
    return { start, end, a.slot, a.cardType, a.code, a.channel, a.text };
}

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

QString Card::getAlarmMessage(const Alarm& alarm, const EventTables& tables, bool isEnd, bool isTrap) const
{
    if (!configured)
        return QString();
    const Alarm a = withCardSlotAndKind(alarm);
    QStringList items { isTrap ? QStringLiteral("TRAP") : timeText(a.start) };
    items += alarmItems(a, tables, isEnd);
    return items.join(Sep);
}

QString Card::getCurrAlarmMessage(const Alarm& alarm, const EventTables& tables, bool isEnded) const
{
    const Alarm a = withCardSlotAndKind(alarm);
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
    QStringList lines;
    for (const Alarm& alarm : alarms)
        lines << getAlarmMessage(alarm, tables, false, false);
    return lines;
}

QStringList Card::getCurrAlarmMessages(const EventTables& tables) const
{
    QStringList lines;
    for (const Alarm& alarm : alarms)
        lines << getCurrAlarmMessage(alarm, tables, alarm.ended);
    return lines;
}
