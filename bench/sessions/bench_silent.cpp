// TCP peers that send without reading, against the built controller in
// emulator mode: each logs in as the lowest level, then sends "help" lines
// as fast as the kernel takes them and reads nothing (its receive buffer
// 4 kB). Every 10 s the controller's resident size (VmRSS) and its share of
// a core over those 10 s are printed, for `seconds` (60 when not given).
//
//   bench_silent [clients] [seconds]   clients: 1 when not given; 32 at most
//                                      (one account's share of sessions)
//   bench_silent socat [lines]         `lines` "help" lines (10,000 when not
//                                      given) piped through
//                                      `socat -t 30 - TCP:...`: how many were
//                                      answered, and how long it took
//   bench_silent biglog [clients] [seconds] [rate] [relogin]
//                                      the log holds 200,000 event rows (a
//                                      12 MB answer); `clients` silent
//                                      clients (32 when not given; operator,
//                                      past 32 admin too) each ask it once
//                                      ("get log 01.01.2020 00:00:00") and
//                                      read nothing; with `rate` > 0 an
//                                      Administrator reads the same answer at
//                                      `rate` bytes a second beside them;
//                                      with "relogin" a silent client that is
//                                      cut logs in again and asks again.
//                                      Every 10 s: VmRSS, CPU, the silent
//                                      connections open, the cuts, the
//                                      reader's bytes; at the end whether the
//                                      reader got the whole answer.
//   bench_silent relogin [clients] [seconds]
//                                      clients (32 when not given) of one
//                                      account do the same and log in again
//                                      at once whenever they are cut; each
//                                      10 s also says how many were cut and
//                                      how many logins were refused
//   bench_silent flood [sessions] [seconds]
//                                      `sessions` logged-in sessions (200 when
//                                      not given) of seven accounts send
//                                      "help", "get log" and "get inv" as fast
//                                      as the kernel takes them, half of them
//                                      reading their answers, half not; a
//                                      Security operator logs in every 2 s
//                                      (connect, name, password, prompt).
//                                      Every 10 s: resident size, CPU, the
//                                      busiest threads, and Security's worst
//                                      and median login time; at the end over
//                                      the whole run.

#include "../benchcontroller.h"
#include "../procstat.h"
#include "benchclients.h"
#include "silentclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>

namespace {

const QByteArray kPrompt = "operator@SSU-> ";

// A client with a small receive buffer, logged in as operator; null when a
// step failed.
std::unique_ptr<SilentClient> silentOperator(quint16 port)
{
    auto client = std::make_unique<SilentClient>();
    if (!client->connectTo(port) || !client->sendAll("operator\r\noperator1\r\n")
        || client->readUntil(kPrompt, 15000).isEmpty())
        return nullptr;
    return client;
}

int silentClients(ZorProcess& zor, quint16 port, int clients, int seconds)
{
    std::vector<std::unique_ptr<SilentClient>> held;
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) {
        held.push_back(silentOperator(port));
        if (!held.back()) {
            std::fprintf(stderr, "client %d not logged in\n", i);
            return 1;
        }
        fds.push_back(held.back()->fd);
    }
    const qint64 rssBefore = procstat::statusKb(zor.pid(), "VmRSS");
    std::printf("%d clients logged in, reading nothing: VmRSS %lld kB\n", clients, qlonglong(rssBefore));
    std::fflush(stdout);
    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += "help\r\n";
    QElapsedTimer clock;
    clock.start();
    qint64 sentTotal = 0;
    double cpuBefore = procstat::cpuSeconds(zor.pid());
    qint64 windowStart = 0;
    std::vector<bool> open(fds.size(), true);
    for (int second = 10; second <= seconds; second += 10) {
        while (clock.elapsed() < second * 1000) {
            std::vector<pollfd> polls;
            for (const int fd : fds)
                polls.push_back({ fd, POLLOUT, 0 });
            ::poll(polls.data(), polls.size(), 100);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!open[i] || !(polls[i].revents & (POLLOUT | POLLERR | POLLHUP)))
                    continue;
                const ssize_t sent = ::send(fds[i], lines.constData(), size_t(lines.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
                if (sent > 0)
                    sentTotal += sent;
                else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    open[i] = false;
            }
        }
        const double cpu = procstat::cpuSeconds(zor.pid());
        const qint64 now = clock.elapsed();
        const double share = 100.0 * (cpu - cpuBefore) / (double(now - windowStart) / 1000.0);
        cpuBefore = cpu;
        windowStart = now;
        int stillOpen = 0;
        for (const bool o : open)
            stillOpen += o;
        const qint64 rss = procstat::statusKb(zor.pid(), "VmRSS");
        std::printf("%3d s: VmRSS %lld kB (%+lld kB), CPU %.1f %% of a core over the last 10 s; %lld kB sent, "
                    "%d of %d connections open\n",
                    second, qlonglong(rss), qlonglong(rss - rssBefore), share, qlonglong(sentTotal / 1024),
                    stillOpen, clients);
        std::fflush(stdout);
    }
    std::printf("VmHWM %lld kB\n", qlonglong(procstat::statusKb(zor.pid(), "VmHWM")));
    held.clear();
    return 0;
}

