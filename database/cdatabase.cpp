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
    readFields(db, tableName);

    QString statement = QStringLiteral("SELECT * FROM '") + tableName + QStringLiteral("'");
    if (tableName == dbtable::Events || tableName == dbtable::EventLevels)
        statement += QStringLiteral(" ORDER BY id");
    statement += QStringLiteral(";");

    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement))
        return;
    const int columns = query.record().count();
    QList<QVariantList> rows;
    while (query.next()) {
        if (query.isValid())
            rows << dbsql::rowValues(query, columns);
    }
    emit sTableReaded(rows, tableName);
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
    const QSqlRecord record = db.record(tableName);
    FieldList fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        fields << qMakePair(field.name(), int(field.type()));
    }
    mapTableFields.insert(tableName, fields);
}

QSqlDatabase CDatabase::openDatabase()
{
    // Opened here rather than by database(name, true), which would add a
    // warning of its own to the store's error line.
    QSqlDatabase db = QSqlDatabase::database(dbPath, false);
    if (db.isOpen() && !sameFileOnDisk()) {
        // The file was replaced (or removed) on disk: the connections on the
        // old one close, the log sync's first, so that the store's own close
        // checkpoints the old log into the old file and removes it; then the
        // file now at the path is opened.
        zlog() << "CDatabase the database file was replaced on disk, opening the file now at" << dbPath;
        logSync.reset();
        closeDatabase(false);
        removeStaleLog();
    }
    if (db.isValid() && !db.isOpen()) {
        // The file's identity before and after the open: a file renamed into
        // place between the two leaves the connection on a file it cannot
        // tell, closed again before it reads anything; the next request
        // opens the file then at the path.
        const auto before = dbfile::fileId(dbPath);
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
        if (tablesFileId.second != 0 && openFileId != tablesFileId) {
            // Another file than the one whose tables the workers hold: its
            // tables are sent again, as at start, once this request is done.
            tablesFileId = openFileId;
            QMetaObject::invokeMethod(this, [this] { sendStartupTables(); }, Qt::QueuedConnection);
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
    if (!QFile::exists(log))
        return;
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Header bytes 18 and 19: the file format versions, 1 for a rollback
    // journal, 2 for a write-ahead log. SQLite switches a file to 2 before
    // its first log frame and back to 1 only after the log is gone.
    const QByteArray header = file.read(20);
    if (header.size() < 20 || header.at(18) != 1 || header.at(19) != 1)
        return;
    const bool removed = QFile::remove(log);
    QFile::remove(dbPath + QStringLiteral("-shm"));
    zlog() << "CDatabase stale write-ahead log" << (removed ? "removed:" : "could not be removed:") << log;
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
    // No handle of the connection is left: every slot has ended.
    QSqlDatabase::removeDatabase(dbPath);
}
