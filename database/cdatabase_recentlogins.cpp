// The operators' recent logins, read from the user log after the start-up
// tables, a slice at a time: each slice is one request of the store's thread
// among the others, so neither the start nor a request waits for the whole
// log. The log is read in the order of its rows (recentlogins.h), then the
// logins kept are read again by their rowids and sent newest first.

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
    using recentlogins::Reading;
    Reading& reading = *recentLogins;
    const auto fail = [this](const QString& why) {
        zlog() << "CDatabase recent logins not read:" << why;
        recentLogins.reset();
    };
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        fail(QStringLiteral("Error open DB ") + dbPath);
        return;
    }

    if (reading.pass == Reading::Pass::Rows) {
        // The logins kept, read again by their rowids, newest first.
        QSqlQuery row(db);
        row.setForwardOnly(true);
        if (!row.prepare(reading.statements.row)) {
            fail(row.lastError().text());
            return;
        }
        QList<QVariantList> rows;
        const int end = qMin(reading.kept.size(), reading.sent + recentlogins::FetchRows);
        for (; reading.sent < end; ++reading.sent) {
            row.addBindValue(reading.kept.at(reading.sent).stamp.rowid);
            if (!row.exec()) {
                fail(row.lastError().text());
                return;
            }
            // A row gone meanwhile (the log cleared) is passed over.
            if (row.next())
                rows << dbsql::rowValues(row, 6);
            row.finish();
        }
        const bool isLast = reading.sent >= reading.kept.size();
        if (!rows.isEmpty() || isLast)
            emit sRecentLogins(rows, isLast);
        if (isLast) {
            zlog() << "CDatabase recent logins read:" << reading.reducer.pairs() << "from"
                   << reading.reducer.addresses() << "addresses in" << reading.started.elapsed() << "ms";
            recentLogins.reset();
            return;
        }
        QMetaObject::invokeMethod(this, [this] { readRecentLogins(); }, Qt::QueuedConnection);
        return;
    }

    if (!reading.bounded) {
        QSqlQuery rowids(db);
        if (!rowids.exec(reading.statements.rowids)) {
            fail(rowids.lastError().text());
            return;
        }
        if (rowids.next() && !rowids.value(0).isNull()) {
            reading.next = rowids.value(0).toLongLong() - 1;
            reading.lastRowid = rowids.value(1).toLongLong();
        }
        reading.bounded = true;
    }

    // One slice of rowids: (first, end].
    const qint64 first = reading.next;
    const qint64 end = reading.lastRowid - first > recentlogins::SliceRowids ? first + recentlogins::SliceRowids
                                                                             : reading.lastRowid;
    QSqlQuery logins(db);
    logins.setForwardOnly(true);
    if (!logins.prepare(reading.statements.logins)) {
        fail(logins.lastError().text());
        return;
    }
    for (const QVariant& value : { QVariant(first), QVariant(end), QVariant(reading.since),
                                   QVariant(recentlogins::LoginText + QLatin1Char('*')) })
        logins.addBindValue(value);
    if (!logins.exec()) {
        fail(logins.lastError().text());
        return;
    }
    while (logins.next()) {
        const recentlogins::Login login { logins.value(2).toString(), logins.value(3).toString(),
                                          { logins.value(1).toLongLong(), logins.value(0).toLongLong() } };
        if (reading.pass == Reading::Pass::Accounts)
            reading.latest.see(login);
        else
            reading.pairs->see(login);
    }
    logins.finish();
    reading.next = end;

    if (reading.next >= reading.lastRowid) {
        // The read of the whole log is done.
        if (reading.pass == Reading::Pass::Accounts) {
            QSet<QString> addresses = reading.latest.addresses();
            if (addresses.size() > recentlogins::Addresses) {
                reading.pass = Reading::Pass::Pairs;
                reading.pairs = std::make_unique<recentlogins::LatestPairs>(std::move(addresses));
                reading.bounded = false;
            } else {
                reading.kept = recentlogins::reduce(reading.latest.newestFirst(), reading.reducer);
                reading.pass = Reading::Pass::Rows;
            }
        } else {
            reading.kept = recentlogins::reduce(reading.pairs->newestFirst(), reading.reducer);
            reading.pairs.reset();
            reading.pass = Reading::Pass::Rows;
        }
        reading.latest = recentlogins::Latest();
        // The first logins kept go at once.
        if (reading.pass == Reading::Pass::Rows) {
            readRecentLogins();
            return;
        }
    }
    QMetaObject::invokeMethod(this, [this] { readRecentLogins(); }, Qt::QueuedConnection);
}
