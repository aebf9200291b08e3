// The card bus worker on a pseudo-terminal bus: the write path, the fixed
// frames, reception per tick, the opening loop, the stop and the unplug.

#include "agentconfig.h"
#include "busframes.h"
#include "logcapture.h"
#include "portprocess.h"
#include "ptybus.h"
#include "sandbox.h"
#include "uartframe.h"

#include <QMutex>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Frames the dispatcher stand-in received, across threads.
struct Received {
    // The worker's hook adds frames in one thread while the test takes them in another, so both
    // methods lock this before they touch the list.
    QMutex mutex;
    QList<QByteArray> frames;
    void add(const QByteArray& f)
    {
        QMutexLocker lock(&mutex);
        frames << f;
    }
    // Copying and clearing happen under one lock; a frame added between the two steps would
    // otherwise be lost. Each frame is handed out once, so callers have to collect the results
    // themselves.
    QList<QByteArray> take()
    {
        QMutexLocker lock(&mutex);
        QList<QByteArray> out = frames;
        frames.clear();
        return out;
    }
};

// Runs f in the worker's thread and returns when it is done. That makes it safe for f to use the
// caller's locals by reference and to touch worker members without a lock. Calling it from the
// worker's own thread would deadlock.
template <typename F>
void inWorker(PortProcess* worker, F&& f)
{
    QMetaObject::invokeMethod(worker, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// The slot is found by name at run time, so renaming onUARTwrite breaks this without a compile
// error. The call returns after the slot has finished.
void write(PortProcess* worker, const QByteArray& frame)
{
    QMetaObject::invokeMethod(worker, "onUARTwrite", Qt::BlockingQueuedConnection, Q_ARG(QByteArray, frame));
}

QString hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

} // namespace

class TestPortProcessBus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs the slots in the order they are declared. The tests down to
    // measResetToOutputCards share mWorker, and this one comes first because it expects every slot
    // but the block's to be empty; the last of them puts cards into the model.
    void managementBlockPresentAtStart();
    void writes_data();
    void writes();
    void queuedFramesKeepTheirOrder();
    void fixedFramesOnTheBus();
    void receptionPerTick_data();
    void receptionPerTick();
    void measResetToOutputCards();

    // From here on each test has its own sandbox and worker, and at its end makes mSandbox the
    // environment again.
    void emulatorWritesNothing();
    void noDeviceEveryFrameFails();
    void openLoopWaitsForDevice();
    void stopWhileRetrying();
    void frameQueuedInPauseOpensPort();
    void unplugClosesOnceThenReopens();

private:
    // A worker started on the fixture bus, in normal mode.
    PortProcess* startWorker(bool emulator);

    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    PtyBus* mBus = nullptr;
    PortProcess* mWorker = nullptr;
    LogCapture* mLog = nullptr;
    Received mReceived;
};

// The order matters: the environment is set before the bus and the worker are created, and the log
// is captured before the worker starts, because startWorker() waits for a log line. The parse hook
// is set in the worker's thread, so it cannot change while a frame is being handled there.
void TestPortProcessBus::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture;
    mBus = new PtyBus(mSandbox);
    QVERIFY(mBus->start());
    mWorker = startWorker(false);
    QVERIFY(mWorker);
    inWorker(mWorker, [this] { mWorker->setParseHook([this](const QByteArray& f, bool) { mReceived.add(f); }); });
}

void TestPortProcessBus::cleanupTestCase()
{
    // The worker goes first, while the bus it uses and the log capture still exist. If the setup
    // stopped early, the pointers are null and delete does nothing.
    delete mWorker;
    delete mBus;
    delete mLog;
}

// Returns a worker whose port is open and whose polling has started, or null if that takes more
// than 5 seconds. The caller owns the worker.
PortProcess* TestPortProcessBus::startWorker(bool emulator)
{
    // An earlier worker's start line would otherwise end the wait below at once.
    mLog->clear();
    auto* worker = new PortProcess("ttymxc1", &mConfig, emulator, 100);
    if (!mLog->waitFor("mRequestInterval onStarted", 5000)) {
        delete worker;
        return nullptr;
    }
    return worker;
}

