#pragma once
// The command port of a benchmark's server, kept for it from the moment it
// is chosen, and a benchmark that stops at once when its server cannot
// listen.
//
// A port number looked up and let go is free only for a moment: any
// connection made on the machine meanwhile can take it as its source port,
// any other program can listen on it, and the server then retries its listen
// while every client of the benchmark waits. A HeldPort keeps a socket bound
// to the port, not listening, from its choice to its end, so that neither
// can happen; the server, which binds with SO_REUSEADDR as Qt's servers do,
// still listens on it beside the held socket.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace benchport {

class HeldPort {
public:
    // Binds a port the kernel finds free on every IPv4 address; port() is 0
    // when it found none.
    HeldPort()
    {
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mFd < 0)
            return;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof(address);
        // Bound alone first: no other socket shares the port. Then open to
        // the server's SO_REUSEADDR bind (a socket that does not listen
        // lets a listener bind beside it).
        const int on = 1;
        if (::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length) != 0
            || ::setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
            ::close(mFd);
            mFd = -1;
            return;
        }
        mPort = ntohs(address.sin_port);
    }
    ~HeldPort()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    quint16 port() const { return mPort; }

private:
    int mFd = -1;
    quint16 mPort = 0;
};

// What the server's log lines said about its listen.
inline std::atomic<int>& serverListening()
{
    static std::atomic<int> state { 0 }; // 0 not yet, 1 listening
    return state;
}

// The handler quietUnlessServerCannotListen() passes every line on to; none
// (the lines are dropped) unless set.
inline QtMessageHandler& passOn()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// A message handler for a benchmark that runs the session worker in its own
// process: every log line is dropped (or passed on, see passOn()), except
// that the server's line saying it cannot listen stops the process at once
// with a line that says so (its clients would wait for it without end), and
// the line saying it started is noted for waitUntilListening().
inline void quietUnlessServerCannotListen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (passOn())
        passOn()(type, context, message);
    if (message.startsWith(QLatin1String("Unable to start the server"))) {
        std::printf("stopped: the benchmark's server cannot listen: %s\n", qPrintable(message));
        std::fflush(stdout);
        std::_Exit(2);
    }
    if (message.startsWith(QLatin1String("Server started!")))
        serverListening() = 1;
}

// Waits until the server has said that it listens; false after `timeoutMs`.
inline bool waitUntilListening(int timeoutMs)
{
    for (int waited = 0; serverListening() == 0; waited += 10) {
        if (waited >= timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Whether a controller's log text (the built program's standard error) says
// that its server cannot listen; if so, prints a line that says so.
inline bool serverCannotListen(const QByteArray& log)
{
    const int at = log.indexOf("Unable to start the server");
    if (at < 0)
        return false;
    const int end = log.indexOf('\n', at);
    std::printf("stopped: the controller's server cannot listen: %s\n",
                log.mid(at, end < 0 ? -1 : end - at).constData());
    std::fflush(stdout);
    return true;
}

#if defined(ZOR_SOURCE_DIR) && defined(ZOR_BINARY_DIR)
// A sandbox for the built controller in `dir`: a copy of the shipped
// database and the board's folders (scripts/prepare-sandbox.sh), and the card
// plan `cardPlan`. Says why on standard error when it fails.
inline bool prepareSandbox(const QString& dir, const QByteArray& cardPlan)
{
    QProcess prepare;
    prepare.start("bash", { ZOR_SOURCE_DIR "/scripts/prepare-sandbox.sh", ZOR_BINARY_DIR, dir });
    if (!prepare.waitForFinished(30000) || prepare.exitCode() != 0) {
        std::fprintf(stderr, "sandbox not prepared: %s\n", prepare.readAllStandardError().constData());
        return false;
    }
    QFile plan(dir + "/app/cardsConfig.json");
    if (!plan.open(QIODevice::WriteOnly) || plan.write(cardPlan) != cardPlan.size()) {
        std::fprintf(stderr, "card plan not written: %s\n", qPrintable(plan.errorString()));
        return false;
    }
    return true;
}
#endif

} // namespace benchport

