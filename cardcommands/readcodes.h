#pragma once
// The read codes 0..17 of the numbered operator commands as plain logic: the
// answer lines built from the card model, the event tables and the per-slot
// store. Nothing is changed and nothing is sent: the card bus worker's
// onCommand emits what this gives.

#include "card.h"
#include "eventtables.h"

#include <QString>
#include <QStringList>
#include <QVector>

class SlotsModel;

namespace readcodes {

// What a read code looks at.
struct Shelf {
    const QVector<Card>& cards; // index = slot; 18 the management block
    const EventTables& tables;
    const SlotsModel& store; // the per-slot store
    bool powerCheck = true; // the power supplies are listed at all
    bool power1Conf = false; // "A19" is in the slot plan
    bool power2Conf = false; // "A20" is in the slot plan
    qint64 now = 0; // seconds since the epoch, for the login event
    bool trace = false; // the worker's trace flag
};

struct Answer {
    enum Kind {
        Nothing, // no answer at all
        Lines, // answer `lines` now (also when empty)
        AskLevels, // ask the store for the levels of `cardType`; it answers later
    };
    Kind kind = Nothing;
    QStringList lines;
    int cardType = 0;
    QList<QStringList> log; // debug lines to write, each a list of items
};

// One read code for a slot of `shelf.cards`. Any other code or slot gives
// Nothing. A missing entry of `lArgs` reads as the empty text.
Answer read(const Shelf& shelf, int command, int slot, int chan, const QStringList& lArgs);

// The three lines of threshold record `record`: TDEV, MTIE, df_F.
QStringList thresholdLines(int record, const ThresholdRecord& thresholds);

} // namespace readcodes