// The event log rows of the big log: 200,000 within 2021, about 60 bytes
// each as an answer's line.
const QString kBigLog = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999)"
    " INSERT INTO EventLog SELECT 1609459200 + i * 60, 1609459200 + i * 60 + 30, i % 19, 1, 401 + i % 7, i % 4,"
    " 'Loss of the reference signal ' || i FROM n;");
const QByteArray kBigLogLine = "get log 01.01.2020 00:00:00";

// A client with a small receive buffer, logged in as `user`, that has asked
// the big log; null when a step failed.
std::unique_ptr<SilentClient> silentAsker(quint16 port, const QByteArray& user, const QByteArray& password)
{
    auto client = std::make_unique<SilentClient>();
    if (!client->connectTo(port) || !client->sendAll(user + "\r\n" + password + "\r\n")
        || client->readUntil(user + "@SSU-> ", 15000).isEmpty() || !client->sendAll(kBigLogLine + "\r\n"))
        return nullptr;
    return client;
}

// The connection has ended (reset, or closed by the controller).
bool connectionEnded(int fd)
{
    pollfd p { fd, POLLRDHUP, 0 };
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

int bigLog(ZorProcess& zor, quint16 port, int clients, int seconds, int rate, bool relogin)
{
    const auto account = [](int i) {
        return i < 32 ? QPair<QByteArray, QByteArray>("operator", "operator1")
                      : QPair<QByteArray, QByteArray>("admin", "admin1");
    };
    const qint64 rssStart = procstat::statusKb(zor.pid(), "VmRSS");
    std::vector<std::unique_ptr<SilentClient>> silent;
    for (int i = 0; i < clients; ++i) {
        silent.push_back(silentAsker(port, account(i).first, account(i).second));
        // A known address is greeted 32 times a second at most.
        for (int retry = 0; !silent.back() && retry < 5; ++retry) {
            QThread::msleep(1000);
            silent.back() = silentAsker(port, account(i).first, account(i).second);
        }
        if (!silent.back()) {
            std::fprintf(stderr, "client %d not logged in\n", i);
            return 1;
        }
    }
    std::unique_ptr<SilentClient> reader;
    if (rate > 0) {
        reader = silentAsker(port, "admin", "admin1");
        if (!reader) {
            std::fprintf(stderr, "the reader not logged in\n");
            return 1;
        }
    }
    std::printf("%d silent clients%s asked the big log; VmRSS %lld kB before\n", clients,
                rate > 0 ? QString(" and a reader at %1 B/s").arg(rate).toUtf8().constData() : "",
                qlonglong(rssStart));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    double cpuBefore = procstat::cpuSeconds(zor.pid());
    qint64 windowStart = 0;
    int cuts = 0;
    int relogins = 0;
    QByteArray got;
    bool readerCut = false;
    qint64 readerBudget = 0;
    for (int second = 10; second <= seconds; second += 10) {
        while (clock.elapsed() < second * 1000) {
            for (size_t i = 0; i < silent.size(); ++i) {
                if (!silent[i] || !connectionEnded(silent[i]->fd))
                    continue;
                ++cuts;
                silent[i].reset();
                if (relogin) {
                    silent[i] = silentAsker(port, account(int(i)).first, account(int(i)).second);
                    relogins += silent[i] ? 1 : 0;
                }
            }
            if (reader && !readerCut) {
                readerBudget = qMin<qint64>(readerBudget + rate / 10, rate);
                while (readerBudget > 0) {
                    const QByteArray bytes = reader->takeSome(int(qMin<qint64>(readerBudget, 2048)));
                    if (bytes.isEmpty())
                        break;
                    readerBudget -= bytes.size();
                    got += bytes;
                }
                if (!got.endsWith("admin@SSU-> ") && (reader->closed || connectionEnded(reader->fd)))
                    readerCut = true;
            }
            QThread::msleep(100);
        }
        const double cpu = procstat::cpuSeconds(zor.pid());
        const qint64 now = clock.elapsed();
        const double share = 100.0 * (cpu - cpuBefore) / (double(now - windowStart) / 1000.0);
        cpuBefore = cpu;
        windowStart = now;
        int open = 0;
        for (const auto& client : silent)
            open += client ? 1 : 0;
        const qint64 rss = procstat::statusKb(zor.pid(), "VmRSS");
        std::printf("%3d s: VmRSS %lld kB (%+lld kB), CPU %.1f %% of a core over the last 10 s; %d of %d silent "
                    "connections open, %d cut, %d logged in again",
                    second, qlonglong(rss), qlonglong(rss - rssStart), share, open, clients, cuts, relogins);
        if (reader)
            std::printf("; the reader has %lld kB%s", qlonglong(got.size() / 1024), readerCut ? ", CUT" : "");
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("VmHWM %lld kB (%+lld kB over the start)\n", qlonglong(procstat::statusKb(zor.pid(), "VmHWM")),
                qlonglong(procstat::statusKb(zor.pid(), "VmHWM") - rssStart));
    if (reader) {
        // The rest of the answer, read at once (alarm and event lines, with
        // their prompts, may come between two parts): up to the final part,
        // an empty one behind the header line.
        const QByteArray final = "\r\n\r\nadmin@SSU-> ";
        while (!readerCut && !got.endsWith(final)) {
            const QByteArray more = reader->readUntil("admin@SSU-> ", 120000);
            if (more.isEmpty())
                break;
            got += more;
        }
        const int rows = got.count("Loss of the reference signal ");
        std::printf("the reader: %s, %d of 200000 rows, %s\n", readerCut ? "CUT" : "never cut", rows,
                    got.endsWith(final) ? "the whole answer with its prompt" : "no final prompt");
    }
    silent.clear();
    return 0;
}

// Clients that send "help" lines without reading, as silentClients, and
// log in again at once whenever their connection is cut (a refused login
// is tried again at once too).
int reloginClients(ZorProcess& zor, quint16 port, int clients, int seconds)
{
    std::vector<std::unique_ptr<SilentClient>> held(static_cast<size_t>(clients));
    int logins = 0, refused = 0, cut = 0;
    const auto logIn = [&](size_t i) {
        held[i] = silentOperator(port);
        if (held[i])
            ++logins;
        else
            ++refused;
    };
    for (size_t i = 0; i < held.size(); ++i)
        logIn(i);
    const qint64 rssBefore = procstat::statusKb(zor.pid(), "VmRSS");
    std::printf("%d clients of one account, reading nothing, logging in again when cut: %d logged in, VmRSS %lld kB\n",
                clients, logins, qlonglong(rssBefore));
    std::fflush(stdout);
    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += "help\r\n";
    QElapsedTimer clock;
    clock.start();
    double cpuBefore = procstat::cpuSeconds(zor.pid());
    qint64 windowStart = 0;
    int cutBefore = 0, refusedBefore = refused;
    for (int second = 10; second <= seconds; second += 10) {
        while (clock.elapsed() < second * 1000) {
            std::vector<pollfd> polls;
            std::vector<size_t> of;
            for (size_t i = 0; i < held.size(); ++i) {
                if (held[i]) {
                    polls.push_back({ held[i]->fd, POLLOUT, 0 });
                    of.push_back(i);
                }
            }
            ::poll(polls.data(), polls.size(), 100);
            for (size_t p = 0; p < polls.size(); ++p) {
                const size_t i = of[p];
                bool gone = polls[p].revents & (POLLERR | POLLHUP);
                if (!gone && (polls[p].revents & POLLOUT)) {
                    const ssize_t sent
                        = ::send(held[i]->fd, lines.constData(), size_t(lines.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
                    gone = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
                }
                if (gone) {
                    ++cut;
                    held[i].reset();
                }
            }
            for (size_t i = 0; i < held.size() && clock.elapsed() < second * 1000; ++i) {
                if (!held[i])
                    logIn(i);
            }
        }
        const double cpu = procstat::cpuSeconds(zor.pid());
        const qint64 now = clock.elapsed();
        const double share = 100.0 * (cpu - cpuBefore) / (double(now - windowStart) / 1000.0);
        cpuBefore = cpu;
        windowStart = now;
        int open = 0;
        for (const auto& h : held)
            open += bool(h);
        const qint64 rss = procstat::statusKb(zor.pid(), "VmRSS");
        std::printf("%3d s: VmRSS %lld kB (%+lld kB), CPU %.1f %% of a core over the last 10 s; %d cut, %d logins "
                    "refused or failed in the 10 s; %d of %d logged in\n",
                    second, qlonglong(rss), qlonglong(rss - rssBefore), share, cut - cutBefore, refused - refusedBefore,
                    open, clients);
        std::fflush(stdout);
        cutBefore = cut;
        refusedBefore = refused;
    }
    std::printf("%d cut and %d logged in again in all; VmHWM %lld kB\n", cut, logins - clients,
                qlonglong(procstat::statusKb(zor.pid(), "VmHWM")));
    held.clear();
    return 0;
}

int socatScript(quint16 port, int count)
{
    QByteArray script = "operator\r\noperator1\r\n";
    for (int i = 0; i < count; ++i)
        script += "help\r\n";
    QProcess socat;
    socat.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    socat.start("socat", { "-t", "30", "-", QString("TCP:127.0.0.1:%1").arg(port) });
    if (!socat.waitForStarted(10000)) {
        std::fprintf(stderr, "socat not started\n");
        return 1;
    }
    socat.write(script);
    socat.closeWriteChannel();
    QByteArray output;
    while (socat.state() != QProcess::NotRunning && clock.elapsed() < 300000) {
        socat.waitForReadyRead(100);
        output += socat.readAllStandardOutput();
    }
    output += socat.readAllStandardOutput();
    const qint64 ms = clock.elapsed();
    // The login's prompt, then one per line.
    const int answered = output.count("help\r\n") >= 0 ? output.count(kPrompt) - 1 : 0;
    // In order: the echo of each "help" follows a prompt.
    const int inOrder = output.count(kPrompt + "help\r\n");
    std::printf("%d \"help\" lines through socat -t 30: %d answered (%d behind a prompt), %lld ms, socat exit %d\n",
                count, answered, inOrder, qlonglong(ms), socat.exitCode());
    return answered == count ? 0 : 1;
}

// A blocking-free client socket from `source` (loopback) with a receive
// buffer of `rcvbuf` bytes (0: the system's); -1 when it did not connect.
int floodSocket(quint16 port, const char* source, int rcvbuf)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (rcvbuf > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in from {};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads from `fd` into `input` until it holds `text`, for at most `ms`;
// false when it did not come (or the server closed).
bool floodReadUntil(int fd, QByteArray& input, const QByteArray& text, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!input.contains(text)) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd p { fd, POLLIN, 0 };
        ::poll(&p, 1, int(qMin<qint64>(left, 100)));
        char buffer[65536];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (got > 0)
            input.append(buffer, int(got));
    }
    input.remove(0, input.indexOf(text) + text.size());
    return true;
}

bool floodSend(int fd, const QByteArray& bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Logs in on a new connection from `source`; the descriptor, or -1.
int floodLogin(quint16 port, const char* source, const QByteArray& user, const QByteArray& password, int rcvbuf,
               qint64* ms = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = floodSocket(port, source, rcvbuf);
    if (fd < 0)
        return -1;
    QByteArray input;
    if (!floodReadUntil(fd, input, "Login: ", 30000) || !floodSend(fd, user + "\r\n")
        || !floodReadUntil(fd, input, "Password: ", 30000) || !floodSend(fd, password + "\r\n")
        || !floodReadUntil(fd, input, user + "@SSU-> ", 30000)) {
        ::close(fd);
        return -1;
    }
    if (ms)
        *ms = clock.elapsed();
    return fd;
}

// CPU seconds of each thread of `pid` so far, by thread id.
std::map<int, double> threadCpu(qint64 pid)
{
    std::map<int, double> cpu;
    const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
    DIR* tasks = ::opendir(qPrintable(dir));
    if (!tasks)
        return cpu;
    while (dirent* entry = ::readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0)
            continue;
        QFile stat(dir + QStringLiteral("/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 13)
            cpu[tid] = (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
    }
    ::closedir(tasks);
    return cpu;
}

// "worst ms, median ms (n logins)" of `times`, "none" when empty, with the
// failed logins.
QByteArray loginFigures(std::vector<qint64> times, int failed)
{
    if (times.empty())
        return QByteArray("no login") + (failed ? QByteArray(", ") + QByteArray::number(failed) + " failed" : "");
    std::sort(times.begin(), times.end());
    QByteArray text = "worst " + QByteArray::number(times.back()) + " ms, median "
        + QByteArray::number(times[times.size() / 2]) + " ms (" + QByteArray::number(int(times.size()))
        + " logins)";
    if (failed)
        text += ", " + QByteArray::number(failed) + " failed";
    return text;
}

int floodSessions(ZorProcess& zor, quint16 port, int sessions, int seconds)
{
    // Security adds the accounts beyond the shipped three.
    const QByteArray securityPrompt = "security@SSU-> ";
    const int security = floodLogin(port, "127.0.14.1", "security", "security1", 0);
    if (security < 0) {
        std::fprintf(stderr, "security not logged in\n");
        return 1;
    }
    struct Account {
        QByteArray name, password;
    };
    std::vector<Account> accounts { { "operator", "operator1" }, { "admin", "admin1" } };
    for (int i = 1; accounts.size() < 7; ++i) {
        const QByteArray name = "flood" + QByteArray::number(i);
        QByteArray input;
        if (!floodSend(security, "user add " + name + " Flood" + QByteArray::number(i) + " User\r\n")
            || !floodReadUntil(security, input, securityPrompt, 10000)) {
            std::fprintf(stderr, "account %s not added\n", name.constData());
            return 1;
        }
        accounts.push_back({ name, "Flood" + QByteArray::number(i) });
    }
    ::close(security);

    // Each session from an address of its own; the even ones read.
    std::vector<int> fds;
    for (int i = 0; i < sessions; ++i) {
        const Account& account = accounts[size_t(i) % accounts.size()];
        const QByteArray source = "127.0.15." + QByteArray::number(1 + i % 250);
        const int fd = floodLogin(port, source.constData(), account.name, account.password, i % 2 ? 4096 : 0);
        if (fd < 0) {
            std::fprintf(stderr, "session %d (%s) not logged in\n", i, account.name.constData());
            return 1;
        }
        fds.push_back(fd);
    }
    const qint64 rssBefore = procstat::statusKb(zor.pid(), "VmRSS");
    std::printf("%d sessions of %d accounts logged in, half reading: VmRSS %lld kB\n", sessions,
                int(accounts.size()), qlonglong(rssBefore));
    std::fflush(stdout);

    // Security logs in every 2 s beside the flood, in a thread of its own.
    std::mutex timesLock;
    std::vector<qint64> windowTimes, allTimes;
    int windowFailed = 0, allFailed = 0;
    std::atomic<bool> stop { false };
    std::thread securityLogins([&] {
        while (!stop) {
            qint64 ms = 0;
            const int fd = floodLogin(port, "127.0.14.1", "security", "security1", 0, &ms);
            if (fd >= 0)
                ::close(fd);
            {
                std::lock_guard<std::mutex> hold(timesLock);
                if (fd >= 0) {
                    windowTimes.push_back(ms);
                    allTimes.push_back(ms);
                } else {
                    ++windowFailed;
                    ++allFailed;
                }
            }
            for (int i = 0; i < 20 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "help\r\nget log\r\nget inv\r\n";
    QElapsedTimer clock;
    clock.start();
    double cpuBefore = procstat::cpuSeconds(zor.pid());
    std::map<int, double> threadsBefore = threadCpu(zor.pid());
    qint64 windowStart = 0;
    qint64 received = 0;
    std::vector<bool> open(fds.size(), true);
    for (int second = 10; second <= seconds; second += 10) {
        while (clock.elapsed() < second * 1000) {
            std::vector<pollfd> polls;
            for (size_t i = 0; i < fds.size(); ++i)
                polls.push_back({ fds[i], short(i % 2 ? POLLOUT : POLLOUT | POLLIN), 0 });
            ::poll(polls.data(), polls.size(), 100);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!open[i])
                    continue;
                if (polls[i].revents & POLLIN) {
                    char buffer[65536];
                    const ssize_t got = ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
                    if (got > 0)
                        received += got;
                    else if (got == 0)
                        open[i] = false;
                }
                if (polls[i].revents & (POLLOUT | POLLERR | POLLHUP)) {
                    const ssize_t sent
                        = ::send(fds[i], lines.constData(), size_t(lines.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                        open[i] = false;
                }
            }
        }
        const double cpu = procstat::cpuSeconds(zor.pid());
        const std::map<int, double> threads = threadCpu(zor.pid());
        const qint64 now = clock.elapsed();
        const double window = double(now - windowStart) / 1000.0;
        const double share = 100.0 * (cpu - cpuBefore) / window;
        // The busiest threads, numbered in the order they were made.
        std::vector<std::pair<double, int>> busy;
        int number = 0;
        for (const auto& [tid, used] : threads) {
            const auto before = threadsBefore.find(tid);
            busy.push_back({ 100.0 * (used - (before == threadsBefore.end() ? 0.0 : before->second)) / window,
                             number++ });
        }
        std::sort(busy.rbegin(), busy.rend());
        QByteArray busiest;
        for (size_t i = 0; i < busy.size() && i < 3; ++i)
            busiest += " #" + QByteArray::number(busy[i].second) + " " + QByteArray::number(busy[i].first, 'f', 0)
                + " %";
        cpuBefore = cpu;
        threadsBefore = threads;
        windowStart = now;
        int stillOpen = 0;
        for (const bool o : open)
            stillOpen += o;
        QByteArray logins;
        {
            std::lock_guard<std::mutex> hold(timesLock);
            logins = loginFigures(windowTimes, windowFailed);
            windowTimes.clear();
            windowFailed = 0;
        }
        const qint64 rss = procstat::statusKb(zor.pid(), "VmRSS");
        std::printf("%3d s: VmRSS %lld kB (%+lld kB), CPU %.1f %% (threads%s), %lld kB read, %d of %d open; "
                    "Security: %s\n",
                    second, qlonglong(rss), qlonglong(rss - rssBefore), share, busiest.constData(),
                    qlonglong(received / 1024), stillOpen, sessions, logins.constData());
        std::fflush(stdout);
    }
    stop = true;
    securityLogins.join();
    std::printf("Security over the run: %s; VmHWM %lld kB\n", loginFigures(allTimes, allFailed).constData(),
                qlonglong(procstat::statusKb(zor.pid(), "VmHWM")));
    for (const int fd : fds)
        ::close(fd);
    return 0;
}

// The controller on the emulated shelf in a fresh sandbox, its database
// prepared with `sql` first (when given), for `connections` client
// connections: what `run` returns, or 1 when a step failed.
int onEmulatedShelf(int connections, const QString& sql, const std::function<int(ZorProcess&, quint16)>& run)
{
    if (!benchclients::raiseOpenFiles(connections))
        return 1;
    Sandbox sandbox;
    quint16 port = 0;
    if (!benchclients::prepareEmulatedShelf(sandbox, port, loopback::BenchSilent))
        return 1;
    if (!sql.isEmpty()) {
        bool ok = false;
        dbtest::sqlite(sandbox.appDir() + "/ssu.db", sql, &ok);
        if (!ok) {
            std::fprintf(stderr, "the database not prepared\n");
            return 1;
        }
    }
    ZorProcess zor(sandbox);
    if (!benchclients::startEmulated(zor))
        return 1;
    const int result = run(zor, port);
    const QString whyNot = zor.stop();
    if (!whyNot.isEmpty())
        std::printf("controller stop: %s\n", qPrintable(whyNot.left(2000)));
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString first = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    const auto number = [&](int i, int otherwise) { return argc > i ? QString::fromUtf8(argv[i]).toInt() : otherwise; };
    if (first == "relogin") {
        const int clients = qBound(1, number(2, 32), 32);
        const int seconds = qMax(10, number(3, 60));
        return onEmulatedShelf(64, QString(), [&](ZorProcess& zor, quint16 port) {
            return reloginClients(zor, port, clients, seconds);
        });
    }
    if (first == "flood") {
        const int sessions = qBound(1, number(2, 200), 240);
        const int seconds = number(3, 60);
        return onEmulatedShelf(sessions + 64, QString(), [&](ZorProcess& zor, quint16 port) {
            return floodSessions(zor, port, sessions, seconds);
        });
    }
    if (first == "biglog") {
        const int clients = qBound(1, number(2, 32), 64);
        const int seconds = number(3, 90);
        const int rate = number(4, 0);
        const bool relogin = argc > 5 && QByteArray(argv[5]) == "relogin";
        return onEmulatedShelf(128, kBigLog, [&](ZorProcess& zor, quint16 port) {
            return bigLog(zor, port, clients, seconds, rate, relogin);
        });
    }
    if (first == "socat") {
        const int lines = number(2, 0);
        return onEmulatedShelf(64, QString(), [&](ZorProcess&, quint16 port) {
            return socatScript(port, lines > 0 ? lines : 10000);
        });
    }
    const int clients = qBound(1, first.isEmpty() ? 1 : first.toInt(), 32);
    const int seconds = number(2, 0);
    return onEmulatedShelf(64, QString(), [&](ZorProcess& zor, quint16 port) {
        return silentClients(zor, port, clients, seconds > 0 ? seconds : 60);
    });
}
