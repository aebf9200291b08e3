// The client of bench/snmp/agent_vs_snmpd.sh: one process that repeats whole
// walks of a subtree against several agents in turn (GetNext, or GetBulk
// with the max-repetitions given), and measures each agent's processor time
// around its own walks: the run time of all its threads, in nanoseconds, from
// /proc/<pid>/task/*/schedstat. Prints one line per agent:
//
//   <label> <bindings per walk> <requests per walk> <walks>
//       <agent CPU ns per binding> <agent CPU ns per request> <wall us per binding>
//
// Usage: bench_snmp_client <next|bulkN> <rounds> [--rate=N] <label,pid,address,port,community,subtree>...
// With --rate, requests go at most N a second, to every agent alike: an agent
// that bounds its requests is then not paced by its bound while the others
// run free, and every agent pays the same wake-ups.
// A walk ends at the first name outside the subtree, an exception value or
// an error; a request without an answer within two seconds ends the run.
// The bindings counted are those the agent returned, the ones past the
// subtree in the last answer included: the agent computed them all.
//
// An agent with an empty community is an echo server: its "walk" is
// EchoRoundTrips datagrams (the GetNext request for the subtree) that must
// come back unchanged, each counted as one request of one binding.

#include "snmpmessage.h"
#include "values.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QStringList>
#include <QUdpSocket>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

using namespace dovav;

namespace {

struct Agent {
    QString label;
    qint64 pid = 0;
    QHostAddress address;
    quint16 port = 0;
    QString community;
    Oid subtree;
    qint64 bindingsPerWalk = -1;
    qint64 requestsPerWalk = 0;
    qint64 walks = 0;
    qint64 requests = 0;
    qint64 bindings = 0;
    qint64 cpuNs = 0;
    qint64 wallNs = 0;
};

qint64 cpuNs(qint64 pid)
{
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    qint64 total = 0;
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(id + "/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').first().toLongLong();
    }
    return total;
}

QByteArray requestOctets(const Agent& agent, const Oid& from, int repetitions, qint32 id)
{
    SnmpV2Message message;
    message.setCommunity(agent.community);
    Pdu pdu(repetitions > 0 ? PduType::GetBulkRequest : PduType::GetNextRequest);
    pdu.setRequestId(id);
    if (repetitions > 0)
        pdu.setMaxRepetitions(repetitions);
    pdu.addVarBind(from);
    message.setPdu(pdu);
    return message.toRawData().toByteArray();
}

constexpr int EchoRoundTrips = 500;

// What one walk cost the agent.
struct WalkCount {
    qint64 bindings = 0; // returned by the agent
    qint64 requests = 0;
};

bool isEcho(const Agent& agent)
{
    return agent.community.isEmpty();
}

// Nanoseconds between two requests at least; 0: none.
qint64 gIntervalNs = 0;

qint64 monotonicNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits until the next request may go.
void pace()
{
    static qint64 nextAt = 0;
    if (gIntervalNs <= 0)
        return;
    if (nextAt > monotonicNs()) {
        const timespec at { time_t(nextAt / 1000000000), long(nextAt % 1000000000) };
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
    }
    nextAt = qMax(nextAt, monotonicNs() - gIntervalNs) + gIntervalNs;
}

// Sends `request` and waits for the datagram that `accept` takes.
template <typename Accept>
bool roundTrip(QUdpSocket& socket, const Agent& agent, const QByteArray& request, QByteArray& buffer,
               Accept accept)
{
    pace();
    socket.writeDatagram(request, agent.address, agent.port);
    for (;;) {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(2000))
            return false;
        const qint64 n = socket.readDatagram(buffer.data(), buffer.size());
        if (n > 0 && accept(buffer.left(int(n))))
            return true;
    }
}