void TestPortProcessBus::managementBlockPresentAtStart()
{
    QVector<Card> cards;
    // The vector is copied in the worker's thread, so the checks below work on a snapshot that
    // polling cannot change.
    inWorker(mWorker, [&] { cards = mWorker->vectCards; });
    QCOMPARE(cards.size(), 19);
    QVERIFY(cards.at(18).present);
    QCOMPARE(cards.at(18).type, 5);
    QCOMPARE(cards.at(18).slot, 18);
    QCOMPARE(cards.at(18).address, QString("A18"));
    // An unused slot keeps slot number -1 and type 0, so code that goes through the cards has to
    // look at present before it uses the number.
    for (int slot = 0; slot < 18; ++slot) {
        QVERIFY(!cards.at(slot).present);
        QCOMPARE(cards.at(slot).type, 0);
        QCOMPARE(cards.at(slot).slot, -1);
    }
}

void TestPortProcessBus::writes_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("logged");
    QTest::newRow("start frame") << QByteArray::fromHex("7703117F00") << QByteArray::fromHex("7703117FD5") << false;
    // The check byte replaces the last byte and is not appended. Without a spare byte at the end
    // the 12h is lost and DAh takes its place; the same command with a trailing 00 goes out as 77
    // 03 5D 12 76.
    QTest::newRow("no placeholder") << QByteArray::fromHex("77035D12") << QByteArray::fromHex("77035DDA") << false;
    // The check byte happens to equal the start byte 77h and must still go out as it is. Of these
    // three frames only the 08h one is logged.
    QTest::newRow("08h with crc 77") << QByteArray::fromHex("7705080F100A00")
                                     << QByteArray::fromHex("7705080F100A77") << true;
}

void TestPortProcessBus::writes()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, wire);
    QFETCH(bool, logged);
    // Empties the bus first, so that bytes sent earlier are not taken for the answer.
    mBus->readFor(50);
    mLog->clear();
    write(mWorker, frame);
    QCOMPARE(hex(mBus->readBytes(wire.size())), hex(wire));
    QCOMPARE(mLog->count("Set Command "), logged ? 1 : 0);
    if (logged) {
        QVERIFY(mLog->contains("Set Command  " + hex(wire)));
        QVERIFY(mLog->contains("Bytes written  7"));
    } else {
        QCOMPARE(mLog->count("Bytes written"), 0);
    }
}

// Frames another worker sends one right after the other reach the bus in
// that order, although each arrives while the write before it pauses. They
// come while the worker is in a pause of its own, as in a polling tick.
void TestPortProcessBus::queuedFramesKeepTheirOrder()
{
    mBus->readFor(50);
    BusFrames frames(*mBus);
    // Queued, not blocking: the test has to go on at once and post its four frames while the 200
    // ms pause lasts.
    QMetaObject::invokeMethod(mWorker, [this] { mWorker->delay(200); }, Qt::QueuedConnection);
    QStringList wire;
    for (int i = 1; i <= 4; ++i) {
        QByteArray f = QByteArray::fromHex("7705080A040000");
        // The sixth byte numbers the frames 1 to 4, which makes their order visible on the bus.
        f[5] = char(i);
        wire << hex(uart::withCrc(f));
        QMetaObject::invokeMethod(mWorker, "onUARTwrite", Qt::QueuedConnection, Q_ARG(QByteArray, f));
    }
    QStringList got;
    // Up to 100 reads of 50 ms, about 5 seconds. The prefix test skips the polling frames, which
    // may come in between.
    for (int i = 0; i < 100 && got.size() < wire.size(); ++i) {
        for (const QString& f : frames.readFor(50)) {
            if (f.startsWith("77 05 08 0A 04"))
                got << f;
        }
    }
    QCOMPARE(got, wire);
}

