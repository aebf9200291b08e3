#pragma once
// The texts of the operator protocol that do not depend on a session: the
// header line of every reply, a log row as one line and an account line.

#include "userentry.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace reply {

// The model name in every header line.
inline constexpr char DeviceModel[] = "ZOR-003";

// "dd.MM.yyyy HH:mm:ss" of `utc`, ", ZOR-003, ", the device name and "\r\n".
QString headerLine(const QDateTime& utc, const QString& deviceName);
// The header line at the current time.
QString headerLine(const QString& deviceName);

// The answer to an operator's line, as every reply is framed: the line's
// echo, a line end, the header line `header`, then `text`.
QString answerText(const QString& line, const QString& header, const QString& text);

// One log row: every value as text joined by ", "; an empty value shows "-",
// a floating-point value 6 significant digits in the shorter of fixed and
// exponent notation.
QString logRowText(const QVariantList& row);

// name, level name, block time ("dd.MM.yyyy HH:mm:ss" in UTC, or the number
// when negative), "Connected" or "Disconnected", joined by ", ".
QString accountLine(const UserEntry& entry, bool connected);

// The answer to a change that is in effect but that the database has not
// stored within the store wait; it is stored once the file takes writes.
inline QString notStoredYet()
{
    return QStringLiteral("Error, change in effect but not stored yet!");
}

// The same for a change that takes effect only once stored (an event level,
// a network parameter): it is stored, and takes effect, once the file takes
// writes.
inline QString notStoredNotInEffectYet()
{
    return QStringLiteral("Error, change not stored yet, in effect once stored!");
}

// The card bus link's answer to an event-level change.
inline constexpr int LevelSetCommand = 109;

} // namespace reply
