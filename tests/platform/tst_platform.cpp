// The board layer: with SSU_ROOT every device, file and command stays in the
// sandbox; without it the board's own paths are named (never touched here).

#include "platform.h"
#include "sandbox.h"

#include <QSerialPort>
#include <QTest>
#include <QSignalSpy>

#include <pty.h>
#include <unistd.h>

// Calls the board layer and compares the paths, results and logged commands it gives back. The
// test of the board's own paths only compares names; the tests of sandbox paths, commands, clock
// and serial port build a Sandbox and call applyToEnvironment(), which must come before their
// platform calls. The environment and the uptime source belong to the whole process, so cleanup()
// resets them between tests.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void boardPaths();
    void sandboxPaths();
    void commandsAreLoggedNotRun();
    void clockWithFailingCommands_data();
    void clockWithFailingCommands();
    void serialDeviceOpensInSandbox();
    void uptimeSource();
};

// Qt Test calls this after each test function and each data row, even when a failed check left the
// test early. An empty source brings the built-in one back.
void TestPlatform::cleanup()
{
    qunsetenv("SSU_ROOT");
    qunsetenv("SSU_APP_DIR");
    platform::setUptimeSource({});
}

void TestPlatform::boardPaths()
{
    // This is the first test, so cleanup() has not run yet and the variables could still come from
    // the shell that started the program.
    qunsetenv("SSU_ROOT");
    qunsetenv("SSU_APP_DIR");
    QCOMPARE(platform::serialDevicePath("ttymxc1"), QString("ttymxc1"));
    QCOMPARE(platform::networkInterfacesPath(), QString("/etc/network/interfaces"));
    QCOMPARE(platform::appDir(), QCoreApplication::applicationDirPath());
}

void TestPlatform::sandboxPaths()
{
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    QCOMPARE(platform::serialDevicePath("ttymxc1"), sandbox.root() + "/dev/ttymxc1");
    QCOMPARE(platform::networkInterfacesPath(), sandbox.root() + "/etc/network/interfaces");
    QCOMPARE(platform::appDir(), sandbox.appDir());
    QCOMPARE(platform::appFile("ssu.db"), sandbox.appDir() + "/ssu.db");
}

void TestPlatform::commandsAreLoggedNotRun()
{
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    // touch would create this file if the command really ran, so its absence below shows that it
    // was only logged.
    const QString marker = sandbox.path("ran");

    QCOMPARE(platform::runShell("touch " + marker), 0);
    QCOMPARE(platform::runInitScript("S40network", "restart"), 0);
    // This one call logs two commands, so the three calls give four entries, in the order they
    // were made.
    QCOMPARE(platform::setSystemClock("2026-12-12 03:00:00"), 0);

    QVERIFY(!QFile::exists(marker));
    QCOMPARE(sandbox.commandsLog(), (QStringList {
        "touch " + marker,
        "/etc/init.d/S40network restart",
        "date -s \"2026-12-12 03:00:00\"",
        "hwclock -w -u",
    }));
}

// A sandbox can make commands fail: the hardware clock is written only from
// a system clock that was set.
void TestPlatform::clockWithFailingCommands_data()
{
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("commands");

    const QString date = "date -s \"2026-12-12 03:00:00\"";
    QTest::newRow("none fails") << QByteArray() << true << QStringList { date, "hwclock -w -u" };
    // An entry need not be the whole command: "date -s" is enough to fail the full date line.
    // hwclock is then not tried, so the expected list ends there.
    QTest::newRow("date fails") << QByteArray("date -s\n") << false << QStringList { date };
    QTest::newRow("hwclock fails") << QByteArray("hwclock\n") << false << QStringList { date, "hwclock -w -u" };
    // The blank second line must not count as an entry that fits every command.
    QTest::newRow("another command fails") << QByteArray("/etc/init.d/S60zor\n\n") << true
                                           << QStringList { date, "hwclock -w -u" };
}

void TestPlatform::clockWithFailingCommands()
{
    QFETCH(QByteArray, failing);
    QFETCH(bool, ok);
    QFETCH(QStringList, commands);

    Sandbox sandbox;
    sandbox.applyToEnvironment();
    if (!failing.isEmpty())
        QVERIFY(sandbox.writeFile("failing-commands", failing));
    QCOMPARE(platform::setSystemClock("2026-12-12 03:00:00") == 0, ok);
    // The log is read before the call below, which would add its own entry.
    QCOMPARE(sandbox.commandsLog(), commands);
    // A failing command is still one that was tried.
    QCOMPARE(platform::runShell("hwclock -r") != 0, failing.startsWith("hwclock"));
}

void TestPlatform::serialDeviceOpensInSandbox()
{
    Sandbox sandbox;
    sandbox.applyToEnvironment();
    int master = -1;
    int slave = -1;
    char name[256] = {};
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The link gives the slave side of the pseudo-terminal the board's device name, so the port
    // opens one end and the test reads the other through master.
    QVERIFY(QFile::link(QString::fromLocal8Bit(name), sandbox.path("dev/ttymxc1")));

    QSerialPort port;
    port.setPortName(platform::serialDevicePath("ttymxc1"));
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    QCOMPARE(port.write("x", 1), qint64(1));
    // write() only fills the port's buffer; without this wait the blocking read() on master could
    // hang.
    QVERIFY(port.waitForBytesWritten(1000));
    char byte = 0;
    QCOMPARE(::read(master, &byte, 1), ssize_t(1));
    QCOMPARE(byte, 'x');
    port.close();
    ::close(slave);
    ::close(master);
}

void TestPlatform::uptimeSource()
{
    const qint64 a = platform::uptimeMs();
    const qint64 b = platform::uptimeMs();
    QVERIFY(a > 0 && b >= a);
    platform::setUptimeSource([] { return qint64(12345); });
    QCOMPARE(platform::uptimeMs(), qint64(12345));
    platform::setUptimeSource({});
    QVERIFY(platform::uptimeMs() >= b);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
