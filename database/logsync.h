#pragma once
// The disk sync of the store's write-ahead log, off the store's thread. The
// store commits without waiting for the disk (a commit is in the log, and a
// killed process loses none); this thread, on a connection of its own,
// checkpoints the log once a period: SQLite first syncs the log to the disk,
// then copies it into the file and syncs that. Readers and the store's
// writes go on meanwhile, so no write ever waits for a sync.

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;

class LogSync {
public:
    LogSync(const QString& dbPath, int periodMs);
    ~LogSync();
    LogSync(const LogSync&) = delete;
    LogSync& operator=(const LogSync&) = delete;

    // Starts the thread; a started one is left alone.
    void start();
    // Ends the thread after one last checkpoint and closes its connection.
    void stop();

private:
    void run();

    QString mPath;
    QString mConnection;
    int mPeriodMs;
    std::unique_ptr<QThread> mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
};
