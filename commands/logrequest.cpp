/*
 * Turns a typed log query into a request for the store in two steps: match splits the line into
 * text parts, then evaluate checks those parts and fills the request. The same log kind must go to
 * both, since it selects the pattern, the group numbers and the table name. Nothing is kept
 * between calls, and the request is meant for use only when the verdict is Send, as a refusal can
 * leave it partly filled.
 */
#include "logrequest.h"

#include "allowtext.h"
#include "grammar.h"

#include <QDateTime>

namespace logrequest {

namespace {

// A date and its time, two words joined by exactly one blank.
const char* const DateTime = "(([^ ]+) ([^ ]+))";

QString pattern(Log log)
{
    // Both dates are optional on their own, so "get log - DATE TIME" gives an end without a start.
    const QString window = QStringLiteral("(( +)%1)?(( +)-( +)%1)?$").arg(QLatin1String(DateTime));
    switch (log) {
    case Log::Event:
        return grammar::addressPrefix() + QStringLiteral("(get)( +)(log(s)?)") + window;
    case Log::Meas:
        return grammar::addressPrefix() + QStringLiteral("(get)( +)(mlg(s)?|reclist)(( +)(\\d\\d?))?") + window;
    case Log::User:
        break;
    }
    return grammar::addressPrefix() + QStringLiteral("(get)( +)(ulg(s)?)") + window;
}

// Whether the line holds the keyword its form needs; an expression tried at
// every position of a line is dear, and most lines are other commands.
bool holdsKeyword(Log log, const QString& line)
{
    switch (log) {
    case Log::Event:
        return line.contains(QLatin1String("log"));
    case Log::Meas:
        return line.contains(QLatin1String("mlg")) || line.contains(QLatin1String("reclist"));
    case Log::User:
        break;
    }
    return line.contains(QLatin1String("ulg"));
}

} // namespace

bool match(Log log, const QString& line, LogLine& out)
{
    if (!holdsKeyword(log, line))
        return false;
    QRegExp rx = grammar::expression(pattern(log));
    if (rx.indexIn(line) != 0)
        return false;
    // Group numbers come from counting parentheses: the address prefix holds 1 to 6, "get" and its
    // blanks 7 and 8, the keyword 9 and 10. The measurement form adds 11 to 13 for the channel,
    // which moves the dates from 13 and 19 to 16 and 22. A parenthesis added to a pattern shifts
    // all groups after it.
    out.digits = rx.cap(6);
    out.keyword = rx.cap(9);
    if (log == Log::Meas) {
        out.channel = rx.cap(13);
        out.date1 = rx.cap(16);
        out.date2 = rx.cap(22);
    } else {
        out.channel.clear();
        out.date1 = rx.cap(13);
        out.date2 = rx.cap(19);
    }
    return true;
}

bool toSeconds(const QString& text, qlonglong& secs)
{
    // Date and time apart, so that no local-time rule (a summer-time gap)
    // can touch a UTC reading.
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return false;
    const QDate date = QDate::fromString(text.left(blank), QStringLiteral("dd.MM.yyyy"));
    const QTime time = QTime::fromString(text.mid(blank + 1), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return false;
    // "01.01.1970 00:01:00" gives 60. On the failing returns above, secs keeps its old value.
    secs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() / 1000;
    return true;
}

Outcome evaluate(Log log, const LogLine& line, int level, const QString& user, const QString& IP)
{
    Outcome outcome;
    QString digits = line.digits;
    // Works on a copy because the check writes "18" into empty digits. The slot is only validated,
    // as the request has no field for it.
    if (!grammar::checkSlotNumber(digits)) {
        outcome.verdict = Verdict::AddressError;
        outcome.log << QStringList { QStringLiteral("Wrong slot number "), digits };
        return outcome;
    }
    if (!rights::allows(level, line.keyword)) {
        outcome.verdict = Verdict::NotAllowed;
        return outcome;
    }

    Request& request = outcome.request;
    if (!line.date1.isEmpty() && !toSeconds(line.date1, request.tm1)) {
        outcome.verdict = Verdict::Date1Invalid;
        outcome.log << QStringList { QStringLiteral("Error, date1 is invalid! "), line.date1 };
        return outcome;
    }
    if (!line.date2.isEmpty() && !toSeconds(line.date2, request.tm2)) {
        outcome.verdict = Verdict::Date2Invalid;
        outcome.log << QStringList { QStringLiteral("Error, date2 is invalid! "), line.date2 };
        return outcome;
    }

    switch (log) {
    case Log::Event:
        request.tableName = QStringLiteral("EventLog");
        break;
    case Log::Meas:
        if (line.keyword.contains(QLatin1String("mlg"))) {
            request.tableName = QStringLiteral("MeasLog");
            if (!line.channel.isEmpty()) {
                bool ok = false;
                request.channel = line.channel.toInt(&ok, 10);
                if (!ok) {
                    outcome.log << QStringList { QStringLiteral("Wrong channel "), line.channel };
                    // A failed toInt returns 0, which would select channel 0, so the value for
                    // every channel is put back.
                    request.channel = -1;
                }
            }
        } else {
            request.tableName = QStringLiteral("MeasLog, reclist");
        }
        break;
    case Log::User:
        // The user log's filter travels inside the table name as comma-separated fields, for
        // example "UserLog,NAME,IP,2", so their order matters.
        request.tableName = QStringLiteral("UserLog,") + user + QLatin1Char(',') + IP + QLatin1Char(',')
            + QString::number(level);
        break;
    }
    outcome.verdict = Verdict::Send;
    return outcome;
}

} // namespace logrequest
