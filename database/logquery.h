#pragma once
// The log requests of the operators, as plain values: which log a request
// names, which time bounds it gives, and the statement that reads it. No I/O.

#include <QString>
#include <QVariantList>

namespace logquery {

// Rows per answer batch; each batch is one execution of the statement.
constexpr int PageRows = 10000;

enum class Form {
    EventLog, // exactly "EventLog"
    MeasLog, // any text containing "MeasLog"
    MeasChannels, // ... and "reclist": the distinct channels
    UserLog, // any text containing "UserLog": "UserLog,<user>,<address>,<level>"
    None, // anything else: reads nothing
};

struct Request {
    Form form = Form::None;
    QString answerName; // the table name of every answer
    // "UserLog" only:
    bool partsMissing = false; // fewer than four comma-separated parts
    bool levelIsNumber = true; // false: read as level 0
    QString user;
    QString address;
    int level = 0;
};

// Classifies a request's table text, in the order of the forms above.
Request classify(const QString& tableName);

enum class Bounds {
    Latest, // both 0: the latest `count` rows
    From, // tm1 only
    Window, // tm1 and tm2
    Refused, // tm1 <= 0 with tm2 given, or a negative tm2
};

Bounds bounds(qlonglong tm1, qlonglong tm2);

struct Statement {
    QString sql; // without the page clause
    QVariantList values; // bound by position
};

// The statement of a request that names a log and whose bounds are not
// refused; rows in ascending time order (the distinct channels in the
// engine's order). `channel` >= 0 limits "EventLog" and "MeasLog" rows to
// that channel, in every bounds form.
Statement build(const Request& request, Bounds form, qlonglong tm1, qlonglong tm2, int count, int channel);

// The page clause: one bound offset, PageRows rows.
QString pageClause();

} // namespace logquery
