#include "cdatabase.h"
#include "cdatabase_p.h"

#include "dbfile.h"
#include "log.h"
#include "logsync.h"
#include "recentlogins.h"
#include "tables.h"
#include "worker_thread.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The period of the log sync's checkpoint. The log sync thread looks at
// the path at each, and has the store follow a file put in place of the
// open one: no thread wakes only to look at the file.
constexpr int LogSyncMs = 500;
// How long a statement waits for the write lock another connection holds;
// a group refused after it is tried again later (cdatabase_commit.cpp).
constexpr int BusyTimeoutMs = 1000;
// The store's page cache, in KiB. Log rows are written once and rarely read
// again, yet each new page stays in the cache until the cache is full; at
// SQLite's own bound (2 MB) every session, event and measurement kept the
// resident size climbing for a long while. A small cache still holds the
// pages an insert walks; the rest of the file is in the system's cache.
constexpr int StoreCacheKiB = 256;

} // namespace

CDatabase::CDatabase(const QString& path, QObject* parent)
    : QObject(parent)
    , dbPath(path)
{
    qRegisterMetaType<QList<QVariantList>>("QList<QVariantList>");
    qRegisterMetaType<qintptr>("qintptr");

    dbThread = new QThread;
    moveToThread(dbThread);
    connect(dbThread, &QThread::started, this, &CDatabase::onStarted);
    connect(this, &CDatabase::exit, dbThread, &QThread::quit);
    connect(dbThread, &QThread::finished, dbThread, [this] { onThreadFinished(); }, Qt::DirectConnection);
}

CDatabase::~CDatabase()
{
    zlog() << "CDatabase destructor begin";
    worker::requestStop(dbThread);
    emit exit();
    worker::finishThread(dbThread, "CDatabase");
    zlog() << "CDatabase destructor end";
}

void CDatabase::start()
{
    if (dbThread && !dbThread->isRunning())
        dbThread->start(QThread::NormalPriority);
}

void CDatabase::onStarted()
{
    if (bDebug)
        zlog() << "CDatabase onStarted begin";
    removeStaleLog();
    {
        // Registered here, in the worker thread, and opened by the first
        // request; it stays open while its path names the file it opened.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), dbPath);
        db.setDatabaseName(dbfile::uriName(dbPath));
        db.setConnectOptions(dbfile::connectOptions() + QStringLiteral(";QSQLITE_BUSY_TIMEOUT=")
                             + QString::number(BusyTimeoutMs));
    }
    retryTimer = new QTimer(this);
    retryTimer->setSingleShot(true);
    connect(retryTimer, &QTimer::timeout, this, [this] {
        if (refusedUnsaid > 0)
            reportRefused();
        tryCommit();
    });
    for (const QString& table : dbtable::startupTables)
        onReadTable(table);
    emit sStartupTablesSent();
    for (const QString& table : dbtable::logTables)
        ReadTableInfo(table);
    zlog() << "mapTableFields" << mapTableFields;
    // The logins come after, a slice at a time: nothing waits for them.
    sendRecentLogins();
    if (QSqlDatabase::database(dbPath, false).isOpen())
        tablesFileId = openFileId;
    if (bDebug)
        zlog() << "CDatabase onStarted end";
}

void CDatabase::onReadTable(QString tableName)
{
    const Scope scope(this, "onReadTable");
    if (!dbtable::isTable(tableName))
        return;
    commitPending();
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        zlog() << "Error open DB " << dbPath;
        return;
    }
    sendTable(db, tableName);
}

void CDatabase::sendTable(const QSqlDatabase& db, const QString& tableName)
{
    QList<QVariantList> rows;
    bool found = false;
    QString failure;
    if (readRows(db, QStringLiteral("main"), tableName, rows, found, failure) && found)
        emit sTableReaded(rows, tableName);
}

bool CDatabase::readRows(const QSqlDatabase& db, const QString& schema, const QString& tableName,
                         QList<QVariantList>& rows, bool& found, QString& failure)
{
    rows.clear();
    found = false;
    readFields(db, tableName);

    QString statement = QStringLiteral("SELECT * FROM ") + schema + QStringLiteral(".'") + tableName
        + QStringLiteral("'");
    if (tableName == dbtable::Events || tableName == dbtable::EventLevels)
        statement += QStringLiteral(" ORDER BY id");
    statement += QStringLiteral(";");

    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        failure = query.lastError().text();
        return !dbsql::fileFailed(query.lastError());
    }
    const int columns = query.record().count();
    while (query.next()) {
        if (query.isValid())
            rows << dbsql::rowValues(query, columns);
    }
    if (dbsql::fileFailed(query.lastError())) {
        failure = query.lastError().text();
        rows.clear();
        return false;
    }
    found = true;
    return true;
}

