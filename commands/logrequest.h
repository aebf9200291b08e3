#pragma once
// The log queries as plain logic: the grammar of the event, measurement and
// user log lines, the time window, and the request the database store gets.
// No I/O and no signals: the interpreter's log parsers emit what this gives.

#include <QString>
#include <QStringList>

namespace logrequest {

enum class Log {
    Event, // "log", "logs"
    Meas, // "mlg", "mlgs", "reclist"
    User, // "ulg", "ulgs"
};

// The parts of a log query line.
struct LogLine {
    QString digits; // the address digits, empty without an address
    QString keyword;
    QString channel; // measurement log only: one or two digits, or empty
    QString date1; // the first date-time text, or empty
    QString date2; // the second one (after " - "), or empty
};

// True when the whole line is a query of that log; `out` then holds its
// parts. A date without its time is no log query.
bool match(Log log, const QString& line, LogLine& out);

// A "dd.MM.yyyy HH:mm:ss" text read as UTC: the milliseconds since the epoch
// divided by 1000. False for a text that is no valid date and time.
bool toSeconds(const QString& text, qlonglong& secs);

// Rows per answer of the store, and the request's fixed flag.
constexpr int RowCount = 20;

struct Request {
    QString tableName;
    qlonglong tm1 = 0; // 0: no start
    qlonglong tm2 = 0; // 0: no end
    int count = RowCount;
    int channel = -1; // -1: every channel
};

enum class Verdict {
    AddressError, // "Address error!"
    NotAllowed, // the level may not read logs
    Date1Invalid, // "Error, date1 is invalid!"
    Date2Invalid, // "Error, date2 is invalid!"
    Send, // send `request` to the store
};

struct Outcome {
    Verdict verdict = Verdict::NotAllowed;
    Request request;
    QList<QStringList> log; // debug lines (each a list of items), always written
};

// The checks in order (address, rights, first date, second date) and the
// request. `user` and `IP` name the rows of the user log; the level limits
// them in the store.
Outcome evaluate(Log log, const LogLine& line, int level, const QString& user, const QString& IP);

} // namespace logrequest
