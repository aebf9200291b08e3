// The card bus worker's small slots that nothing in the system calls, on an
// emulator-mode worker: the new poll period and its two lines, a write
// command's frame alone, and the stop by port name.

#include "agentconfig.h"
#include "logcapture.h"
#include "portprocess.h"
#include "sandbox.h"

#include <QThread>
#include <QTest>
#include <QSignalSpy>

// Qt Test runs these slots in declaration order on one shared worker. Each call is posted into the
// worker's thread, blocking except for the final stop, so its log lines and frames can be checked
// as soon as it returns. The stop has to stay last: it ends the thread, and a later blocking call
// would wait forever.
class TestPortProcessSmallSlots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void setReadInterval();
    void onSetCommand_data();
    void onSetCommand();
    void onExit();

private:
    Sandbox mSandbox;
    dovav::AgentConfig mConfig;
    LogCapture* mLog = nullptr;
    PortProcess* mWorker = nullptr;
    QObject mCollector;
    QStringList mFrames; // written in the worker thread while a blocking call runs
};

void TestPortProcessSmallSlots::initTestCase()
{
    QVERIFY(mSandbox.isValid());
    mSandbox.applyToEnvironment();
    mLog = new LogCapture(false);
    mWorker = new PortProcess("ttymxc1", &mConfig, true, 100);
    QVERIFY(mLog->waitFor("mRequestInterval onStarted", 10000));
    // Direct, so a frame is in the list before the blocking call that emitted it returns. A queued
    // connection would wait for this thread's event loop, and the comparison would come too early.
    connect(mWorker, &PortProcess::slUARTwrite, &mCollector,
            [this](QByteArray frame) { mFrames << QString::fromLatin1(frame.toHex(' ').toUpper()); },
            Qt::DirectConnection);
}

void TestPortProcessSmallSlots::cleanupTestCase()
{
    // The worker goes first, so the capture still takes what its destructor logs.
    delete mWorker;
    delete mLog;
}

void TestPortProcessSmallSlots::setReadInterval()
{
    mLog->clear();
    PortProcess* w = mWorker;
    // The worker was started on ttymxc1, yet the period is expected to change under another port's
    // name too.
    QMetaObject::invokeMethod(w, [w] { w->setReadInterval("ttymxc0", 250); }, Qt::BlockingQueuedConnection);
    const QStringList lines = mLog->lines();
    const int at = lines.indexOf("PortThread readInterval:  250");
    QVERIFY2(at >= 0, qPrintable(lines.join('\n')));
    QCOMPARE(lines.value(at + 1), QString("mRequestInterval readInterval 250"));
    // Puts back the starting period for the cases that follow.
    QMetaObject::invokeMethod(w, [w] { w->setReadInterval("ttymxc1", 100); }, Qt::BlockingQueuedConnection);
}

void TestPortProcessSmallSlots::onSetCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("chan");
    QTest::addColumn<QStringList>("lArgs");
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("102") << 102 << 10 << 0 << QStringList { "SSU_L" } << QStringList { "77 05 08 0A 08 08 00" };
    // One argument carries ten values, packed two to a byte with the first in the low half: 1 and
    // 2 give 21, 9 and 10 give A9. The second byte, 08, counts the bytes after it, and 0B is slot
    // 11.
    QTest::newRow("101 list") << 101 << 11 << 0 << QStringList { "1,2,3,4,5,6,7,8,9,10" }
                              << QStringList { "77 08 09 0B 21 43 65 87 A9 00" };
    // From here on, an empty list means the command must emit no frame.
    QTest::newRow("102 refused") << 102 << 10 << 0 << QStringList { "abc" } << QStringList();
    QTest::newRow("107 channel 9") << 107 << 2 << 9 << QStringList { "1" } << QStringList();
    QTest::newRow("114") << 114 << 18 << 0 << QStringList() << QStringList();
}

void TestPortProcessSmallSlots::onSetCommand()
{
    QFETCH(int, command);
    QFETCH(int, slot);
    QFETCH(int, chan);
    QFETCH(QStringList, lArgs);
    QFETCH(QStringList, frames);
    mFrames.clear();
    PortProcess* w = mWorker;
    QMetaObject::invokeMethod(
        w, [=] { w->onSetCommand(5, command, slot, chan, lArgs); }, Qt::BlockingQueuedConnection);
    QCOMPARE(mFrames, frames);
}

// Another port without bAll leaves the worker running; with bAll it stops.
void TestPortProcessSmallSlots::onExit()
{
    QThread* thread = mWorker->thread();
    QVERIFY(thread != QThread::currentThread());
    PortProcess* w = mWorker;
    QMetaObject::invokeMethod(w, [w] { w->onExit("ttymxc0", false); }, Qt::BlockingQueuedConnection);
    QVERIFY(!mLog->contains("onExit isTransaction "));
    QVERIFY(thread->isRunning());
    // Queued, so this thread goes straight on to the wait below, which processes its events.
    QMetaObject::invokeMethod(w, [w] { w->onExit("ttymxc0", true); }, Qt::QueuedConnection);
    // exit() reaches the thread object queued, in this thread.
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 30000);
    QVERIFY(mLog->contains("onExit isTransaction "));
    QVERIFY(mLog->contains("isTransaction after delay "));
}

QTEST_GUILESS_MAIN(TestPortProcessSmallSlots)
#include "tst_portprocess_smallslots.moc"
