// Cost at rest: the built controller in emulator mode, in a fresh sandbox
// whose card plan lists the management block only, left alone for a while
// (30 seconds unless an argument gives the seconds). Prints the processor
// time it used (utime + stime of /proc/<pid>/stat) as a share of one core,
// over the whole run and over the run after its first five seconds, and its
// peak resident memory (VmHWM of /proc/<pid>/status).
//
// Usage: bench_emulator [seconds]. Run it from a release build without
// sanitizers; the figures of another build say little.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kDefaultSeconds = 30;
constexpr int kSettleSeconds = 5;

// utime + stime in clock ticks; -1 when the process is gone.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which ends at the last ")".
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the file; the list starts at field 3.
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

// VmHWM in kB; -1 when unknown.
qint64 peakRssKb(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void sleepSeconds(double seconds)
{
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(kSettleSeconds + 1, atoi(argv[1])) : kDefaultSeconds;
    if (QString(ZOR_BUILD_TYPE) != "Release")
        std::printf("note: build type \"%s\", not Release\n", ZOR_BUILD_TYPE);

    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    QProcess prepare;
    prepare.start("bash", { ZOR_SOURCE_DIR "/scripts/prepare-sandbox.sh", ZOR_BINARY_DIR, sandbox.path() });
    if (!prepare.waitForFinished(30000) || prepare.exitCode() != 0) {
        std::fprintf(stderr, "sandbox not prepared: %s\n", prepare.readAllStandardError().constData());
        return 1;
    }
    QFile plan(sandbox.path() + "/app/cardsConfig.json");
    if (!plan.open(QIODevice::WriteOnly) || plan.write(R"([{"slot":"A18","cardType":"CardBM"}])") < 0)
        return 1;
    plan.close();

    QProcess zor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SSU_ROOT", sandbox.path());
    env.insert("SSU_APP_DIR", sandbox.path() + "/app");
    zor.setProcessEnvironment(env);
    zor.setStandardOutputFile(QProcess::nullDevice());
    zor.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer wall;
    zor.start(ZOR_BINARY_DIR "/app/zor", { "emul" });
    if (!zor.waitForStarted(10000)) {
        std::fprintf(stderr, "zor did not start\n");
        return 1;
    }
    wall.start();
    const qint64 pid = zor.processId();

    sleepSeconds(kSettleSeconds);
    const qint64 settledTicks = cpuTicks(pid);
    const qint64 settledMs = wall.elapsed();
    sleepSeconds(seconds - kSettleSeconds);
    const qint64 endTicks = cpuTicks(pid);
    const qint64 endMs = wall.elapsed();
    const qint64 peakKb = peakRssKb(pid);

    zor.terminate();
    if (!zor.waitForFinished(15000))
        zor.kill();
    if (settledTicks < 0 || endTicks < 0 || peakKb < 0) {
        std::fprintf(stderr, "zor ended early (exit code %d)\n", zor.exitCode());
        return 1;
    }

    const double tick = 1.0 / sysconf(_SC_CLK_TCK);
    const double wholeShare = 100.0 * endTicks * tick / (endMs / 1000.0);
    const double restShare = 100.0 * (endTicks - settledTicks) * tick / ((endMs - settledMs) / 1000.0);
    std::printf("emulator mode, card plan A18, %d s\n", seconds);
    std::printf("CPU, share of one core, whole run:        %.2f %% (%.2f s of processor time)\n", wholeShare,
                endTicks * tick);
    std::printf("CPU, share of one core, after %d s:        %.2f %%\n", kSettleSeconds, restShare);
    std::printf("peak resident memory (VmHWM):             %.1f MB\n", peakKb / 1024.0);
    return 0;
}
