#pragma once
// The management block's status reply (5Dh) applied to the slot-18 record:
// the alarm sound, the power inputs, fuses and power blocks, and the alarms
// 500-505 that run while one of these six is bad. A plain function used by
// the card bus worker in its thread: no signal, no I/O.

#include "bmcard.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

class Card;
class SlotsModel;
struct EventTables;

namespace bmstatus {

// The first of the six alarm codes: power input 1; then power input 2, fuse
// 1, fuse 2, power block 1, power block 2.
constexpr int FirstCode = 500;

// Which alarms may be raised: while `powerSlots` is set, those of input 1
// (500, 502, 504) need `power1` ("A19" in the card configuration) and those
// of input 2 (501, 503, 505) need `power2` ("A20").
struct Gates {
    bool powerSlots = true;
    bool power1 = false;
    bool power2 = false;
};

struct Output {
    QStringList lines; // alarm lines, in code order; blank for an unconfigured block
    QList<QVariantList> rows; // "EventLog" rows of ended, confirmed alarms
};

// Marks the block answered, stores the status (the sound only when the reply
// carried it) and starts or ends the alarm of every gated value that changed.
// An ended alarm also asks for the hardware information again. `recount` is
// set when the sound or an alarm changed.
Output apply(Card& bm, const BMStatus& status, SlotsModel& store, const EventTables& tables, const Gates& gates,
             qint64 now, bool& recount);

} // namespace bmstatus
