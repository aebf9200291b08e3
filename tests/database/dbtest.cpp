/*
 * Gives tests two ways to reach a database: from outside, through sqlite3 shell processes or a
 * second Qt connection, and from inside, through calls run in the store's own thread. Typically a
 * database file is copied to a temporary directory, a store is started on the copy and driven
 * through runIn(), and the shell reads the result back. Setup failures do not throw but leave a
 * flag unset, so callers check isValid() or held() first. Log capture rests on one pointer shared
 * with Qt's message handler.
 */
#include "dbtest.h"

#include "cdatabase.h"

#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace dbtest {

namespace {
// Qt's message handler is a plain function without a context argument, so it finds its object
// here; there is room for one capture at a time.
LogCapture* gCapture = nullptr;
}

QString shippedDb()
{
    return QStringLiteral(ZOR_BINARY_DIR "/app/ssu.db");
}

QString shippedDefaultDb()
{
    return QStringLiteral(ZOR_BINARY_DIR "/app/ssu_default.db");
}

QString sqlite(const QString& dbPath, const QString& sql, bool* ok)
{
    QProcess shell;
    // The controller may be writing: wait on its lock instead of failing at once.
    shell.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), QStringLiteral("-bail"), QStringLiteral("-cmd"),
                                             QStringLiteral(".timeout 10000"), dbPath });
    bool done = shell.waitForStarted();
    if (done) {
        shell.write(sql.toUtf8());
        shell.write("\n");
        // Closing standard input is the shell's end of script; without it the shell would wait for
        // more and the wait below would run to its limit.
        shell.closeWriteChannel();
        // A generous bound: a large file made beside other work takes minutes.
        done = shell.waitForFinished(600000);
    }
    const bool success = done && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
    if (ok)
        *ok = success;
    if (!success)
        qWarning("sqlite3 failed on %s: %s", qPrintable(sql.left(200)), shell.readAllStandardError().constData());
    QString out = QString::fromUtf8(shell.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QStringList sqliteRows(const QString& dbPath, const QString& sql)
{
    const QString out = sqlite(dbPath, sql);
    // Splitting an empty text would give one empty row, hence the check. A single row holding only
    // an empty value therefore also reads as no rows.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

// Must not be called from the worker's own thread: a blocking queued call would then wait for
// itself.
void runIn(QObject* worker, const std::function<void()>& call)
{
    QMetaObject::invokeMethod(worker, call, Qt::BlockingQueuedConnection);
    // A second, empty call runs after whatever `call` queued in the
    // worker's thread: the store's group commit of the writes it made.
    QMetaObject::invokeMethod(worker, [] {}, Qt::BlockingQueuedConnection);
}

// For example, "mapTableFields QMap((Users, (QPair(name,0), QPair(level,1))))" gives Users ->
// name, level; the numbers are dropped. An empty "QMap()" gives an empty map with `ok` true, so
// only `ok` tells it from a failed parse.
QMap<QString, QStringList> parseFieldMap(const QString& line, bool* ok)
{
    QMap<QString, QStringList> map;
    if (ok)
        *ok = false;
    const QString prefix = QStringLiteral("mapTableFields QMap(");
    if (!line.startsWith(prefix) || !line.endsWith(QLatin1Char(')')))
        return map;
    const QString body = line.mid(prefix.size(), line.size() - prefix.size() - 1);
    static const QRegularExpression entry(QStringLiteral(R"(\((\w+), \(((?:QPair\([^,()]*,-?\d+\)(?:, )?)*)\)\))"));
    static const QRegularExpression pair(QStringLiteral(R"(QPair\(([^,()]*),-?\d+\))"));
    int consumed = 0;
    auto it = entry.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Entries must follow one another without a gap; globalMatch() would otherwise skip text
        // it cannot match and hide a malformed line.
        if (m.capturedStart() != consumed)
            return {};
        consumed = m.capturedEnd();
        QStringList columns;
        auto pairs = pair.globalMatch(m.captured(2));
        while (pairs.hasNext())
            columns << pairs.next().captured(1);
        map.insert(m.captured(1), columns);
    }
    if (consumed != body.size())
        return {};
    if (ok)
        *ok = true;
    return map;
}

DbCopy::DbCopy(const QString& source)
{
    if (!mDir.isValid())
        return;
    mPath = mDir.path() + QStringLiteral("/ssu.db");
    mValid = QFile::copy(source, mPath);
    // QFile::copy() carries the source's permissions over, so a copy of a read-only file could not
    // be written.
    QFile::setPermissions(mPath, QFile::ReadOwner | QFile::WriteOwner);
}

RunningStore::RunningStore(const QString& prepare, const QString& source)
    : mDb(source)
{
    if (!mDb.isValid())
        return;
    bool ok = true;
    if (!prepare.isEmpty())
        mDb.exec(prepare, &ok);
    if (!ok)
        return;
    mStore = std::make_unique<CDatabase>(mDb.path());
    mStore->start();
    runIn(mStore.get(), [] {});
    mValid = true;
}

// Defined here, where CDatabase is a complete type, as unique_ptr needs. Members go in reverse
// order: the store ends before its temporary directory is removed.
RunningStore::~RunningStore() = default;

void RunningStore::call(const std::function<void(CDatabase&)>& slot)
{
    CDatabase* store = mStore.get();
    runIn(store, [store, &slot] { slot(*store); });
}

ShellTransaction::ShellTransaction(const QString& path, const QString& begin)
    : mShell(std::make_unique<QProcess>())
{
    mShell->start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), QStringLiteral("-bail"), QStringLiteral("-cmd"),
                                               QStringLiteral(".timeout 10000"), path });
    if (!mShell->waitForStarted())
        return;
    // With -bail a failing `begin` ends the shell before the marker is printed, so seeing "began"
    // proves the transaction is open.
    mShell->write(begin.toUtf8() + "\nSELECT 'began';\n");
    QByteArray out;
    // Output may arrive in pieces, so it is gathered until the marker is whole.
    while (!out.contains("began") && mShell->state() == QProcess::Running && mShell->waitForReadyRead(60000))
        out += mShell->readAllStandardOutput();
    mHeld = out.contains("began");
    if (!mHeld)
        qWarning("sqlite3 did not begin on %s: %s", qPrintable(path), mShell->readAllStandardError().constData());
}

