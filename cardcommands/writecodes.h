#pragma once
// The write codes 100..108 and 114..116 of the numbered operator commands as
// plain logic: the words are checked, the frames built, the threshold records
// and the alarm lists changed, and everything the worker is to do is handed
// back in order. Nothing is sent here: the card bus worker's onCommand
// writes the debug lines, emits the frames, rows and alarm lines in the
// order given, and answers last.

#include "card.h"
#include "eventtables.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class SlotsModel;

namespace writecodes {

// What a write code works on.
struct Shelf {
    QVector<Card>& cards; // index = slot; 18 the management block
    EventTables& tables; // the threshold records change (103, 104)
    const SlotsModel& store; // the slot plan (114)
    bool startupPending = false; // the quiet start: 103 holds back its event
    qint64 now = 0; // seconds since the epoch, for the event records
    bool trace = false; // the worker's trace flag
};

// One thing for the worker to do, in order.
struct Step {
    enum Kind {
        Log, // a debug line of `items`
        Frame, // `frame` to the card bus
        Rows, // `rows` to "EventLog"
        AlarmLines, // `items` to the sessions
    };
    Kind kind = Log;
    QStringList items;
    QByteArray frame;
    QList<QVariantList> rows;
};

struct Outcome {
    QList<Step> steps;
    bool answer = false; // answer `lines` (also when empty) after the steps
    QStringList lines;
    bool recountAlarms = false; // alarm lists changed: recount at the tick's end
    bool thrRequestCleared = false; // ask the active output card for its thresholds again
};

// One write code for a slot 0..cards.size() - 1. Any other code or slot gives
// nothing to do and no answer.
Outcome write(Shelf& shelf, int command, int slot, int chan, const QStringList& lArgs);

} // namespace writecodes

// The one frame of a write code that follows from the slot, the channel and
// the words alone: the whole priority list (100, 101 with one word), the SSM
// mode (102) and the E1 sensitivity word (107). 0 with `frame` built (CRC-8
// placeholder last); non-zero, `frame` untouched, for any other code, a slot
// outside the shelf or words the code refuses.
int makeSetCommand(QByteArray& frame, int command, int slot, int chan, QStringList args);
