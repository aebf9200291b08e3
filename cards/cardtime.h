#pragma once
// The clock of the card model: times kept in the model and in log rows are
// whole seconds since 1970-01-01 00:00 UTC.

#include <QDateTime>
#include <QString>

// How operators see a time and a firmware date.
inline constexpr char TimeFormat[] = "dd.MM.yyyy HH:mm:ss";
inline constexpr char DateFormat[] = "dd.MM.yyyy";

// The current time since the epoch in milliseconds, or in whole seconds (the
// milliseconds divided by 1000) when inMilliseconds is false.
qint64 currentTime(bool inMilliseconds);
// The UTC date and time that many seconds after the epoch.
QDateTime dateTimeFromSecs(qint64 seconds);
