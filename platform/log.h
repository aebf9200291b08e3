#pragma once
// The controller's one log channel: Qt's debug stream, items separated by one
// blank, texts written without quotes.

#include <QDebug>
#include <QList>
#include <QStringList>

inline QDebug zlog()
{
    return QMessageLogger().debug().noquote();
}

// Debug lines given as lists of items, one line per list (for the plain
// functions that hand their lines to a worker to write).
inline void zlogLines(const QList<QStringList>& lines)
{
    for (const QStringList& items : lines) {
        QDebug line = zlog();
        for (const QString& item : items)
            line << item;
    }
}
