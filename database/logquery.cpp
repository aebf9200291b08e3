/*
 * Turns an operator's log request into an SQL statement with positional values, without touching
 * the database. The request text passes through classify() and the two times through bounds();
 * build() combines both results, and pageClause() supplies the ending that build() leaves off.
 * Table names in the SQL come from constants, while the user, address, channel, times and count
 * travel as bound values.
 */
#include "logquery.h"

#include "cdatabase_p.h"
#include "tables.h"

#include <QStringList>

namespace logquery {

using dbsql::text;

Request classify(const QString& tableName)
{
    Request request;
    if (tableName == dbtable::EventLog) {
        request.form = Form::EventLog;
        request.answerName = dbtable::EventLog;
    } else if (tableName.contains(dbtable::MeasLog)) {
        request.form = tableName.contains(QLatin1String("reclist")) ? Form::MeasChannels : Form::MeasLog;
        request.answerName = dbtable::MeasLog;
    } else if (tableName.contains(dbtable::UserLog)) {
        request.form = Form::UserLog;
        request.answerName = dbtable::UserLog;
        const QStringList parts = tableName.split(QLatin1Char(','));
        if (parts.size() < 4) {
            request.partsMissing = true;
        } else {
            request.user = parts.at(1);
            request.address = parts.at(2);
            request.level = parts.at(3).toInt(&request.levelIsNumber, 10);
            if (!request.levelIsNumber)
                request.level = 0;
        }
    } else {
        request.form = Form::None;
        request.answerName = tableName;
    }
    return request;
}

// Zero means "not given": (0, 0) is Latest, (100, 0) is From, (100, 200) is Window and (0, 200) is
// Refused. The order of tm1 and tm2 is not checked, so (200, 100) is a Window that matches no
// rows.
Bounds bounds(qlonglong tm1, qlonglong tm2)
{
    if (tm1 == 0 && tm2 == 0)
        return Bounds::Latest;
    if (tm1 <= 0 || tm2 < 0)
        return Bounds::Refused;
    return tm2 == 0 ? Bounds::From : Bounds::Window;
}

Statement build(const Request& request, Bounds form, qlonglong tm1, qlonglong tm2, int count, int channel)
{
    Statement s;
    const bool userLog = request.form == Form::UserLog;
    const QString table = userLog ? dbtable::UserLog
        : request.form == Form::EventLog ? dbtable::EventLog
                                         : dbtable::MeasLog;
    // Events are selected and sorted by their end, so one that began before tm1 but ended after it
    // is included.
    const QString& time = request.form == Form::EventLog ? dbcolumn::SecEnd : dbcolumn::Sectime;
    const QString quoted = QLatin1Char('\'') + table + QLatin1Char('\'');

    // Conditions other than the time bounds.
    QStringList filters;
    QVariantList filterValues;
    // Level 2 reads the rows of all users; any other level, including the 0 left by an unreadable
    // number, is held to its own user and address.
    if (userLog && request.level != 2) {
        filters << dbcolumn::User + QStringLiteral(" == ?") << dbcolumn::Address + QStringLiteral(" == ?");
        filterValues << text(request.user) << text(request.address);
    } else if ((request.form == Form::EventLog || request.form == Form::MeasLog) && channel >= 0) {
        filters << dbcolumn::Channel + QStringLiteral(" == ?");
        filterValues << channel;
    }

    QStringList timeConditions;
    QVariantList timeValues;
    if (form == Bounds::From || form == Bounds::Window) {
        timeConditions << time + QStringLiteral(" >= ?");
        timeValues << tm1;
    }
    if (form == Bounds::Window) {
        timeConditions << time + QStringLiteral(" <= ?");
        timeValues << tm2;
    }

    // The channel list uses only the time bounds: `channel` and `count` have no effect, and Latest
    // lists the channels of the whole table.
    if (request.form == Form::MeasChannels) {
        s.sql = QStringLiteral("SELECT DISTINCT ") + dbcolumn::Channel + QStringLiteral(" FROM  ") + quoted;
        if (!timeConditions.isEmpty())
            s.sql += QStringLiteral(" WHERE ") + timeConditions.join(QStringLiteral(" AND "));
        s.values = timeValues;
        return s;
    }

    // The inner query takes the newest `count` rows, the outer one puts them back in ascending
    // order. `count` is bound last because its placeholder follows the filters.
    if (form == Bounds::Latest) {
        s.sql = QStringLiteral("SELECT * FROM (SELECT * FROM ") + quoted;
        if (!filters.isEmpty())
            s.sql += QStringLiteral(" WHERE ") + filters.join(QStringLiteral(" AND "));
        s.sql += QStringLiteral(" ORDER BY ") + time + QStringLiteral(" DESC LIMIT ?) ORDER BY ") + time;
        s.values = filterValues;
        s.values << count;
        return s;
    }

    // The owner comes before the time bounds, the channel after them.
    QStringList conditions = userLog ? filters + timeConditions : timeConditions + filters;
    // Values bind by position, so they must be joined in the same order as the conditions: a
    // user's Window binds user, address, tm1, tm2.
    s.values = userLog ? filterValues + timeValues : timeValues + filterValues;
    s.sql = QStringLiteral("SELECT * FROM ") + quoted + QStringLiteral(" WHERE ")
        + conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY ") + time;
    return s;
}

// The bound value is the number of rows to skip, bound after the statement's own values: 0 for the
// first page, 10000 for the second.
QString pageClause()
{
    return QStringLiteral(" LIMIT ?, ") + QString::number(PageRows) + QStringLiteral(";");
}

} // namespace logquery
