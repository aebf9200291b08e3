// What a manager sees of the SNMP agent's bound: its GetNext walk of the
// whole tree (timeout 1 s, five retries, as snmpwalk -t1 -r5) alone; beside
// a Get every 0.3 s from a second socket of the same address; and beside a
// flood of GetNext requests from 200 addresses at 1,000 and 6,500 a second,
// with the read-only community and with a wrong one. Meanwhile an operator
// sends "get inv" over TCP (p50, p99), and the controller's processor time
// is counted. The built program in emulator mode in a sandbox; run by
// bench/snmp/manager_load.sh in a network namespace of its own.
//
// Each scenario runs ten seconds at least (the walk's time when longer):
// the flood's rate sent and answered, the operator's figures and the
// controller's processor time (% of one core) are over that window.
//
// Usage: bench_snmp_manager [scenario...]  (alone, gets, knownN, wrongN
// for a flood of N a second; alone, gets, known1000, wrong1000, known6500,
// wrong6500 when none is given)

#include "benchclients.h"
#include "e2eshelf.h"
#include "pdu.h"
#include "snmpmessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace dovav;

namespace {

const char* const AgentAddress = loopback::BenchSnmpManager;
constexpr quint16 AgentPort = 5001;

// A UDP socket of `source`, port chosen by the kernel; -1 when it fails.
int udpSocket(const char* source)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        return -1;
    }
    return fd;
}

void sendToAgent(int fd, const QByteArray& octets)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(AgentPort);
    inet_pton(AF_INET, AgentAddress, &to.sin_addr);
    ::sendto(fd, octets.constData(), size_t(octets.size()), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

QByteArray request(const QString& community, quint64 type, const Oid& name, qint32 id)
{
    SnmpV2Message message;
    message.setCommunity(community);
    Pdu pdu(type);
    pdu.setRequestId(id);
    pdu.addVarBind(name);
    message.setPdu(pdu);
    return message.toRawData().toByteArray();
}

// The answer to request `id` within `ms`; null when none came.
std::unique_ptr<SnmpMessage> answer(int fd, qint32 id, int ms)
{
    QElapsedTimer clock;
    clock.start();
    static thread_local QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        const int left = ms - int(clock.elapsed());
        pollfd p { fd, POLLIN, 0 };
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return nullptr;
        const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
        if (n <= 0)
            continue;
        std::unique_ptr<SnmpMessage> message(SnmpMessage::fromRawData(RawData::fromByteArray(buffer.left(int(n)))));
        if (message && message->pdu().requestId() == id)
            return message;
    }
}

struct Walk {
    int bindings = 0, requests = 0, tries = 0;
    double seconds = 0;
    bool done = false;
};

// GetNext from 1.3.6 to the end of the view; each request tried six times,
// a second each. Stops after `limitMs`.
Walk walk(int fd, qint32& id, qint64 limitMs)
{
    Walk w;
    QElapsedTimer clock;
    clock.start();
    Oid from("1.3.6");
    while (clock.elapsed() < limitMs) {
        ++id;
        const QByteArray octets = request("qiv", PduType::GetNextRequest, from, id);
        std::unique_ptr<SnmpMessage> reply;
        for (int t = 0; t < 6 && !reply; ++t) {
            ++w.tries;
            sendToAgent(fd, octets);
            reply = answer(fd, id, 1000);
        }
        if (!reply)
            break;
        ++w.requests;
        const Pdu& pdu = reply->pduRef();
        if (pdu.errorStatus() != 0 || pdu.varBinds().isEmpty() || pdu.varBinds().first().isException()) {
            w.done = true;
            break;
        }
        ++w.bindings;
        from = pdu.varBinds().first().name();
    }
    w.seconds = clock.elapsed() / 1000.0;
    return w;
}

qint64 processTicks(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// 200 addresses, 127.0.7.1 to 127.0.7.200, `rate` requests a second in all
// until stopped; answers are read and counted.
class Flood {
public:
    Flood(int rate, const QString& community) : mRate(rate), mCommunity(community) {}
    void start()
    {
        if (mRate <= 0)
            return;
        mThread = std::thread([this] { run(); });
    }
    void stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }
    qint64 sent() const { return mSent; }
    qint64 answered() const { return mAnswered; }

private:
    void run()
    {
        std::vector<int> sockets;
        for (int i = 1; i <= 200; ++i)
            sockets.push_back(udpSocket(qPrintable(QString("127.0.7.%1").arg(i))));
        QElapsedTimer clock;
        clock.start();
        char buffer[65536];
        qint32 id = 1;
        while (!mStop) {
            const qint64 due = clock.nsecsElapsed() / 1000 * mRate / 1000000;
            for (; mSent < due; ++mSent) {
                const int fd = sockets.at(size_t(mSent % 200));
                sendToAgent(fd, request(mCommunity, PduType::GetNextRequest, Oid("1.3.6.1.4.1.4731.1"), ++id));
            }
            if (mSent % 200 < 10) {
                for (int fd : sockets) {
                    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
                        ++mAnswered;
                }
            }
            ::usleep(1000);
        }
        for (int fd : sockets)
            ::close(fd);
    }

    int mRate;
    QString mCommunity;
    std::thread mThread;
    std::atomic<bool> mStop { false };
    std::atomic<qint64> mSent { 0 };
    std::atomic<qint64> mAnswered { 0 };
};