void TestPortProcessBus::fixedFramesOnTheBus()
{
    // No polling pass may put its own frames between these.
    inWorker(mWorker, [this] { mWorker->mRequestTimer->stop(); });
    // Stopping the timer prevents a new pass but does not end one that is under way. Calls are
    // served during the pauses of such a pass, so the flag has to be asked for until it is false.
    const auto ticking = [this] {
        bool busy = true;
        inWorker(mWorker, [&] { busy = mWorker->bInTick; });
        return busy;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!ticking(), 15000);
    mBus->readFor(100);
    inWorker(mWorker, [this] { mWorker->sendGetNetConfig(4, 1, 15, 2); });
    QCOMPARE(hex(mBus->readBytes(8)), QString("77 06 08 04 30 F1 22 9D"));

    // Neither call may write anything: the first has 2 as its second argument, the other names
    // slot 19, while the last slot is 18.
    inWorker(mWorker, [this] {
        mWorker->sendGetNetConfig(4, 2, 0, 0);
        mWorker->sendGetNetConfig(19, 0, 0, 0);
    });
    QCOMPARE(hex(mBus->readFor(100)), QString());

    // A nonzero entry sets the bit of its index, whatever its size: entries 1 and 3 give 02h + 08h
    // = 0Ah, the fifth byte on the bus.
    inWorker(mWorker, [this] {
        mWorker->lAlarmsAll = { 0, 3, 0, 1 };
        mWorker->sendLedByte();
    });
    QCOMPARE(hex(mBus->readBytes(6)), QString("77 04 79 12 0A F9"));

    // A payload of 125 bytes is too long for a frame, and the command is dropped as a whole
    // instead of being cut.
    inWorker(mWorker, [this] { mWorker->sendCmd(3, 0x56, QByteArray(125, 'x')); });
    QCOMPARE(hex(mBus->readFor(100)), QString());
    // The next tests use the same worker and need its timer running.
    inWorker(mWorker, [this] { mWorker->mRequestTimer->start(); });
}

void TestPortProcessBus::receptionPerTick_data()
{
    QTest::addColumn<QStringList>("writes"); // one write per tick
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<bool>("wrong");
    // The length byte 03 announces five bytes in all. The four that came first have to be kept
    // until the next write brings the last.
    QTest::newRow("split across two writes") << QStringList { "77033F05", "00" } << QStringList { "77033F0500" }
                                             << false;
    QTest::newRow("two frames in one write") << QStringList { "77033F050077033F0600" }
                                             << QStringList { "77033F0500", "77033F0600" } << false;
    // The length 05 makes this one frame of seven bytes, so the 77 inside it must not start a new
    // one.
    QTest::newRow("77 inside payload") << QStringList { "770545027701C3" } << QStringList { "770545027701C3" }
                                       << false;
    // Six bytes where the length announces five: nothing is delivered, not even the part that
    // would fit, and one complaint is logged.
    QTest::newRow("lone frame one byte over") << QStringList { "77033F050000" } << QStringList {} << true;
    // The bytes 01 02 before the first 77 are skipped without a complaint, and both frames behind
    // them arrive.
    QTest::newRow("noise in front") << QStringList { "010277033F050077033F0600" }
                                    << QStringList { "77033F0500", "77033F0600" } << false;
}

void TestPortProcessBus::receptionPerTick()
{
    QFETCH(QStringList, writes);
    QFETCH(QStringList, frames);
    QFETCH(bool, wrong);
    // Frames left over from the row before would be counted for this one.
    mReceived.take();
    mLog->clear();
    for (const QString& w : writes) {
        QVERIFY(mBus->write(QByteArray::fromHex(w.toLatin1())));
        // Gives the worker time to read one write before the next arrives; together they would not
        // test a split.
        QTest::qWait(250);
    }
    QStringList want;
    for (const QString& f : frames)
        want << f.toUpper();
    QStringList got;
    // Called again and again by the waiting macro below. Received gives a frame out once, so the
    // lambda adds to got instead of replacing it.
    const auto takeReceived = [this, &got] {
        for (const QByteArray& f : mReceived.take())
            got << QString::fromLatin1(f.toHex().toUpper());
        return got.size();
    };
    // The frames, or the complaint, once the ticks have read the bytes;
    // then no more.
    if (wrong)
        QVERIFY(mLog->waitFor("Wrong message", 10000));
    // With no frame wanted this holds at once, which is why the wrong case waits for its log line
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(takeReceived() >= want.size(), 10000);
    // Time for a surplus frame to show up; the comparison below would then fail.
    QTest::qWait(150);
    takeReceived();
    QCOMPARE(got, want);
    QCOMPARE(mLog->count("Wrong message"), wrong ? 1 : 0);
}

