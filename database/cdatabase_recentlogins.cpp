// The operators' recent logins, read from the user log after the start-up
// tables, newest first, a slice at a time: each slice is one request of the
// store's thread among the others, so neither the start nor a request waits
// for the whole log, and the sessions learn the latest addresses first.

#include "cdatabase.h"
#include "cdatabase_p.h"

#include "recentlogins.h"
#include "tables.h"
#include "worker_thread.h"

#include <QDateTime>
#include <QSqlRecord>

void CDatabase::sendRecentLogins()
{
    const Scope scope(this, "sendRecentLogins");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen())
        return;
    // The file's own column names, whatever it calls the columns the code
    // does not name.
    const QSqlRecord record = db.record(dbtable::UserLog);
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QString why;
    auto reading = std::make_unique<recentlogins::Reading>();
    reading->statements = recentlogins::statements(dbtable::UserLog, columns, &why);
    if (!why.isEmpty()) {
        zlog() << "CDatabase recent logins not read:" << why;
        return;
    }
    reading->since = QDateTime::currentSecsSinceEpoch() - qint64(recentlogins::Days) * 24 * 3600;
    reading->started.start();
    recentLogins = std::move(reading);
    QMetaObject::invokeMethod(this, [this] { readRecentLogins(); }, Qt::QueuedConnection);
}

void CDatabase::readRecentLogins()
{
    const Scope scope(this, "readRecentLogins");
    if (!recentLogins)
        return;
    // Not served at the thread's end.
    if (worker::stopRequested()) {
        recentLogins.reset();
        return;
    }
    recentlogins::Reading& reading = *recentLogins;
    const auto fail = [this](const QString& why) {
        zlog() << "CDatabase recent logins not read:" << why;
        recentLogins.reset();
    };
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        fail(QStringLiteral("Error open DB ") + dbPath);
        return;
    }

    // Where the slice ends: at its SliceRows-th row, or at the oldest time.
    QSqlQuery end(db);
    end.setForwardOnly(true);
    if (!end.prepare(reading.statements.sliceEnd)) {
        fail(end.lastError().text());
        return;
    }
    for (const QVariant& value : { QVariant(reading.next.time), QVariant(reading.next.rowid), QVariant(reading.since),
                                   QVariant(recentlogins::SliceRows - 1) })
        end.addBindValue(value);
    if (!end.exec()) {
        fail(end.lastError().text());
        return;
    }
    recentlogins::Position last { reading.since, std::numeric_limits<qint64>::min() };
    bool isLast = !end.next();
    if (!isLast)
        last = { end.value(0).toLongLong(), end.value(1).toLongLong() };
    end.finish();

    QSqlQuery logins(db);
    logins.setForwardOnly(true);
    if (!logins.prepare(reading.statements.logins)) {
        fail(logins.lastError().text());
        return;
    }
    for (const QVariant& value : { QVariant(reading.next.time), QVariant(reading.next.rowid), QVariant(last.time),
                                   QVariant(last.rowid), QVariant(recentlogins::LoginText + QLatin1Char('%')) })
        logins.addBindValue(value);
    if (!logins.exec()) {
        fail(logins.lastError().text());
        return;
    }
    QList<QVariantList> rows;
    while (logins.next()) {
        QVariantList row = dbsql::rowValues(logins, 7);
        row.removeFirst();
        // LIKE does not tell case apart; the row's text does.
        if (row.at(5).toString().startsWith(recentlogins::LoginText)
            && reading.reducer.take(row.at(2).toString(), row.at(4).toString()))
            rows << row;
    }
    logins.finish();

    reading.next = last;
    isLast = isLast || reading.reducer.full();
    if (!rows.isEmpty() || isLast)
        emit sRecentLogins(rows, isLast);
    if (isLast) {
        zlog() << "CDatabase recent logins read:" << reading.reducer.pairs() << "from"
               << reading.reducer.addresses() << "addresses in" << reading.started.elapsed() << "ms";
        recentLogins.reset();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { readRecentLogins(); }, Qt::QueuedConnection);
}