// An operator's "get inv" every 50 ms until stopped; the times in ms.
class Operator {
public:
    explicit Operator(quint16 port) : mPort(port) {}
    // A thread of Qt's: the client waits on an event loop of its own.
    void start()
    {
        mThread.reset(QThread::create([this] { run(); }));
        mThread->start();
    }
    std::vector<double> stop()
    {
        mStop = true;
        mThread->wait();
        return mTimes;
    }

private:
    void run()
    {
        OperatorClient op;
        if (!benchclients::operatorLogsIn(op, mPort, QHostAddress("127.0.8.1"))) {
            std::fprintf(stderr, "operator login failed\n");
            return;
        }
        while (!mStop) {
            QElapsedTimer t;
            t.start();
            op.sendLine("get inv");
            mTimes.push_back(op.readUntil("operator@SSU-> ", 10000).isEmpty() ? 10000 : t.nsecsElapsed() / 1e6);
            ::usleep(50000);
        }
    }

    quint16 mPort;
    std::unique_ptr<QThread> mThread;
    std::atomic<bool> mStop { false };
    std::vector<double> mTimes;
};

// Gets from a second socket of the manager's address, every 0.3 s until
// stopped: how many were answered within a second.
class Poller {
public:
    void start()
    {
        mThread = std::thread([this] { run(); });
    }
    void stop()
    {
        mStop = true;
        mThread.join();
    }
    int asked = 0, answered = 0;

private:
    void run()
    {
        const int fd = udpSocket("127.0.9.1");
        qint32 id = 500000;
        QElapsedTimer clock;
        clock.start();
        while (!mStop) {
            ++id;
            ++asked;
            const qint64 at = clock.elapsed();
            sendToAgent(fd, request("qiv", PduType::GetRequest, Oid("1.3.6.1.4.1.4731.1.1.1.0"), id));
            if (answer(fd, id, 1000))
                ++answered;
            const qint64 rest = 300 - (clock.elapsed() - at);
            if (rest > 0)
                ::usleep(useconds_t(rest * 1000));
        }
        ::close(fd);
    }

    std::thread mThread;
    std::atomic<bool> mStop { false };
};

double percentile(std::vector<double> v, int p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.at(std::min(v.size() - 1, v.size() * size_t(p) / 100));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList scenarios = app.arguments().mid(1);
    if (scenarios.isEmpty())
        scenarios = QStringList { "alone", "gets", "known1000", "wrong1000", "known6500", "wrong6500" };

    Sandbox sandbox;
    quint16 port = 0;
    if (!benchclients::prepareEmulatedShelf(sandbox, port, AgentAddress))
        return 1;
    ZorProcess zor(sandbox);
    if (!benchclients::startEmulated(zor))
        return 1;
    const int manager = udpSocket("127.0.9.1");
    qint32 id = 1000;
    // The card model settles, and the agent answers.
    QElapsedTimer up;
    up.start();
    while (up.elapsed() < 30000 && !walk(manager, id, 5000).done)
        ::usleep(500000);
    ::sleep(3);
    const long hz = sysconf(_SC_CLK_TCK);

    std::printf("%-10s %8s %8s %6s %8s %9s %8s %9s %9s %8s %8s %8s\n", "scenario", "bindings", "requests", "tries",
                "seconds", "req/s", "Gets", "flood/s", "answered", "op p50", "op p99", "CPU %");
    for (const QString& scenario : qAsConst(scenarios)) {
        const int rate = QString(scenario).remove(QRegularExpression("^[a-z]+")).toInt();
        Flood flood(rate, scenario.startsWith("wrong") ? "wrong" : "brig");
        Operator op(port);
        Poller gets;
        flood.start();
        // The flood at its rate before the window starts.
        ::sleep(rate > 0 ? 3 : 1);
        op.start();
        if (scenario == "gets")
            gets.start();
        QElapsedTimer window;
        window.start();
        const qint64 ticks0 = processTicks(zor.pid());
        const qint64 sent0 = flood.sent(), answered0 = flood.answered();
        const Walk w = walk(manager, id, 150000);
        // Ten seconds at least, for the operator's figures and the CPU.
        while (window.elapsed() < 10000)
            ::usleep(100000);
        const double seconds = window.elapsed() / 1000.0;
        const qint64 ticks1 = processTicks(zor.pid());
        const qint64 sent1 = flood.sent(), answered1 = flood.answered();
        if (scenario == "gets")
            gets.stop();
        flood.stop();
        const std::vector<double> times = op.stop();
        std::printf("%-10s %8d %8d %6d %8.2f %9.1f %8s %9.0f %9.0f %8.2f %8.2f %8.1f%s\n", qPrintable(scenario),
                    w.bindings, w.requests, w.tries, w.seconds, w.requests / qMax(0.001, w.seconds),
                    scenario == "gets" ? qPrintable(QString("%1/%2").arg(gets.answered).arg(gets.asked)) : "-",
                    (sent1 - sent0) / seconds, (answered1 - answered0) / seconds, percentile(times, 50),
                    percentile(times, 99), 100.0 * double(ticks1 - ticks0) / double(hz) / seconds,
                    w.done ? "" : "  (walk not done)");
        std::fflush(stdout);
        ::sleep(2);
    }
    const QString whyNot = zor.stop();
    if (!whyNot.isEmpty())
        std::printf("controller stop: %s\n", qPrintable(whyNot));
    std::printf("controller log: %d lines \"SNMP requests dropped\"\n", zor.countLines("SNMP requests dropped:"));
    return 0;
}
