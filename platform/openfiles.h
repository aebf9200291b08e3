#pragma once
// The process's limit of open files (descriptors): sessions, serial ports and
// the database's files all take one.

#include <QString>

namespace platform {

struct OpenFilesLimit {
    bool known = false;   // false when the limits could not be read
    qint64 soft = -1;     // before the raise; -1 unlimited
    qint64 hard = -1;     // -1 unlimited
    qint64 raisedTo = -1; // the soft limit afterwards; -1 unlimited
    QString error;        // why the raise failed; empty when it did not
};

// Raises the soft limit to the hard one; says what both were and what the
// soft one became.
OpenFilesLimit raiseOpenFilesLimit();

// The start's log line for `limit`.
QString openFilesText(const OpenFilesLimit& limit);

} // namespace platform
