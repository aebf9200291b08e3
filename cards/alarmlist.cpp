/*
 * Holds a card's alarms and finds a running one by code, channel and slot without a walk through
 * the list. Any access that could alter an alarm calls touch, which raises the revision and drops
 * the index; findRunning rebuilds it when next asked. appendKept and endKept are the cheaper way
 * for the common changes, since they update the index in place.
 */
#include "alarmlist.h"

#include <algorithm>

AlarmList::AlarmList(std::initializer_list<Alarm> alarms)
    : items(alarms)
{
}

AlarmList::AlarmList(const QList<Alarm>& alarms)
    : items(alarms)
{
}

AlarmList& AlarmList::operator=(const QList<Alarm>& alarms)
{
    items = alarms;
    touch();
    return *this;
}

AlarmList& AlarmList::operator=(std::initializer_list<Alarm> alarms)
{
    items = alarms;
    touch();
    return *this;
}

void AlarmList::touch()
{
    ++mRevision;
    indexed = false;
}

// The caller may change the alarm through the reference, so the index is dropped in advance. A
// reference still written to after a later findRunning would leave the new index wrong.
Alarm& AlarmList::operator[](int i)
{
    touch();
    return items[i];
}

Alarm& AlarmList::first()
{
    touch();
    return items.first();
}

Alarm& AlarmList::last()
{
    touch();
    return items.last();
}

// Even a loop that only reads counts as a change when it runs on a non-const list.
AlarmList::iterator AlarmList::begin()
{
    touch();
    return items.begin();
}

AlarmList::iterator AlarmList::end()
{
    touch();
    return items.end();
}

void AlarmList::append(const Alarm& alarm)
{
    touch();
    items.append(alarm);
}

void AlarmList::append(const QList<Alarm>& alarms)
{
    touch();
    items.append(alarms);
}

AlarmList& AlarmList::operator<<(const Alarm& alarm)
{
    append(alarm);
    return *this;
}

AlarmList& AlarmList::operator<<(const QList<Alarm>& alarms)
{
    append(alarms);
    return *this;
}

AlarmList& AlarmList::operator+=(const Alarm& alarm)
{
    append(alarm);
    return *this;
}

AlarmList& AlarmList::operator+=(const QList<Alarm>& alarms)
{
    append(alarms);
    return *this;
}

void AlarmList::clear()
{
    touch();
    items.clear();
}

AlarmList::iterator AlarmList::erase(iterator pos)
{
    touch();
    return items.erase(pos);
}

AlarmList::iterator AlarmList::erase(iterator first, iterator last)
{
    touch();
    return items.erase(first, last);
}

void AlarmList::removeAt(int i)
{
    touch();
    items.removeAt(i);
}

Alarm AlarmList::takeAt(int i)
{
    touch();
    return items.takeAt(i);
}

// Numbers the alarms by position and keeps the first running one of each key. For running A, ended
// B, running A the numbers are 0, 1, 2, `running` holds A at 0 and `duplicates` is set.
void AlarmList::rebuildIndex() const
{
    const int n = items.size();
    seqs.resize(n);
    running.clear();
    duplicates = false;
    for (int i = 0; i < n; ++i) {
        seqs[i] = quint64(i);
        const Alarm& a = items.at(i);
        if (a.ended)
            continue;
        const Key key = keyOf(a);
        if (running.contains(key))
            duplicates = true;
        else
            running.insert(key, quint64(i));
    }
    nextSeq = quint64(n);
    indexed = true;
}

int AlarmList::findRunning(int code, int channel, int slot) const
{
    if (!indexed)
        rebuildIndex();
    // With a key running twice the map may not tell the whole story, so the list is searched from
    // the front.
    if (duplicates) {
        for (int i = 0; i < items.size(); ++i) {
            const Alarm& a = items.at(i);
            if (!a.ended && a.code == code && a.channel == channel && a.slot == slot)
                return i;
        }
        return -1;
    }
    const auto it = running.constFind(Key { code, channel, slot });
    if (it == running.constEnd())
        return -1;
    // The numbers rise along the list, so a binary search turns the stored number into a position.
    const auto at = std::lower_bound(seqs.cbegin(), seqs.cend(), it.value());
    if (at == seqs.cend() || *at != it.value())
        return -1;
    return int(at - seqs.cbegin());
}

void AlarmList::appendKept(const Alarm& alarm)
{
    items.append(alarm);
    ++mRevision;
    // Without an index there is nothing to keep up; the next search counts this alarm in.
    if (!indexed)
        return;
    const quint64 seq = nextSeq++;
    seqs.append(seq);
    if (alarm.ended)
        return;
    const Key key = keyOf(alarm);
    if (running.contains(key))
        duplicates = true;
    else
        running.insert(key, seq);
}

void AlarmList::endKept(int i, qint64 end)
{
    Alarm& a = items[i];
    if (indexed && !a.ended) {
        const auto it = running.constFind(keyOf(a));
        // The entry is removed only if it belongs to this alarm, not to an earlier one with the
        // same key. This must happen before `ended` is set below, as the test above relies on it.
        if (it != running.constEnd() && it.value() == seqs.at(i))
            running.erase(it);
        // Another running alarm of the key now comes first.
        if (duplicates)
            indexed = false;
    }
    a.end = end;
    a.ended = true;
    ++mRevision;
}
