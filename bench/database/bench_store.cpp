// Throughput and commit lag of the database store: 4 writers send one-row
// sSaveTable calls into "UserLog" (two writers) and "EventLog" (two) at a
// given total rate, as the sessions and the card bus do, on a copy of the
// shipped database. A reader on a connection of its own polls for new rows
// and takes each row's lag from its send (carried in the row) to the moment
// it becomes visible; the sqlite3 shell reads the file every 100 ms without
// a busy timeout, as an operator would.
//
// bench_store [rows a second, 0: as fast as the writers can] [seconds] [drain bound in seconds]
// Prints the rows sent and stored, the sustained rows a second, the lag
// median, 99th percentile and maximum, and the shell's reads and refusals.
// Every commit syncs the log to the disk before it returns.
//
// bench_store answers [sessions] [lines per session] [set|help] [log]: the
// answer latency of operator lines through the sessions, the interpreter and
// the store, and their threads' wake-ups, with the debug channel on when
// "log" is given (bench_answers.cpp).
// bench_store pipeline [lines] [operators] [lock seconds]: pipelined changes,
// with or without another program holding the write lock, and a help line
// answered beside them (bench_pipeline.cpp).

#include "../benchport.h"
#include "bench_answers.h"
#include "cdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kWriters = 4;

// The nanoseconds of the shared clock.
QElapsedTimer gClock;
qint64 now()
{
    return gClock.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    qInstallMessageHandler(benchport::quietUnlessServerCannotListen);
    if (args.size() > 1 && args.at(1) == QLatin1String("answers"))
        return answersBenchmark(app, args);
    if (args.size() > 1 && args.at(1) == QLatin1String("pipeline"))
        return pipelineBenchmark(app, args);
    const int rate = args.size() > 1 ? args.at(1).toInt() : 8000;
    const int seconds = args.size() > 2 ? args.at(2).toInt() : 10;
    const int drainBound = args.size() > 3 ? args.at(3).toInt() : 60;

    QTemporaryDir dir;
    const QString path = dir.path() + "/ssu.db";
    if (!dir.isValid() || !QFile::copy(QStringLiteral(ZOR_BINARY_DIR "/app/ssu.db"), path)) {
        std::fprintf(stderr, "no copy of the shipped database\n");
        return 1;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    gClock.start();

    auto* store = new CDatabase(path);
    store->start();
    QMetaObject::invokeMethod(store, [] {}, Qt::BlockingQueuedConnection);

    std::atomic<bool> writing { true };
    std::atomic<qint64> sent { 0 };
    const qint64 perWriter = rate > 0 ? qint64(rate) * seconds / kWriters : 0;
    const auto endAt = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const bool userLog = w < 2;
            const QString table = userLog ? QStringLiteral("UserLog") : QStringLiteral("EventLog");
            const auto start = std::chrono::steady_clock::now();
            for (qint64 i = 0;; ++i) {
                if (rate > 0) {
                    if (i >= perWriter)
                        break;
                    std::this_thread::sleep_until(start + std::chrono::nanoseconds(i * 1000000000LL * kWriters / rate));
                } else if (std::chrono::steady_clock::now() >= endAt) {
                    break;
                }
                const qint64 t = now();
                QVariantList row;
                if (userLog)
                    row << t << 18 << QStringLiteral("writer%1").arg(w) << 1 << QStringLiteral("127.0.0.1")
                        << QStringLiteral("set channelTags %1 bench").arg(i % 10);
                else
                    row << t << t << w << 1 << 512 << 0 << QStringLiteral("bench");
                QMetaObject::invokeMethod(store, "onSaveTable", Qt::QueuedConnection,
                                          Q_ARG(QList<QVariantList>, QList<QVariantList> { row }), Q_ARG(QString, table));
                ++sent;
            }
        });
    }

    // The shell reader: one read every 100 ms while rows come.
    std::atomic<int> shellReads { 0 };
    std::atomic<int> shellRefused { 0 };
    std::thread shell([&] {
        while (writing) {
            QProcess p;
            p.start(QStringLiteral("sqlite3"), { path, QStringLiteral("SELECT count(*) FROM UserLog;") });
            p.waitForFinished(30000);
            ++shellReads;
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                ++shellRefused;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // The observer: polls both logs for rows beyond the last seen.
    QVector<double> lags;
    qint64 seen = 0;
    qint64 lastSeenAt = 0;
    int observerErrors = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("observer"));
        db.setDatabaseName(path);
        db.open();
        qint64 lastUser = 0;
        qint64 lastEvent = 0;
        bool writersDone = false;
        qint64 doneAt = 0;
        for (;;) {
            for (int table = 0; table < 2; ++table) {
                QSqlQuery q(db);
                qint64& last = table == 0 ? lastUser : lastEvent;
                const QString sql = table == 0 ? "SELECT rowid, sectime FROM UserLog WHERE rowid > ?"
                                               : "SELECT rowid, sec_beg FROM EventLog WHERE rowid > ?";
                q.prepare(sql);
                q.addBindValue(last);
                if (!q.exec()) {
                    ++observerErrors;
                    continue;
                }
                const qint64 t = now();
                while (q.next()) {
                    last = q.value(0).toLongLong();
                    lags << double(t - q.value(1).toLongLong()) / 1e6;
                    ++seen;
                    lastSeenAt = t;
                }
            }
            if (!writersDone && std::chrono::steady_clock::now() >= endAt && sent.load() >= perWriter * kWriters) {
                writersDone = true;
                doneAt = now();
            }
            if (writersDone && (seen >= sent.load() || now() - doneAt > qint64(drainBound) * 1000000000LL))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("observer"));
    for (auto& w : writers)
        w.join();
    writing = false;
    shell.join();
    delete store;

    const double elapsed = double(lastSeenAt) / 1e9;
    std::printf("store: %d writers, offered %s rows/s for %d s\n", kWriters,
                rate > 0 ? qPrintable(QString::number(rate)) : "unpaced", seconds);
    std::printf("rows sent %lld, stored and seen %lld (%.1f %%)\n", (long long)sent.load(), (long long)seen,
                sent.load() ? 100.0 * seen / sent.load() : 0.0);
    std::printf("sustained %.0f rows/s (stored rows over %.2f s from the first send to the last row seen)\n",
                elapsed > 0 ? seen / elapsed : 0.0, elapsed);
    std::printf("lag send -> commit: median %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(lags, 0.5),
                percentile(lags, 0.99), lags.isEmpty() ? 0.0 : *std::max_element(lags.begin(), lags.end()));
    std::printf("sqlite3 shell reads %d, refused %d; observer errors %d\n", shellReads.load(), shellRefused.load(),
                observerErrors);
    return 0;
}
