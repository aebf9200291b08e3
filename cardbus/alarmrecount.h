#pragma once
// The alarm recount behind the management block's summary LEDs: the counts
// per level of every present, configured card, and the LEDs they light.
// Plain functions, used by the card bus worker in its thread.

#include <QVector>

class BMCard;
class Card;
class SlotsModel;
struct EventTables;

namespace alarmrecount {

struct Counts {
    QVector<int> all { 0, 0, 0, 0 }; // MINOR, MAJOR, CRITICAL, NOT_ALARM (AlarmCounter)
    QVector<int> changed { 0, 0, 0 }; // MINOR, MAJOR, CRITICAL
    QVector<int> notConfirmed { 0, 0, 0 }; // MINOR, MAJOR, CRITICAL
};

// Sums Card::countAlarms over the present cards of configured slots, masked
// alarms left out. Counting clears the changed flag of the alarms counted.
Counts count(QVector<Card>& cards, const SlotsModel& store, const EventTables& tables);

// LED i + 1 for counter i: OFF for no alarm, else RED for MINOR, MAJOR and
// CRITICAL and YELLOW for NOT_ALARM.
void setSummaryLeds(BMCard& bm, const QVector<int>& all);

} // namespace alarmrecount
