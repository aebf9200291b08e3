// The built controller in a sandbox: arguments, emulator rule, the orderly
// stop on SIGINT and SIGTERM.

#include "sandbox.h"
#include "zorprocess.h"

#include <QTest>
#include <QSignalSpy>

#include <csignal>

// Each data row runs the controller once in a sandbox of its own: start it, wait until it is up,
// send one signal, wait for its end. Only then is the log judged, from the exit status through the
// listed arguments and the emulator line to the order of the start and stop lines.
class TestStartStop : public QObject {
    Q_OBJECT
private slots:
    void startAndStop_data();
    void startAndStop();
};

void TestStartStop::startAndStop_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("emulator");
    QTest::addColumn<int>("signal");

    // The rows expect emulator mode when the first argument begins with "emul" in lower case:
    // "emul1" counts, while "Emul", "xemul" and an "emul" in second place do not.
    QTest::newRow("emul, SIGTERM") << QStringList { "emul" } << true << SIGTERM;
    QTest::newRow("emulator, SIGINT") << QStringList { "emulator" } << true << SIGINT;
    QTest::newRow("emul1") << QStringList { "emul1" } << true << SIGTERM;
    QTest::newRow("Emul") << QStringList { "Emul" } << false << SIGTERM;
    QTest::newRow("EMUL") << QStringList { "EMUL" } << false << SIGINT;
    QTest::newRow("xemul") << QStringList { "xemul" } << false << SIGTERM;
    QTest::newRow("x emul") << QStringList { "x", "emul" } << false << SIGTERM;
    QTest::newRow("no argument") << QStringList {} << false << SIGINT;
}

void TestStartStop::startAndStop()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, emulator);
    QFETCH(int, signal);

    Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    ZorProcess zor(sandbox);
    QVERIFY(zor.start(arguments));
    QVERIFY2(zor.waitForLine("ThreadManager constructor end"), qPrintable(zor.lines().join('\n')));
    // A signal that came before its handler was installed would kill the process by default, and
    // the exit status below would not be NormalExit.
    QVERIFY(zor.waitForSignalHandlers());
    QVERIFY(zor.sendSignal(signal));
    QVERIFY(zor.waitForExit());

    const QStringList log = zor.lines();
    const QString text = log.join('\n');
    QCOMPARE(zor.exitStatus(), QProcess::NormalExit);
    QVERIFY2(zor.exitCode() == 0, qPrintable(text));
    // The undefined behaviour sanitizer can report an error and let the program go on to exit with
    // 0, so the text is searched too.
    QVERIFY2(!text.contains("LeakSanitizer") && !text.contains("runtime error"), qPrintable(text));

    // Arguments: the count, then one line per argument, program path first.
    const int first = zor.indexOfLine("console arguments: ");
    QVERIFY(first >= 0);
    const QString countLine = log.value(first + 1);
    QVERIFY(countLine.startsWith("args count:"));
    // The program path counts as well: "x emul" must give 3.
    QCOMPARE(countLine.mid(QString("args count:").size()).split(' ', Qt::SkipEmptyParts).value(0),
             QString::number(arguments.size() + 1));
    QVERIFY(log.value(first + 2).contains(ZorProcess::binaryPath()));
    // With "x emul", "x" is expected at first + 3 and "emul" at first + 4.
    for (int i = 0; i < arguments.size(); ++i)
        QCOMPARE(log.value(first + 3 + i), arguments.at(i));

    QTRY_COMPARE(zor.countLines("Emulator Mode ON!!!!"), emulator ? 1 : 0);

    // Start and stop in their fixed order.
    const QStringList order {
        "ThreadManager constructor begin",
        "ThreadManager constructor end",
        "ThreadManager destructor begin",
        "TCPprocess destructor begin",
        "CDatabase destructor begin",
        "PortProcess destructor begin",
        "ConsoleProcess destructor begin",
        "ConsoleProcess destructor begin",
        "CommandsManager destructor begin",
        "ThreadManager destructor end",
    };
    int at = first;
    for (const QString& step : order) {
        // Searching from at + 1 makes the repeated ConsoleProcess step need a second line of its
        // own; other lines may stand between steps.
        const int next = zor.indexOfLine(step, at + 1);
        QVERIFY2(next > at, qPrintable(step + "\n" + text));
        at = next;
    }
    QCOMPARE(zor.countLines("still running after 5 s"), 0);
}

QTEST_GUILESS_MAIN(TestStartStop)
#include "tst_startstop.moc"
