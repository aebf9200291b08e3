// A group the file does not take is kept, in order, and stored once the
// file takes writes again: a file-size limit (as a full disk), a directory
// that cannot take the journal, the write lock held by another connection,
// the file renamed away (and nothing created in its place). The change marks
// of the operator lines are told stored only then. Rows past the queue's cap
// are refused, counted on the debug channel, and the change they belong to
// is told not stored; nothing below the cap is lost, and another line's or
// another worker's refused rows are not held against a change. A database
// file replaced on disk is followed, its start-up tables sent again; the
// changes kept for the store go into it before its tables are read, or, when
// it takes no writes either, its tables are sent with them.

#include "cdatabase.h"
#include "dbtest.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <atomic>
#include <functional>
#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace dbtest;

namespace {

constexpr int RetryMs = 50;

QVariantList userLogRow(int n, const QString& text = QString())
{
    return { qlonglong(1700000000 + n), 18, "operator", 1, "10.0.0.1",
             text.isEmpty() ? QString("cmd %1").arg(n) : text };
}

// Renames `from` over `to`, as a tool that replaces the file does.
bool moveOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A new file beside `db` ("ssu.db.new"), made from the shipped database by
// `sql` (its log, if any, moved into it), to be renamed into its place;
// empty when it could not be made.
QString newFileBeside(const DbCopy& db, const QString& sql)
{
    DbCopy fresh;
    bool ok = fresh.isValid();
    if (ok)
        fresh.exec(sql, &ok);
    const QString moved = db.dir() + "/ssu.db.new";
    return ok && !QFile::exists(fresh.path() + "-wal") && QFile::copy(fresh.path(), moved) ? moved : QString();
}

// The rows of a query on the database file alone, as its log has moved them
// into it: read from a copy of the file without the log beside it.
QStringList rowsWithoutLog(const DbCopy& db, const QString& sql)
{
    QTemporaryDir dir;
    const QString copy = dir.path() + "/alone.db";
    if (!dir.isValid() || !QFile::copy(db.path(), copy))
        return { "no copy" };
    return sqliteRows(copy, sql);
}

// The rows of the sTableReaded signals spied, by table name.
QMap<QString, QList<QVariantList>> tablesByName(const QSignalSpy& tables)
{
    QMap<QString, QList<QVariantList>> rows;
    for (const QList<QVariant>& args : tables)
        rows.insert(args.at(1).toString(), args.at(0).value<QList<QVariantList>>());
    return rows;
}

// The account names of "Users" rows, sorted.
QStringList userNames(const QList<QVariantList>& users)
{
    QStringList names;
    for (const QVariantList& row : users)
        names << row.value(0).toString();
    names.sort();
    return names;
}

// The tickets of the sStored signals spied, with their verdicts.
QStringList verdicts(const QSignalSpy& spy)
{
    QStringList seen;
    for (const QList<QVariant>& args : spy)
        seen << QString("%1 %2").arg(args.at(0).toULongLong()).arg(args.at(1).toBool() ? "stored" : "refused");
    return seen;
}

// Switches the calling thread's right to bypass file permissions, which a
// thread started afterwards inherits. False when the kernel refuses.
bool bypassPermissions(bool on)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH }) {
        __u32& effective = data[cap / 32].effective;
        const __u32 bit = 1u << (cap % 32);
        if (on)
            effective |= data[cap / 32].permitted & bit;
        else
            effective &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// A store on `path` that tries a refused group again every `retryMs`.
std::unique_ptr<CDatabase> startStore(const QString& path, int maxRows = CDatabase::MaxWaitingRows,
                                      int retryMs = RetryMs)
{
    auto store = std::make_unique<CDatabase>(path);
    store->setRetryMs(retryMs);
    store->setMaxWaitingRows(maxRows);
    store->start();
    runIn(store.get(), [] {});
    return store;
}

// A copy of the shipped file with a store started on it, what the store
// says (its verdicts and the tables it sends) and its debug lines.
struct StoreOnCopy {
    DbCopy db;
    std::unique_ptr<CDatabase> store = startStore(db.path());
    QSignalSpy stored { store.get(), &CDatabase::sStored };
    QSignalSpy tables { store.get(), &CDatabase::sTableReaded };
    LogCapture log;
};

// Sends log rows 1 to `count` and the change they make (mark 1) to a store
// whose file is locked, and waits until the store says it keeps them.
void keepRowsBehindLock(CDatabase& store, const LogCapture& log, int count)
{
    QList<QVariantList> rows;
    for (int n = 1; n <= count; ++n)
        rows << userLogRow(n);
    send(store, [rows](CDatabase& s) { s.onSaveTable(rows, "UserLog"); });
    send(store, [](CDatabase& s) { s.onStoreMark(1); });
    QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, "the store said the rows are kept", 20000);
}

// Runs an action once, in the thread that writes it, at the first debug
// line that contains a text; every line goes on to the handler before.
class OnLine {
public:
    OnLine(const QString& text, std::function<void()> action)
    {
        sText = text;
        sAction = std::move(action);
        sFired = false;
        sPrevious = qInstallMessageHandler(&OnLine::handler);
    }
    ~OnLine() { qInstallMessageHandler(sPrevious); }
    OnLine(const OnLine&) = delete;
    OnLine& operator=(const OnLine&) = delete;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& line)
    {
        if (sPrevious)
            sPrevious(type, context, line);
        if (line.contains(sText) && !sFired.exchange(true))
            sAction();
    }
    static inline QString sText;
    static inline std::function<void()> sAction;
    static inline std::atomic<bool> sFired { false };
    static inline QtMessageHandler sPrevious = nullptr;
};

} // namespace

// Ways the file fails the store, each with the way it is lifted.
enum class Failure { FileSizeLimit, ReadOnlyDirectory, WriteLockHeld, RenamedAway };
Q_DECLARE_METATYPE(Failure)

// Two workers as the store meets them: each sends rows, the operator's
// interpreter also the marks of its lines.
class Worker : public QObject {
    Q_OBJECT
signals:
    void sSaveTable(QList<QVariantList> lRecs, QString tableName);
    void sStoreMark(qulonglong ticket);
};