// Output cards in slots 10 (active) and 11 (passive) and a distribution card in slot 14 report
// themselves on the bus: the measurement reset goes to both output cards, in slot order, and
// to nothing else.
void TestPortProcessBus::measResetToOutputCards()
{
    inWorker(mWorker, [this] { mWorker->initCardModel(); });
    // Slots 0Ah, 0Bh and 0Eh. The first two frames differ in the first data byte, 11h against 10h:
    // its lowest bit makes the card active. fromHex skips the space in the text.
    for (const char* frame : { "770C440A0011034040151617 22E2", "770C440B0010034040151617 2299",
                               "770C440E0005034004051617 221E" })
        QVERIFY(mBus->write(QByteArray::fromHex(frame)));
    const auto cards = [this] {
        QStringList out;
        inWorker(mWorker, [&] {
            // Read as const, so that the loop does not detach the vector and copy the cards.
            for (const Card& card : qAsConst(mWorker->vectCards)) {
                if (card.present)
                    out << QString("%1:%2:%3").arg(card.slot).arg(card.type).arg(card.outputPart.getMode() ? "a" : "p");
            }
        });
        return out.join(' ');
    };
    QTRY_COMPARE_WITH_TIMEOUT(cards(), QString("10:3:a 11:3:p 14:8:a 18:5:a"), 15000);

    // The tick stops, and a pass that is under way ends, so that only the reset reaches the bus.
    inWorker(mWorker, [this] { mWorker->mRequestTimer->stop(); });
    const auto ticking = [this] {
        bool busy = true;
        inWorker(mWorker, [&] { busy = mWorker->bInTick; });
        return busy;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!ticking(), 15000);
    mBus->readFor(100);

    // Two frames of seven bytes make the 14 expected. They differ in the slot, 0Ah and 0Bh, and so
    // in the check byte; the argument 3 is the byte before it. Slot 0Eh, the distribution card,
    // gets none.
    inWorker(mWorker, [this] { mWorker->onMeasReset(3); });
    QCOMPARE(hex(mBus->readBytes(14, 5000)), QString("77 05 08 0A 10 03 88 77 05 08 0B 10 03 E3"));
    QCOMPARE(hex(mBus->readFor(200)), QString());
    inWorker(mWorker, [this] { mWorker->mRequestTimer->start(); });
}

void TestPortProcessBus::emulatorWritesNothing()
{
    // Emulator mode opens a device that is there but writes nothing to it.
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    // startWorker() succeeding shows that the port was opened and polling started in emulator mode
    // too.
    PortProcess* worker = startWorker(true);
    QVERIFY(worker);
    QSignalSpy errors(worker, &PortProcess::error);
    write(worker, QByteArray::fromHex("7705080F100A00"));
    inWorker(worker, [worker] { worker->sendStartCmd(); });
    QCOMPARE(hex(bus.readFor(200)), QString());
    QCOMPARE(mLog->count("Set Command"), 0);
    // Deleted before the errors are counted, so that none can be added afterwards.
    delete worker;
    QCOMPARE(errors.count(), 0);
    mSandbox.applyToEnvironment();
}

void TestPortProcessBus::noDeviceEveryFrameFails()
{
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    mLog->clear();
    // Made directly and not by startWorker(), which would wait for a start that cannot come
    // without a device.
    auto* worker = new PortProcess("ttymxc1", &mConfig, false, 100);
    QVERIFY(mLog->waitFor("Can't open ttymxc1, error code 1"));
    QStringList texts;
    QObject receiver;
    // The queued connection runs the lambda in the test's thread, where texts lives, so no lock is
    // needed. The events are delivered while QTRY_VERIFY waits.
    connect(worker, &PortProcess::error, &receiver, [&](const QString& port, const QString& text) {
        QCOMPARE(port, QString("ttymxc1"));
        texts << text;
    }, Qt::QueuedConnection);
    for (int i = 0; i < 3; ++i)
        write(worker, QByteArray::fromHex("7703117F00"));
    // At least three, one for each frame; more are allowed, and each must carry the same text.
    QTRY_VERIFY(texts.size() >= 3);
    for (const QString& t : texts)
        QCOMPARE(t, QString("Can't open ttymxc1, error code 1"));
    QCOMPARE(mLog->count("mRequestInterval onStarted"), 0);
    delete worker;
    mSandbox.applyToEnvironment();
}

