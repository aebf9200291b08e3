/*
 * Stops threads by request: requestStop sets QThread's interruption flag, and code inside the
 * thread notices it through stopRequested or a false return from pause. finishThread waits in
 * local event loops, so the calling thread keeps serving its events meanwhile.
 */
#include "worker_thread.h"
#include "log.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace worker {

bool stopRequested()
{
    QThread* current = QThread::currentThread();
    return current && current->isInterruptionRequested();
}

bool pause(int ms)
{
    if (stopRequested())
        return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !stopRequested();
}

void requestStop(QThread* thread)
{
    if (thread)
        thread->requestInterruption();
}

bool waitFinished(QThread* thread, int boundMs)
{
    if (!thread)
        return true;
    QElapsedTimer clock;
    clock.start();
    while (!thread->isFinished()) {
        // Reached only while the thread still runs, so a bound of 0 gives one check without any
        // wait.
        if (clock.elapsed() > boundMs - 1)
            return false;
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void finishThread(QThread*& thread, const char* owner)
{
    if (!thread)
        return;
    if (waitFinished(thread)) {
        delete thread;
    } else {
        zlog() << owner << "thread still running after 5 s, left alone";
        QObject::disconnect(thread, &QThread::finished, nullptr, nullptr);
    }
    thread = nullptr;
}

} // namespace worker
