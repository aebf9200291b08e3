// The cost of the debug channel with the channel on (the other benchmarks
// install a quiet message handler, so none of them measures it).
//
// bench_logchannel lines [count] [length] [file|pipe]
//   `count` lines (10,000) of `length` bytes (100) logged by one thread as
//   fast as it can, the channel writing them to a file (or to a pipe that a
//   thread of this benchmark reads as it comes). Prints the channel's writer
//   thread's wake-ups (voluntary context switches) and processor time a
//   line, the logging thread's processor time a line with the channel and
//   with a handler that drops the line, and the heap the channel holds when
//   it is full (a reader that reads nothing) against its bound.
// bench_logchannel sets [sessions] [lines per session]
//   The built controller in emulator mode, its debug channel written to a
//   file; `sessions` operators (50), each from an address of its own, send
//   `lines per session` (100) "set channelTags" lines each, each line once
//   the answer to its last has come (5,000 set lines in all). Prints the controller's wake-ups
//   (voluntary context switches of all its threads) and processor time a
//   set line, the log lines written, and the threads that woke most.
//
// Run it from a release build without sanitizers.

#include "../benchcontroller.h"
#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

// An address of its own, so that a controller running beside it (on the
// shipped address and ports) does not stand in its way.
constexpr char kAddress[] = "127.0.0.79";

struct TaskCounts {
    qint64 voluntary = 0;
    qint64 involuntary = 0;
    qint64 cpuNs = 0;
};

// The context switches (/proc/<pid>/task/<tid>/status) and run time
// (schedstat) of one thread.
TaskCounts taskCounts(qint64 pid, const QString& tid)
{
    TaskCounts counts;
    const QString dir = QString("/proc/%1/task/%2/").arg(pid).arg(tid);
    QFile status(dir + "status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                counts.voluntary = line.mid(24).trimmed().toLongLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                counts.involuntary = line.mid(27).trimmed().toLongLong();
        }
    }
    QFile schedstat(dir + "schedstat");
    if (schedstat.open(QIODevice::ReadOnly))
        counts.cpuNs = schedstat.readAll().split(' ').first().toLongLong();
    return counts;
}

