// Emulator mode: the card bus worker with no shelf, running on its own timer
// and seen only from outside. Every tick hands the nine fixed frames to the
// dispatcher; after the first tick the emulated cards are present, and later
// ticks change nothing about which cards are there.

#include "agentconfig.h"
#include "emulator.h"
#include "gnssframes.h"
#include "logcapture.h"
#include "portprocess.h"
#include "sandbox.h"
#include "uartframe.h"

#include <QMutex>
#include <QTest>
#include <QSignalSpy>

#include <atomic>

namespace {

constexpr int FramesPerTick = 9;
constexpr int TicksWatched = 100; // ten seconds at the period of 100 ms

} // namespace

class TestEmulator : public QObject {
    Q_OBJECT
private slots:
    void frames();
    void gnssKeepAliveFrame();
    void cardsStayWhileTicking();
};

void TestEmulator::frames()
{
    const QList<QByteArray> frames = emulator::frames();
    QCOMPARE(frames.size(), FramesPerTick);
    const QList<QPair<int, int>> idAndSlot { { 0x44, 2 },  { 0x45, 2 },  { 0x44, 6 },  { 0x45, 6 }, { 0x44, 10 },
                                             { 0x45, 10 }, { 0x44, 14 }, { 0x44, 14 }, { 0x44, 4 } };
    for (int i = 0; i < frames.size(); ++i) {
        const QByteArray& f = frames.at(i);
        QCOMPARE(f.size(), 14);
        QCOMPARE(uart::checkFrame(f), int(uart::chkOk));
        QCOMPARE(qMakePair(int(quint8(f.at(2))), int(f.at(3))), idAndSlot.at(i));
        QCOMPARE(f.at(13), '\0'); // the CRC's place
    }
    QCOMPARE(frames.last().left(13), gnssframes::keepAlive(4).left(13));
}

void TestEmulator::gnssKeepAliveFrame()
{
    QCOMPARE(gnssframes::text(gnssframes::keepAlive(4)), QString("77 0C 44 04 0B 05 03 06 03 05 16 17 22 64"));
    QCOMPARE(gnssframes::text(gnssframes::stat2(5, 2, QByteArray::fromHex("0101"))),
             QString("77 06 45 05 02 01 01 7D"));
}

void TestEmulator::cardsStayWhileTicking()
{
    qRegisterMetaType<qintptr>("qintptr");
    Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    sandbox.applyToEnvironment();
    LogCapture log(false);
    dovav::AgentConfig config;

    std::atomic<int> frameCount { 0 };
    std::atomic<int> fromTick { 0 };
    QMutex firstTickGuard;
    QList<QByteArray> firstTick;
    PortProcess worker("ttymxc1", &config, true, 100);
    QMetaObject::invokeMethod(
        &worker,
        [&] {
            worker.setParseHook([&](const QByteArray& frame, bool fromEmulator) {
                if (fromEmulator)
                    ++fromTick;
                if (++frameCount <= FramesPerTick) {
                    QMutexLocker lock(&firstTickGuard);
                    firstTick << frame;
                }
            });
        },
        Qt::BlockingQueuedConnection);

    // Signals reach this thread queued, as they reach the other workers.
    QObject receiver;
    QStringList cards;
    QStringList inventory;
    connect(&worker, &PortProcess::sCardsActualChanged, &receiver,
            [&](int slot, bool in) { cards << QString("%1 %2").arg(slot).arg(in ? "in" : "out"); });
    connect(&worker, &PortProcess::sCommandResult, &receiver,
            [&](qintptr, QString, int, int, QStringList lines) { inventory = lines; });

    QTRY_VERIFY_WITH_TIMEOUT(frameCount.load() >= FramesPerTick, 30000);
    {
        QMutexLocker lock(&firstTickGuard);
        QCOMPARE(firstTick, emulator::frames());
    }
    QMetaObject::invokeMethod(
        &worker, [&] { worker.onCommand(7, "get inv", 0, 18, -1, {}); }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(!inventory.isEmpty(), 30000);
    QVERIFY2(inventory.contains("A04, CardGNSS, SN 0, SW , HW , ptpNtpHW , receiverSW 29"),
             qPrintable(inventory.join('\n')));
    QCOMPARE(inventory.last(), QString("A18, CardBM, SN 0, SW , rackSN , pb1SN , pb2SN , bmSW 1.26.05.172"));
    // Exactly the emulated slots and the management block.
    const QStringList emulated { "A02", "A04", "A06", "A10", "A14", "A18" };
    QStringList listed;
    for (const QString& line : inventory)
        listed << line.left(3);
    QCOMPARE(listed, emulated);

    // The first tick's arrivals, once per slot; none after.
    QTRY_VERIFY_WITH_TIMEOUT(cards.contains("4 in"), 30000);
    const int watchFrom = frameCount.load();
    QTRY_VERIFY_WITH_TIMEOUT(frameCount.load() >= watchFrom + TicksWatched * FramesPerTick, 120000);
    QCoreApplication::processEvents();
    // Each emulated card arrives once, in the order of its first frame.
    QCOMPARE(cards, (QStringList { "2 in", "6 in", "10 in", "14 in", "4 in" }));
    QCOMPARE(fromTick.load(), frameCount.load());
    QCOMPARE(log.count("No update card"), 0);
}

QTEST_GUILESS_MAIN(TestEmulator)
#include "tst_emulator.moc"
