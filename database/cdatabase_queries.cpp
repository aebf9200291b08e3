// The store's queries: log rows for the operator sessions, a batch at a time
// as each session asks for it, and the event levels of one card kind for the
// card bus worker.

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
    std::deque<LogRead>& reads = mLogReads[sockId];
    LogRead read;
    read.strData = strData;
    read.tableName = tableName;
    read.tm1 = tm1;
    read.tm2 = tm2;
    read.count = count;
    read.channel = channel;
    reads.push_back(read);
    if (reads.size() == 1)
        sendLogPage(sockId);
}

void CDatabase::onLogPageWanted(qintptr sockId)
{
    const auto it = mLogReads.constFind(sockId);
    // Only an answer that has begun goes on: one that waits behind another
    // begins when that one ends.
    if (it == mLogReads.constEnd() || it->empty() || !it->front().started)
        return;
    sendLogPage(sockId);
}

void CDatabase::onLogReadsEnd(qintptr sockId)
{
    mLogReads.remove(sockId);
}

void CDatabase::sendLogPage(qintptr sockId)
{
    for (;;) {
        auto it = mLogReads.find(sockId);
        if (it == mLogReads.end())
            return;
        if (it->empty()) {
            mLogReads.erase(it);
            return;
        }
        // A copy: the answer may be dropped while its part leaves.
        LogRead read = it->front();
        const bool goesOn = readLogPage(sockId, read);
        it = mLogReads.find(sockId);
        if (it == mLogReads.end() || it->empty())
            return;
        if (goesOn) {
            it->front() = read;
            return;
        }
        it->pop_front();
    }
}

bool CDatabase::readLogPage(qintptr sockId, LogRead& read)
{
    const logquery::Request request = logquery::classify(read.tableName);
    const QString& strData = read.strData;
    const int channel = read.channel;
    // Every request ends with its final, empty batch, also when it is
    // refused: the session waits for it before it shows its prompt again.
    const auto finish = [&] {
        emit sLogsReaded(sockId, strData, {}, request.answerName, channel, true);
        return false;
    };
    // A log the file cannot give (gone, unreadable) ends with one line that
    // says so instead of an empty list.
    const auto fail = [&] {
        emit sLogsReaded(sockId, strData, { { QStringLiteral("Error, log not read!") } }, request.answerName, channel,
                         true);
        return false;
    };

    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        zlog() << "CDatabase Error open DB " << dbPath;
        return fail();
    }
    const logquery::Bounds bounds = logquery::bounds(read.tm1, read.tm2);
    if (!read.started) {
        read.started = true;
        if (request.form == logquery::Form::UserLog) {
            if (request.partsMissing) {
                zlog() << "CDatabase Get userlog error: wrong parameter User and IP!";
                zlog() << "CDatabase onGetLogs return";
                return finish();
            }
            if (!request.levelIsNumber)
                zlog() << "Wrong user level";
        }
        if (bounds == logquery::Bounds::Refused) {
            zlog() << "CDatabase Error onGetLogs: wrong tm1, tm2!";
            zlog() << "CDatabase onGetLogs return";
            return finish();
        }
        if (request.form == logquery::Form::None)
            return finish();
    }

    // One execution per part.
    const logquery::Statement base = logquery::build(request, bounds, read.tm1, read.tm2, read.count, channel);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool done = query.prepare(base.sql + logquery::pageClause());
    if (done) {
        for (int i = 0; i < base.values.size(); ++i)
            query.bindValue(i, dbsql::bindable(base.values.at(i)));
        query.bindValue(base.values.size(), read.offset);
        done = query.exec();
    }
    if (!done) {
        if (!dbsql::fileFailed(query.lastError()))
            return finish();
        zlog() << "CDatabase log not read:" << query.lastError().text();
        return fail();
    }
    const int columns = query.record().count();
    QList<QVariantList> rows;
    while (query.next()) {
        if (query.isValid())
            rows << dbsql::rowValues(query, columns);
    }
    query.finish();
    if (rows.isEmpty())
        return finish();
    const bool full = rows.size() >= logquery::PageRows;
    emit sLogsReaded(sockId, strData, rows, request.answerName, channel, false);
    read.offset += logquery::PageRows;
    // A part short of a page was the last: the final one follows at once.
    if (!full)
        return finish();
    return true;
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
