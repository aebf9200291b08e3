// The store's queries: log rows for the operator sessions, in batches, and
// the event levels of one card kind for the card bus worker.

#include "cdatabase.h"
#include "cdatabase_p.h"

#include "logquery.h"
#include "tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

void CDatabase::onGetLogs(qintptr sockId, QString strData, QString tableName, bool bBegin, qlonglong tm1,
                          qlonglong tm2, int count, int channel)
{
    Q_UNUSED(bBegin)
    const Scope scope(this, "onGetLogs");
    commitPending();
    const logquery::Request request = logquery::classify(tableName);
    // Every request ends with its final, empty batch, also when it is
    // refused: the session waits for it before it shows its prompt again.
    const auto finish = [&] { emit sLogsReaded(sockId, strData, {}, request.answerName, channel, true); };
    // A log the file cannot give (gone, unreadable) ends with one line that
    // says so instead of an empty list.
    const auto fail = [&] {
        emit sLogsReaded(sockId, strData, { { QStringLiteral("Error, log not read!") } }, request.answerName, channel,
                         true);
    };

    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        zlog() << "CDatabase Error open DB " << dbPath;
        fail();
        return;
    }
    if (request.form == logquery::Form::UserLog) {
        if (request.partsMissing) {
            zlog() << "CDatabase Get userlog error: wrong parameter User and IP!";
            zlog() << "CDatabase onGetLogs return";
            finish();
            return;
        }
        if (!request.levelIsNumber)
            zlog() << "Wrong user level";
    }
    const logquery::Bounds bounds = logquery::bounds(tm1, tm2);
    if (bounds == logquery::Bounds::Refused) {
        zlog() << "CDatabase Error onGetLogs: wrong tm1, tm2!";
        zlog() << "CDatabase onGetLogs return";
        finish();
        return;
    }
    if (request.form == logquery::Form::None) {
        finish();
        return;
    }

    const logquery::Statement base = logquery::build(request, bounds, tm1, tm2, count, channel);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool fileFailed = false;
    if (!query.prepare(base.sql + logquery::pageClause())) {
        fileFailed = dbsql::fileFailed(query.lastError());
    } else {
        // One execution per page, until a page fails or comes back empty.
        for (qlonglong offset = 0;; offset += logquery::PageRows) {
            for (int i = 0; i < base.values.size(); ++i)
                query.bindValue(i, dbsql::bindable(base.values.at(i)));
            query.bindValue(base.values.size(), offset);
            if (!query.exec()) {
                fileFailed = dbsql::fileFailed(query.lastError());
                break;
            }
            const int columns = query.record().count();
            QList<QVariantList> rows;
            while (query.next()) {
                if (query.isValid())
                    rows << dbsql::rowValues(query, columns);
            }
            query.finish();
            if (rows.isEmpty())
                break;
            emit sLogsReaded(sockId, strData, rows, request.answerName, channel, false);
        }
    }
    if (fileFailed) {
        zlog() << "CDatabase log not read:" << query.lastError().text();
        fail();
        return;
    }
    finish();
}

void CDatabase::onGetCardEvLev(qintptr sockId, QString strData, QString tableName, int cardType, int slot)
{
    const Scope scope(this, "onGetCardEvLev");
    commitPending();
    // Answered in every case; a refused or failing request with no row, a
    // failing one (the file gone or unreadable) said as such.
    QList<QVariantList> rows;
    bool isRead = true;
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        zlog() << "CDatabase Error open DB " << dbPath;
        isRead = false;
    } else if (tableName == dbtable::EventLevels) {
        const dbsql::Statement statement { QStringLiteral("SELECT * FROM '") + dbtable::EventLevels
                                               + QStringLiteral("' WHERE ") + dbcolumn::Type
                                               + QStringLiteral(" == ? ORDER by id;"),
                                           { cardType } };
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (statement.exec(query)) {
            const int columns = query.record().count();
            while (query.next()) {
                if (query.isValid())
                    rows << dbsql::rowValues(query, columns);
            }
        } else {
            zlog() << "CDatabase event levels not read:" << query.lastError().text();
            isRead = false;
        }
    }
    emit sCardLevReaded(sockId, strData, rows, tableName, cardType, slot, isRead);
}
