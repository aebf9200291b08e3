// The store's writes: rows sent by the other workers, accounts, network
// parameters, software states, event levels, and the clearing of the logs.
// Every value is bound; table and column names come from tables.h or, for an
// insert, from the database file itself.

#include "cdatabase.h"
#include "cdatabase_p.h"

#include "tables.h"

#include <QSqlQuery>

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

} // namespace

void CDatabase::onSaveTable(QList<QVariantList> lRecs, QString tableName)
{
    const Scope scope(this, "onSaveTable");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen())
        return;
    if (!dbtable::isTable(tableName)) {
        zlog() << "Insert error " << tableName << QString();
        return;
    }

    const bool began = db.transaction();
    if (bDebug)
        zlog() << "onSaveTable transaction begin " << began;

    if (tableName == dbtable::TagsChans || tableName == dbtable::TagsOutput) {
        QSqlQuery create(db);
        if (!create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS '") + tableName
                         + QStringLiteral("' (idx INT, tag TEXT);"))) {
            zlog() << "Error create table " << tableName;
            zlog() << "CDatabase onSaveTable return";
            return;
        }
        // A tag table missing at start has an empty column list: read it
        // now, so that the table created here takes this row and the next.
        if (mapTableFields.value(tableName).isEmpty())
            readFields(db, tableName);
    }

    const FieldList fields = mapTableFields.value(tableName);
    QStringList names;
    QStringList holders;
    for (const auto& field : fields) {
        names << quotedIdentifier(field.first);
        holders << QStringLiteral("?");
    }
    const QString statement = QStringLiteral("INSERT OR IGNORE INTO '") + tableName + QStringLiteral("' (")
        + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + holders.join(QStringLiteral(", "))
        + QStringLiteral(");");

    // A failing row is reported and skipped; the rows around it are stored.
    for (const QVariantList& row : qAsConst(lRecs)) {
        QSqlQuery insert(db);
        const bool stored = row.size() == fields.size() && Statement { statement, row }.exec(insert);
        if (!stored) {
            zlog() << "Insert error " << tableName << statement;
            zlog() << "Values list " << printable(row, tableName);
            zlog() << "Records list " << printable(lRecs, tableName);
        }
    }

    const bool committed = db.commit();
    if (bDebug)
        zlog() << "onSaveTable transaction end " << committed;
}

void CDatabase::onDeleteFromTable(QString tableName, QString evalColumns)
{
    const Scope scope(this, "onDeleteFromTable");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen())
        return;
    if (tableName != dbtable::Users) {
        zlog() << "DELETE query error" << tableName << QString();
        return;
    }
    const Statement statement { QStringLiteral("DELETE FROM '") + dbtable::Users + QStringLiteral("' WHERE ")
                                    + dbcolumn::Name + QStringLiteral(" == ?;"),
                                { dbsql::text(evalColumns) } };
    QSqlQuery query(db);
    if (!statement.exec(query))
        zlog() << "DELETE query error" << tableName << statement.sql;
}

void CDatabase::onSetUserParams(qintptr sockId, QString user, QString newPass, int level, qlonglong tm1)
{
    Q_UNUSED(sockId)
    const Scope scope(this, "onSetUserParams");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen())
        return;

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
    QSqlQuery query(db);
    if (assignment.isEmpty() || !statement.exec(query))
        zlog() << "User Params UPDATE query error" << dbtable::Users << statement.sql;
}

void CDatabase::onSetServerParams(qintptr sockId, QString name, QString addr, QString netmask, int port,
                                  bool banThrs, QString gateway)
{
    Q_UNUSED(sockId)
    Q_UNUSED(banThrs)
    const Scope scope(this, "onSetServerParams");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen())
        return;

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
    QSqlQuery query(db);
    if (id < 0 || !statement.exec(query))
        zlog() << "User Params UPDATE query error" << dbtable::Params << statement.sql;
}

void CDatabase::onSetSoftware(int slot, QString software, int state)
{
    const Scope scope(this, "onSetSoftware");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen())
        return;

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
    QSqlQuery query(db);
    if (assignments.isEmpty() || !statement.exec(query))
        zlog() << "User Params UPDATE query error" << dbtable::Firmware << statement.sql;
}

void CDatabase::onSetNewLevel(qintptr sockId, QString strData, int cardType, int errID, int newLev, int mask,
                              int resetMasks)
{
    const Scope scope(this, "onSetNewLevel");
    // Every request is answered, so that the operator sees the failure.
    bool changed = false;
    QSqlDatabase db = openDatabase();
    if (db.isOpen()) {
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

        QSqlQuery query(db);
        if (!statement.exec(query))
            zlog() << "Level UPDATE query error" << dbtable::EventLevels;
        else if (query.numRowsAffected() < 1)
            zlog() << "Level UPDATE wrong data" << dbtable::EventLevels;
        else
            changed = true;
    }
    emit sLevelChanged(sockId, strData, changed, cardType, errID, newLev, mask, resetMasks);
}

void CDatabase::onClearTable(QString tableName, qlonglong tmTo)
{
    const Scope scope(this, "onClearTable");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen())
        return;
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
    QSqlQuery query(db);
    if (!statement.exec(query))
        zlog() << "DELETE query error" << tableName << statement.sql;
}
