#pragma once
// The controller's one log channel: Qt's debug stream, items separated by one
// blank, texts written without quotes. Once installLogChannel() has run, each
// line leaves whole, in one piece, whatever thread writes it.
//
// A logging thread never waits for the channel's reader: its line goes into
// a bounded buffer that a thread of the channel's own ("logchannel") writes
// out, waking once for a batch of lines rather than once a line. While the
// buffer is full (a reader stopped or slower than the lines) further lines
// are dropped whole and counted; once the writer has made room again, one
// line says how many.

#include <QDebug>
#include <QList>
#include <QStringList>

namespace platform {

// The bytes of lines the channel holds at most, those being written
// included: one buffer of this size, taken when the channel is installed.
constexpr int LogChannelBytes = 1 << 20;
// How long the exit waits for the lines still held to be written.
constexpr int LogFlushAtExitMs = 2000;

// Makes the channel write every line with its line end to `fd` (the
// standard error by default), one line at a time from its own thread, so
// that a line of one thread never runs into another's, also when the
// reader is slow. Lines held for the previous descriptor are written to it
// first (for LogFlushAtExitMs at most). At exit the lines held are written
// for LogFlushAtExitMs at most.
void installLogChannel(int fd = 2);

// Waits until every line logged so far has been written, `waitMs` at most;
// true when they have.
bool flushLogChannel(int waitMs);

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
