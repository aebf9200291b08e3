/*
 * Records the process's Qt log messages by installing a message handler. The handler is a plain
 * function without an object, so the lines and settings live in file-wide variables guarded by one
 * mutex, as messages may come from any thread. Creating a capture starts with an empty list.
 */
#include "logcapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

namespace {
QMutex gMutex;
QStringList gLines;
bool gEcho = true;
QtMessageHandler gPrevious = nullptr;
LogCapture* gActive = nullptr;
} // namespace

LogCapture::LogCapture(bool echo)
{
    QMutexLocker lock(&gMutex);
    gLines.clear();
    gEcho = echo;
    gActive = this;
    // Installed with the mutex held, so a message from another thread waits in the handler until
    // gPrevious is set.
    gPrevious = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(gPrevious);
    QMutexLocker lock(&gMutex);
    gActive = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Chosen under the lock but called after its release, so slow output does not hold up other
    // threads.
    QtMessageHandler previous;
    {
        QMutexLocker lock(&gMutex);
        gLines << text;
        // Qt's warnings always reach stderr, where a test run may look
        // for them.
        previous = gEcho || type == QtWarningMsg || type == QtCriticalMsg ? gPrevious : nullptr;
    }
    if (previous)
        previous(type, context, text);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&gMutex);
    return gLines;
}

int LogCapture::count(const QString& text) const
{
    QMutexLocker lock(&gMutex);
    int n = 0;
    // Counts matching lines, so a text occurring twice in one line adds 1.
    for (const QString& line : qAsConst(gLines))
        n += line.contains(text) ? 1 : 0;
    return n;
}

bool LogCapture::waitFor(const QString& text, int timeoutMs) const
{
    return waitForCount(text, 1, timeoutMs);
}

bool LogCapture::waitForCount(const QString& text, int n, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Lines captured before the call count too; use clear() first to wait for new ones.
    while (count(text) < n) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void LogCapture::clear()
{
    QMutexLocker lock(&gMutex);
    gLines.clear();
}
