// Pipelined changes: F operators each send N "set channelTags" lines at
// once and read their answers; optionally another program holds the
// database's write lock for the first L seconds. A further operator, logged
// in beside them, sends "help" once the floods have begun and measures its
// answer. Prints the time from the first line sent to the last answer read
// per operator, the help answer's latency, the answers that were not
// "Command complete", the tag rows stored and the CPU time the process used.
// They all log in as "admin", which may hold 32 sessions: a login the server
// refuses or leaves unanswered stops the benchmark with a line that says so.
//
// bench_store pipeline [lines per operator] [operators] [lock seconds]

#include "bench_answers.h"

#include "../benchport.h"

#include "cdatabase.h"
#include "commandsmanager.h"
#include "tcpprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

const QByteArray kPrompt = "admin@SSU-> ";
constexpr int kBoundMs = 240000;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString sqlValue(const QString& path, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), { QStringLiteral("-cmd"), QStringLiteral(".timeout 60000"), path, sql });
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Reads until `count` prompts have come; the answers before them in `text`
// (only their "Command complete" count is kept).
bool readPrompts(QTcpSocket& s, int count, int& complete, const QElapsedTimer& bound)
{
    QByteArray tail;
    int prompts = 0;
    while (prompts < count) {
        if (bound.elapsed() > kBoundMs)
            return false;
        if (!s.waitForReadyRead(1000) && s.bytesAvailable() == 0) {
            if (s.state() != QAbstractSocket::ConnectedState)
                return false;
            continue;
        }
        tail += s.readAll();
        int at = 0;
        for (;;) {
            const int p = tail.indexOf(kPrompt, at);
            if (p < 0)
                break;
            if (tail.mid(at, p - at).contains("Command complete"))
                ++complete;
            ++prompts;
            at = p + kPrompt.size();
        }
        tail.remove(0, at);
    }
    return true;
}

bool logIn(QTcpSocket& s, quint16 port, int n, const QElapsedTimer& bound)
{
    s.bind(QHostAddress(QStringLiteral("127.0.2.%1").arg(n + 1)), 0);
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(10000))
        return false;
    QByteArray got;
    while (!got.contains("Login: ") && s.waitForReadyRead(10000))
        got += s.readAll();
    s.write("admin\r\n");
    got.clear();
    while (!got.contains("Password: ") && s.waitForReadyRead(10000))
        got += s.readAll();
    s.write("admin1\r\n");
    int unused = 0;
    return readPrompts(s, 1, unused, bound);
}

} // namespace

int pipelineBenchmark(QCoreApplication& app, const QStringList& args)
{
    Q_UNUSED(app)
    const int lines = args.size() > 2 ? args.at(2).toInt() : 10000;
    const int floods = args.size() > 3 ? args.at(3).toInt() : 1;
    const int lockSeconds = args.size() > 4 ? args.at(4).toInt() : 0;

    QTemporaryDir dir;
    QString path;
    const benchport::HeldPort held;
    const quint16 port = held.port();
    if (!prepareDatabase(dir, path, port))
        return 1;

    const StoreAndServer started = startStoreAndServer(path, port);
    TCPprocess* tcp = started.tcp;
    CommandsManager* cm = started.cm;
    CDatabase* db = started.db;

    // The other program's write lock, held from before the floods.
    QProcess locker;
    if (lockSeconds > 0) {
        locker.start(QStringLiteral("sqlite3"), { path });
        locker.waitForStarted();
        locker.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
        locker.waitForReadyRead(10000);
    }

    QElapsedTimer bound;
    bound.start();
    std::atomic<int> loggedIn { 0 };
    std::atomic<int> failedLogins { 0 };
    std::atomic<bool> go { false };
    std::atomic<bool> stop { false };
    std::vector<double> floodSeconds(size_t(floods), -1);
    std::vector<int> complete(size_t(floods), 0);
    std::vector<std::thread> threads;
    for (int f = 0; f < floods; ++f) {
        threads.emplace_back([&, f] {
            QTcpSocket s;
            if (!logIn(s, port, f, bound)) {
                ++failedLogins;
                return;
            }
            ++loggedIn;
            while (!go)
                QThread::msleep(1);
            if (stop)
                return;
            QByteArray all;
            for (int i = 1; i <= lines; ++i)
                all += QString("set channelTags %1 b%2_%3\r\n").arg(i % 10).arg(f).arg(i).toUtf8();
            QElapsedTimer t;
            t.start();
            s.write(all);
            int done = 0;
            if (readPrompts(s, lines, done, bound))
                floodSeconds[size_t(f)] = t.nsecsElapsed() / 1e9;
            complete[size_t(f)] = done;
        });
    }
    double helpMs = -1;
    threads.emplace_back([&] {
        QTcpSocket s;
        if (!logIn(s, port, floods, bound)) {
            ++failedLogins;
            return;
        }
        ++loggedIn;
        while (!go)
            QThread::msleep(1);
        if (stop)
            return;
        QThread::msleep(200); // the floods have begun
        QElapsedTimer t;
        t.start();
        s.write("help\r\n");
        int unused = 0;
        if (readPrompts(s, 1, unused, bound))
            helpMs = t.nsecsElapsed() / 1e6;
    });
    while (loggedIn + failedLogins < floods + 1 && bound.elapsed() < 30000)
        QThread::msleep(10);
    if (loggedIn < floods + 1) {
        std::printf("%d of the %d logins as \"admin\" refused or not answered (an account may hold 32 sessions): "
                    "the benchmark stops\n",
                    floods + 1 - loggedIn, floods + 1);
        stop = true;
        go = true;
        for (auto& t : threads)
            t.join();
        if (lockSeconds > 0) {
            locker.write("ROLLBACK;\n");
            locker.closeWriteChannel();
            locker.waitForFinished(10000);
        }
        delete tcp;
        delete cm;
        delete db;
        return 1;
    }
    const double cpuBefore = cpuSeconds();
    QElapsedTimer total;
    total.start();
    go = true;
    if (lockSeconds > 0) {
        QThread::msleep(lockSeconds * 1000);
        locker.write("COMMIT;\n");
        locker.closeWriteChannel();
        locker.waitForFinished(10000);
    }
    for (auto& t : threads)
        t.join();
    const double wall = total.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    delete tcp;
    delete cm;
    delete db;
    const QString stored = sqlValue(path, "SELECT count(*) FROM TagsChans WHERE tag LIKE 'b%';");
    std::printf("pipeline: %d operators x %d lines, write lock held %d s\n", floods, lines, lockSeconds);
    for (int f = 0; f < floods; ++f)
        std::printf("  operator %d: all answers in %.2f s, \"Command complete\" %d\n", f, floodSeconds[size_t(f)],
                    complete[size_t(f)]);
    std::printf("  help beside them answered in %.1f ms; %.2f s in all, CPU %.2f s; tag rows stored %s\n", helpMs,
                wall, cpu, qPrintable(stored));
    return 0;
}
