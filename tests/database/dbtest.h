#pragma once
// Tools of the store's tests: temporary copies of the shipped database, the
// sqlite3 shell, calls into the store's thread and the captured debug channel.

#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>
#include <memory>

class CDatabase;
class QProcess;

namespace dbtest {

// The database the build ships next to the program.
QString shippedDb();
QString shippedDefaultDb();

// Runs one batch of SQL (or a dot command) through the sqlite3 shell and
// returns its output without the last line end; `ok` tells whether the shell
// succeeded.
QString sqlite(const QString& dbPath, const QString& sql, bool* ok = nullptr);

// The rows of a query, one text per row, values joined by "|".
QStringList sqliteRows(const QString& dbPath, const QString& sql);

// Runs `call` in the thread of `worker` and returns once it has run, and so
// has the work it queued there (the store's commit of the writes it made).
// Queued work posted to the worker earlier (its start-up) has run by then too.
void runIn(QObject* worker, const std::function<void()>& call);

// A queued call of the store, as another worker's signal makes it.
template <typename Store, typename F>
void send(Store& store, F call)
{
    Store* s = &store;
    QMetaObject::invokeMethod(s, [s, call] { call(*s); }, Qt::QueuedConnection);
}

// Holds the worker's thread until release(): the calls sent meanwhile wait
// in its queue, as they do behind a slow commit, and become one group.
class Hold {
public:
    explicit Hold(QObject& worker)
    {
        QSemaphore* gate = &mGate;
        QMetaObject::invokeMethod(&worker, [gate] { gate->acquire(); }, Qt::QueuedConnection);
    }
    ~Hold() { release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void release()
    {
        if (!mReleased)
            mGate.release();
        mReleased = true;
    }

private:
    QSemaphore mGate;
    bool mReleased = false;
};

// The column names of each table in a "mapTableFields" line, in order; an
// empty map when the line does not parse.
QMap<QString, QStringList> parseFieldMap(const QString& line, bool* ok = nullptr);

// A temporary copy of the shipped database.
class DbCopy {
public:
    explicit DbCopy(const QString& source = shippedDb());
    bool isValid() const { return mValid; }
    QString path() const { return mPath; }
    QString dir() const { return mDir.path(); }
    // Runs SQL on the copy through the sqlite3 shell.
    QString exec(const QString& sql, bool* ok = nullptr) const { return sqlite(mPath, sql, ok); }
    QStringList rows(const QString& sql) const { return sqliteRows(mPath, sql); }

private:
    QTemporaryDir mDir;
    QString mPath;
    bool mValid = false;
};

// A store started on a temporary copy of a database, its start-up done.
// Slots are called in the store's thread and have run when call() returns.
class RunningStore {
public:
    // `prepare` runs on the copy through the sqlite3 shell before the start.
    explicit RunningStore(const QString& prepare = QString(), const QString& source = shippedDb());
    ~RunningStore();

    bool isValid() const { return mValid; }
    CDatabase& store() { return *mStore; }
    const DbCopy& db() const { return mDb; }
    void call(const std::function<void(CDatabase&)>& slot);

private:
    DbCopy mDb;
    std::unique_ptr<CDatabase> mStore;
    bool mValid = false;
};

// Another connection, in the calling thread, holding the write lock of the
// file at `path` until release(); `name` tells two of them apart.
class WriteLock {
public:
    explicit WriteLock(const QString& path, const QString& name = QStringLiteral("locker"));
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return mHeld; }
    // Runs `sql` inside the transaction that holds the lock.
    bool exec(const QString& sql);
    void release();

private:
    QString mName;
    bool mHeld = false;
};

// A sqlite3 shell process holding a transaction open on the file at `path`
// until release(): `begin` (for example "BEGIN EXCLUSIVE;") runs at once, and
// the shell keeps the file, its log and its shared memory open until it ends.
class ShellTransaction {
public:
    ShellTransaction(const QString& path, const QString& begin);
    ~ShellTransaction();
    ShellTransaction(const ShellTransaction&) = delete;
    ShellTransaction& operator=(const ShellTransaction&) = delete;
    // The transaction began (the shell said so).
    bool held() const { return mHeld; }
    // Commits and ends the shell; true when it ended well.
    bool release();

private:
    std::unique_ptr<QProcess> mShell;
    bool mHeld = false;
};

// Collects every line of the debug channel while it exists, from any thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    QStringList linesContaining(const QString& text) const;
    int count(const QString& text) const { return linesContaining(text).size(); }
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    mutable QMutex mMutex;
    QStringList mLines;
    QtMessageHandler mPrevious = nullptr;
};

} // namespace dbtest