void CDatabase::ReadTableInfo(const QString& tableName)
{
    const Scope scope(this, "ReadTableInfo");
    QSqlDatabase db = openDatabase();
    if (!db.isOpen()) {
        zlog() << "Error open DB " << dbPath;
        return;
    }
    readFields(db, tableName);
}

void CDatabase::readFields(const QSqlDatabase& db, const QString& tableName)
{
    if (fieldsFileId != openFileId) {
        fieldsFileId = openFileId;
        fieldsRead.clear();
    }
    const QSqlRecord record = db.record(tableName);
    FieldList fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        fields << qMakePair(field.name(), int(field.type()));
    }
    mapTableFields.insert(tableName, fields);
    // An empty list (no such table, or a file that could not be read) is
    // read again at the next insert.
    if (fields.isEmpty())
        fieldsRead.remove(tableName);
    else
        fieldsRead.insert(tableName);
}

CDatabase::FieldList CDatabase::insertFields(const QSqlDatabase& db, const QString& tableName)
{
    if (fieldsFileId != openFileId || !fieldsRead.contains(tableName))
        readFields(db, tableName);
    return mapTableFields.value(tableName);
}

QSqlDatabase CDatabase::openDatabase()
{
    // Opened here rather than by database(name, true), which would add a
    // warning of its own to the store's error line.
    QSqlDatabase db = QSqlDatabase::database(dbPath, false);
    if (db.isOpen() && !sameFileOnDisk()) {
        // The file was replaced (or removed) on disk: the connections on the
        // old one close, the log sync's first; then the file now at the path
        // is opened. SQLite leaves the log of a file no longer at its path
        // where it is: the open removes it.
        zlog() << "CDatabase the database file was replaced on disk, opening the file now at" << dbPath;
        logSync.reset();
        closeDatabase(false);
    }
    if (db.isValid() && !db.isOpen()) {
        // The file's identity before and after the open: a file renamed into
        // place between the two leaves the connection on a file it cannot
        // tell, closed again before it reads anything; the next request
        // opens the file then at the path.
        const auto before = dbfile::fileId(dbPath);
        // Every open, also the one after a failed group, which closed the
        // connection: SQLite takes any log at the path for the file's own,
        // and another file's would be read over this one and copied into it.
        // The log sync's connection on a file no longer at the path goes
        // first: it holds that file's log and shared memory open.
        if (logSync && logSync->fileId() != before)
            logSync.reset();
        removeStaleLog();
        if (!db.open())
            return db;
        if (afterOpen)
            afterOpen();
        const auto after = dbfile::fileId(dbPath);
        if (before.second == 0 || after != before) {
            zlog() << "CDatabase the database file changed as it opened, opened again at the next request:" << dbPath;
            db.close();
            return db;
        }
        openFileId = after;
        if (tablesFileId.second != 0 && openFileId != tablesFileId && !tablesDue) {
            // Another file than the one whose tables the workers hold: its
            // tables are sent again, as at start, once this request is done.
            tablesDue = true;
            QMetaObject::invokeMethod(this, [this] { followTables(); }, Qt::QueuedConnection);
        }
        // Write-ahead log: readers never wait for the store and the store
        // never waits for them. Full sync: a commit returns once its log is
        // on the disk, so neither a killed process nor a power loss takes
        // back a committed group; the group commit makes that one sync per
        // group. The store's connection never checkpoints: the log sync
        // thread does, so that no write waits for one.
        QSqlQuery mode(db);
        const bool wal = mode.exec(QStringLiteral("PRAGMA journal_mode=WAL;")) && mode.next()
            && mode.value(0).toString() == QLatin1String("wal");
        if (!wal)
            zlog() << "CDatabase journal mode not WAL:" << (mode.isValid() ? mode.value(0).toString() : QString())
                   << mode.lastError().text();
        mode.finish();
        for (const QString& pragma :
             { QStringLiteral("PRAGMA synchronous=FULL;"), QStringLiteral("PRAGMA wal_autocheckpoint=0;"),
               QStringLiteral("PRAGMA cache_size=-%1;").arg(StoreCacheKiB) }) {
            QSqlQuery set(db);
            if (!set.exec(pragma))
                zlog() << "CDatabase" << pragma << "error" << set.lastError().text();
        }
        keepOwnLog();
        if (!logSync) {
            logSync = std::make_unique<LogSync>(dbPath, LogSyncMs, openFileId);
            // A file put in place of the open one is followed within
            // LogSyncMs, also when no request comes.
            logSync->setOnReplaced(
                [this] { QMetaObject::invokeMethod(this, [this] { followPath(); }, Qt::QueuedConnection); });
            logSync->start();
        }
    }
    return db;
}

