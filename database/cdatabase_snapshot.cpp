// The database snapshot for a download: SQLite's VACUUM INTO writes a
// consistent copy of the live file, on the store's own connection and in its
// thread, so no other connection ever locks the store out and the rows sent
// meanwhile simply wait in the thread's queue.

#include "cdatabase.h"
#include "cdatabase_p.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>

void CDatabase::onMakeDbSnapshot(qintptr sockId, QString path)
{
    bool isReady = false;
    {
        const Scope scope(this, "onMakeDbSnapshot");
        commitPending();
        // VACUUM INTO writes only to a missing or empty file.
        QFile::remove(path);
        QSqlDatabase db = openDatabase();
        if (!db.isOpen()) {
            zlog() << "Error open DB " << dbPath;
        } else {
            QElapsedTimer clock;
            clock.start();
            QSqlQuery query(db);
            isReady = dbsql::Statement { QStringLiteral("VACUUM INTO ?;"), { path } }.exec(query);
            if (isReady)
                zlog() << "DB snapshot made in" << clock.elapsed() << "ms:" << path;
            else
                zlog() << "DB snapshot error" << path << query.lastError().text();
        }
    }
    if (!isReady)
        QFile::remove(path);
    emit sDbSnapshotReady(sockId, path, isReady);
}
