#pragma once
// What a card's state reply changed, as the operators and the event log see
// it. A state handler copies the values it watches before the decoder runs,
// compares them afterwards and hands every difference to one ChangeReport:
// a one-time event (event) or the start or end of a condition kept in the
// card's alarm list (alarm). Each difference gives its own record; nothing is
// merged. The report collects the "EventLog" rows and the alarm lines of the
// reply; the worker emits them once, at the end of the handler (output).
//
// A plain value used in the card bus thread: no signal, no I/O.

#include "alarm.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Card;
class SlotsModel;
struct EventTables;

class ChangeReport {
public:
    // `now`: the time of the reply in whole seconds, taken once after the
    // decoder accepted it. `recount` is the worker's flag that asks the tick
    // for an alarm recount. With `debug` every line is also logged.
    ChangeReport(Card& card, SlotsModel& store, const EventTables& tables, qint64 now, bool& recount,
                 bool debug = false);

    // The record of one difference: start now, running, slot -1 and kind 0
    // (the card puts in its own), changed and not confirmed.
    Alarm record(int code, int channel = -1, const QString& text = QString()) const;

    // A one-time event: its row (a configured card only) and its line.
    void event(int code, int channel = -1, const QString& text = QString());
    // The same for a record made with record() and changed, for an event that
    // names another slot and kind than the card's own (on the management
    // block, whose rows and lines keep the record's).
    void event(const Alarm& a);
    // A condition became true (starts) or false (ends). An end also takes
    // the ended alarms that may leave the list, with their rows. The line is
    // added whatever the list said; the card's alarm lines in the store are
    // refreshed and a recount is asked for.
    void alarm(bool active, int code, int channel = -1, const QString& text = QString());
    // Alarms the card's list dropped without a line of their own: their rows
    // are kept like those of ended alarms, the card's alarm lines in the
    // store are refreshed and a recount is asked for.
    void alarmsRemoved(const QList<QVariantList>& rows);

    struct Output {
        QList<QVariantList> rows; // for "EventLog", in the order of the differences
        QStringList lines; // for the sessions, empty texts dropped
    };
    // What leaves the worker. During the quiet start-up the rows of events
    // and every line are held back; the rows of alarms that left the list
    // are stored all the same, or they would be lost.
    Output output(bool quietStart) const;

    bool isEmpty() const { return mRows.isEmpty() && mLines.isEmpty(); }

private:
    struct Row {
        QVariantList values;
        bool isEvent = false;
    };

    void addLine(const QString& line);

    Card& mCard;
    SlotsModel& mStore;
    const EventTables& mTables;
    qint64 mNow = 0;
    bool& mRecount;
    bool mDebug = false;
    QList<Row> mRows;
    QStringList mLines;
};
