/*
 * Gives a test one end of a pseudo-terminal line whose other end appears under the device path.
 * start() builds it either with a socat process that joins two terminals or, in direct mode, as
 * one terminal whose master the test keeps. Both ways leave a non-blocking descriptor in mFd,
 * which the reads and writes use and which is -1 while there is no line. stop() takes down either
 * kind, and start() calls it first, so a line can be restarted.
 */
#include "ptybus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyBus::PtyBus(const Sandbox& sandbox, const QString& device)
    : mDevicePath(sandbox.path(QStringLiteral("dev/") + device))
    , mPeerPath(sandbox.path(QStringLiteral("peer-") + device))
{
}

PtyBus::~PtyBus()
{
    stop();
}

bool PtyBus::start()
{
    stop();
    // Links left from an earlier run must go: the wait below takes their existence as the sign
    // that socat is ready, and symlink() in direct mode fails on a path already there.
    QFile::remove(mDevicePath);
    QFile::remove(mPeerPath);
    if (mDirect)
        return startDirect();
    mSocat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mSocat.start(QStringLiteral("socat"),
                 { QStringLiteral("pty,raw,echo=0,link=") + mPeerPath,
                   QStringLiteral("pty,raw,echo=0,link=") + mDevicePath });
    if (!mSocat.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(5000);
    // exists() follows a link to its target, so a link that leads nowhere does not end the wait.
    while (!(QFileInfo::exists(mDevicePath) && QFileInfo::exists(mPeerPath))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    // O_NONBLOCK lets reads and writes return at once with EAGAIN, which the methods below rely
    // on; O_NOCTTY keeps the line from becoming the process's controlling terminal.
    mFd = ::open(QFile::encodeName(mPeerPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (mFd < 0)
        return false;
    termios tio {};
    if (::tcgetattr(mFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(mFd, TCSANOW, &tio);
    }
    return true;
}

bool PtyBus::startDirect()
{
    mFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (mFd < 0)
        return false;
    const char* name = ::ptsname(mFd);
    // The device end cannot be opened until unlockpt has succeeded, so this comes before the open
    // below.
    bool linked = ::grantpt(mFd) == 0 && ::unlockpt(mFd) == 0 && name != nullptr;
    if (linked) {
        // Raw and without echo until the device's user sets it up.
        const int device = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio {};
        if (device >= 0 && ::tcgetattr(device, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(device, TCSANOW, &tio);
        }
        if (device >= 0)
            ::close(device);
        linked = ::symlink(name, QFile::encodeName(mDevicePath).constData()) == 0;
    }
    if (!linked) {
        ::close(mFd);
        mFd = -1;
    }
    return linked;
}

void PtyBus::stop()
{
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    // In direct mode no other process owns the link, so it is removed here.
    if (mDirect)
        QFile::remove(mDevicePath);
    if (mSocat.state() != QProcess::NotRunning) {
        mSocat.terminate();
        // socat gets three seconds to end by itself before it is killed.
        if (!mSocat.waitForFinished(3000)) {
            mSocat.kill();
            mSocat.waitForFinished(3000);
        }
    }
}

bool PtyBus::isRunning() const
{
    return (mDirect || mSocat.state() == QProcess::Running) && mFd >= 0;
}

bool PtyBus::write(const QByteArray& bytes)
{
    if (mFd < 0)
        return false;
    int done = 0;
    QDeadlineTimer deadline(3000);
    // The line may take only part of the bytes, so done counts what went out. A full line is tried
    // again each millisecond without serving events, and the deadline is looked at only when a try
    // writes nothing.
    while (done < bytes.size()) {
        const ssize_t n = ::write(mFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += int(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
        }
    }
    return true;
}

int PtyBus::writeSome(const QByteArray& bytes)
{
    if (mFd < 0)
        return -1;
    const ssize_t n = ::write(mFd, bytes.constData(), size_t(bytes.size()));
    if (n >= 0)
        return int(n);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

bool PtyBus::waitWritable(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (mFd >= 0 && !deadline.hasExpired()) {
        // An event handler may call stop(), so the loop tests mFd again on each round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p { mFd, POLLOUT, 0 };
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLOUT))
            return true;
    }
    return false;
}

QByteArray PtyBus::readFor(int ms)
{
    QByteArray data;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (mFd < 0)
            break;
        pollfd p { mFd, POLLIN, 0 };
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(mFd, buffer, sizeof buffer);
            if (n > 0)
                data.append(buffer, int(n));
        }
    }
    return data;
}

QByteArray PtyBus::readBytes(int n, int timeoutMs)
{
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    // Reads in slices of about 20 ms and keeps whole slices, so the result can be longer than n;
    // after a timeout it is shorter.
    while (data.size() < n && !deadline.hasExpired())
        data += readFor(20);
    return data;
}

QByteArray PtyBus::readAvailable()
{
    QByteArray data;
    while (mFd >= 0) {
        char buffer[4096];
        // An empty line gives -1 here instead of blocking, which ends the loop.
        const ssize_t n = ::read(mFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, int(n));
    }
    return data;
}
