// The store's writes: rows sent by the other workers, accounts, network
// parameters, software states, event levels, and the clearing of the logs.
// Every value is bound; table and column names come from tables.h or, for an
// insert, from the database file itself. Each slot queues its statements for
// the next group commit (cdatabase_commit.cpp); a statement that fails on its
// own values, and an insert that stores no row (a trigger of the file's own
// may drop it without an error), is reported, counted as a row the file did
// not take and skipped; the change it belongs to is answered as not stored.
// One that fails on the file keeps the group waiting.

#include "cdatabase.h"
#include "cdatabase_p.h"

#include "tables.h"

#include <QSqlQuery>

#include <memory>

using dbsql::Statement;

namespace {

// A name read from the database file, quoted as an SQL identifier.
QString quotedIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Rows as the error lines show them: account rows without their password.
QVariantList printable(const QVariantList& row, const QString& tableName)
{
    QVariantList shown = row;
    if (tableName == dbtable::Users && shown.size() > 1)
        shown.removeAt(1);
    return shown;
}

QList<QVariantList> printable(const QList<QVariantList>& rows, const QString& tableName)
{
    QList<QVariantList> shown;
    shown.reserve(rows.size());
    for (const QVariantList& row : rows)
        shown << printable(row, tableName);
    return shown;
}

// The tables whose rows have a key in the shipped file.
const QStringList& keyedTables()
{
    static const QStringList tables { dbtable::Slots, dbtable::Params, dbtable::Events, dbtable::EventLevels,
                                      dbtable::Firmware };
    return tables;
}

} // namespace

void CDatabase::onSaveTable(QList<QVariantList> lRecs, QString tableName)
{
    const Scope scope(this, "onSaveTable");
    if (!dbtable::isTable(tableName)) {
        zlog() << "Insert error " << tableName << QString();
        return;
    }
    queueWrite({ tableName, int(lRecs.size()),
                 [this, lRecs, tableName](QSqlDatabase& db, QString& failure) {
                     return insertRows(db, lRecs, tableName, failure);
                 },
                 {} });
}

bool CDatabase::insertRows(QSqlDatabase& db, const QList<QVariantList>& lRecs, const QString& tableName,
                           QString& failure)
{
    if (tableName == dbtable::TagsChans || tableName == dbtable::TagsOutput) {
        QSqlQuery create(db);
        if (!create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS '") + tableName
                         + QStringLiteral("' (idx INT, tag TEXT);"))) {
            zlog() << "Error create table " << tableName;
            zlog() << "CDatabase onSaveTable return";
            failure = create.lastError().text();
            if (!dbsql::fileFailed(create.lastError()))
                notTaken(tableName, lRecs.size());
            return !dbsql::fileFailed(create.lastError());
        }
    }

    // The file's own column names: a file put in place of another may name
    // the columns the code does not name otherwise, and a tag table created
    // just now has its columns only from now on.
    const FieldList fields = insertFields(db, tableName);
    if (fields.isEmpty()) {
        // No columns: a table the file lacks, or a file that could not be
        // read, which loses the group instead of its rows.
        QSqlQuery probe(db);
        if (!probe.prepare(QStringLiteral("SELECT * FROM '") + tableName + QStringLiteral("' LIMIT 0;"))
            && dbsql::fileFailed(probe.lastError())) {
            failure = probe.lastError().text();
            return false;
        }
    }
    QStringList names;
    QStringList holders;
    for (const auto& field : fields) {
        names << quotedIdentifier(field.first);
        holders << QStringLiteral("?");
    }
    // A plain insert: a row the file refuses (a key, a NOT NULL or a CHECK of
    // its own) fails with the file's reason instead of being dropped unseen.
    // Only the tables keyed by their first column (slots, parameters, events,
    // levels, software, which no worker inserts into) keep the row already
    // there for a key given again, and count the one given as stored.
    const bool keyed = keyedTables().contains(tableName);
    const QString statement = QLatin1String(keyed ? "INSERT OR IGNORE INTO '" : "INSERT INTO '") + tableName + QStringLiteral("' (")
        + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + holders.join(QStringLiteral(", "))
        + QStringLiteral(");");

    // A failing row is reported and skipped; the rows around it are stored.
    // The statement is prepared once for as long as the connection is open.
    QSqlQuery* insert = insertQueries.value(statement).get();
    if (!insert) {
        auto prepared = std::make_shared<QSqlQuery>(db);
        if (prepared->prepare(statement)) {
            insertQueries.insert(statement, prepared);
            insert = prepared.get();
        } else if (dbsql::fileFailed(prepared->lastError())) {
            failure = prepared->lastError().text();
            return false;
        }
    }
    for (const QVariantList& row : lRecs) {
        bool stored = false;
        if (insert && row.size() == fields.size()) {
            for (int i = 0; i < row.size(); ++i)
                insert->bindValue(i, dbsql::bindable(row.at(i)));
            stored = insert->exec();
            if (!stored && dbsql::fileFailed(insert->lastError())) {
                failure = insert->lastError().text();
                return false;
            }
            // A trigger's RAISE(IGNORE) stores nothing and says nothing.
            if (stored && !keyed && insert->numRowsAffected() < 1)
                stored = false;
        }
        if (!stored) {
            notTaken(tableName, 1);
            zlog() << "Insert error " << tableName << statement;
            zlog() << "Values list " << printable(row, tableName);
            zlog() << "Records list " << printable(lRecs, tableName);
        }
    }
    return true;
}

