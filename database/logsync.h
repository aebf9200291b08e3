#pragma once
// The checkpoints of the store's write-ahead log, off the store's thread.
// The store's commits sync the log itself and never checkpoint; this thread,
// on a connection of its own, checkpoints the log once a period: SQLite
// copies it into the file and syncs that. Readers and the store's writes go
// on meanwhile, so no write ever waits for a checkpoint.

#include <QString>
#include <QtGlobal>

#include <utility>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QSqlDatabase;
class QThread;

// Which failures of a repeated task to report: the first, then at most one a
// ReportEveryMs, each report with the failures since the one before. Plain
// logic on a steady clock (milliseconds) the caller passes in.
class FailureReports {
public:
    static constexpr qint64 ReportEveryMs = 60 * 1000;

    // A failure at `now`: the count of failures to report with it (this one
    // included), 0 when it is not reported now.
    int failed(qint64 now);
    // The task succeeded: the next failure is reported at once.
    void succeeded() { mReportedAt = -1; mUnreported = 0; }

private:
    qint64 mReportedAt = -1;
    int mUnreported = 0;
};

class LogSync {
public:
    // `fileId`, when given (dbfile::fileId), is the file the store has open:
    // while the path names another, the thread leaves it alone.
    LogSync(const QString& dbPath, int periodMs, std::pair<quint64, quint64> fileId = { 0, 0 });
    ~LogSync();
    LogSync(const LogSync&) = delete;
    LogSync& operator=(const LogSync&) = delete;

    // The file the thread keeps to.
    std::pair<quint64, quint64> fileId() const { return mFileId; }
    // Starts the thread; a started one is left alone.
    void start();
    // Ends the thread after one last checkpoint and closes its connection.
    void stop();
    // Called in the thread just before it opens its connection; tests
    // replace the file at that moment. Set before start().
    void setBeforeOpen(std::function<void()> hook) { mBeforeOpen = std::move(hook); }
    // Called in the thread when it finds that the path names another file
    // than `fileId` (or none), once each time it does after finding the
    // file: the store follows the path on this wake-up of the thread, which
    // looks at the path each period anyway. Set before start().
    void setOnReplaced(std::function<void()> hook) { mOnReplaced = std::move(hook); }

private:
    void run();
    // One checkpoint; a failing one is reported as FailureReports says.
    void checkpoint(QSqlDatabase& db);

    QString mPath;
    QString mConnection;
    int mPeriodMs;
    std::pair<quint64, quint64> mFileId;
    std::unique_ptr<QThread> mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    FailureReports mFailures;
    std::function<void()> mBeforeOpen;
    std::function<void()> mOnReplaced;
};