class TestDatabaseRetry : public QObject {
    Q_OBJECT
private slots:
    void failedFileKeepsTheGroup_data();
    void failedFileKeepsTheGroup();
    void capRefusesLoudly();
    void refusalHeldAgainstItsOwnLineOnly();
    void capLeavesTheTablesHeldInMemory();
    void replacedFileIsFollowed();
    void replacedFileMeetsHeldChanges_data();
    void replacedFileMeetsHeldChanges();
    void fileRenamedInAsItOpens();
    void replacedFileKeepsItsOwnRows_data();
    void replacedFileKeepsItsOwnRows();
    void failedCopyReadFromTheFile();
    void replacedFileNamesColumnsOtherwise_data();
    void replacedFileNamesColumnsOtherwise();
    void rowTheFileRefusesIsCounted();
    void lockedNewFileIsSaidUnreadable();
    void changeQueuedBeforeTheTablesIsInThem();
    void unreadColumnsKeepTheGroupWaiting();
    void refusedRowCountedOnceOverTries();
    void tablesFollowOnceOverARetry();
};

void TestDatabaseRetry::failedFileKeepsTheGroup_data()
{
    QTest::addColumn<Failure>("failure");
    // A process that may grow no file beyond its present sizes fails every
    // write past them, as on a full disk; lifted with the limit.
    QTest::newRow("file size limit") << Failure::FileSizeLimit;
    // A directory that takes no journal or log; lifted with its permission.
    QTest::newRow("read-only directory") << Failure::ReadOnlyDirectory;
    // Another connection holds the write lock; lifted when it commits.
    QTest::newRow("write lock held") << Failure::WriteLockHeld;
    // The file renamed away: nothing may be created at the path meanwhile;
    // lifted when it is renamed back.
    QTest::newRow("file renamed away") << Failure::RenamedAway;
}

void TestDatabaseRetry::failedFileKeepsTheGroup()
{
    QFETCH(Failure, failure);
    DbCopy db;
    QVERIFY(db.isValid());
    const QString away = db.path() + ".away";
    std::unique_ptr<CDatabase> store;
    if (failure == Failure::ReadOnlyDirectory) {
        // Also for a process that may pass over permissions: the store's
        // thread starts without that right.
        QVERIFY(QFile::setPermissions(db.dir(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(bypassPermissions(false));
        const bool closed = !QFile(db.dir() + "/probe").open(QIODevice::WriteOnly);
        if (closed)
            store = startStore(db.path());
        QVERIFY(bypassPermissions(true));
        if (!closed) {
            QFile::setPermissions(db.dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this process cannot give up the right to write into a read-only directory");
        }
    } else {
        store = startStore(db.path());
        send(*store, [](CDatabase& s) { s.onSaveTable({ userLogRow(0) }, "UserLog"); });
        runIn(store.get(), [] {});
    }
    QSignalSpy levels(store.get(), &CDatabase::sLevelChanged);
    QSignalSpy stored(store.get(), &CDatabase::sStored);
    LogCapture log;

    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<WriteLock> lock;
    switch (failure) {
    case Failure::FileSizeLimit: {
        const qint64 limit = qMax(QFileInfo(db.path()).size(), QFileInfo(db.path() + "-wal").size()) + 4096;
        rlimit small = saved;
        small.rlim_cur = rlim_t(limit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        break;
    }
    case Failure::ReadOnlyDirectory:
        break;
    case Failure::WriteLockHeld:
        lock = std::make_unique<WriteLock>(db.path());
        QVERIFY(lock->held());
        break;
    case Failure::RenamedAway:
        QVERIFY(moveOver(db.path(), away));
        break;
    }
    {
        Hold hold(*store);
        QList<QVariantList> big;
        const QString filler(2000, QChar('x'));
        for (int n = 1; n <= 500; ++n)
            big << userLogRow(n, filler);
        send(*store, [big](CDatabase& s) { s.onSaveTable(big, "UserLog"); });
        send(*store, [](CDatabase& s) { s.onSaveTable({ userLogRow(501), userLogRow(502) }, "UserLog"); });
        send(*store, [](CDatabase& s) { s.onSaveTable({ { 4, "West" } }, "TagsChans"); });
        send(*store, [](CDatabase& s) { s.onSetNewLevel(9, "set lev", 4, 401, 1, -1, 0); });
        send(*store, [](CDatabase& s) { s.onStoreMark(1); });
    }
    QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, "the store said the rows are kept", 20000);
    // Writes sent while the group waits join it, behind it.
    send(*store, [](CDatabase& s) { s.onSaveTable({ userLogRow(503) }, "UserLog"); });
    send(*store, [](CDatabase& s) { s.onStoreMark(2); });
    // Tried again a few times, still refused.
    QTRY_VERIFY_WITH_TIMEOUT(log.count("CDatabase write error") >= 3 && stored.isEmpty(), 10000);
    runIn(store.get(), [] {});
    QCOMPARE(stored.count(), 0);
    QCOMPARE(levels.count(), 0);
    // Tried already: nothing was created at the path of a file renamed away.
    if (failure == Failure::RenamedAway)
        QVERIFY2(!QFile::exists(db.path()), "a file was created in place of the one renamed away");

    const QStringList errors = log.linesContaining("CDatabase write error");
    QCOMPARE(errors.size(), 3);
    QVERIFY2(errors.at(0).startsWith("CDatabase write error UserLog rows not stored: 502 "), qPrintable(errors.at(0)));
    QVERIFY2(errors.at(1).startsWith("CDatabase write error TagsChans rows not stored: 1 "), qPrintable(errors.at(1)));
    QVERIFY2(errors.at(2).startsWith("CDatabase write error EventLevels rows not stored: 1 "),
             qPrintable(errors.at(2)));

    switch (failure) {
    case Failure::FileSizeLimit:
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        break;
    case Failure::ReadOnlyDirectory:
        QVERIFY(QFile::setPermissions(db.dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        break;
    case Failure::WriteLockHeld:
        lock->release();
        break;
    case Failure::RenamedAway:
        QVERIFY(moveOver(away, db.path()));
        break;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // The group and what came behind it are stored, in order, and only then
    // told stored.
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), QStringList { "2 stored" }, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(log.count("CDatabase rows stored after") > 0, 20000);
    QCOMPARE(levels.count(), 1);
    QCOMPARE(levels.first().at(2).toBool(), true);
    QStringList expected;
    if (failure != Failure::ReadOnlyDirectory)
        expected << "cmd 0";
    for (int n = 1; n <= 500; ++n)
        expected << QString(2000, QChar('x'));
    expected << "cmd 501" << "cmd 502" << "cmd 503";
    store.reset();
    QCOMPARE(db.rows("SELECT command FROM UserLog ORDER BY rowid;"), expected);
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), QStringList { "4|West" });
    QCOMPARE(db.exec("SELECT level FROM EventLevels WHERE id = 401 AND type = 4;"), QString("1"));
    QCOMPARE(db.exec("PRAGMA integrity_check;"), QString("ok"));
}

void TestDatabaseRetry::capRefusesLoudly()
{
    DbCopy db;
    QVERIFY(db.isValid());
    auto store = startStore(db.path(), 10);
    QSignalSpy stored(store.get(), &CDatabase::sStored);
    LogCapture log;
    WriteLock lock(db.path());
    QVERIFY(lock.held());
    keepRowsBehindLock(*store, log, 8);
    if (QTest::currentTestFailed())
        return;
    // Two rows still fit; three more do not, nor does their change.
    send(*store, [](CDatabase& s) { s.onSaveTable({ userLogRow(9), userLogRow(10) }, "UserLog"); });
    send(*store, [](CDatabase& s) { s.onStoreMark(2); });
    send(*store, [](CDatabase& s) { s.onSaveTable({ userLogRow(11), userLogRow(12), userLogRow(13) }, "UserLog"); });
    send(*store, [](CDatabase& s) { s.onStoreMark(3); });
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), QStringList { "3 refused" }, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(log.count("rows refused: 3") > 0, 20000);
    QCOMPARE(log.count("CDatabase write queue full, 10 rows waiting: rows refused: 3"), 1);
    send(*store, [](CDatabase& s) { s.onSaveTable({ userLogRow(14) }, "UserLog"); });
    QTRY_VERIFY_WITH_TIMEOUT(log.count("rows refused: 1") > 0, 20000);

    lock.release();
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), (QStringList { "3 refused", "2 stored" }), 20000);
    QStringList expected;
    for (int n = 1; n <= 10; ++n)
        expected << QString("cmd %1").arg(n);
    QCOMPARE(db.rows("SELECT command FROM UserLog ORDER BY rowid;"), expected);
}

void TestDatabaseRetry::refusalHeldAgainstItsOwnLineOnly()
{
    DbCopy db;
    QVERIFY(db.isValid());
    auto store = startStore(db.path(), 10);
    Worker controller;
    Worker interpreter;
    for (Worker* w : { &controller, &interpreter }) {
        connect(w, &Worker::sSaveTable, store.get(), &CDatabase::onSaveTable);
        connect(w, &Worker::sStoreMark, store.get(), &CDatabase::onStoreMark);
    }
    QSignalSpy stored(store.get(), &CDatabase::sStored);
    LogCapture log;
    WriteLock lock(db.path());
    QVERIFY(lock.held());
    QList<QVariantList> many;
    for (int n = 1; n <= 20; ++n)
        many << userLogRow(n, "refused");

    // The controller's own rows do not fit: refused, not the line's.
    emit controller.sSaveTable(many, "UserLog");
    emit interpreter.sSaveTable({ userLogRow(21, "line 1") }, "UserLog");
    emit interpreter.sStoreMark(1);
    // A line whose own row does not fit.
    emit interpreter.sSaveTable(many, "UserLog");
    emit interpreter.sStoreMark(2);
    // A line that waits for no answer, its row refused, then a change.
    emit interpreter.sSaveTable(many, "UserLog");
    emit interpreter.sStoreMark(0);
    emit interpreter.sSaveTable({ userLogRow(22, "line 3") }, "UserLog");
    emit interpreter.sStoreMark(3);
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), QStringList { "2 refused" }, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, 20000);

    lock.release();
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), (QStringList { "2 refused", "3 stored" }), 20000);
    runIn(store.get(), [] {});
    QCOMPARE(verdicts(stored), (QStringList { "2 refused", "3 stored" }));
    QCOMPARE(db.rows("SELECT command FROM UserLog WHERE command LIKE 'line%' ORDER BY rowid;"),
             (QStringList { "line 1", "line 3" }));
}

