// What hostile peers cost the controller, one part a run (the argument):
//  newcomers-one   one address holds 32 idle connections, each reopened at
//                  once when it is closed; 20 newcomers from other addresses
//                  try once a second until greeted;
//  newcomers-many  the same from 32 addresses;
//  newcomers-slow  the same from 32 addresses whose connections send one
//                  byte every 50 s;
//  userlog N       unknown names of 4,096 bytes from N addresses for 60 s:
//                  "UserLog" rows and database growth;
//  snmp            GetBulk requests of the read-only community at about
//                  6,500 a second from 8 addresses, and an operator's
//                  "get inv" meanwhile: p50 and p99;
//  sessions        1,100 operators log in under a descriptor limit of
//                  1,024; then the limit is lowered below the descriptors
//                  open; the controller's threads' processor time.
// The built program in emulator mode in a sandbox, clients from loopback
// addresses; run by bench/sessions/hostile_load.sh, in a network namespace
// of its own.

#include "benchclients.h"
#include "e2eshelf.h"
#include "pdu.h"
#include "snmpmessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr rlim_t kZorLimit = 1024;

void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QHostAddress address(int net, int host)
{
    return QHostAddress(QString("127.0.%1.%2").arg(net).arg(host));
}

// Processor time of each thread of `pid`, in clock ticks, by thread id.
QMap<QString, qint64> threadTicks(qint64 pid)
{
    QMap<QString, qint64> ticks;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + "/" + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        QFile comm(tasks + "/" + tid + "/comm");
        comm.open(QIODevice::ReadOnly);
        const QString name = tid + " " + QString::fromUtf8(comm.readAll().trimmed());
        ticks[name] = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    }
    return ticks;
}

// The threads' shares of a core between two samples `ms` apart, busiest first.
void printThreadShares(const QMap<QString, qint64>& before, const QMap<QString, qint64>& after, qint64 ms)
{
    const double hz = double(sysconf(_SC_CLK_TCK));
    QList<QPair<double, QString>> shares;
    double total = 0;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const double share = 100.0 * double(it.value() - before.value(it.key())) / hz / (ms / 1000.0);
        total += share;
        shares.append({ share, it.key() });
    }
    std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  controller: %.1f %% of a core in all over %.1f s; busiest threads:", total, ms / 1000.0);
    for (int i = 0; i < qMin(4, shares.size()); ++i)
        std::printf(" %s %.1f %%;", qPrintable(shares.at(i).second), shares.at(i).first);
    std::printf("\n");
}

struct Controller {
    Sandbox sandbox;
    quint16 port = 0;
    std::unique_ptr<ZorProcess> zor;
    QString db() const { return sandbox.appDir() + "/ssu.db"; }

    bool start()
    {
        if (!e2e::prepareShelf(sandbox, e2e::EmulatorSlots, port, loopback::BenchAdmission)) {
            std::fprintf(stderr, "sandbox not prepared\n");
            return false;
        }
        zor.reset(new ZorProcess(sandbox));
        if (!zor->start({ "emul" }) || !zor->waitForLine("Server started!", 15000)) {
            std::fprintf(stderr, "controller not started\n");
            return false;
        }
        return setLimit(kZorLimit);
    }
    bool setLimit(rlim_t n)
    {
        const rlimit limit { n, n };
        if (prlimit(pid_t(zor->pid()), RLIMIT_NOFILE, &limit, nullptr) != 0) {
            std::fprintf(stderr, "descriptor limit not set\n");
            return false;
        }
        return true;
    }
    void stop()
    {
        const QString whyNot = zor->stop();
        if (!whyNot.isEmpty())
            std::printf("controller stop: %s\n", qPrintable(whyNot));
    }
};

