/*
 * Turns a POSIX signal into a Qt signal by way of a pipe. The handler writes to the descriptor in
 * gWriteFd, and the event loop then runs onReadable(), which emits signalled(). install()
 * registers a handler only if the constructor could make the pipe.
 */
#include "signal_handler.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int gWriteFd = -1;
}

extern "C" void signalHandler(int sig)
{
    const int savedErrno = errno;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    if (gWriteFd >= 0) {
        const char byte = 1;
        ssize_t rc;
        do {
            rc = ::write(gWriteFd, &byte, 1);
        } while (rc < 0 && errno == EINTR);
    }
    errno = savedErrno;
}

SignalNotifier::SignalNotifier(QObject* parent)
    : QObject(parent)
{
    int fds[2];
    // Non-blocking, so a full pipe cannot hang the handler, and the read loop in onReadable() ends
    // once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    mReadFd = fds[0];
    // The write end an earlier notifier left open is closed here.
    if (gWriteFd >= 0)
        ::close(gWriteFd);
    gWriteFd = fds[1];
    mNotifier = new QSocketNotifier(mReadFd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &SignalNotifier::onReadable);
}

SignalNotifier::~SignalNotifier()
{
    // Goes before the close, so that it does not watch a closed descriptor.
    delete mNotifier;
    if (mReadFd >= 0)
        ::close(mReadFd);
    // The write end stays open: a late signal must not write into a reused
    // descriptor.
}

bool SignalNotifier::install(int sig)
{
    if (!isValid())
        return false;
    struct sigaction action {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(sig, &action, nullptr) == 0;
}

void SignalNotifier::onReadable()
{
    char buffer[16];
    bool any = false;
    // Drains the pipe: SIGINT and SIGTERM arriving before this runs leave two bytes but give one
    // signalled().
    while (::read(mReadFd, buffer, sizeof buffer) > 0)
        any = true;
    if (any)
        emit signalled();
}