// At the cap only log rows are refused: an account or a tag, which the
// workers already hold in memory, waits with the rest and is stored once the
// file takes writes, so that memory and file agree.
void TestDatabaseRetry::capLeavesTheTablesHeldInMemory()
{
    DbCopy db;
    QVERIFY(db.isValid());
    auto store = startStore(db.path(), 10);
    QSignalSpy stored(store.get(), &CDatabase::sStored);
    LogCapture log;
    WriteLock lock(db.path());
    QVERIFY(lock.held());
    keepRowsBehindLock(*store, log, 10);
    if (QTest::currentTestFailed())
        return;
    send(*store, [](CDatabase& s) {
        s.onSaveTable({ { "carol", "Pw1", 1, 0 } }, "Users");
        s.onSaveTable({ { 3, "North" } }, "TagsChans");
        s.onSaveTable({ userLogRow(11) }, "UserLog");
    });
    QTRY_VERIFY_WITH_TIMEOUT(log.count("rows refused: 1") > 0, 20000);
    send(*store, [](CDatabase& s) { s.onStoreMark(2); });
    lock.release();
    QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows stored after") > 0, qPrintable(log.lines().join('\n')), 20000);
    QCOMPARE(db.rows("SELECT name, level FROM Users WHERE name = 'carol';"), QStringList { "carol|1" });
    QCOMPARE(db.rows("SELECT tag FROM TagsChans WHERE idx = 3 ORDER BY rowid DESC LIMIT 1;"), QStringList { "North" });
    QCOMPARE(db.rows("SELECT count(*) FROM UserLog WHERE command LIKE 'cmd %';"), QStringList { "10" });
}