// One idle connection slot of an attacker: connects from `source`, and
// when closed opens the next one at once (50 ms after a refusal, so that a
// refused peer does not melt the machine). With `dripMs` it sends one byte
// that often.
class IdleSlot : public QObject {
public:
    IdleSlot(const QHostAddress& source, quint16 port, int dripMs)
        : mSource(source), mPort(port), mDripMs(dripMs)
    {
        open();
    }
    int greeted = 0, refused = 0;

private:
    void open()
    {
        auto* socket = new QTcpSocket(this);
        auto greetedHere = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, greetedHere, this] {
            if (!*greetedHere && socket->readAll().contains("Login: ")) {
                *greetedHere = true;
                ++greeted;
            }
        });
        const auto closed = [this, socket, greetedHere] {
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            socket->deleteLater();
            if (!*greetedHere)
                ++refused;
            QTimer::singleShot(*greetedHere ? 0 : 50, this, [this] { open(); });
        };
        connect(socket, &QTcpSocket::disconnected, this, closed);
        connect(socket, &QAbstractSocket::errorOccurred, this, closed);
        if (mDripMs > 0) {
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(mDripMs);
        }
        socket->bind(mSource, 0);
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), mPort);
    }

    QHostAddress mSource;
    quint16 mPort;
    int mDripMs;
};

// A newcomer: from `source`, one try a second until greeted; the wait from
// its first try.
struct Newcomer {
    QHostAddress source;
    qint64 startAt = 0;
    qint64 waitedMs = -1;
    int tries = 0;
};

int newcomers(const QString& part)
{
    Controller c;
    if (!c.start())
        return 1;
    const bool many = part != "newcomers-one";
    const int dripMs = part == "newcomers-slow" ? 50000 : 0;
    std::vector<std::unique_ptr<IdleSlot>> attackers;
    // One address holds 32 (its share refuses 28 of them again and again);
    // 32 addresses hold four each, 128 against the cap of 32.
    for (int i = 0; i < (many ? 128 : 32); ++i)
        attackers.emplace_back(new IdleSlot(many ? address(2, 1 + i % 32) : address(1, 1), c.port, dripMs));
    QElapsedTimer clock;
    clock.start();
    std::vector<Newcomer> comers(20);
    for (int i = 0; i < 20; ++i) {
        comers[i].source = address(3, 1 + i);
        comers[i].startAt = 3000 + i * 5000;
    }
    const qint64 runMs = 150000;
    while (clock.elapsed() < runMs) {
        for (Newcomer& n : comers) {
            if (n.waitedMs >= 0 || clock.elapsed() < n.startAt + n.tries * 1000)
                continue;
            ++n.tries;
            OperatorClient op;
            op.setSourceAddress(n.source);
            if (op.connectTo(c.port, 900) && !op.readUntil("Login: ", 900).isEmpty())
                n.waitedMs = clock.elapsed() - n.startAt;
        }
        serveFor(20);
    }
    int greeted = 0, refused = 0;
    for (const auto& attacker : attackers) {
        greeted += attacker->greeted;
        refused += attacker->refused;
    }
    attackers.clear();
    std::printf("%s: %s for %.0f s; attackers greeted %d times, refused %d times\n", qPrintable(part),
                many ? "32 addresses, 4 idle connections each" : "one address, 32 idle connections",
                runMs / 1000.0, greeted, refused);
    std::vector<qint64> waits;
    int never = 0;
    for (const Newcomer& n : comers) {
        if (n.waitedMs < 0)
            ++never;
        else
            waits.push_back(n.waitedMs);
    }
    std::sort(waits.begin(), waits.end());
    std::printf("  newcomers greeted: %d of 20 (starting 3 s after the attack, one every 5 s); wait from the first "
                "try: median %lld ms, max %lld ms\n",
                int(waits.size()), waits.empty() ? -1LL : qlonglong(waits.at(waits.size() / 2)),
                waits.empty() ? -1LL : qlonglong(waits.back()));
    serveFor(500);
    c.stop();
    std::printf("  controller log: %d held-back lines, %d late-login closes, %d closed for a newcomer\n",
                c.zor->countLines("held back till"), c.zor->countLines("closed: no login within"),
                c.zor->countLines("closed for a newcomer"));
    return 0;
}

