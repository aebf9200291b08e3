#include "logsync.h"

#include "dbfile.h"
#include "log.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <chrono>

int FailureReports::failed(qint64 now)
{
    ++mUnreported;
    if (mReportedAt >= 0 && now - mReportedAt < ReportEveryMs)
        return 0;
    mReportedAt = now;
    const int count = mUnreported;
    mUnreported = 0;
    return count;
}

LogSync::LogSync(const QString& dbPath, int periodMs, std::pair<quint64, quint64> fileId)
    : mPath(dbPath)
    , mConnection(dbPath + QStringLiteral("#logsync"))
    , mPeriodMs(periodMs)
    , mFileId(fileId)
{
}

LogSync::~LogSync()
{
    stop();
}

void LogSync::start()
{
    if (mThread)
        return;
    mStop = false;
    mThread.reset(QThread::create([this] { run(); }));
    mThread->start();
}

void LogSync::stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mThread) {
        mThread->wait();
        mThread.reset();
    }
}

void LogSync::run()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mConnection);
        db.setDatabaseName(dbfile::uriName(mPath));
        db.setConnectOptions(dbfile::connectOptions());
        bool last = false;
        bool replacedSaid = false;
        while (!last) {
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait_for(lock, std::chrono::milliseconds(mPeriodMs), [this] { return mStop; });
                last = mStop;
            }
            // A file that cannot be opened now is tried again next period;
            // the store reports its own writes. Another file at the path
            // (replaced on disk) is the store's to open, with the log beside
            // it that may still be the old file's.
            if (mFileId.second != 0 && dbfile::fileId(mPath) != mFileId) {
                if (!replacedSaid && !last && mOnReplaced)
                    mOnReplaced();
                replacedSaid = true;
                continue;
            }
            replacedSaid = false;
            if (!db.isOpen()) {
                if (mBeforeOpen)
                    mBeforeOpen();
                if (!db.open())
                    continue;
                // The path may have changed hands between the check above
                // and the open. A connection on another file must go before
                // it reads anything: it would take the old file's log beside
                // it for its own and copy the old pages into the new file.
                if (mFileId.second != 0 && dbfile::fileId(mPath) != mFileId) {
                    zlog() << "Log sync: the file was replaced as it opened, left to the store:" << mPath;
                    db.close();
                    continue;
                }
                // Never waits for the store: a checkpoint that meets the
                // store's own one is left for the next period.
                QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=0;"));
            }
            checkpoint(db);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(mConnection);
}

void LogSync::checkpoint(QSqlDatabase& db)
{
    // The row: busy (1 when it met another checkpoint), frames in the log,
    // frames moved into the file.
    QSqlQuery query(db);
    QString failure;
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);")))
        failure = query.lastError().text();
    else if (query.next() && query.value(0).toInt() != 0)
        failure = QStringLiteral("busy");
    if (failure.isEmpty()) {
        mFailures.succeeded();
        return;
    }
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const int count = mFailures.failed(now);
    if (count > 0)
        zlog() << "Log sync checkpoint failed" << count << (count == 1 ? "time:" : "times:") << failure << mPath;
}
