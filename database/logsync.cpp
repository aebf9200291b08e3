#include "logsync.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <chrono>

LogSync::LogSync(const QString& dbPath, int periodMs)
    : mPath(dbPath)
    , mConnection(dbPath + QStringLiteral("#logsync"))
    , mPeriodMs(periodMs)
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
        db.setDatabaseName(mPath);
        bool last = false;
        while (!last) {
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait_for(lock, std::chrono::milliseconds(mPeriodMs), [this] { return mStop; });
                last = mStop;
            }
            // A file that cannot be opened now is tried again next period;
            // the store reports its own writes.
            if (!db.isOpen()) {
                if (!db.open())
                    continue;
                // Never waits for the store: a checkpoint that meets the
                // store's own one is left for the next period.
                QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=0;"));
            }
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(mConnection);
}