int userlog(int sources)
{
    Controller c;
    if (!c.start())
        return 1;
    serveFor(2000);
    const QString count = "SELECT count(*) FROM UserLog;";
    const int rowsBefore = dbtest::sqlite(c.db(), count).toInt();
    const qint64 sizeBefore = QFileInfo(c.db()).size();
    const qint64 walBefore = QFileInfo(c.db() + "-wal").size();
    const QByteArray name(4096, 'n');
    int answered = 0, connections = 0;
    // Per address: its share of connections, each sending names until closed.
    std::function<void(const QHostAddress&)> guess = [&](const QHostAddress& source) {
        auto* socket = new QTcpSocket;
        ++connections;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &name, &answered] {
            const QByteArray in = socket->readAll();
            answered += in.count("Unknown login!");
            if (in.endsWith("Login: "))
                socket->write(name + "\r\n");
        });
        const auto closed = [socket, source, &guess] {
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            socket->deleteLater();
            QTimer::singleShot(50, [source, &guess] { guess(source); });
        };
        QObject::connect(socket, &QTcpSocket::disconnected, closed);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, closed);
        socket->bind(source, 0);
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), c.port);
    };
    QElapsedTimer clock;
    clock.start();
    for (int s = 0; s < sources; ++s) {
        for (int k = 0; k < 4; ++k)
            guess(address(5 + s / 250, 1 + s % 250));
    }
    // A minute of flood, then the summary row that is due a minute after the
    // first row left out.
    serveFor(60000);
    const double floodSecs = clock.elapsed() / 1000.0;
    const int rowsFlood = dbtest::sqlite(c.db(), count).toInt() - rowsBefore;
    const qint64 sizeFlood = QFileInfo(c.db()).size() - sizeBefore;
    const qint64 walFlood = QFileInfo(c.db() + "-wal").size() - walBefore;
    serveFor(2000);
    const QString summary = dbtest::sqlite(c.db(), "SELECT command FROM UserLog WHERE command LIKE 'Rows not written%';");
    std::printf("userlog %d: unknown names of 4,096 bytes from %d addresses for %.1f s: %d answered, %d connections; "
                "UserLog +%d rows; database file +%lld bytes, its write-ahead log +%lld bytes; summary rows: %s\n",
                sources, sources, floodSecs, answered, connections, rowsFlood, qlonglong(sizeFlood), qlonglong(walFlood),
                summary.isEmpty() ? "none yet" : qPrintable(summary.simplified()));
    c.stop();
    return 0;
}

int snmp()
{
    Controller c;
    if (!c.start())
        return 1;
    // A GetBulk of the whole tree, ten repetitions, read-only community.
    dovav::SnmpV2Message message;
    message.setCommunity("brig");
    dovav::Pdu pdu(dovav::PduType::GetBulkRequest);
    pdu.setRequestId(1);
    pdu.setNonRepeaters(0);
    pdu.setMaxRepetitions(10);
    pdu.addVarBind(dovav::Oid("1.3.6.1.4.1.4731.1"));
    message.setPdu(pdu);
    const QByteArray request = message.toRawData().toByteArray();
    const QHostAddress agent(loopback::BenchAdmission);

    OperatorClient op;
    if (!benchclients::operatorLogsIn(op, c.port, address(1, 200))) {
        std::fprintf(stderr, "operator login failed\n");
        return 1;
    }
    const auto rounds = [&op](int n) {
        std::vector<double> ms;
        for (int i = 0; i < n; ++i) {
            QElapsedTimer t;
            t.start();
            op.sendLine("get inv");
            if (op.readUntil("operator@SSU-> ", 10000).isEmpty())
                ms.push_back(10000);
            else
                ms.push_back(t.nsecsElapsed() / 1e6);
            serveFor(10);
        }
        std::sort(ms.begin(), ms.end());
        return std::make_pair(ms.at(ms.size() / 2), ms.at(ms.size() * 99 / 100));
    };
    const auto quiet = rounds(300);
    std::printf("snmp: operator \"get inv\" without a flood: p50 %.2f ms, p99 %.2f ms\n", quiet.first, quiet.second);

    // The flood: 8 sockets from 8 addresses, 6,500 requests a second in all.
    std::vector<std::unique_ptr<QUdpSocket>> flood;
    qint64 sent = 0, answers = 0;
    for (int i = 0; i < 8; ++i) {
        flood.emplace_back(new QUdpSocket);
        flood.back()->bind(address(6, 1 + i), 0);
        QUdpSocket* socket = flood.back().get();
        QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, &answers] {
            while (socket->hasPendingDatagrams()) {
                socket->receiveDatagram(0);
                ++answers;
            }
        });
    }
    QElapsedTimer clock;
    clock.start();
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const qint64 due = clock.elapsed() * 6500 / 1000;
        for (; sent < due; ++sent)
            flood.at(sent % 8)->writeDatagram(request, agent, 5001);
    });
    pace.start(2);
    serveFor(2000);
    const QMap<QString, qint64> before = threadTicks(c.zor->pid());
    QElapsedTimer window;
    window.start();
    const qint64 sentBefore = sent, answersBefore = answers;
    const auto underFlood = rounds(1000);
    const qint64 windowMs = window.elapsed();
    const QMap<QString, qint64> after = threadTicks(c.zor->pid());
    pace.stop();
    std::printf("snmp: with the flood (%.0f requests a second sent, %.0f answered a second): operator \"get inv\" "
                "p50 %.2f ms, p99 %.2f ms\n",
                (sent - sentBefore) * 1000.0 / windowMs, (answers - answersBefore) * 1000.0 / windowMs,
                underFlood.first, underFlood.second);
    printThreadShares(before, after, windowMs);
    serveFor(500);
    c.stop();
    std::printf("  controller log: %d lines \"SNMP requests dropped\"\n", c.zor->countLines("SNMP requests dropped:"));
    return 0;
}

