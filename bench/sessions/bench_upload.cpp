// Upload throughput of a TCP session: the built controller in a sandbox, a
// Security operator on 127.0.0.1 uploading a 64 MiB "ssu_rec.db". Prints
// MB/s from the size line to the "Command complete" answer, and the
// controller's resident memory when idle and at its peak.

#include "../procstat.h"
#include "e2eshelf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QFile>

#include <cstdio>

namespace {

// Has to stay a multiple of kWriteBytes: the send loop writes whole blocks, so any other size
// would send more bytes than the size line announces.
constexpr int kFileBytes = 64 * 1024 * 1024;
constexpr int kWriteBytes = 1024 * 1024;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Sandbox sandbox;
    quint16 port = 0;
    if (!e2e::prepareShelf(sandbox, R"([{"slot":"A18","cardType":"CardBM"}])", port, loopback::BenchUpload)) {
        std::fprintf(stderr, "sandbox not prepared\n");
        return 1;
    }
    ZorProcess zor(sandbox);
    OperatorClient op;
    // The order matters: connecting before "Server started!" appears could find no listener yet,
    // and || skips the later steps once one fails.
    if (!zor.start({}) || !zor.waitForLine("Server started!", 15000) || !op.connectTo(port)
        || op.readUntil("Login: ").isEmpty()) {
        std::fprintf(stderr, "controller not started\n");
        return 1;
    }
    op.sendLine("security");
    op.readUntil("Password: ");
    op.sendLine("security1");
    const QByteArray prompt = "security@SSU-> ";
    if (op.readUntil(prompt).isEmpty()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    // Two seconds of rest keep login work out of the idle memory figures.
    QThread::msleep(2000);
    op.takeAll();
    const qint64 idleKb = procstat::statusKb(zor.pid(), "VmRSS");
    // VmHWM is the highest resident size since the process started, so the peak after the upload
    // means growth only where it exceeds this value.
    const qint64 idlePeakKb = procstat::statusKb(zor.pid(), "VmHWM");

    op.sendLine("set ssuDB");
    if (op.readUntil("ZOR-003, SSU\r\n\r\n", 10000).isEmpty()) {
        std::fprintf(stderr, "no open answer\n");
        return 1;
    }
    const QByteArray block(kWriteBytes, 'D');
    QElapsedTimer clock;
    clock.start();
    op.send("File size " + QByteArray::number(kFileBytes) + "\n");
    // 64 passes of 1 MiB each, all from the same block.
    for (int sent = 0; sent < kFileBytes; sent += kWriteBytes)
        op.send(block);
    // Waiting for the prompt too means the whole answer has arrived; the limit is ten minutes.
    const QByteArray answer = op.readUntil("Command complete\r\n" + prompt, 600000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peakKb = procstat::statusKb(zor.pid(), "VmHWM");
    // A missing file gives size 0, so it fails the check below like a short one.
    const qint64 stored = QFileInfo(sandbox.appDir() + "/ssu_rec.db").size();
    if (answer.isEmpty() || stored != kFileBytes) {
        std::fprintf(stderr, "upload failed: %lld bytes stored\n", static_cast<long long>(stored));
        return 1;
    }
    // Size is in MiB but speed in decimal MB: 67108864 bytes in 2 s print as 33.6 MB/s.
    std::printf("upload of %d MiB: %.1f MB/s (%.2f s)\n", kFileBytes / (1024 * 1024), kFileBytes / seconds / 1e6,
                seconds);
    std::printf("controller resident memory: idle %lld KiB (peak before %lld KiB), peak after upload %lld KiB\n",
                static_cast<long long>(idleKb), static_cast<long long>(idlePeakKb), static_cast<long long>(peakKb));
    return 0;
}
