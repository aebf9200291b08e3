// Cost at rest: the built controller in emulator mode, in a fresh sandbox
// with the run script's card plan (the management block and the five cards
// the emulator feeds), on an address and a command port of its own, left
// alone: a warm-up of 15 seconds, then 30 seconds measured (unless an
// argument gives the measured seconds). Prints the processor time its threads
// used (the run time of /proc/<pid>/task/*/schedstat, in nanoseconds) as a
// share of one core over the measured seconds, the same over the whole run,
// and its peak resident memory (VmHWM of /proc/<pid>/status).
//
// Usage: bench_emulator [seconds]. Run it from a release build without
// sanitizers; the figures of another build say little.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>

#include "../benchcontroller.h"
#include "../procstat.h"

namespace {

constexpr int kDefaultSeconds = 30;
constexpr int kSettleSeconds = 15;
// An address of its own, so that a controller running beside it (on the
// shipped address and ports) does not stand in its way.
constexpr char kAddress[] = "127.0.0.73";

// The run script's card plan.
constexpr char kCardPlan[] = R"([{"slot":"A02","cardType":"CardInput"},{"slot":"A04","cardType":"CardGNSS"},)"
                             R"({"slot":"A06","cardType":"CardClock"},{"slot":"A10","cardType":"CardOutput"},)"
                             R"({"slot":"A14","cardType":"CardDistrib"},{"slot":"A18","cardType":"CardBM"}])";

// Nanoseconds on a processor of all the process's threads; -1 when the
// process is gone.
qint64 cpuNs(qint64 pid)
{
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return -1;
    qint64 total = 0;
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + "/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').first().toLongLong();
    }
    return total;
}

void sleepSeconds(double seconds)
{
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : kDefaultSeconds;
    const benchcontroller::Run run(QByteArray(kCardPlan), kAddress);
    if (!run.isReady())
        return 1;

    QProcess zor;
    QElapsedTimer wall;
    if (!benchcontroller::startEmulator(zor, run))
        return 1;
    wall.start();
    const qint64 pid = zor.processId();

    sleepSeconds(kSettleSeconds);
    QFile log(run.logPath());
    if (log.open(QIODevice::ReadOnly) && benchport::serverCannotListen(log.readAll())) {
        zor.kill();
        zor.waitForFinished(15000);
        return 2;
    }
    const qint64 settledNs = cpuNs(pid);
    const qint64 settledMs = wall.elapsed();
    sleepSeconds(seconds);
    const qint64 endNs = cpuNs(pid);
    const qint64 endMs = wall.elapsed();
    const qint64 peakKb = procstat::statusKb(pid, "VmHWM");

    benchcontroller::stop(zor);
    if (settledNs < 0 || endNs < 0 || peakKb < 0) {
        std::fprintf(stderr, "zor ended early (exit code %d)\n", zor.exitCode());
        return 1;
    }

    const double wholeShare = 100.0 * endNs / 1e9 / (endMs / 1000.0);
    const double restShare = 100.0 * (endNs - settledNs) / 1e9 / ((endMs - settledMs) / 1000.0);
    std::printf("emulator mode, card plan A02 A04 A06 A10 A14 A18, %d s after a warm-up of %d s\n", seconds,
                kSettleSeconds);
    std::printf("CPU, share of one core, after the warm-up: %.3f %% (%.3f s of processor time)\n", restShare,
                (endNs - settledNs) / 1e9);
    std::printf("CPU, share of one core, whole run:         %.3f %% (%.3f s of processor time)\n", wholeShare,
                endNs / 1e9);
    std::printf("peak resident memory (VmHWM):              %.1f MB\n", peakKb / 1024.0);
    return 0;
}
