#pragma once
// Copies of the start-up tables in a connection's temporary schema, whose
// tables come before the file's of the same name in every statement that
// names a table alone: the store reads a replaced file's tables with the
// changes waiting for it run over such copies (cdatabase_replaced.cpp). A
// copy left behind would stand for the file's table, so each step that
// could leave one drops it, and what is left at the end closes the
// connection (which takes its temporary schema with it).

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace tablecopies {

// A copy of the file's table `table`, rows in their order, in the temporary
// schema; a tag table the file lacks is made empty there, as a change to it
// makes it in the file. False, and no copy left behind, when none could be
// made; `error` says why.
bool copyToTemporary(QSqlDatabase& db, const QString& table, QSqlError& error);

// The start-up tables that have a copy in the temporary schema; `read`
// false when they could not be listed.
QStringList temporaryTables(const QSqlDatabase& db, bool& read);

// How the copies ended.
struct Ending {
    // The transaction they were made in was rolled back, and they with it.
    bool rolledBack = false;
    // The copies still there, and whether they could be listed.
    QStringList left;
    bool listed = false;
    // Nothing may be read on the connection any more: it is to be closed.
    bool mustClose() const { return !listed || !left.isEmpty(); }
};

// Ends the copies: the transaction (when `inTransaction`) rolled back, and
// when it cannot be (it ended on its own, or never began), every copy
// dropped; then what is left listed.
Ending endCopies(QSqlDatabase& db, bool inTransaction);

} // namespace tablecopies
