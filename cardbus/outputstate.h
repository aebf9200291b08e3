#pragma once
// The state replies of output and distribution cards as plain logic: the
// card's decoder, the card kind a reply may correct, the threshold ban it
// passes to the management block, the reply count, the listings stored for
// the slot, and the change report of what the reply changed. The card bus
// worker appends the card before and emits the output after; nothing here
// sends anything.

#include "changereport.h"

#include <QByteArray>
#include <QVector>

class BusClock;
class Card;
class SlotsModel;
struct EventTables;

namespace outputstate {

// What a reply reaches besides its own card: the card vector (index = slot,
// 18 the management block), the per-slot store, the event tables, the clock,
// the worker's recount flag and trace switch.
struct Shelf {
    QVector<Card>& cards;
    SlotsModel& store;
    const EventTables& tables;
    const BusClock& clock;
    bool& recount;
    bool debug = false;
};

struct Result {
    int result = 0; // 1 taken, 0 refused (nothing changed)
    ChangeReport::Output out; // rows first, then lines; empty when refused
};

// 44h of the card of `slot`, handled as `kind`: 3 output, 8 distribution.
// `quietStart` holds back what the report would send.
Result stat1(const Shelf& shelf, int slot, int kind, const QByteArray& frame, bool quietStart);
// 45h of the output card of `slot`.
Result stat2(const Shelf& shelf, int slot, const QByteArray& frame, bool quietStart);

// The channel type in event texts: "2048Khz", "E1", "OFF", empty for 3.
QString typEventText(int typ);

} // namespace outputstate
