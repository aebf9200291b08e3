#include "log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

QMutex gWriting;
int gFd = STDERR_FILENO;

// Writes all of `bytes` to `fd`: a pipe that is full (also one made
// non-blocking by the reader) is waited for, so that a line is never cut.
void writeWhole(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait { fd, POLLOUT, 0 };
            if (::poll(&wait, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        return; // the channel is gone: the line is lost, never half written
    }
}

void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString formatted = qFormatLogMessage(type, context, message);
    if (formatted.isNull())
        return;
    QByteArray line = formatted.toLocal8Bit();
    line += '\n';
    QMutexLocker lock(&gWriting);
    writeWhole(gFd, line.constData(), size_t(line.size()));
}

} // namespace

namespace platform {

void installLogChannel(int fd)
{
    {
        QMutexLocker lock(&gWriting);
        gFd = fd;
    }
    qInstallMessageHandler(&writeLine);
}

} // namespace platform
