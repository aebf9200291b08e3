#pragma once
// Shared by the store's source files: the frame of every slot.

#include "cdatabase.h"
#include "log.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

// Lives for the whole body of a slot and is declared before anything that
// uses the connection. Writes the trace lines "CDatabase <method> begin" and
// "... end" when the store's trace is on.
class CDatabase::Scope {
public:
    Scope(CDatabase* store, const char* method)
        : mStore(store)
        , mMethod(method)
    {
        if (mStore->bDebug)
            zlog() << "CDatabase" << mMethod << "begin";
    }
    ~Scope()
    {
        if (mStore->bDebug)
            zlog() << "CDatabase" << mMethod << "end";
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    CDatabase* mStore;
    const char* mMethod;
};

namespace dbsql {

// True when a statement failed because of the file or the process (disk
// full, I/O error, no file descriptor or memory left, file locked or gone,
// read-only) rather than because of its own values; the group it belongs
// to cannot be committed. The SQL driver reports SQLite's result code.
inline bool fileFailed(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError)
        return false;
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber) & 0xff;
    if (!isNumber)
        return false;
    switch (code) {
    case 3: // SQLITE_PERM
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
    case 7: // SQLITE_NOMEM
    case 8: // SQLITE_READONLY
    case 10: // SQLITE_IOERR
    case 11: // SQLITE_CORRUPT
    case 13: // SQLITE_FULL
    case 14: // SQLITE_CANTOPEN
    case 15: // SQLITE_PROTOCOL
    case 26: // SQLITE_NOTADB
        return true;
    default:
        return false;
    }
}

// A value as a statement binds it: a text is never NULL, so an empty text
// is stored and compared as an empty text. Values that are not texts, and
// an invalid value (SQL NULL on purpose), pass unchanged.
inline QVariant bindable(const QVariant& value)
{
    if (value.userType() == QMetaType::QString && value.toString().isNull())
        return QVariant(QString(QLatin1String("")));
    return value;
}

// One statement with its values, bound by position: no value ever becomes
// part of the SQL text.
struct Statement {
    QString sql;
    QVariantList values;

    // Prepares the statement on `query`, binds the values and executes it.
    bool exec(QSqlQuery& query) const
    {
        if (!query.prepare(sql))
            return false;
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, bindable(values.at(i)));
        return query.exec();
    }
};

// A text value as the statement compares or stores it: never NULL, so an
// empty text matches and stores an empty text.
inline QVariant text(const QString& value)
{
    return bindable(QVariant(value));
}

// All column values of the query's current row, in column order.
inline QVariantList rowValues(const QSqlQuery& query, int columns)
{
    QVariantList row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i)
        row << query.value(i);
    return row;
}

} // namespace dbsql
