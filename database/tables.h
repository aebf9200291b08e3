#pragma once
// The tables of the controller's database and the columns the code names.
// Table names in statements come only from here.

#include <QString>
#include <QStringList>

namespace dbtable {

inline const QString Users = QStringLiteral("Users");
inline const QString Slots = QStringLiteral("Slots");
inline const QString Params = QStringLiteral("Params");
inline const QString Events = QStringLiteral("Events");
inline const QString EventLevels = QStringLiteral("EventLevels");
inline const QString TagsChans = QStringLiteral("TagsChans");
inline const QString TagsOutput = QStringLiteral("TagsOutput");
inline const QString TagsDistrib1 = QStringLiteral("TagsDistrib_1");
inline const QString TagsDistrib2 = QStringLiteral("TagsDistrib_2");
inline const QString TagsDistrib3 = QStringLiteral("TagsDistrib_3");
inline const QString Firmware = QStringLiteral("Firmware");
inline const QString EventLog = QStringLiteral("EventLog");
inline const QString MeasLog = QStringLiteral("MeasLog");
inline const QString UserLog = QStringLiteral("UserLog");

// The tables sent once at start, in their order.
inline const QStringList startupTables {
    Users, Slots, Params, Events, EventLevels, TagsChans, TagsOutput,
    TagsDistrib1, TagsDistrib2, TagsDistrib3, Firmware,
};

// The logs, whose column lists are read at start, as the start-up tables'
// are (and again from a file put in place of another, before an insert).
inline const QStringList logTables { EventLog, MeasLog, UserLog };

// The fourteen tables of the database.
inline bool isTable(const QString& name)
{
    return startupTables.contains(name) || logTables.contains(name);
}

} // namespace dbtable

// Columns that statements name; the other columns go by position.
namespace dbcolumn {

inline const QString Id = QStringLiteral("id");
inline const QString Name = QStringLiteral("name");
inline const QString Passwd = QStringLiteral("passwd");
inline const QString Level = QStringLiteral("level");
inline const QString BlockTo = QStringLiteral("blockTo");
inline const QString Val = QStringLiteral("val");
inline const QString Type = QStringLiteral("type");
inline const QString Mask = QStringLiteral("mask");
inline const QString Slot = QStringLiteral("slot");
inline const QString Version = QStringLiteral("version");
inline const QString State = QStringLiteral("state");
inline const QString SecBeg = QStringLiteral("sec_beg");
inline const QString SecEnd = QStringLiteral("sec_end");
inline const QString Sectime = QStringLiteral("sectime");
inline const QString Channel = QStringLiteral("channel");
inline const QString User = QStringLiteral("user");
inline const QString Address = QStringLiteral("address");

} // namespace dbcolumn