void TestPortProcessBus::openLoopWaitsForDevice()
{
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    mLog->clear();
    auto* worker = new PortProcess("ttymxc1", &mConfig, false, 100);
    // The second failure shows that the loop tries again by itself, without a frame to write.
    QVERIFY(mLog->waitForCount("Can't open ttymxc1, error code 1", 2, 5000));
    QCOMPARE(mLog->count("mRequestInterval onStarted"), 0);
    QCOMPARE(mLog->count("Port ttymxc1 opened!"), 0);

    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    QVERIFY(mLog->waitFor("Port ttymxc1 opened!", 5000));
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 5000));
    QVERIFY(mLog->contains("mRequestInterval onStarted 100"));
    const QStringList lines = mLog->lines();
    // Polling may start only after the port is open, so the order of the two lines counts.
    QVERIFY(lines.indexOf("Port ttymxc1 opened!") < lines.indexOf("mRequestInterval onStarted 100"));
    delete worker;
    mSandbox.applyToEnvironment();
}

void TestPortProcessBus::stopWhileRetrying()
{
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    mLog->clear();
    auto* worker = new PortProcess("ttymxc1", &mConfig, false, 100);
    QVERIFY(mLog->waitForCount("Can't open ttymxc1", 1));
    QElapsedTimer clock;
    clock.start();
    delete worker;
    // The time is printed for information only. What the test demands is that the destructor had
    // finished and that no thread was reported as still running.
    qInfo() << "stopped while retrying in" << clock.elapsed() << "ms";
    QVERIFY(mLog->contains("PortProcess destructor end"));
    QCOMPARE(mLog->count("still running"), 0);
    mSandbox.applyToEnvironment();
}

void TestPortProcessBus::frameQueuedInPauseOpensPort()
{
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    mLog->clear();
    auto* worker = new PortProcess("ttymxc1", &mConfig, false, 100);
    QVERIFY(mLog->waitFor("Can't open ttymxc1"));
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    // Counted once the device is there. An equal count at the end shows that the write opened the
    // port at its first attempt.
    const int failures = mLog->count("Can't open ttymxc1");
    write(worker, QByteArray::fromHex("77035D1200"));
    QCOMPARE(hex(bus.readBytes(5)), QString("77 03 5D 12 76"));
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 5000));
    QCOMPARE(mLog->count("Can't open ttymxc1"), failures);

    // Reception runs from then on.
    Received received;
    // The hook refers to the local received, so the worker has to be deleted before this function
    // ends.
    inWorker(worker, [&] { worker->setParseHook([&](const QByteArray& f, bool) { received.add(f); }); });
    QVERIFY(bus.write(QByteArray::fromHex("77033F0500")));
    QList<QByteArray> got;
    // The condition is evaluated repeatedly and collects frames each time. The wait after it
    // catches a frame that is delivered twice.
    QTRY_VERIFY((got += received.take()).size() >= 1);
    QTest::qWait(200);
    got += received.take();
    QCOMPARE(got, QList<QByteArray> { QByteArray::fromHex("77033F0500") });
    delete worker;
    mSandbox.applyToEnvironment();
}

void TestPortProcessBus::unplugClosesOnceThenReopens()
{
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    PortProcess* worker = startWorker(false);
    QVERIFY(worker);
    // The polling tick's own requests (each second) would open the port
    // again as well, and go out before a frame the test writes meanwhile:
    // only the test's frames reopen it here.
    inWorker(worker, [worker] { worker->mRequestTimer->stop(); });
    // Getting this frame through proves that the line works before it is cut.
    write(worker, QByteArray::fromHex("7703117F00"));
    QCOMPARE(bus.readBytes(5, 30000).size(), 5);

    bus.stop();
    QVERIFY(mLog->waitFor("Port ttymxc1 closed", 30000));

    QVERIFY(bus.start());
    // With the timer stopped, it is this write that has to open the port again on the new device.
    write(worker, QByteArray::fromHex("77035D1200"));
    QCOMPARE(hex(bus.readBytes(5, 30000)), QString("77 03 5D 12 76"));
    // The errors of the line while it was gone, all served before the frame
    // was written, closed the port once.
    QCOMPARE(mLog->count("Port ttymxc1 closed"), 1);
    delete worker;
    mSandbox.applyToEnvironment();
}

QTEST_GUILESS_MAIN(TestPortProcessBus)
#include "tst_portprocess_bus.moc"
