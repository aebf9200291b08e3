#pragma once
// The state replies (44h and 45h) of input and generator cards as plain
// logic: the card part decodes the frame, the slot's listings are stored,
// and the differences between the values before and after the reply go
// through one ChangeReport. The card must already be in its slot (the worker
// appends it first, so that a refused reply still leaves it there). Nothing
// is sent: the worker emits the rows and lines of the outcome.

#include "busclock.h"
#include "changereport.h"

#include <QByteArray>

class Card;
class SlotsModel;
struct EventTables;

namespace inputgen {

// What a reply works on: the slot's card, the per-slot store, the event
// tables, the worker's clock, its recount flag and trace flag, and whether
// the quiet start holds back event rows and lines.
struct Target {
    Card& card;
    SlotsModel& store;
    const EventTables& tables;
    const BusClock& clock;
    bool& recount;
    bool debug = false;
    bool quietStart = false;
};

struct Outcome {
    int result = 0; // 1 taken, 0 refused
    ChangeReport::Output emitted; // what leaves the worker
};

Outcome inputStat1(const Target& target, const QByteArray& frame);
Outcome inputStat2(const Target& target, const QByteArray& frame);
Outcome generatorStat1(const Target& target, const QByteArray& frame);
Outcome generatorStat2(const Target& target, const QByteArray& frame);

} // namespace inputgen