void TestDatabaseRetry::replacedFileIsFollowed()
{
    DbCopy db;
    QVERIFY(db.isValid());
    auto store = startStore(db.path());
    send(*store, [](CDatabase& s) { s.onSaveTable({ userLogRow(1, "old file") }, "UserLog"); });
    runIn(store.get(), [] {});

    // Another copy, with rows of its own, put in place by rename; the old
    // file's log and shared memory go with it.
    const QString moved
        = newFileBeside(db, "INSERT INTO UserLog VALUES (1700000002, 18, 'operator', 1, '10.0.0.2', 'new file');"
                            "INSERT INTO TagsChans VALUES (5, 'fresh');"
                            "DELETE FROM Users WHERE name = 'operator';"
                            "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('newcomer', 'newcomer1', 0, 0);"
                            "UPDATE EventLevels SET level = 2 WHERE id = 401 AND type = 4;"
                            "UPDATE Params SET val = 'NEWNAME' WHERE id = 0;");
    QVERIFY(!moved.isEmpty());
    LogCapture log;
    QSignalSpy tables(store.get(), &CDatabase::sTableReaded);
    QSignalSpy replaced(store.get(), &CDatabase::sFileReplaced);
    QVERIFY(moveOver(moved, db.path()));

    // No request comes: the store finds the new file by itself and sends
    // its start-up tables again, read from it, in the order of the start.
    QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 11, 10000);
    QCOMPARE(replaced.count(), 1);
    QStringList names;
    for (const QList<QVariant>& args : qAsConst(tables))
        names << args.at(1).toString();
    const QMap<QString, QList<QVariantList>> rows = tablesByName(tables);
    QCOMPARE(names, (QStringList { "Users", "Slots", "Params", "Events", "EventLevels", "TagsChans", "TagsOutput",
                                   "TagsDistrib_1", "TagsDistrib_2", "TagsDistrib_3", "Firmware" }));
    QCOMPARE(rows.value("TagsChans"), (QList<QVariantList> { { 5, "fresh" } }));
    const QStringList users = userNames(rows.value("Users"));
    QVERIFY2(users.contains("newcomer") && !users.contains("operator"), qPrintable(users.join(' ')));
    QVERIFY(rows.value("EventLevels").contains(QVariantList { 401, 4, 2, 0 }));
    QVERIFY(rows.value("Params").contains(QVariantList { 0, "NEWNAME" }));
    QCOMPARE(log.count("CDatabase the database file was replaced on disk"), 1);
    QCOMPARE(log.count("CDatabase tables read again"), 1);

    send(*store, [](CDatabase& s) { s.onSaveTable({ { 3, "after" } }, "TagsChans"); });
    runIn(store.get(), [] {});
    store.reset();
    QCOMPARE(tables.count(), 11);
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), (QStringList { "5|fresh", "3|after" }));
    QCOMPARE(db.rows("SELECT command FROM UserLog;"), QStringList { "new file" });
    QCOMPARE(db.exec("PRAGMA integrity_check;"), QString("ok"));
}

void TestDatabaseRetry::replacedFileMeetsHeldChanges_data()
{
    QTest::addColumn<bool>("newFileLocked");
    QTest::addColumn<int>("retryMs");
    // The new file takes writes. The waiting rows are tried again only
    // after a minute: a read meets the new file first.
    QTest::newRow("new file takes writes") << false << 60000;
    // The new file's own writer holds its lock until the test lets go.
    QTest::newRow("new file locked too") << true << RetryMs;
}

// Changes kept behind another program's lock (answered "in effect" to the
// operator) meet a new file renamed into place: the tables sent from the
// new file hold them, over the new file's own rows, and the file holds them
// once it takes writes, without a restart in between.
void TestDatabaseRetry::replacedFileMeetsHeldChanges()
{
    QFETCH(bool, newFileLocked);
    QFETCH(int, retryMs);
    DbCopy db;
    QVERIFY(db.isValid());
    auto store = startStore(db.path(), CDatabase::MaxWaitingRows, retryMs);
    LogCapture log;
    WriteLock lock(db.path());
    QVERIFY(lock.held());
    send(*store, [](CDatabase& s) {
        s.onSaveTable({ { "heldusr", "Pw1", 1, 0 } }, "Users");
        s.onSaveTable({ { 5, "held" } }, "TagsChans");
        s.onSetNewLevel(9, "set lev", 4, 401, 3, -1, 0);
    });
    keepRowsBehindLock(*store, log, 1);
    if (QTest::currentTestFailed())
        return;

    const QString moved
        = newFileBeside(db, "DELETE FROM Users WHERE name = 'operator';"
                            "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('newcomer', 'newcomer1', 0, 0);"
                            "INSERT INTO TagsChans VALUES (4, 'fresh');");
    QVERIFY(!moved.isEmpty());
    std::unique_ptr<WriteLock> newLock;
    if (newFileLocked) {
        newLock = std::make_unique<WriteLock>(moved, "new file locker");
        QVERIFY(newLock->held());
        // The file's writer removes the level's row, committed only when
        // it lets go.
        QVERIFY(newLock->exec("DELETE FROM EventLevels WHERE id = 401 AND type = 4;"));
    }
    QSignalSpy tables(store.get(), &CDatabase::sTableReaded);
    QSignalSpy stored(store.get(), &CDatabase::sStored);
    QSignalSpy levels(store.get(), &CDatabase::sLevelChanged);
    QVERIFY(moveOver(moved, db.path()));
    send(*store, [](CDatabase& s) { s.onGetLogs(9, "get log", "EventLog", true, 0, 0, 10, -1); });

    QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 11, 20000);
    const QMap<QString, QList<QVariantList>> rows = tablesByName(tables);
    const QStringList users = userNames(rows.value("Users"));
    QCOMPARE(users, (QStringList { "admin", "heldusr", "newcomer", "security" }));
    QCOMPARE(rows.value("TagsChans"), (QList<QVariantList> { { 4, "fresh" }, { 5, "held" } }));
    QVERIFY(rows.value("EventLevels").contains(QVariantList { 401, 4, 3, 0 }));

    if (newFileLocked) {
        // Not in the file yet, and not told stored. Once the writer lets
        // go, the level change finds no row, and is answered so.
        QCOMPARE(db.rows("SELECT * FROM TagsChans;"), QStringList { "4|fresh" });
        QCOMPARE(stored.count(), 0);
        QCOMPARE(levels.count(), 0);
        newLock->release();
    }
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), QStringList { "1 stored" }, 20000);
    QCOMPARE(db.rows("SELECT name FROM Users WHERE name IN ('heldusr', 'newcomer', 'operator') ORDER BY name;"),
             (QStringList { "heldusr", "newcomer" }));
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), (QStringList { "4|fresh", "5|held" }));
    QCOMPARE(levels.count(), 1);
    QCOMPARE(levels.first().at(2).toBool(), !newFileLocked);
    QCOMPARE(db.rows("SELECT level FROM EventLevels WHERE id = 401 AND type = 4;"),
             newFileLocked ? QStringList() : QStringList { "3" });
    QCOMPARE(db.rows("SELECT command FROM UserLog;"), QStringList { "cmd 1" });
    store.reset();
    QCOMPARE(tables.count(), 11);
    QCOMPARE(db.exec("PRAGMA integrity_check;"), QString("ok"));
}

