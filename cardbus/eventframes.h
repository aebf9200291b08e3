#pragma once
// The cards' own alarm and event frames, 06h (a condition begins, or an event
// happens) and 07h (a condition ends), as plain logic: the decoder turns one
// frame into three lists of records and the few effects that do not go
// through the alarm list; the application turns the lists into changes of the
// card's alarm list, "EventLog" rows and alarm lines. The worker
// (portprocess_cardevents.cpp) makes the card present first and emits.
//
// Frame: 77, length, 06h or 07h, slot (bit 7: the active flag of an output or
// distribution card), event class (the card's hardware identifier), event
// type, event data, CRC. A byte the frame does not have reads as 0 where no
// size is asked for.

#include "alarm.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariantList>

class Card;
struct EventTables;

namespace cardevents {

enum EventClass : int {
    ClassInput = 0,
    ClassGnss = 1,
    ClassGenerator = 2,
    ClassOutput = 4,
    ClassDistrib = 5,
    ClassManagement = 14,
};

// What the decoder reads of the shelf beyond the card.
struct Shelf {
    bool powerSlots = true; // the generators of slots 6 and 8 feed signals 18 and 19
    bool slot6Configured = false;
    bool slot8Configured = false;
};

struct Decoded {
    int result = 0; // 1 taken, 0 refused (the caller drops the lists)
    QList<Alarm> alarms; // conditions: started by 06h, ended by 07h
    QList<Alarm> events; // one-time events (06h only)
    QList<Alarm> endAlarms; // conditions a 06h frame ends
    QList<QStringList> log; // debug lines, item by item

    // Effects for the worker, taken or not.
    bool cardReset = false; // a card reported a reset or power-off
    bool clearList = false; // ... and its alarm list goes (byte 6 = 0)
    bool thrRequestAgain = false; // an output card reset: ask its thresholds again
    bool gnssReadBack = false; // a GNSS card reset: read its configurations back
    bool managementReset = false; // the management block was reset
};

// The card kind a class speaks for, made present before its frame is
// decoded; CardNone for a frame of 5 bytes or less, and for a class that
// makes no card present.
int classCardKind(const QByteArray& frame);

// Decodes one frame for the card of its slot. The card part's values it
// carries (active input, states, combiner input and GNSS slot, the module's
// active state, the last reported states) are written to `card` also when
// the frame is refused later. `now`: the time of every record.
Decoded decodeEventFrame(const QByteArray& frame, Card& card, const Shelf& shelf, bool isAlarmStart, qint64 now);

// The three state machines of the generator, its combiner and the GNSS
// receiver: the reported value `v` against the last one reported.
enum class Machine { Generator, Combiner, Gnss };
void stateReport(Machine machine, int v, Card& card, qint64 now, Decoded& out);

struct Applied {
    QList<QVariantList> rows; // "EventLog", in the order of the records
    QStringList lines; // TRAP lines; empty ones (an unconfigured card) included
    bool listChanged = false; // refresh the slot's alarm lines and recount
};

// Applies taken lists to the card: a 06h frame starts `alarms`, ends
// `endAlarms` and logs `events`; a 07h frame ends `alarms` and drops the
// other two.
Applied applyEventLists(Card& card, const EventTables& tables, const QList<Alarm>& alarms,
                        const QList<Alarm>& events, const QList<Alarm>& endAlarms, bool isAlarmStart);

// A card's reset with byte 6 = 0: every running alarm ends at `resetTime` and
// the whole list leaves, each alarm with its row as when the card is lost.
QList<QVariantList> clearAfterReset(Card& card, const EventTables& tables, qint64 resetTime);

} // namespace cardevents