namespace {

// Runs one statement of a write; false only when the file failed. A
// statement refused for its own values writes `errorLine`, calls `refused`
// and is skipped.
bool runStatement(QSqlDatabase& db, const Statement& statement, bool given, const std::function<void()>& errorLine,
                  const std::function<void()>& refused, QString& failure)
{
    QSqlQuery query(db);
    if (given && statement.exec(query))
        return true;
    if (given && dbsql::fileFailed(query.lastError())) {
        failure = query.lastError().text();
        return false;
    }
    errorLine();
    refused();
    return true;
}

} // namespace

void CDatabase::onDeleteFromTable(QString tableName, QString evalColumns)
{
    const Scope scope(this, "onDeleteFromTable");
    if (tableName != dbtable::Users) {
        zlog() << "DELETE query error" << tableName << QString();
        return;
    }
    const Statement statement { QStringLiteral("DELETE FROM '") + dbtable::Users + QStringLiteral("' WHERE ")
                                    + dbcolumn::Name + QStringLiteral(" == ?;"),
                                { dbsql::text(evalColumns) } };
    queueWrite({ tableName, 1,
                 [this, statement, tableName](QSqlDatabase& db, QString& failure) {
                     return runStatement(
                         db, statement, true,
                         [&] { zlog() << "DELETE query error" << tableName << statement.sql; },
                         [&] { notTaken(tableName, 1); }, failure);
                 },
                 {} });
}

void CDatabase::onSetUserParams(qintptr sockId, QString user, QString newPass, int level, qlonglong tm1)
{
    Q_UNUSED(sockId)
    const Scope scope(this, "onSetUserParams");

    // One assignment: the first that applies.
    QString assignment;
    QVariant value;
    if (!newPass.isEmpty()) {
        assignment = dbcolumn::Passwd + QStringLiteral(" = ?");
        value = dbsql::text(newPass);
    } else if (level >= 0) {
        assignment = dbcolumn::Level + QStringLiteral(" = ?");
        value = level;
    } else if (tm1 >= 0) {
        assignment = dbcolumn::BlockTo + QStringLiteral(" = ?");
        value = tm1;
    }
    const Statement statement { QStringLiteral("UPDATE '") + dbtable::Users + QStringLiteral("' SET ") + assignment
                                    + QStringLiteral(" WHERE ") + dbcolumn::Name + QStringLiteral(" == ?;"),
                                { value, dbsql::text(user) } };
    const bool given = !assignment.isEmpty();
    queueWrite({ dbtable::Users, 1,
                 [this, statement, given](QSqlDatabase& db, QString& failure) {
                     return runStatement(
                         db, statement, given,
                         [&] { zlog() << "User Params UPDATE query error" << dbtable::Users << statement.sql; },
                         [&] { notTaken(dbtable::Users, 1); }, failure);
                 },
                 {} });
}

void CDatabase::onSetServerParams(qintptr sockId, QString name, QString addr, QString netmask, int port,
                                  bool banThrs, QString gateway)
{
    Q_UNUSED(sockId)
    Q_UNUSED(banThrs)
    const Scope scope(this, "onSetServerParams");

    // One row of "Params": the first parameter that is given.
    int id = -1;
    QVariant value;
    if (!name.isEmpty()) {
        id = 0;
        value = dbsql::text(name);
    } else if (!addr.isEmpty()) {
        id = 1;
        value = dbsql::text(addr);
    } else if (!netmask.isEmpty()) {
        id = 2;
        value = dbsql::text(netmask);
    } else if (port >= 1) {
        id = 3;
        value = port; // stored as a number
    } else if (!gateway.isEmpty()) {
        id = 4;
        value = dbsql::text(gateway);
    }
    const QString assignment = id < 0 ? QString() : dbcolumn::Val + QStringLiteral(" = ?");
    const Statement statement { QStringLiteral("UPDATE '") + dbtable::Params + QStringLiteral("' SET ") + assignment
                                    + QStringLiteral(" WHERE ") + dbcolumn::Id + QStringLiteral(" == ?;"),
                                { value, id } };
    const bool given = id >= 0;
    queueWrite({ dbtable::Params, 1,
                 [this, statement, given](QSqlDatabase& db, QString& failure) {
                     return runStatement(
                         db, statement, given,
                         [&] { zlog() << "User Params UPDATE query error" << dbtable::Params << statement.sql; },
                         [&] { notTaken(dbtable::Params, 1); }, failure);
                 },
                 {} });
}

