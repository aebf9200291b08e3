// Card event throughput: a long mix of 06h and 07h frames of one configured
// output card (alarms that start and end, events, thresholds, module and
// signal changes, now and then the block's confirmation), fed through the
// worker's dispatcher and applied to the card's list, which holds 0, 20 or
// 100 further running alarms. Prints frames per second on one core, against
// the bus's ceiling of about 11,500 eight-byte frames a second.

#include "agentconfig.h"
#include "portprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

constexpr int Slot = 11; // an output slot the emulator does not feed
constexpr double BusCeiling = 11500.0;
std::atomic<bool> started { false };

void quiet(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QLatin1String("mRequestInterval onStarted")))
        started = true;
}

QByteArray frame(int id, int type, int b6, int b7 = -1, bool active = false)
{
    QByteArray f;
    f.append(char(0x77));
    f.append(char(b7 < 0 ? 6 : 7));
    f.append(char(id));
    f.append(char(Slot | (active ? 0x80 : 0)));
    f.append(char(4)); // output card
    f.append(char(type));
    f.append(char(b6));
    if (b7 >= 0)
        f.append(char(b7));
    f.append(char(0)); // CRC, not checked on reception
    return f;
}

// One round of the mix: each condition starts and ends, each event happens.
QVector<QByteArray> mix()
{
    QVector<QByteArray> m;
    m << frame(0x06, 1, 0x01) << frame(0x06, 1, 0x02) << frame(0x07, 1, 0x04); // AFC loop faults
    m << frame(0x06, 4, 1) << frame(0x06, 4, 2) << frame(0x07, 4, 0); // synchronization AFC
    m << frame(0x06, 5, 0) << frame(0x07, 5, 0); // 500 Hz
    for (int ch = 0; ch < 4; ++ch) {
        m << frame(0x06, 6, ch, ch % 3) << frame(0x07, 6, ch, ch % 3); // thresholds
        m << frame(0x06, 7, ch) << frame(0x06, 8, ch + 1); // active and backup signal
    }
    m << frame(0x06, 2, 0, -1, true) << frame(0x06, 2, 0) << frame(0x06, 9, 0); // module, no measurements
    m << QByteArray::fromHex("7703551200"); // the block's confirmation
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    // The board layer points into the sandbox: no device, no /etc.
    qputenv("SSU_ROOT", sandbox.path().toLocal8Bit());
    qputenv("SSU_APP_DIR", sandbox.path().toLocal8Bit());
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);

    dovav::AgentConfig config;
    auto* worker = new PortProcess(QStringLiteral("ttymxc1"), &config, true, 100);
    while (!started)
        QThread::msleep(10);

    const QVector<QByteArray> round = mix();
    for (int preset : { 0, 20, 100 }) {
        double rate = 0;
        QMetaObject::invokeMethod(
            worker,
            [&] {
                worker->readCardsConfig(QStringLiteral(R"([{"slot":"A11","cardType":"CardOutput"},)"
                                                       R"({"slot":"A18","cardType":"CardBM"}])"));
                // A reset empties the list; then the further running alarms:
                // USS disqualifications on signals 0-17 and 20 on.
                worker->parseMsg(frame(0x06, 0, 0), false);
                for (int i = 0; i < preset; ++i)
                    worker->parseMsg(frame(0x06, 3, i < 18 ? i : i + 4), false);
                const int rounds = 4000;
                QElapsedTimer clock;
                clock.start();
                for (int r = 0; r < rounds; ++r) {
                    for (const QByteArray& f : round)
                        worker->parseMsg(f, false);
                }
                rate = rounds * round.size() / (clock.nsecsElapsed() / 1e9);
            },
            Qt::BlockingQueuedConnection);
        std::printf("card events, %3d alarms in the list: %.0f frames/s (%.1f x the bus's %.0f)\n", preset, rate,
                    rate / BusCeiling, BusCeiling);
    }
    delete worker;
    return 0;
}