QStringList taskIds(qint64 pid)
{
    return QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

QString taskName(qint64 pid, const QString& tid)
{
    QFile comm(QString("/proc/%1/task/%2/comm").arg(pid).arg(tid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

double threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e9 + now.tv_nsec;
}

// The bytes the heap has handed out and not taken back.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void dropLine(QtMsgType, const QMessageLogContext&, const QString&) {}

// The logging thread's processor time a line, in ns.
double logLines(int count, int length)
{
    const QString filler(qMax(0, length - 12), QLatin1Char('x'));
    const double start = threadCpuNs();
    for (int n = 0; n < count; ++n)
        zlog() << "line" << n << filler;
    return (threadCpuNs() - start) / count;
}

int linesBenchmark(const QStringList& args)
{
    const int count = args.size() > 2 ? args.at(2).toInt() : 10000;
    const int length = args.size() > 3 ? args.at(3).toInt() : 100;
    const bool toPipe = args.size() > 4 && args.at(4) == QLatin1String("pipe");
    ::signal(SIGPIPE, SIG_IGN);

    // The logging thread's own part: the line made and dropped.
    qInstallMessageHandler(dropLine);
    logLines(count / 10, length); // warm
    const double droppedNs = logLines(count, length);

    const qint64 heapBefore = heapInUse();
    QTemporaryDir dir;
    int fd = -1;
    int pipeRead = -1;
    if (toPipe) {
        int fds[2];
        if (::pipe(fds) != 0)
            return 1;
        pipeRead = fds[0];
        fd = fds[1];
    } else {
        fd = ::open(qPrintable(dir.path() + "/log"), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        std::fprintf(stderr, "no file for the channel\n");
        return 1;
    }
    const QStringList before = taskIds(::getpid());
    platform::installLogChannel(fd);
    QString writer;
    for (const QString& tid : taskIds(::getpid())) {
        if (!before.contains(tid))
            writer = tid;
    }
    if (writer.isEmpty()) {
        std::fprintf(stderr, "the channel's writer thread not found\n");
        return 1;
    }
    std::atomic<bool> reading { toPipe };
    std::atomic<qint64> read { 0 };
    std::thread reader;
    if (toPipe) {
        reader = std::thread([&] {
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::read(pipeRead, buffer, sizeof(buffer));
                if (got <= 0)
                    break;
                read += got;
            }
            reading = false;
        });
    }

    const TaskCounts start = taskCounts(::getpid(), writer);
    QElapsedTimer wall;
    wall.start();
    const double loggedNs = logLines(count, length);
    const double loggingMs = wall.nsecsElapsed() / 1e6;
    if (!platform::flushLogChannel(60000)) {
        std::fprintf(stderr, "the lines were not written within 60 s\n");
        return 1;
    }
    const double allMs = wall.nsecsElapsed() / 1e6;
    const TaskCounts end = taskCounts(::getpid(), writer);

    // The full buffer: a reader that reads nothing, and four times the
    // channel's bound logged.
    int stopped[2];
    if (::pipe(stopped) != 0)
        return 1;
    platform::installLogChannel(stopped[1]);
    logLines(4 * platform::LogChannelBytes / qMax(1, length), length);
    const qint64 heapFull = heapInUse();
    // The reader goes: the lines held are lost, and the exit does not wait.
    ::close(stopped[0]);
    platform::flushLogChannel(10000);

    if (toPipe) {
        ::close(fd);
        reader.join();
    }

    std::printf("%d lines of %d bytes to a %s, logged in %.1f ms, written in %.1f ms\n", count, length,
                toPipe ? "pipe read as it comes" : "file", loggingMs, allMs);
    std::printf("writer thread: %lld wake-ups (%.4f a line), %lld preemptions, CPU %.3f us a line\n",
                end.voluntary - start.voluntary, double(end.voluntary - start.voluntary) / count,
                end.involuntary - start.involuntary, (end.cpuNs - start.cpuNs) / 1e3 / count);
    std::printf("logging thread: CPU %.3f us a line with the channel, %.3f us with the line dropped "
                "(the channel's part %.3f us)\n",
                loggedNs / 1e3, droppedNs / 1e3, (loggedNs - droppedNs) / 1e3);
    std::printf("full buffer (a stopped reader, %d lines logged): the heap holds %.1f KiB more than before the "
                "channel, its bound %d KiB\n",
                4 * platform::LogChannelBytes / qMax(1, length), (heapFull - heapBefore) / 1024.0,
                platform::LogChannelBytes / 1024);
    return 0;
}

struct Session {
    QTcpSocket socket;
    QByteArray account;
    QByteArray prompt;
    QByteArray input;
    int sent = 0;
};

QMap<QString, TaskCounts> allTasks(qint64 pid)
{
    QMap<QString, TaskCounts> tasks;
    for (const QString& tid : taskIds(pid))
        tasks.insert(tid, taskCounts(pid, tid));
    return tasks;
}

int setsBenchmark(const QStringList& args)
{
    const int sessionCount = qBound(1, args.size() > 2 ? args.at(2).toInt() : 50, 64);
    const int linesEach = args.size() > 3 ? args.at(3).toInt() : 100;
    const int count = sessionCount * linesEach;
    const benchcontroller::Run run(QByteArray("[]"), kAddress,
                                   "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('bench0', 'bench1', 1, 0), "
                                   "('bench1', 'bench1', 1, 0);");
    if (!run.isReady())
        return 1;
    const quint16 port = run.port();

    QProcess zor;
    QFile log;
    QByteArray logText;
    if (const int failed = benchcontroller::startListening(zor, run, log, logText))
        return failed;
    const qint64 pid = zor.processId();

    // The sessions log in one after another, each from an address of its
    // own (the server lets only a few connections of one address log in at
    // once), spread over two accounts (an account holds 32 sessions).
    std::vector<std::unique_ptr<Session>> sessions;
    for (int n = 0; n < sessionCount; ++n) {
        sessions.emplace_back(new Session);
        Session& session = *sessions.back();
        session.account = "bench" + QByteArray::number(n % 2);
        session.prompt = session.account + "@SSU-> ";
        session.socket.bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(n + 1)), 0);
        if (!benchcontroller::logIn(session.socket, session.input, kAddress, port, session.account, "bench1")) {
            std::fprintf(stderr, "session %d not logged in: %s\n", n, session.input.right(200).constData());
            return 1;
        }
        session.input.clear();
    }
    // Settled: the log lines of the start and the logins written.
    QThread::msleep(1000);
    const qint64 logLinesBefore = log.readAll().count('\n') + logText.count('\n');

    const QMap<QString, TaskCounts> start = allTasks(pid);
    QElapsedTimer wall;
    wall.start();
    int complete = 0;
    QByteArray other;
    int finished = 0;
    int sent = 0;
    QEventLoop loop;
    const auto sendNext = [&](Session& session) {
        if (session.sent == linesEach) {
            if (++finished == sessionCount)
                loop.quit();
            return;
        }
        ++session.sent;
        ++sent;
        session.socket.write(QString("set channelTags %1 s%2\r\n").arg(sent % 9 + 1).arg(sent).toUtf8());
    };
    for (const auto& each : sessions) {
        Session* session = each.get();
        QObject::connect(&session->socket, &QTcpSocket::readyRead, &loop, [&, session] {
            session->input += session->socket.readAll();
            const int at = session->input.indexOf(session->prompt);
            if (at < 0)
                return;
            if (session->input.left(at).contains("Command complete"))
                ++complete;
            else if (other.isEmpty())
                other = session->input.left(at);
            session->input.remove(0, at + session->prompt.size());
            sendNext(*session);
        });
        QObject::connect(&session->socket, &QTcpSocket::disconnected, &loop, [&] {
            std::fprintf(stderr, "a session was closed by the controller\n");
            loop.exit(1);
        });
    }
    for (const auto& session : sessions)
        sendNext(*session);
    QTimer::singleShot(600000, &loop, [&] { loop.exit(1); });
    if (loop.exec() != 0) {
        std::fprintf(stderr, "not every set line was answered within the bound\n");
        return 1;
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    const QMap<QString, TaskCounts> end = allTasks(pid);
    QMap<QString, QString> names;
    for (auto it = end.begin(); it != end.end(); ++it)
        names.insert(it.key(), taskName(pid, it.key()));
    QThread::msleep(1000);
    log.seek(0);
    const qint64 logLines = log.readAll().count('\n') - logLinesBefore;

    benchcontroller::stop(zor);

    qint64 wakeUps = 0;
    qint64 cpuNs = 0;
    QMultiMap<qint64, QString> byWakeUps;
    for (auto it = end.begin(); it != end.end(); ++it) {
        const TaskCounts first = start.value(it.key());
        const qint64 woke = it->voluntary - first.voluntary;
        wakeUps += woke;
        cpuNs += it->cpuNs - first.cpuNs;
        byWakeUps.insert(woke, QString("%1 (%2) %3").arg(names.value(it.key()), it.key()).arg(woke));
    }
    std::printf("%d sessions x %d set lines, each session's lines one at a time, in %.2f s (%d \"Command "
                "complete\"); %lld log lines written to a file meanwhile\n",
                sessionCount, linesEach, seconds, complete, logLines);
    std::printf("controller: %lld wake-ups (%.3f a set line), CPU %.1f us a set line\n", wakeUps,
                double(wakeUps) / count, cpuNs / 1e3 / count);
    if (!other.isEmpty())
        std::printf("an answer not \"Command complete\": \"%s\"\n", other.trimmed().left(300).constData());
    for (auto it = end.begin(); it != end.end(); ++it) {
        // A build whose writer thread has no name of its own: the thread
        // named as the program beside its main thread.
        const QString name = names.value(it.key());
        if (name == QLatin1String("logchannel")
            || (name == names.value(QString::number(pid)) && it.key() != QString::number(pid)))
            std::printf("the channel's writer thread: %lld wake-ups (%.4f a log line), CPU %.2f us a log line\n",
                        it->voluntary - start.value(it.key()).voluntary,
                        double(it->voluntary - start.value(it.key()).voluntary) / qMax<qint64>(1, logLines),
                        (it->cpuNs - start.value(it.key()).cpuNs) / 1e3 / qMax<qint64>(1, logLines));
    }
    QStringList top;
    for (auto it = byWakeUps.end(); it != byWakeUps.begin() && top.size() < 6;)
        top << (--it).value();
    std::printf("threads that woke most: %s\n", qPrintable(top.join(", ")));
    return complete == count ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == QLatin1String("lines"))
        return linesBenchmark(args);
    if (args.size() > 1 && args.at(1) == QLatin1String("sets"))
        return setsBenchmark(args);
    std::fprintf(stderr, "usage: bench_logchannel lines [count] [length] [file|pipe] | sets [sessions] [lines per session]\n");
    return 2;
}
