#pragma once
// The controller's one log channel: Qt's debug stream, items separated by one
// blank, texts written without quotes. Once installLogChannel() has run, each
// line leaves whole, in one piece, whatever thread writes it.

#include <QDebug>
#include <QList>
#include <QStringList>

namespace platform {

// Makes the channel write every line with its line end to `fd` (the
// standard error by default) as one whole, one line at a time: a line of one
// thread never runs into another's, also when the reader is slow.
void installLogChannel(int fd = 2);

} // namespace platform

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
