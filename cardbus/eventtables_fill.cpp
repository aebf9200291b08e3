/*
 * Reads database rows into the event catalogue and applies later level and mask changes to it. At
 * start-up the table name picks one reader, which fills the texts, the levels or the controller's
 * software record row by row. The listing changes nothing and takes only the event texts from the
 * catalogue. A level change is written to the tables first, then the same values are passed to the
 * alarms of the cards.
 */
#include "eventtables_fill.h"

#include "converters.h"
#include "log.h"

namespace events {

namespace {

const QString EventsTable = QStringLiteral("Events");
const QString EventLevelsTable = QStringLiteral("EventLevels");
const QString FirmwareTable = QStringLiteral("Firmware");

// Columns a row needs to be taken.
constexpr int EventColumns = 2; // code, text
constexpr int LevelColumns = 4; // code, card kind, level, mask
constexpr int FirmwareColumns = 2; // slot, software (state optional)

void tableError(const QString& tableName)
{
    zlog() << "Db table error! " << tableName;
}

void traceRow(const QVariantList& row)
{
    // One stream object is held for the whole row, so its values land in one message, which is
    // written when the object goes out of scope.
    QDebug line = zlog();
    for (const QVariant& value : row)
        line << value.toString();
}

void takeEvents(EventTables& tables, const QList<QVariantList>& rows, bool trace)
{
    for (const QVariantList& row : rows) {
        if (trace)
            traceRow(row);
        if (row.size() < EventColumns) {
            tableError(EventsTable);
            continue;
        }
        tables.eventTexts.insert(row.at(0).toInt(), row.at(1).toString());
        // Moves once for each row taken, also when the row repeats a stored value; a skipped row
        // leaves it alone.
        ++tables.revision;
    }
}

void takeLevels(EventTables& tables, const QList<QVariantList>& rows)
{
    for (const QVariantList& row : rows) {
        if (row.size() < LevelColumns) {
            tableError(EventLevelsTable);
            continue;
        }
        LevelEntry entry;
        entry.level = row.at(2).toInt();
        entry.mask = row.at(3).toInt();
        // The key pairs the code with the card kind, so one code can have a different level and
        // mask for each kind.
        tables.eventLevels.insert(EventLevelKey(row.at(0).toInt(), row.at(1).toInt()), entry);
        ++tables.revision;
    }
}

void takeFirmware(ControllerSoftware& software, const QList<QVariantList>& rows)
{
    for (const QVariantList& row : rows) {
        if (row.size() < FirmwareColumns) {
            tableError(FirmwareTable);
            continue;
        }
        if (row.at(0).toInt() != ControllerFirmwareSlot)
            continue;
        software.software = row.at(1).toString();
        // A row of two columns replaces the software text but keeps the state taken before.
        if (row.size() > 2)
            software.state = row.at(2).toInt();
    }
}

} // namespace

void takeStartupTable(EventTables& tables, ControllerSoftware& software, const QList<QVariantList>& rows,
                      const QString& tableName, bool trace)
{
    if (tableName == EventsTable)
        takeEvents(tables, rows, trace);
    else if (tableName == EventLevelsTable)
        takeLevels(tables, rows);
    else if (tableName == FirmwareTable)
        takeFirmware(software, rows);
}

QStringList levelListing(const EventTables& tables, const QList<QVariantList>& rows)
{
    const QString sep = QStringLiteral(", ");
    QStringList lines;
    for (const QVariantList& row : rows) {
        if (row.size() < LevelColumns) {
            tableError(EventLevelsTable);
            continue;
        }
        const int code = row.at(0).toInt();
        // Level and mask come from the row, not from the tables. A row with code 105 and mask 1
        // gives "105, text, level name, MASK".
        QString line = QString::number(code) + sep + tables.text(code) + sep + alarmLevelToString(row.at(2).toInt());
        if (row.at(3).toInt() != 0)
            line += sep + QStringLiteral("MASK");
        lines << line;
    }
    return lines;
}

LevelChangeOutcome applyLevelChange(EventTables& tables, QVector<Card>& cards, const LevelChange& change)
{
    if (!change.bChanged)
        return { QStringLiteral("Error set level"), false };

    const EventLevelKey key(change.errID, change.cardType);
    ++tables.revision;
    if (change.newLev != -1)
        tables.eventLevels[key].level = change.newLev; // a new entry starts unmasked
    if (change.mask != -1) {
        if (change.resetMasks != 0) {
            // Only existing entries of the kind are changed. With card kind 2 and mask 1, the keys
            // (105, 2) and (106, 2) become masked while (105, 3) keeps its mask.
            for (auto it = tables.eventLevels.begin(); it != tables.eventLevels.end(); ++it) {
                if (it.key().second == change.cardType)
                    it.value().mask = change.mask;
            }
        } else {
            tables.eventLevels[key].mask = change.mask; // a new entry starts at level 0
        }
    }

    // The codes whose alarms are renewed, in key order.
    QList<int> codes;
    if (change.resetMasks != 0) {
        for (auto it = tables.eventLevels.cbegin(); it != tables.eventLevels.cend(); ++it) {
            if (it.key().second == change.cardType)
                codes << it.key().first;
        }
    } else {
        codes << change.errID;
    }
    for (Card& card : cards) {
        if (!card.present || card.type != change.cardType)
            continue;
        // A -1 is passed on as it stands, for the level and for the mask.
        for (int code : codes)
            card.renewAlarms(code, change.newLev, change.mask);
    }
    return { QStringLiteral("Command complete"), true };
}

} // namespace events
