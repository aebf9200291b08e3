#pragma once
// The card bus worker's event catalogue as plain functions: filling it from
// the start-up tables, the level listing of one card kind, and applying a
// level or mask change the database store has made. No thread, no signal:
// the worker's slots call these and emit the answers.

#include "card.h"
#include "eventtables.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace events {

// The command codes the answers carry: the level listing (read code 5) and
// the level set command (write code 109).
constexpr int LevelListingCommand = 5;
constexpr int LevelSetCommand = 109;

// The controller's own row of "Firmware" (slot 100).
constexpr int ControllerFirmwareSlot = 100;

struct ControllerSoftware {
    QString software; // empty until a row of slot 100 arrives
    int state = 0;
};

// Takes one start-up table: "Events" into the texts, "EventLevels" into the
// levels, the slot-100 row of "Firmware" into `software`; any other table
// name is ignored. Nothing is emptied first: a later row for a key replaces
// an earlier one. A row too short for its table is skipped with
// "Db table error! " and the table name; the other rows are still read.
// `trace` writes each "Events" row.
void takeStartupTable(EventTables& tables, ControllerSoftware& software, const QList<QVariantList>& rows,
                      const QString& tableName, bool trace);

// The level listing of "EventLevels" rows (code, card kind, level, mask):
// per row "code, text, level name" and ", MASK" when masked. An unknown
// level leaves its place empty. A row of fewer than four values is skipped
// with "Db table error! " and "EventLevels".
QStringList levelListing(const EventTables& tables, const QList<QVariantList>& rows);

// A level or mask change as the database store reports it; -1 in `newLev` or
// `mask` leaves that value alone; `resetMasks` non-zero puts `mask` on every
// existing entry of the card kind.
struct LevelChange {
    bool bChanged = false; // the store changed at least one row
    int cardType = 0;
    int errID = 0;
    int newLev = -1;
    int mask = -1;
    int resetMasks = 0;
};

struct LevelChangeOutcome {
    QString answer; // "Command complete" or "Error set level"
    bool recountAlarms = false;
};

// Applies the change to the tables and renews the alarms of every present
// card of the kind; a change the store did not make touches nothing.
LevelChangeOutcome applyLevelChange(EventTables& tables, QVector<Card>& cards, const LevelChange& change);

} // namespace events
