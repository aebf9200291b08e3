#pragma once
// A card's alarm list: the alarms in the order they came, and beside them an
// index of the running alarms by (code, channel, slot), so that a start or an
// end finds its alarm without walking the list.
//
// It reads like a QList<Alarm>. Every access that may change an alarm from
// outside (operator[], first(), last(), begin() of a non-const list,
// assignment, append, erase ...) counts as a change: the index is built
// again at the next look-up and revision() moves on. The card's own
// operations go through the kept changes below, which keep the index.

#include "alarm.h"

#include <QHash>
#include <QList>
#include <QVector>

#include <initializer_list>

class AlarmList {
public:
    using iterator = QList<Alarm>::iterator;
    using const_iterator = QList<Alarm>::const_iterator;
    using value_type = Alarm;

    AlarmList() = default;
    AlarmList(std::initializer_list<Alarm> alarms);
    AlarmList(const QList<Alarm>& alarms);
    AlarmList& operator=(const QList<Alarm>& alarms);
    AlarmList& operator=(std::initializer_list<Alarm> alarms);

    operator const QList<Alarm>&() const { return items; }
    const QList<Alarm>& toList() const { return items; }

    int size() const { return items.size(); }
    int count() const { return items.size(); }
    int length() const { return items.size(); }
    bool isEmpty() const { return items.isEmpty(); }
    bool empty() const { return items.isEmpty(); }
    const Alarm& at(int i) const { return items.at(i); }
    const Alarm& operator[](int i) const { return items.at(i); }
    const Alarm& first() const { return items.first(); }
    const Alarm& last() const { return items.last(); }
    const Alarm& constFirst() const { return items.constFirst(); }
    const Alarm& constLast() const { return items.constLast(); }
    Alarm value(int i) const { return items.value(i); }
    const_iterator begin() const { return items.begin(); }
    const_iterator end() const { return items.end(); }
    const_iterator cbegin() const { return items.cbegin(); }
    const_iterator cend() const { return items.cend(); }
    const_iterator constBegin() const { return items.constBegin(); }
    const_iterator constEnd() const { return items.constEnd(); }

    // Changes from outside.
    Alarm& operator[](int i);
    Alarm& first();
    Alarm& last();
    iterator begin();
    iterator end();
    void append(const Alarm& alarm);
    void append(const QList<Alarm>& alarms);
    AlarmList& operator<<(const Alarm& alarm);
    AlarmList& operator<<(const QList<Alarm>& alarms);
    AlarmList& operator+=(const Alarm& alarm);
    AlarmList& operator+=(const QList<Alarm>& alarms);
    void clear();
    iterator erase(iterator pos);
    iterator erase(iterator first, iterator last);
    void removeAt(int i);
    Alarm takeAt(int i);

    // Moves on at every change of the list's alarms other than their
    // changed and notConfirmed flags.
    quint64 revision() const { return mRevision; }

    // Kept changes: the index follows them.
    //
    // The position of the first running alarm of (code, channel, slot), or -1.
    int findRunning(int code, int channel, int slot) const;
    void appendKept(const Alarm& alarm);
    // The alarm at `i` ends at `end`.
    void endKept(int i, qint64 end);
    // Removes every alarm `remove` is true for, keeping the order of the
    // others; `removed` (when given) gets their positions, ascending.
    template <typename Pred>
    int removeKept(Pred remove, QVector<int>* removed = nullptr);
    // The flags no look-up reads (changed, notConfirmed), open to change.
    Alarm& flagsAt(int i) { return items[i]; }

private:
    struct Key {
        int code;
        int channel;
        int slot;
        bool operator==(const Key& o) const { return code == o.code && channel == o.channel && slot == o.slot; }
    };
    friend uint qHash(const Key& key, uint seed) { return qHash(qMakePair(key.code, qMakePair(key.channel, key.slot)), seed); }
    static Key keyOf(const Alarm& a) { return { a.code, a.channel, a.slot }; }

    // An outside change: the index is built again when next read.
    void touch();
    void rebuildIndex() const;

    QList<Alarm> items;
    quint64 mRevision = 0;
    // Sequence numbers of the alarms, ascending with the position; the
    // index gives the number of a running alarm.
    mutable QVector<quint64> seqs;
    mutable QHash<Key, quint64> running;
    mutable quint64 nextSeq = 0;
    mutable bool indexed = false;
    // Two running alarms of one key (only an outside change makes them):
    // look-ups walk the list as long as the index is not built again.
    mutable bool duplicates = false;
};

template <typename Pred>
int AlarmList::removeKept(Pred remove, QVector<int>* removed)
{
    int kept = 0;
    int gone = 0;
    const int n = items.size();
    for (int i = 0; i < n; ++i) {
        if (remove(static_cast<const Alarm&>(items.at(i)))) {
            if (removed)
                removed->append(i);
            if (indexed && !items.at(i).ended) {
                const auto it = running.constFind(keyOf(items.at(i)));
                if (it != running.constEnd() && it.value() == seqs.at(i))
                    running.erase(it);
            }
            ++gone;
            continue;
        }
        if (kept != i) {
            items.swapItemsAt(kept, i);
            if (indexed)
                seqs[kept] = seqs.at(i);
        }
        ++kept;
    }
    if (gone == 0)
        return 0;
    items.erase(items.begin() + kept, items.end());
    if (indexed)
        seqs.resize(kept);
    if (duplicates)
        indexed = false;
    ++mRevision;
    return gone;
}
