#pragma once
// One alarm or event of a card, as kept in the card's alarm list, and the row
// of "EventLog" built from it.

#include <QList>
#include <QString>
#include <QVariantList>

// The code of an alarm or event says what happened, by family: 0 card
// inserted, 1 configured card lost (kept on the management block), 2-4 active
// module and input changes, 10 card announcement, 101-121 input cards,
// 200-220 output and distribution cards, 300-302 output measurement
// thresholds, 400-414 generators, 430-437 the generator's combiner, 5xx the
// management block and the controller, 600 distribution cards, 700-725 GNSS
// cards. The card decoders and the presence checks choose the exact code.
enum AlarmCode : int {
    AlarmCombinerFirst = 430,
    AlarmCombinerLast = 437,
};

struct Alarm {
    qint64 start = 0; // seconds since 1970-01-01 00:00 UTC
    qint64 end = -1; // same unit; -1 while the alarm runs
    int code = 0; // AlarmCode
    int channel = -1; // channel, input or signal; -1 for none
    int slot = -1;
    int cardType = 0; // CardType of the card the alarm concerns
    bool changed = true; // new, or its level changed, since the last count
    bool notConfirmed = true;
    bool ended = false;
    QString text; // extra text after the standard items, mostly empty
};

// One row of "EventLog": start (qint64), end (qint64, -1 while running), slot,
// card kind, code, channel (-1 none), text.
using EventLogRow = QVariantList;
