// Database download over loopback: the built controller in emulator mode, in
// a fresh sandbox whose "ssu.db" is grown to 64 MiB (or the MiB an argument
// gives) with log rows, and one Security operator who sends "get ssuDB" and
// reads as fast as it can. Prints the time to make the snapshot (the
// controller's own figure, and from the request to the size line), the
// sending rate from the size line to the hash, whether the MD5 matched, and
// the controller's resident memory: at rest before the request, and its peak
// (VmHWM of /proc/<pid>/status) before and after the download.
//
// Usage: bench_download [MiB]. Run it from a release build without
// sanitizers; the figures of another build say little.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

#include "../benchcontroller.h"
#include "../procstat.h"

namespace {

constexpr int kDefaultMiB = 64;
// An address of its own, so that a controller running beside it (on the
// shipped address and ports) does not stand in its way.
constexpr char kAddress[] = "127.0.0.74";
constexpr qint64 MiB = 1048576;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 targetMiB = argc > 1 ? qMax(1, atoi(argv[1])) : kDefaultMiB;
    // The address and command port, and log rows of about 1 kB until the
    // file is big enough.
    const benchcontroller::Run run(QByteArray(R"([{"slot":"A18","cardType":"CardBM"}])"), kAddress);
    if (!run.isReady())
        return 1;
    const quint16 port = run.port();
    const QString db = run.databasePath();
    bool ok = true;
    while (ok && QFileInfo(db).size() < targetMiB * MiB) {
        const qint64 missing = targetMiB * MiB - QFileInfo(db).size();
        const qint64 rows = qMax<qint64>(1000, missing / 1000 + 1);
        benchcontroller::sqlite(
            db,
            QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                    "INSERT INTO EventLog SELECT 1000 + x, 1000 + x, 3, 1, 999, -1, hex(randomblob(480)) FROM n;")
                .arg(rows),
            &ok);
    }
    if (!ok) {
        std::fprintf(stderr, "database not grown\n");
        return 1;
    }
    const qint64 dbSize = QFileInfo(db).size();

    QProcess zor;
    QFile logFile;
    QByteArray log;
    if (const int failed = benchcontroller::startListening(zor, run, logFile, log))
        return failed;
    const qint64 pid = zor.processId();

    QTcpSocket socket;
    QByteArray input;
    const QByteArray prompt = "security@SSU-> ";
    if (!benchcontroller::logIn(socket, input, kAddress, port, "security", "security1")) {
        std::fprintf(stderr, "no login\n");
        return 1;
    }
    // At rest for a moment.
    QThread::msleep(3000);
    const qint64 idleKb = procstat::statusKb(pid, "VmRSS");
    const qint64 peakBeforeKb = procstat::statusKb(pid, "VmHWM");

    input.clear();
    QElapsedTimer request;
    request.start();
    socket.write("get ssuDB\r\n");
    qint64 size = -1;
    qint64 firstByteMs = -1;
    QElapsedTimer sending;
    QCryptographicHash md5(QCryptographicHash::Md5);
    qint64 got = 0;
    QByteArray hash;
    while (socket.state() == QAbstractSocket::ConnectedState && request.elapsed() < 600000) {
        if (!socket.waitForReadyRead(1000))
            continue;
        input += socket.readAll();
        if (size < 0) {
            const int at = input.indexOf("File size ");
            const int end = at < 0 ? -1 : input.indexOf("\r\n", at);
            if (end < 0)
                continue;
            firstByteMs = request.elapsed();
            sending.start();
            size = input.mid(at + 10, end - at - 10).toLongLong();
            input.remove(0, end + 2);
        }
        if (got < size) {
            const int take = int(qMin<qint64>(size - got, input.size()));
            md5.addData(input.constData(), take);
            got += take;
            input.remove(0, take);
        }
        if (got == size && input.contains(prompt)) {
            hash = input.mid(10, 32);
            break;
        }
    }
    const qint64 sendMs = sending.isValid() ? sending.elapsed() : -1;
    const qint64 peakAfterKb = procstat::statusKb(pid, "VmHWM");
    const QRegularExpression snapshotLine("DB snapshot made in (\\d+) ms");
    QElapsedTimer logWait;
    logWait.start();
    while (!snapshotLine.match(QString::fromUtf8(log)).hasMatch() && logWait.elapsed() < 5000) {
        QThread::msleep(50);
        log += logFile.readAll();
    }
    const QRegularExpressionMatch made = snapshotLine.match(QString::fromUtf8(log));

    benchcontroller::stop(zor);
    if (size < 0 || got != size || sendMs <= 0) {
        std::fprintf(stderr, "download incomplete: %lld of %lld bytes\n", got, size);
        return 1;
    }

    std::printf("database download over loopback, emulator mode\n");
    std::printf("database size:                            %.1f MiB (%lld bytes sent)\n", dbSize / double(MiB),
                size);
    std::printf("snapshot, as the controller timed it:     %s ms\n",
                made.hasMatch() ? qPrintable(made.captured(1)) : "?");
    std::printf("request to size line (snapshot included): %lld ms\n", firstByteMs);
    std::printf("sending, size line to hash:               %lld ms, %.1f MB/s\n", sendMs,
                size / 1e6 / (sendMs / 1000.0));
    std::printf("MD5 matches:                              %s\n", hash == md5.result().toHex() ? "yes" : "NO");
    std::printf("resident memory at rest (VmRSS):          %.1f MiB\n", idleKb / 1024.0);
    std::printf("peak resident memory before (VmHWM):      %.1f MiB\n", peakBeforeKb / 1024.0);
    std::printf("peak resident memory after (VmHWM):       %.1f MiB (%.1f MiB above rest)\n", peakAfterKb / 1024.0,
                (peakAfterKb - idleKb) / 1024.0);
    return 0;
}