void TestDatabaseRetry::fileRenamedInAsItOpens()
{
    DbCopy db;
    QVERIFY(db.isValid());
    DbCopy second;
    DbCopy third;
    QVERIFY(second.isValid() && third.isValid());
    second.exec("INSERT INTO TagsChans VALUES (1, 'second');");
    third.exec("INSERT INTO TagsChans VALUES (1, 'third');");
    const QString secondMoved = db.dir() + "/second.db";
    const QString thirdMoved = db.dir() + "/third.db";
    QVERIFY(QFile::copy(second.path(), secondMoved) && QFile::copy(third.path(), thirdMoved));

    // The store's second open (of the second file) meets the third file put
    // in place right after it opened, before it looked which file it has.
    auto store = std::make_unique<CDatabase>(db.path());
    store->setRetryMs(RetryMs);
    std::atomic<int> opens { 0 };
    const QString path = db.path();
    store->setAfterOpen([&opens, thirdMoved, path] {
        if (++opens == 2)
            moveOver(thirdMoved, path);
    });
    store->start();
    runIn(store.get(), [] {});
    QSignalSpy tables(store.get(), &CDatabase::sTableReaded);
    QVERIFY(moveOver(secondMoved, path));
    // Reads first: a connection left on the second file would still read
    // it (only a write finds it moved). The first open is given up, the
    // next request opens the file then at the path.
    send(*store, [](CDatabase& s) { s.onReadTable("TagsChans"); });
    send(*store, [](CDatabase& s) { s.onReadTable("TagsChans"); });
    runIn(store.get(), [] {});
    // The tags read, and those the workers get again, are those of the file
    // at the path, the third, never the second's.
    const auto tags = [&tables] {
        QList<QList<QVariantList>> sent;
        for (const QList<QVariant>& args : qAsConst(tables)) {
            if (args.at(1).toString() == "TagsChans")
                sent << args.at(0).value<QList<QVariantList>>();
        }
        return sent;
    };
    // The second read's and the start-up tables sent again.
    QTRY_VERIFY_WITH_TIMEOUT(tags().size() >= 2, 10000);
    for (const QList<QVariantList>& sent : tags())
        QCOMPARE(sent, (QList<QVariantList> { { 1, "third" } }));
    QCOMPARE(tags().size(), 2);
    send(*store, [](CDatabase& s) { s.onSaveTable({ { 2, "stored" } }, "TagsChans"); });
    runIn(store.get(), [] {});
    store.reset();
    QCOMPARE(tags().size(), 2);
    // The row is in the file at the path, the third, beside its own.
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), (QStringList { "1|third", "2|stored" }));
    QCOMPARE(db.exec("PRAGMA integrity_check;"), QString("ok"));
}

void TestDatabaseRetry::replacedFileKeepsItsOwnRows_data()
{
    QTest::addColumn<bool>("newFileLocked");
    // A new file in rollback-journal mode, held by its own writer until
    // after the old file's lock ends.
    QTest::newRow("new file locked too") << true;
    // A new file in write-ahead-log mode (its log checkpointed and gone),
    // which takes writes at once.
    QTest::newRow("new file in log mode") << false;
}

// The old file is locked by another program, a new file is renamed into its
// place, and a change fails meanwhile. The old file's log, which still holds
// rows of the old file (a reader keeps them from being copied into it), is
// never read over the new file: once the locks end, the new file keeps its
// own rows and takes the changes, and the tables the workers hold are those
// of the file.
void TestDatabaseRetry::replacedFileKeepsItsOwnRows()
{
    QFETCH(bool, newFileLocked);
    StoreOnCopy rig;
    QVERIFY(rig.db.isValid());
    auto& [db, store, stored, tables, log] = rig;
    ShellTransaction reader(db.path(), "BEGIN; SELECT count(*) FROM TagsChans;");
    QVERIFY(reader.held());
    send(*store, [](CDatabase& s) { s.onSaveTable({ { 2, "old" } }, "TagsChans"); });
    runIn(store.get(), [] {});
    ShellTransaction oldLock(db.path(), "BEGIN EXCLUSIVE;");
    QVERIFY(oldLock.held());
    send(*store, [](CDatabase& s) { s.onSaveTable({ { 3, "held" } }, "TagsChans"); });
    send(*store, [](CDatabase& s) { s.onStoreMark(1); });
    QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, "the store said the rows are kept", 20000);

    const QString moved = newFileBeside(
        db, QString(newFileLocked ? "" : "PRAGMA journal_mode=WAL;") + "INSERT INTO TagsChans VALUES (2, 'fresh');");
    QVERIFY(!moved.isEmpty());
    std::unique_ptr<ShellTransaction> newLock;
    if (newFileLocked) {
        newLock = std::make_unique<ShellTransaction>(moved, "BEGIN EXCLUSIVE;");
        QVERIFY(newLock->held());
    }
    QVERIFY(moveOver(moved, db.path()));
    // A change meanwhile.
    send(*store, [](CDatabase& s) { s.onSaveTable({ { 4, "meanwhile" } }, "TagsChans"); });
    send(*store, [](CDatabase& s) { s.onStoreMark(2); });
    if (newFileLocked) {
        // The new file cannot be read: the workers keep the old file's
        // tables, and the log says so.
        QTRY_VERIFY2_WITH_TIMEOUT(log.count("cannot be read yet: the workers keep the tables of the file before") == 1,
                                  qPrintable(log.lines().join('\n')), 30000);
        QCOMPARE(stored.count(), 0);
        QCOMPARE(tables.count(), 0);
        QVERIFY(newLock->release());
    } else {
        // The new file takes both changes while the old one is still
        // locked: in one commit, or in two when the retry of the first
        // comes before the second.
        QTRY_VERIFY2_WITH_TIMEOUT(verdicts(stored).endsWith("2 stored"), qPrintable(verdicts(stored).join(", ")),
                                  20000);
    }
    QVERIFY(oldLock.release());
    QVERIFY(reader.release());
    // Both changes stored, in one commit or in two as the locks end.
    QTRY_VERIFY2_WITH_TIMEOUT(verdicts(stored).endsWith("2 stored"), qPrintable(verdicts(stored).join(", ")), 20000);
    QVERIFY2(verdicts(stored).filter("refused").isEmpty(), qPrintable(verdicts(stored).join(", ")));
    const QStringList expected { "2|fresh", "3|held", "4|meanwhile" };
    const auto lastTags = [&rig] {
        QStringList sent;
        for (const QList<QVariant>& args : qAsConst(rig.tables)) {
            if (args.at(1).toString() != "TagsChans")
                continue;
            sent.clear();
            for (const QVariantList& row : args.at(0).value<QList<QVariantList>>())
                sent << row.value(0).toString() + "|" + row.value(1).toString();
        }
        return sent;
    };
    // What the workers hold is the file's.
    QTRY_VERIFY2_WITH_TIMEOUT(lastTags() == expected,
                              qPrintable(lastTags().join(' ') + "\n" + log.lines().join('\n')), 20000);
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), expected);
    // The log sync keeps to the new file: its log is moved into the file.
    QTRY_COMPARE_WITH_TIMEOUT(rowsWithoutLog(db, "SELECT * FROM TagsChans;"), expected, 20000);
    store.reset();
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), expected);
    QCOMPARE(db.exec("PRAGMA integrity_check;"), QString("ok"));
}

