// The built controller and its card bus device: retries without a device,
// opens it once it is there, stops promptly while retrying; emulator mode
// gives up at once.

#include "ptybus.h"
#include "sandbox.h"
#include "zorprocess.h"

#include <QTest>
#include <QSignalSpy>

#include <csignal>

// Checks how the controller treats its card bus device, judging it from outside by the count and
// order of its log lines and by how it exits. Each test has its own sandbox and process, declared
// in that order so that the process object is destroyed before the sandbox it refers to. The
// device is missing until a test starts a PtyBus on the sandbox, which only the first one does.
class TestCardbusOpen : public QObject {
    Q_OBJECT
private slots:
    void retriesThenOpens();
    void stopWhileRetrying();
    void emulatorGivesUpAtOnce();
};

void TestCardbusOpen::retriesThenOpens()
{
    Sandbox sandbox;
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    QVERIFY(zor.waitForLine("Can't open ttymxc1, error code 1"));
    // Two more tries, a pause of a second before each: not sooner than that
    // (a busy machine only makes them later).
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QTRY_VERIFY_WITH_TIMEOUT(zor.countLines("Can't open ttymxc1, error code 1") >= 3, 30000);
    // The first line may be seen some time after it was logged, so only the second pause surely
    // falls whole within the measured span: hence 1000 ms, not 2000.
    QVERIFY2(sinceFirst.elapsed() >= 1000, qPrintable(QString::number(sinceFirst.elapsed())));
    QCOMPARE(zor.countLines("mRequestInterval onStarted"), 0);

    PtyBus bus(sandbox);
    QVERIFY(bus.start());
    QVERIFY(zor.waitForLine("Port ttymxc1 opened!", 5000));
    QVERIFY(zor.waitForLine("mRequestInterval onStarted", 5000));
    QVERIFY(zor.indexOfLine("mRequestInterval onStarted 100") > zor.indexOfLine("Port ttymxc1 opened!"));

    QVERIFY_STOPS(zor);
}

void TestCardbusOpen::stopWhileRetrying()
{
    Sandbox sandbox;
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({}));
    // Before its handlers are in place, SIGTERM would kill the process outright, and the exit
    // status below would be CrashExit.
    QVERIFY(zor.waitForSignalHandlers());
    QVERIFY(zor.waitForLine("Can't open ttymxc1"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(zor.sendSignal(SIGTERM));
    QVERIFY(zor.waitForExit());
    qInfo() << "stopped in" << clock.elapsed() << "ms";
    QCOMPARE(zor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(zor.exitCode(), 0);
    QVERIFY(zor.indexOfLine("PortProcess destructor begin") >= 0);
    QVERIFY(zor.indexOfLine("PortProcess destructor end") > zor.indexOfLine("PortProcess destructor begin"));
    QCOMPARE(zor.countLines("still running after 5 s"), 0);
}

void TestCardbusOpen::emulatorGivesUpAtOnce()
{
    Sandbox sandbox;
    QVERIFY(sandbox.writeFile("app/ant.bin", QByteArray(438, '\x5A')));
    ZorProcess zor(sandbox);
    QVERIFY(zor.start({ "emul" }));
    QVERIFY(zor.waitForLine("mRequestInterval onStarted"));
    QVERIFY(zor.waitForLine("Antenna Output Data size"));
    // Longer than the one-second retry pause, so a second try would show up as a count of 2.
    QTest::qWait(1500);
    QTRY_COMPARE(zor.countLines("Can't open ttymxc1"), 1);
    QCOMPARE(zor.countLines("Port ttymxc1 opened!"), 0);
    QVERIFY(zor.indexOfLine("mRequestInterval onStarted 100") > zor.indexOfLine("Can't open ttymxc1"));
    QVERIFY(zor.indexOfLine("Antenna Output Data size  438") >= 0);

    QVERIFY(zor.waitForSignalHandlers());
    QVERIFY(zor.sendSignal(SIGINT));
    QVERIFY(zor.waitForExit());
    QCOMPARE(zor.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestCardbusOpen)
#include "tst_cardbus_open.moc"