void CDatabase::onSetSoftware(int slot, QString software, int state)
{
    const Scope scope(this, "onSetSoftware");

    QStringList assignments;
    QVariantList values;
    if (!software.isEmpty()) {
        assignments << dbcolumn::Version + QStringLiteral(" = ?");
        values << dbsql::text(software);
    }
    if (state >= 1) {
        assignments << dbcolumn::State + QStringLiteral(" = ?");
        values << state;
    }
    values << slot;
    const Statement statement { QStringLiteral("UPDATE '") + dbtable::Firmware + QStringLiteral("' SET ")
                                    + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
                                    + dbcolumn::Slot + QStringLiteral(" == ?;"),
                                values };
    const bool given = !assignments.isEmpty();
    queueWrite({ dbtable::Firmware, 1,
                 [this, statement, given](QSqlDatabase& db, QString& failure) {
                     return runStatement(
                         db, statement, given,
                         [&] { zlog() << "User Params UPDATE query error" << dbtable::Firmware << statement.sql; },
                         [&] { notTaken(dbtable::Firmware, 1); }, failure);
                 },
                 {} });
}

void CDatabase::onSetNewLevel(qintptr sockId, QString strData, int cardType, int errID, int newLev, int mask,
                              int resetMasks, qulonglong ticket)
{
    const Scope scope(this, "onSetNewLevel");
    const bool setLevel = mask == -1;
    Statement statement { QStringLiteral("UPDATE '") + dbtable::EventLevels + QStringLiteral("' SET ")
                              + (setLevel ? dbcolumn::Level : dbcolumn::Mask) + QStringLiteral(" = ?"),
                          { setLevel ? newLev : mask } };
    if (resetMasks != 0) {
        statement.sql += QStringLiteral(" WHERE ") + dbcolumn::Type + QStringLiteral(" == ?");
        statement.values << cardType;
    } else {
        statement.sql += QStringLiteral(" WHERE ") + dbcolumn::Id + QStringLiteral(" == ? AND ") + dbcolumn::Type
            + QStringLiteral(" == ?");
        statement.values << errID << cardType;
    }
    statement.sql += QStringLiteral(";");

    // Every request is answered, once its group is committed or lost, so
    // that the operator sees the failure.
    auto changed = std::make_shared<bool>(false);
    queueWrite({ dbtable::EventLevels, 1,
                 [statement, changed](QSqlDatabase& db, QString& failure) {
                     QSqlQuery query(db);
                     if (statement.exec(query)) {
                         // Set at each run: the last, the one committed,
                         // answers (a group may be tried on more than one
                         // file, and a replaced file's tables are read with
                         // the waiting changes run over them).
                         *changed = query.numRowsAffected() >= 1;
                         if (!*changed)
                             zlog() << "Level UPDATE wrong data" << dbtable::EventLevels;
                         return true;
                     }
                     if (dbsql::fileFailed(query.lastError())) {
                         failure = query.lastError().text();
                         return false;
                     }
                     zlog() << "Level UPDATE query error" << dbtable::EventLevels;
                     return true;
                 },
                 [=](bool committed) {
                     emit sLevelChanged(sockId, strData, committed && *changed, cardType, errID, newLev, mask,
                                        resetMasks, ticket);
                 } });
}

void CDatabase::onClearTable(QString tableName, qlonglong tmTo)
{
    const Scope scope(this, "onClearTable");
    if (!dbtable::logTables.contains(tableName)) {
        zlog() << "DELETE query error" << tableName << QString();
        return;
    }
    Statement statement { QStringLiteral("DELETE FROM '") + tableName + QStringLiteral("'"), {} };
    if (tmTo > 0) {
        // The event log is cleared by the start of its rows.
        const QString& column = tableName == dbtable::EventLog ? dbcolumn::SecBeg : dbcolumn::Sectime;
        statement.sql += QStringLiteral(" WHERE ") + column + QStringLiteral(" < ?");
        statement.values << tmTo;
    }
    statement.sql += QStringLiteral(";");
    queueWrite({ tableName, 1,
                 [this, statement, tableName](QSqlDatabase& db, QString& failure) {
                     return runStatement(
                         db, statement, true,
                         [&] { zlog() << "DELETE query error" << tableName << statement.sql; },
                         [&] { notTaken(tableName, 1); }, failure);
                 },
                 {} });
}