// Held changes meet a new file that takes no writes, one of whose tables
// cannot be copied (a column computed from the others takes no value): that
// table is sent as the file holds it, never empty, and the others with the
// changes waiting for them.
void TestDatabaseRetry::failedCopyReadFromTheFile()
{
    DbCopy db;
    QVERIFY(db.isValid());
    auto store = startStore(db.path());
    LogCapture log;
    WriteLock lock(db.path());
    QVERIFY(lock.held());
    send(*store, [](CDatabase& s) {
        s.onSaveTable({ { "heldusr", "Pw1", 1, 0 } }, "Users");
        s.onSaveTable({ { 5, "held" } }, "TagsChans");
    });
    keepRowsBehindLock(*store, log, 1);
    if (QTest::currentTestFailed())
        return;

    const QString moved
        = newFileBeside(db, "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('newcomer', 'newcomer1', 0, 0);"
                            "ALTER TABLE Users ADD COLUMN shown TEXT GENERATED ALWAYS AS (upper(name)) VIRTUAL;");
    QVERIFY(!moved.isEmpty());
    const QStringList fileUsers = sqliteRows(moved, "SELECT name FROM Users ORDER BY name;");
    QVERIFY(fileUsers.contains("newcomer"));
    WriteLock newLock(moved, "new file locker");
    QVERIFY(newLock.held());
    QSignalSpy tables(store.get(), &CDatabase::sTableReaded);
    QVERIFY(moveOver(moved, db.path()));
    send(*store, [](CDatabase& s) { s.onGetLogs(9, "get log", "EventLog", true, 0, 0, 10, -1); });

    QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 11, 20000);
    const QMap<QString, QList<QVariantList>> rows = tablesByName(tables);
    const QStringList users = userNames(rows.value("Users"));
    QCOMPARE(users, fileUsers);
    QCOMPARE(rows.value("TagsChans"), (QList<QVariantList> { { 5, "held" } }));
    QCOMPARE(log.count("CDatabase table not copied, sent from the file without the changes waiting for it: Users"), 1);

    // Later reads name the file's table too: the account, once stored, is
    // there.
    newLock.release();
    lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(log.count("CDatabase rows stored after") > 0, 20000);
    tables.clear();
    send(*store, [](CDatabase& s) { s.onReadTable("Users"); });
    QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 1, 20000);
    const QStringList later = userNames(tablesByName(tables).value("Users"));
    QVERIFY2(later.contains("heldusr") && later.contains("newcomer"), qPrintable(later.join(' ')));
    store.reset();
    QCOMPARE(db.exec("PRAGMA integrity_check;"), QString("ok"));
}

void TestDatabaseRetry::replacedFileNamesColumnsOtherwise_data()
{
    QTest::addColumn<bool>("changesWaiting");
    // The changes come once the new file is followed.
    QTest::newRow("changes after") << false;
    // The changes wait behind another program's lock on the old file when
    // the new file comes, and go into the new file first.
    QTest::newRow("changes waiting") << true;
}

// A file renamed in whose log tables and tag table name the columns the
// code does not name otherwise: every row goes into it, by its own names.
void TestDatabaseRetry::replacedFileNamesColumnsOtherwise()
{
    QFETCH(bool, changesWaiting);
    StoreOnCopy rig;
    QVERIFY(rig.db.isValid());
    auto& [db, store, stored, tables, log] = rig;
    const QString moved = newFileBeside(
        db, "ALTER TABLE UserLog RENAME COLUMN kind TO flag; ALTER TABLE UserLog RENAME COLUMN command TO text;"
            "ALTER TABLE EventLog RENAME COLUMN chan TO channel; ALTER TABLE EventLog RENAME COLUMN text TO line;"
            "ALTER TABLE TagsChans RENAME COLUMN idx TO position; ALTER TABLE TagsChans RENAME COLUMN tag TO label;");
    QVERIFY(!moved.isEmpty());

    const auto change = [&rig] {
        send(*rig.store, [](CDatabase& s) {
            s.onSaveTable({ userLogRow(1, "Login success, username operator") }, "UserLog");
            s.onSaveTable({ { 1700000001, 1700000001, 18, 9, 77, -1, "card event" } }, "EventLog");
            s.onSaveTable({ { 3, "renamed" } }, "TagsChans");
            s.onSaveTable({ userLogRow(2, "set channelTags 3 renamed") }, "UserLog");
            s.onStoreMark(1);
        });
    };
    std::unique_ptr<WriteLock> lock;
    if (changesWaiting) {
        lock = std::make_unique<WriteLock>(db.path());
        QVERIFY(lock->held());
        change();
        QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, "the store said the rows are kept", 20000);
        QVERIFY(moveOver(moved, db.path()));
    } else {
        QVERIFY(moveOver(moved, db.path()));
        QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 11, 20000);
        change();
    }
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), QStringList { "1 stored" }, 20000);
    runIn(store.get(), [] {});
    QCOMPARE(log.count("Insert error"), 0);
    QCOMPARE(log.count("the file did not take"), 0);
    store.reset();
    QCOMPARE(db.rows("SELECT sectime, user, address, text FROM UserLog;"),
             (QStringList { "1700000001|operator|10.0.0.1|Login success, username operator",
                            "1700000002|operator|10.0.0.1|set channelTags 3 renamed" }));
    QCOMPARE(db.rows("SELECT code, channel, line FROM EventLog;"), QStringList { "77|-1|card event" });
    QCOMPARE(db.rows("SELECT position, label FROM TagsChans;"), QStringList { "3|renamed" });
    QCOMPARE(db.exec("PRAGMA integrity_check;"), QString("ok"));
}