// One whole walk; false when the agent did not answer.
bool walk(QUdpSocket& socket, const Agent& agent, int repetitions, qint32& id, WalkCount& count)
{
    count = WalkCount();
    QByteArray buffer(65536, Qt::Uninitialized);
    if (isEcho(agent)) {
        const QByteArray request = requestOctets(agent, agent.subtree, 0, id);
        for (int i = 0; i < EchoRoundTrips; ++i) {
            if (!roundTrip(socket, agent, request, buffer, [&](const QByteArray& d) { return d == request; }))
                return false;
        }
        count.bindings = count.requests = EchoRoundTrips;
        return true;
    }
    Oid from = agent.subtree;
    for (;;) {
        ++id;
        std::unique_ptr<SnmpMessage> answer;
        const bool answered =
            roundTrip(socket, agent, requestOctets(agent, from, repetitions, id), buffer, [&](const QByteArray& d) {
                answer.reset(SnmpMessage::fromRawData(RawData::fromByteArray(d)));
                return answer && answer->pdu().requestId() == id;
            });
        if (!answered)
            return false;
        ++count.requests;
        const Pdu& pdu = answer->pduRef();
        count.bindings += pdu.varBinds().size();
        if (pdu.errorStatus() != 0 || pdu.varBinds().isEmpty())
            return true;
        for (const VarBind& binding : pdu.varBinds()) {
            if (binding.isException() || !agent.subtree.isParentOf(binding.name()))
                return true;
            from = binding.name();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: %s <next|bulkN> <rounds> [--rate=N] <label,pid,address,port,community,subtree>...\n",
                     argv[0]);
        return 2;
    }
    const int repetitions = args.at(1).startsWith("bulk") ? args.at(1).mid(4).toInt() : 0;
    const int rounds = qMax(1, args.at(2).toInt());
    int first = 3;
    if (args.at(3).startsWith("--rate=")) {
        const qint64 rate = args.at(3).mid(7).toLongLong();
        gIntervalNs = rate > 0 ? 1000000000 / rate : 0;
        ++first;
    }
    QVector<Agent> agents;
    for (int i = first; i < args.size(); ++i) {
        const QStringList f = args.at(i).split(',');
        if (f.size() != 6 || f.at(5).isEmpty()) {
            std::fprintf(stderr, "bad agent: %s\n", qPrintable(args.at(i)));
            return 2;
        }
        Agent a;
        a.label = f.at(0);
        a.pid = f.at(1).toLongLong();
        a.address = QHostAddress(f.at(2));
        a.port = quint16(f.at(3).toUInt());
        a.community = f.at(4);
        a.subtree = Oid(f.at(5).startsWith('.') ? f.at(5).mid(1) : f.at(5));
        agents << a;
    }

    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        std::fprintf(stderr, "no socket\n");
        return 1;
    }
    qint32 id = 1000;
    // One walk each to warm up and count.
    for (Agent& a : agents) {
        WalkCount first;
        if (!walk(socket, a, repetitions, id, first) || first.bindings <= 0) {
            std::fprintf(stderr, "%s did not answer\n", qPrintable(a.label));
            return 1;
        }
        a.bindingsPerWalk = first.bindings;
        a.requestsPerWalk = first.requests;
    }
    QElapsedTimer wall;
    for (int r = 0; r < rounds; ++r) {
        for (Agent& a : agents) {
            const qint64 c0 = cpuNs(a.pid);
            wall.start();
            WalkCount n;
            const bool answered = walk(socket, a, repetitions, id, n);
            const qint64 w = wall.nsecsElapsed();
            const qint64 c1 = cpuNs(a.pid);
            if (!answered) {
                std::fprintf(stderr, "%s did not answer\n", qPrintable(a.label));
                return 1;
            }
            a.walks += 1;
            a.bindings += n.bindings;
            a.requests += n.requests;
            a.cpuNs += c1 - c0;
            a.wallNs += w;
        }
    }
    for (const Agent& a : agents) {
        std::printf("%s %lld %lld %lld %.1f %.1f %.2f\n", qPrintable(a.label), a.bindingsPerWalk, a.requestsPerWalk,
                    a.walks, double(a.cpuNs) / double(a.bindings), double(a.cpuNs) / double(a.requests),
                    double(a.wallNs) / 1000.0 / double(a.bindings));
    }
    return 0;
}
