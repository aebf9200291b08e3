// The SIGINT/SIGTERM handler: one byte into the pipe, default action back.

#include "signal_handler.h"

#include <QTest>
#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// A null new action makes sigaction only report the current one, so the check changes nothing.
bool isDefaultAction(int sig)
{
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// Reads until nothing is left. While the write end is open this ends only if the descriptor is
// non-blocking.
int drain(int fd)
{
    char buffer[8];
    int total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        total += int(n);
    return total;
}

} // namespace

class TestSignalHandler : public QObject {
    Q_OBJECT
private slots:
    void directCall_data();
    void directCall();
    void raisedSignalQuitsThroughNotifier();
};

void TestSignalHandler::directCall_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestSignalHandler::directCall()
{
    QFETCH(int, sig);
    SignalNotifier notifier;
    QVERIFY(notifier.isValid());
    QVERIFY(notifier.install(sig));
    QVERIFY(!isDefaultAction(sig));

    // An arbitrary marker: a handler may interrupt code that is about to read errno, so it must
    // leave it unchanged.
    errno = 1234;
    signalHandler(sig);
    QCOMPARE(errno, 1234);
    QVERIFY(isDefaultAction(sig));
    // No event loop has run, so the byte is still in the pipe for this read.
    QCOMPARE(drain(notifier.readFd()), 1);
}

void TestSignalHandler::raisedSignalQuitsThroughNotifier()
{
    SignalNotifier notifier;
    QSignalSpy spy(&notifier, &SignalNotifier::signalled);
    QVERIFY(notifier.install(SIGUSR1));
    // The handler has run by the time raise returns; the byte waits until spy.wait runs the event
    // loop.
    QCOMPARE(::raise(SIGUSR1), 0);
    QVERIFY(isDefaultAction(SIGUSR1));
    QVERIFY(spy.wait(2000));
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestSignalHandler)
#include "tst_signal_handler.moc"