// A row the file does not take for its own values is skipped, counted and
// said once its group is stored; the change it came with is answered not
// stored, then, as nothing of it waits any more, counted among the stored.
void TestDatabaseRetry::rowTheFileRefusesIsCounted()
{
    DbCopy db;
    QVERIFY(db.isValid());
    bool ok = false;
    db.exec("CREATE TRIGGER no_intruder BEFORE INSERT ON UserLog WHEN NEW.user = 'intruder' "
            "BEGIN SELECT RAISE(ABORT, 'not this one'); END;",
            &ok);
    QVERIFY(ok);
    auto store = startStore(db.path());
    QSignalSpy stored(store.get(), &CDatabase::sStored);
    LogCapture log;
    QVariantList refused = userLogRow(2, "set channelTags 3 kept");
    refused[2] = "intruder";
    send(*store, [refused](CDatabase& s) {
        s.onSaveTable({ { 3, "kept" } }, "TagsChans");
        s.onSaveTable({ userLogRow(1), refused, userLogRow(3) }, "UserLog");
        s.onSaveTable({ refused }, "UserLog");
        s.onStoreMark(1);
    });
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), (QStringList { "1 refused", "1 stored" }), 20000);
    runIn(store.get(), [] {});
    QCOMPARE(log.linesContaining("CDatabase rows the file did not take:"),
             QStringList { "CDatabase rows the file did not take: UserLog 2" });
    store.reset();
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), QStringList { "3|kept" });
    QCOMPARE(db.rows("SELECT command FROM UserLog;"), (QStringList { "cmd 1", "cmd 3" }));
}

// A new file in rollback-journal mode, held under an exclusive lock by its
// own writer, renamed in, then a change: the workers keep the tables of the
// file before, the log says why once, and the change waits for the file.
void TestDatabaseRetry::lockedNewFileIsSaidUnreadable()
{
    StoreOnCopy rig;
    QVERIFY(rig.db.isValid());
    auto& [db, store, stored, tables, log] = rig;
    const QString moved = newFileBeside(db, "INSERT INTO TagsChans VALUES (2, 'fresh');");
    QVERIFY(!moved.isEmpty());
    ShellTransaction newLock(moved, "BEGIN EXCLUSIVE;");
    QVERIFY(newLock.held());
    QVERIFY(moveOver(moved, db.path()));
    send(*store, [](CDatabase& s) {
        s.onSaveTable({ { 3, "meanwhile" } }, "TagsChans");
        s.onStoreMark(1);
    });
    // Said before the change is said to wait for the file.
    QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, "the store said the rows are kept", 30000);
    const QStringList lines = log.lines();
    const int said = lines.indexOf(QRegularExpression(".*cannot be read yet: the workers keep the tables of the file "
                                                      "before until it can: .*"));
    const int kept = lines.indexOf(QRegularExpression("CDatabase rows kept.*"));
    QVERIFY2(said >= 0 && said < kept, qPrintable(lines.join('\n')));
    QCOMPARE(tables.count(), 0);
    QCOMPARE(stored.count(), 0);
    QVERIFY(newLock.release());
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), QStringList { "1 stored" }, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 11, 20000);
    QCOMPARE(tablesByName(tables).value("TagsChans"), (QList<QVariantList> { { 2, "fresh" }, { 3, "meanwhile" } }));
    QCOMPARE(log.count("cannot be read yet"), 1);
    store.reset();
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), (QStringList { "2|fresh", "3|meanwhile" }));
}