int sessions()
{
    if (!benchclients::raiseOpenFiles(1200))
        return 1;
    Controller c;
    if (!c.start())
        return 1;
    std::vector<std::unique_ptr<OperatorClient>> in;
    int refusedLine = 0, failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1100; ++i) {
        auto op = std::make_unique<OperatorClient>();
        op->setSourceAddress(address(7, 1 + i % 200));
        bool refused = false;
        if (!op->connectTo(c.port, 10000) || op->readUntil("Login: ", 10000).isEmpty()) {
            ++failed;
            continue;
        }
        op->sendLine("operator");
        op->readUntil("Password: ", 10000);
        op->sendLine("operator1");
        const QByteArray answer = op->readUntil("-> ", 3000);
        if (answer.isEmpty()) {
            refused = op->takeAll().contains("Too many sessions");
            refusedLine += refused;
            if (!refused)
                ++failed;
            continue;
        }
        in.push_back(std::move(op));
    }
    std::printf("sessions: 1,100 logins in %.1f s under a limit of %llu: %d in, %d refused with the line, %d "
                "failed otherwise\n",
                clock.elapsed() / 1000.0, qulonglong(kZorLimit), int(in.size()), refusedLine, failed);
    auto before = threadTicks(c.zor->pid());
    QElapsedTimer window;
    window.start();
    serveFor(10000);
    printThreadShares(before, threadTicks(c.zor->pid()), window.elapsed());

    // Out of descriptors: the limit below what is open, and 100 more
    // connections waiting to be accepted.
    const int open = int(QDir(QString("/proc/%1/fd").arg(c.zor->pid())).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    c.setLimit(rlim_t(open - 10));
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int i = 0; i < 100; ++i) {
        waiting.emplace_back(new QTcpSocket);
        waiting.back()->bind(address(8, 1 + i), 0);
        waiting.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), c.port);
    }
    serveFor(2000);
    before = threadTicks(c.zor->pid());
    window.restart();
    serveFor(10000);
    std::printf("sessions: limit lowered to %d with %d open, 100 connections waiting:\n", open - 10, open);
    printThreadShares(before, threadTicks(c.zor->pid()), window.elapsed());
    // An operator logged in before still gets answers.
    QElapsedTimer round;
    round.start();
    in.back()->sendLine("get inv");
    const bool answered = !in.back()->readUntil("operator@SSU-> ", 10000).isEmpty();
    std::printf("  an operator logged in before: get inv %s in %lld ms\n", answered ? "answered" : "NOT answered",
                qlonglong(round.elapsed()));
    c.setLimit(kZorLimit);
    waiting.clear();
    in.clear();
    serveFor(1500);
    c.stop();
    std::printf("  controller log: %d \"Accepting connections paused\" lines, %d \"again after\" lines\n",
                c.zor->countLines("Accepting connections paused:"), c.zor->countLines("Accepting connections again"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!benchclients::raiseOpenFiles(600))
        return 1;
    const QString part = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    if (part.startsWith("newcomers-"))
        return newcomers(part);
    if (part == "userlog")
        return userlog(argc > 2 ? QString::fromUtf8(argv[2]).toInt() : 1);
    if (part == "snmp")
        return snmp();
    if (part == "sessions")
        return sessions();
    std::fprintf(stderr, "usage: bench_hostile newcomers-one|newcomers-many|newcomers-slow|userlog N|snmp|sessions\n");
    return 2;
}
