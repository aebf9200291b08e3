#pragma once
// The management block's alarm indicators and sound after a recount, and the
// partner slots of the redundant output and distribution pairs. Plain
// functions, used by the card bus worker in its thread.

#include <QVector>

namespace alarmindication {

// What one level indicator (0 MINOR, 1 MAJOR, 2 CRITICAL) gets.
enum class Indicator {
    Keep, // no frame: the level's alarms are unchanged and still unconfirmed
    Off,
    On,
};

// One entry per level 0..2: On when the level has changed alarms, else Off
// when it has no alarm or no unconfirmed one, else Keep. A missing count
// reads 0.
QVector<Indicator> indicators(const QVector<int>& all, const QVector<int>& changed,
                              const QVector<int>& notConfirmed);

// The sound is on while the block's setting allows it and some level has
// unconfirmed alarms.
bool soundOn(bool soundSetting, const QVector<int>& notConfirmed);

// The other card of the pair: 0-1, 2-3, 4-5, 12-13, 14-15, 16-17; -1 for
// slots 6-11, 18 and any slot outside the shelf.
int pairPartner(int slot);

} // namespace alarmindication