void CDatabase::followPath()
{
    if (QSqlDatabase::database(dbPath, false).isOpen() && !sameFileOnDisk())
        openDatabase();
}

bool CDatabase::sameFileOnDisk() const
{
    const auto id = dbfile::fileId(dbPath);
    return id.second != 0 && id == openFileId;
}

void CDatabase::closeDatabase(bool orderly)
{
    insertQueries.clear();
    QSqlDatabase db = QSqlDatabase::database(dbPath, false);
    if (!db.isOpen())
        return;
    if (orderly) {
        // Back to a rollback journal, which checkpoints the log into the file
        // and removes it. A reader holding the file keeps it in WAL mode (it
        // is not waited for); the next open replays the log as usual.
        QSqlQuery mode(db);
        mode.exec(QStringLiteral("PRAGMA busy_timeout=0;"));
        const bool switched = mode.exec(QStringLiteral("PRAGMA journal_mode=DELETE;")) && mode.next()
            && mode.value(0).toString() == QLatin1String("delete");
        if (!switched)
            zlog() << "CDatabase journal mode not switched back at stop:"
                   << (mode.isValid() ? mode.value(0).toString() : QString()) << mode.lastError().text();
        mode.finish();
    }
    db.close();
}

void CDatabase::removeStaleLog()
{
    const QString log = dbPath + QStringLiteral("-wal");
    const auto logId = dbfile::fileId(log);
    if (logId.second == 0)
        return;
    const auto fileId = dbfile::fileId(dbPath);
    if (fileId.second == 0)
        return;
    // The log the store's own connection used, held open since, so that its
    // identity cannot have passed to a log made after it was removed.
    bool earlierFiles = false;
    struct stat held {};
    if (ownLogFd >= 0 && ownLogOf != fileId && ::fstat(ownLogFd, &held) == 0)
        earlierFiles = quint64(held.st_dev) == logId.first && quint64(held.st_ino) == logId.second;
    if (!earlierFiles) {
        // A log sync still open is on this very file (openDatabase ends any
        // other first), and so is the log; the file is not opened here then
        // either: closing a descriptor of it would drop that connection's
        // lock on it.
        if (logSync)
            return;
        QFile file(dbPath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Header bytes 18 and 19: the file format versions, 1 for a rollback
        // journal, 2 for a write-ahead log. SQLite switches a file to 2
        // before its first log frame and back to 1 only after the log is gone.
        const QByteArray header = file.read(20);
        if (header.size() < 20 || header.at(18) != 1 || header.at(19) != 1)
            return;
    }
    // The shared memory goes with the log: it indexes that log.
    const bool removed = QFile::remove(log);
    QFile::remove(dbPath + QStringLiteral("-shm"));
    if (earlierFiles) {
        releaseOwnLog();
        zlog() << "CDatabase write-ahead log of the file opened before"
               << (removed ? "removed:" : "could not be removed:") << log;
    } else {
        zlog() << "CDatabase stale write-ahead log" << (removed ? "removed:" : "could not be removed:") << log;
    }
}

void CDatabase::keepOwnLog()
{
    if (!sameFileOnDisk())
        return;
    const QByteArray log = QFile::encodeName(dbPath + QStringLiteral("-wal"));
    struct stat st {};
    if (::stat(log.constData(), &st) != 0)
        return;
    struct stat held {};
    if (ownLogFd >= 0 && ownLogOf == openFileId && ::fstat(ownLogFd, &held) == 0 && held.st_dev == st.st_dev
        && held.st_ino == st.st_ino)
        return;
    // Held by a descriptor of its own: SQLite keeps no lock on the log file
    // itself (its locks are on the file and the shared memory), so closing
    // this descriptor takes none of them away.
    const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return;
    }
    releaseOwnLog();
    ownLogFd = fd;
    ownLogOf = openFileId;
}

void CDatabase::releaseOwnLog()
{
    if (ownLogFd >= 0)
        ::close(ownLogFd);
    ownLogFd = -1;
    ownLogOf = { 0, 0 };
}

void CDatabase::onThreadFinished()
{
    // The calls still queued when the thread was told to stop are served,
    // the writes among them committed, before the connection closes.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (retryTimer)
        retryTimer->stop();
    // One last try, also of a group the file refused so far; what it still
    // refuses is said, table by table, and lost with the process.
    tryCommit();
    delete retryTimer;
    retryTimer = nullptr;
    if (!pendingWrites.isEmpty())
        zlog() << "CDatabase stopping with rows not stored:" << waitingRows;
    logSync.reset();
    closeDatabase(true);
    releaseOwnLog();
    // No handle of the connection is left: every slot has ended.
    QSqlDatabase::removeDatabase(dbPath);
}
