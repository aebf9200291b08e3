// Stopping workers: a destructor never waits past its bound nor deletes a
// running thread, and a retry loop leaves at its next pause.

#include "commandsmanager.h"
#include "log.h"
#include "worker_thread.h"

#include <QTest>
#include <QSignalSpy>

#include <atomic>

namespace {

QStringList gLog;
QtMessageHandler gPrevious = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    gLog << text;
    if (gPrevious)
        gPrevious(type, context, text);
}

// Holds a worker's thread busy in one slot.
class Blocker : public QObject {
    Q_OBJECT
public slots:
    void block(int ms)
    {
        blocking = true;
        QThread::msleep(ulong(ms));
    }

public:
    std::atomic<bool> blocking { false };
};

// A worker that retries something every second from onStarted, the way the
// card bus opens its port or the TCP server its port.
class RetryWorker : public QObject {
    Q_OBJECT
public:
    RetryWorker()
    {
        mThread = new QThread;
        moveToThread(mThread);
        connect(mThread, &QThread::started, this, &RetryWorker::onStarted);
        connect(this, &RetryWorker::exit, mThread, &QThread::quit);
        mThread->start();
    }
    ~RetryWorker() override
    {
        worker::requestStop(mThread);
        emit exit();
        worker::finishThread(mThread, "RetryWorker");
    }
    std::atomic<int> attempts { 0 };
    std::atomic<bool> looping { false };
    std::atomic<bool> left { false };

signals:
    void exit();

private slots:
    void onStarted()
    {
        looping = true;
        do {
            ++attempts;
        } while (worker::pause(1000));
        left = true;
    }

private:
    QThread* mThread = nullptr;
};

} // namespace

class TestWorkerStop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { gPrevious = qInstallMessageHandler(captureLog); }
    void init() { gLog.clear(); }
    void stuckWorkerIsLeftAfterBound();
    void retryLoopEndsAtStop();
    void pauseAfterStopReturnsAtOnce();
};

void TestWorkerStop::stuckWorkerIsLeftAfterBound()
{
    auto* manager = new CommandsManager;
    QThread* thread = manager->thread();
    auto* blocker = new Blocker;
    blocker->moveToThread(thread);
    QMetaObject::invokeMethod(blocker, "block", Qt::QueuedConnection, Q_ARG(int, 8000));
    QTRY_VERIFY_WITH_TIMEOUT(blocker->blocking, 10000);

    QElapsedTimer clock;
    clock.start();
    delete manager;
    const qint64 elapsed = clock.elapsed();

    QVERIFY2(elapsed >= 4900, qPrintable(QString::number(elapsed)));
    QVERIFY(!thread->isFinished());
    QVERIFY(gLog.contains("CommandsManager destructor end"));
    QCOMPARE(gLog.filter("CommandsManager thread still running after 5 s").size(), 1);

    // The process goes on; the thread ends once the slot returns.
    QVERIFY(thread->wait(10000));
    delete blocker;
    delete thread;
}

void TestWorkerStop::retryLoopEndsAtStop()
{
    auto* retry = new RetryWorker;
    // Stopped in its second pause, once it has tried again.
    QTRY_VERIFY_WITH_TIMEOUT(retry->attempts >= 2, 15000);
    QVERIFY(retry->looping);

    QElapsedTimer clock;
    clock.start();
    delete retry;
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(gLog.filter("still running").isEmpty());
}

void TestWorkerStop::pauseAfterStopReturnsAtOnce()
{
    // Once the thread is asked to stop, pause() neither waits nor spins.
    QThread thread;
    std::atomic<int> result { -1 };
    std::atomic<qint64> waited { -1 };
    QObject context;
    context.moveToThread(&thread);
    connect(&thread, &QThread::started, &context, [&] {
        QThread::currentThread()->requestInterruption();
        QElapsedTimer clock;
        clock.start();
        result = worker::pause(1000) ? 1 : 0;
        waited = clock.elapsed();
        QThread::currentThread()->quit();
    });
    thread.start();
    QVERIFY(thread.wait(5000));
    QCOMPARE(int(result), 0);
    QVERIFY(waited < 500);
}

QTEST_GUILESS_MAIN(TestWorkerStop)
#include "tst_worker_stop.moc"