// A worker makes a change, and holds it, just after the store has met a
// new file and before it reads that file's tables: the change is queued
// behind the read. The tables that replace what the workers hold include
// it, and the file holds it.
void TestDatabaseRetry::changeQueuedBeforeTheTablesIsInThem()
{
    StoreOnCopy rig;
    QVERIFY(rig.db.isValid());
    auto& [db, store, stored, tables, log] = rig;
    const QString moved = newFileBeside(db, "INSERT INTO TagsChans VALUES (2, 'fresh');");
    QVERIFY(!moved.isEmpty());
    {
        // The store's thread held: whatever meets the new file first (a
        // request, or the log sync's check) runs after the move, and the
        // change comes after the store has queued the read of the tables.
        Hold hold(*store);
        QVERIFY(moveOver(moved, db.path()));
        send(*store, [](CDatabase& s) {
            s.onGetLogs(9, "get log", "EventLog", true, 0, 0, 10, -1);
            QMetaObject::invokeMethod(
                &s,
                [&s] {
                    s.onSaveTable({ { 4, "meanwhile" } }, "TagsChans");
                    s.onStoreMark(1);
                },
                Qt::QueuedConnection);
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), QStringList { "1 stored" }, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 11, 20000);
    runIn(store.get(), [] {});
    QCOMPARE(tables.count(), 11);
    QCOMPARE(tablesByName(tables).value("TagsChans"), (QList<QVariantList> { { 2, "fresh" }, { 4, "meanwhile" } }));
    QCOMPARE(log.count("CDatabase tables read again"), 1);
    store.reset();
    QCOMPARE(db.rows("SELECT * FROM TagsChans;"), (QStringList { "2|fresh", "4|meanwhile" }));
}

// A file renamed in under its writer's exclusive lock: the store cannot read
// the columns of its user log, and the row waits with its group instead of
// being lost; stored, and its change with it, once the writer lets go.
void TestDatabaseRetry::unreadColumnsKeepTheGroupWaiting()
{
    StoreOnCopy rig;
    QVERIFY(rig.db.isValid());
    auto& [db, store, stored, tables, log] = rig;
    const QString moved = newFileBeside(db, "INSERT INTO TagsChans VALUES (2, 'fresh');");
    QVERIFY(!moved.isEmpty());
    ShellTransaction newLock(moved, "BEGIN EXCLUSIVE;");
    QVERIFY(newLock.held());
    QVERIFY(moveOver(moved, db.path()));
    send(*store, [](CDatabase& s) {
        s.onSaveTable({ userLogRow(1, "behind the lock") }, "UserLog");
        s.onStoreMark(1);
    });
    QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, "the store said the rows are kept", 30000);
    QCOMPARE(stored.count(), 0);
    QVERIFY(newLock.release());
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), QStringList { "1 stored" }, 20000);
    runIn(store.get(), [] {});
    QCOMPARE(log.count("Insert error"), 0);
    QCOMPARE(log.count("the file did not take"), 0);
    store.reset();
    QCOMPARE(db.rows("SELECT command FROM UserLog;"), QStringList { "behind the lock" });
}

// A tag over a CHECK of a new file, kept behind the old file's lock, then
// run over the new file's copies (which refuse it too) while that file is
// locked by its own writer, then tried and refused at each retry: counted
// once, its change answered not stored, and the file without it.
void TestDatabaseRetry::refusedRowCountedOnceOverTries()
{
    DbCopy db;
    QVERIFY(db.isValid());
    auto store = startStore(db.path());
    LogCapture log;
    WriteLock lock(db.path());
    QVERIFY(lock.held());
    QSignalSpy stored(store.get(), &CDatabase::sStored);
    QSignalSpy tables(store.get(), &CDatabase::sTableReaded);
    send(*store, [](CDatabase& s) {
        s.onSaveTable({ { 6, "abcdefghijklmnopqrstuvwxyz" } }, "TagsChans");
        s.onSaveTable({ { 7, "short" } }, "TagsChans");
        s.onStoreMark(1);
    });
    QTRY_VERIFY2_WITH_TIMEOUT(log.count("CDatabase rows kept") > 0, "the store said the rows are kept", 20000);
    const QString moved = newFileBeside(db, "DROP TABLE TagsChans;"
                                            "CREATE TABLE TagsChans (idx INT, tag TEXT CHECK(length(tag) <= 12));");
    QVERIFY(!moved.isEmpty());
    WriteLock newLock(moved, "new file locker");
    QVERIFY(newLock.held());
    QVERIFY(moveOver(moved, db.path()));
    QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 11, 20000);
    QCOMPARE(tablesByName(tables).value("TagsChans"), (QList<QVariantList> { { 7, "short" } }));
    newLock.release();
    QTRY_COMPARE_WITH_TIMEOUT(verdicts(stored), (QStringList { "1 refused", "1 stored" }), 20000);
    runIn(store.get(), [] {});
    QCOMPARE(log.linesContaining("CDatabase rows the file did not take:"),
             QStringList { "CDatabase rows the file did not take: TagsChans 1" });
    store.reset();
    QCOMPARE(db.rows("SELECT idx || '|' || tag FROM TagsChans;"), QStringList { "7|short" });
}

// A new file held locked by its own writer is met, its tables cannot be
// read, and they are tried again at once. Between the failed read and its
// retry, a request meets another file renamed in, which queues a reading of
// its own; the retry serves it first, as it serves every call queued before
// the tables: the tables of the file now at the path are sent once.
void TestDatabaseRetry::tablesFollowOnceOverARetry()
{
    DbCopy db;
    QVERIFY(db.isValid());
    DbCopy second;
    QVERIFY(second.isValid());
    second.exec("INSERT INTO TagsChans VALUES (3, 'second');");
    const QString secondMoved = db.dir() + "/second.db";
    QVERIFY(QFile::copy(second.path(), secondMoved));
    const QString locked = newFileBeside(db, "INSERT INTO TagsChans VALUES (2, 'locked');");
    QVERIFY(!locked.isEmpty());
    ShellTransaction lockedWriter(locked, "BEGIN EXCLUSIVE;");
    QVERIFY(lockedWriter.held());

    auto store = startStore(db.path(), CDatabase::MaxWaitingRows, 0);
    LogCapture log;
    QSignalSpy tables(store.get(), &CDatabase::sTableReaded);
    QSignalSpy replaced(store.get(), &CDatabase::sFileReplaced);
    CDatabase* s = store.get();
    const QString path = db.path();
    // Said as the locked file's tables are found unreadable, before their
    // retry is queued: the next request, queued here, comes before it.
    OnLine meetSecond("cannot be read yet", [s, secondMoved, path] {
        QMetaObject::invokeMethod(
            s,
            [s, secondMoved, path] {
                moveOver(secondMoved, path);
                s->onGetLogs(10, "get log", "EventLog", true, 0, 0, 10, -1);
            },
            Qt::QueuedConnection);
    });
    QVERIFY(moveOver(locked, path));
    send(*store, [](CDatabase& st) { st.onGetLogs(9, "get log", "EventLog", true, 0, 0, 10, -1); });

    QTRY_COMPARE_WITH_TIMEOUT(tables.count(), 11, 20000);
    runIn(store.get(), [] {});
    QCOMPARE(tables.count(), 11);
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(log.count("CDatabase tables read again"), 1);
    QCOMPARE(log.count("cannot be read yet"), 1);
    QCOMPARE(tablesByName(tables).value("TagsChans"), (QList<QVariantList> { { 3, "second" } }));
    store.reset();
    QCOMPARE(tables.count(), 11);
    QVERIFY(lockedWriter.release());
}

QTEST_GUILESS_MAIN(TestDatabaseRetry)
#include "tst_database_retry.moc"
