#pragma once
// A client that takes its output only when told: a plain socket with a
// small receive buffer (so that what it does not take waits at the server),
// whose waits serve the calling thread's events.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class SilentClient {
public:
    ~SilentClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool connectTo(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    // As much of `bytes` as the kernel takes now.
    qint64 sendSome(const QByteArray& bytes)
    {
        const ssize_t sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        return sent > 0 ? sent : 0;
    }
    // Sends all of `bytes`, serving events while the kernel holds it back;
    // false when it held it back for 20 s.
    bool sendAll(QByteArray bytes)
    {
        QDeadlineTimer deadline(20000);
        while (!bytes.isEmpty() && !deadline.hasExpired()) {
            bytes.remove(0, int(sendSome(bytes)));
            serve(POLLOUT);
        }
        return bytes.isEmpty();
    }
    // The kernel takes nothing more from this client for 200 ms.
    bool heldBack()
    {
        pollfd p { fd, POLLOUT, 0 };
        return ::poll(&p, 1, 200) == 0;
    }
    // Everything received until `text` (included), or until the server
    // closed (`text` empty), within `ms`.
    QByteArray readUntil(const QByteArray& text, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const int at = text.isEmpty() ? -1 : mInput.indexOf(text);
            if (at >= 0) {
                const QByteArray got = mInput.left(at + text.size());
                mInput.remove(0, got.size());
                return got;
            }
            char buffer[65536];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                mInput.append(buffer, int(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed = true;
                break;
            }
            serve(POLLIN);
        }
        if (!text.isEmpty())
            return QByteArray();
        const QByteArray all = mInput;
        mInput.clear();
        return all;
    }
    // At most `n` bytes of what the server sent: those read ahead first,
    // else what the kernel holds now; none when nothing is there.
    QByteArray takeSome(int n)
    {
        if (mInput.isEmpty()) {
            QByteArray buffer(n, Qt::Uninitialized);
            const ssize_t got = ::recv(fd, buffer.data(), size_t(n), MSG_DONTWAIT);
            if (got == 0)
                closed = true;
            return got > 0 ? buffer.left(int(got)) : QByteArray();
        }
        const QByteArray got = mInput.left(n);
        mInput.remove(0, got.size());
        return got;
    }
    // Bytes wait to be read (or the server closed) within `ms`, serving
    // events meanwhile.
    bool waitReadable(int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            pollfd p { fd, POLLIN, 0 };
            if (!mInput.isEmpty() || ::poll(&p, 1, 0) > 0)
                return true;
            serve(POLLIN);
        }
        return false;
    }
    int fd = -1;
    bool closed = false;

private:
    void serve(short events)
    {
        QCoreApplication::processEvents();
        pollfd p { fd, events, 0 };
        ::poll(&p, 1, 5);
    }
    QByteArray mInput;
};