ShellTransaction::~ShellTransaction()
{
    release();
}

bool ShellTransaction::release()
{
    if (!mShell || mShell->state() == QProcess::NotRunning)
        return false;
    mShell->write("COMMIT;\n.quit\n");
    mShell->closeWriteChannel();
    const bool ended = mShell->waitForFinished(60000);
    mHeld = false;
    return ended && mShell->exitStatus() == QProcess::NormalExit && mShell->exitCode() == 0;
}

LogCapture::LogCapture()
{
    gCapture = this;
    mPrevious = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(mPrevious);
    gCapture = nullptr;
}

// Messages are stored but not passed on to the previous handler, so they are not printed during a
// capture.
void LogCapture::handler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (!gCapture)
        return;
    QMutexLocker lock(&gCapture->mMutex);
    gCapture->mLines << text;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mMutex);
    return mLines;
}

QStringList LogCapture::linesContaining(const QString& text) const
{
    // lines() takes the mutex and returns a copy; locking here as well would deadlock, as QMutex
    // is not recursive.
    return lines().filter(text);
}

void LogCapture::clear()
{
    QMutexLocker lock(&mMutex);
    mLines.clear();
}

WriteLock::WriteLock(const QString& path, const QString& name)
    : mName(name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mName);
    db.setDatabaseName(path);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait until the first write.
    mHeld = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE;"));
}

WriteLock::~WriteLock()
{
    release();
    // release() has returned, so its local connection handle is gone; Qt warns when a connection
    // is removed while still in use.
    QSqlDatabase::removeDatabase(mName);
}

bool WriteLock::exec(const QString& sql)
{
    QSqlDatabase db = QSqlDatabase::database(mName, false);
    return mHeld && db.isOpen() && QSqlQuery(db).exec(sql);
}

void WriteLock::release()
{
    QSqlDatabase db = QSqlDatabase::database(mName, false);
    if (db.isOpen()) {
        QSqlQuery(db).exec(QStringLiteral("COMMIT;"));
        db.close();
    }
    mHeld = false;
}

} // namespace dbtest
