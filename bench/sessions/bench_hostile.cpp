// What hostile peers cost the controller, one part a run (the argument):
//  newcomers-one   one address holds 32 idle connections, each reopened at
//                  once when it is closed;
//  newcomers-many  the same from 32 addresses, four each;
//  newcomers-slow  the same from 32 addresses whose connections send one
//                  byte every 50 s;
//  stepping        8 addresses, four connections each, that type a known
//                  account name at once, close at 19 s and reopen at once;
//  silent          32 addresses, four connections each, silent, closing at
//                  19 s and reopening at once;
//                  in each newcomers part and those two, newcomers from
//                  other addresses, one every 4 s, each waiting on its
//                  connection for the greeting (and trying again 1 s after
//                  a close) until greeted;
//  slowtypist      while silent connections from 32 addresses fill the
//                  places, an operator types the account name and takes
//                  25 s at the password prompt: logged in or not;
//  probes          connect, read "Login: ", close, once a second for two
//                  minutes from one address: is that address held back;
//  account         one account opens 300 sessions, then a Security
//                  operator logs in: how long it takes;
//  sweep           300 connections a second, each from a new address,
//                  closed at once: the controller's processor time;
//  userlog N       unknown names of 4,096 bytes from N addresses for 60 s:
//                  "UserLog" rows in any 60 s and database growth;
//  snmp            GetBulk requests of the read-only community at about
//                  6,500 a second from 8 addresses, and an operator's
//                  "get inv" meanwhile: p50 and p99;
//  queue S N [paced]
//                  the queue attack: N addresses (96, 200, 1000), one
//                  connection each, reconnecting at once after a refusal or
//                  a put-out, or "paced": exactly when the 4 s pause ends;
//                  S is "name" (types a known name when greeted, closes at
//                  4.8 s), "silent" (types nothing, displaced at 20 s),
//                  "keep" (types a known name, closes at 29.5 s, just
//                  under the login time while others wait) or "expiry"
//                  (types a known name, keeps it till the login time);
//                  beside it an operator and a Security operator who
//                  logged in before the attack (and before a restart of
//                  the controller) try every 15 s, and newcomers from
//                  fresh addresses try every 5 s, from 30 s into the
//                  attack;
//  closedwaiters   64 waiting connections from 64 addresses send 8 KB and
//                  close while the places are full: how long until the
//                  controller has let go of them;
//  refusalflood [N] one address at its share reconnects at once after each
//                  refusal, over N connections at a time (1), for 60 s:
//                  refusals a second and the controller's processor time;
//                  a returning operator beside it;
//  sessions        operators log in under a descriptor limit 24 above what
//                  is open until the controller runs out of descriptors;
//                  then the limit is lowered below the descriptors open;
//                  then raised again.
//  greetflood      the floor (a bare loop that accepts, writes "Login: "
//                  and closes) and the controller side by side, each under
//                  one address over 4 greeting loops, then a known address
//                  (an operator logged in from it) over 4, then 300 new
//                  addresses a second: processor time of each, and the
//                  controller's returning operators' and newcomers' waits;
//  insiders N [paced]
//                  N low accounts, each known from 16 addresses, four
//                  connections an address typing a name and closing at
//                  4.8 s: the returning operators' and newcomers' waits.
// A further argument "quick" shortens the runs that last minutes.
// Every part prints the controller's processor time over its run.
// The built program in emulator mode in a sandbox, clients from loopback
// addresses; run by bench/sessions/hostile_load.sh, in a network namespace
// of its own.

#include "benchclients.h"
#include "e2eshelf.h"
#include "placefill.h"
#include "waittally.h"
#include "pdu.h"
#include "snmpmessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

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

// The controller's threads' processor time from its making to print().
struct CpuWindow {
    explicit CpuWindow(qint64 pid)
        : mPid(pid), mBefore(threadTicks(pid))
    {
        mClock.start();
    }
    void print() const { printThreadShares(mBefore, threadTicks(mPid), mClock.elapsed()); }

    qint64 mPid;
    QMap<QString, qint64> mBefore;
    QElapsedTimer mClock;
};

// Shortened runs of those that last minutes.
bool quick = false;

struct Controller {
    Sandbox sandbox;
    quint16 port = 0;
    std::unique_ptr<ZorProcess> zor;
    QString db() const { return sandbox.appDir() + "/ssu.db"; }

    bool start()
    {
        if (!benchclients::prepareEmulatedShelf(sandbox, port, loopback::BenchAdmission))
            return false;
        zor.reset(new ZorProcess(sandbox));
        if (!benchclients::startEmulated(*zor))
            return false;
        return setLimit(kZorLimit);
    }
    // The soft limit of open files; the hard one stays kZorLimit, so that
    // the soft one can be raised again.
    bool setLimit(rlim_t n)
    {
        const rlimit limit { n, kZorLimit };
        if (prlimit(pid_t(zor->pid()), RLIMIT_NOFILE, &limit, nullptr) != 0) {
            std::fprintf(stderr, "descriptor limit not set\n");
            return false;
        }
        return true;
    }
    // Stopped and started again on the same database.
    bool restart()
    {
        stop();
        zor.reset(new ZorProcess(sandbox));
        return benchclients::startEmulated(*zor) && setLimit(kZorLimit);
    }
    void stop()
    {
        const QString whyNot = zor->stop();
        if (!whyNot.isEmpty())
            std::printf("controller stop: %s\n", qPrintable(whyNot));
    }
};

// How an attacker's connection behaves.
struct Style {
    int dripMs = 0;         // one byte this often (0: never)
    bool typesName = false; // types a known account name on the greeting
    int closeAtMs = 0;      // closes this long after connecting (0: never)
    bool fromGreeting = false; // closeAtMs counts from the greeting instead
    int refusedPauseMs = 50;   // pause before reopening after a refusal
    bool closeOnGreeting = false; // closes as soon as it is greeted
};

// One connection slot of an attacker: connects from `source`, and when
// closed opens the next one at once (50 ms after a refusal, so that a
// refused peer does not melt the machine).
class AttackSlot : public QObject {
public:
    AttackSlot(const QHostAddress& source, quint16 port, const Style& style)
        : mSource(source), mPort(port), mStyle(style)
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
                if (mStyle.closeOnGreeting) {
                    socket->abort();
                    if (!socket->property("done").toBool()) {
                        socket->setProperty("done", true);
                        socket->deleteLater();
                        QTimer::singleShot(0, this, [this] { open(); });
                    }
                    return;
                }
                if (mStyle.typesName)
                    socket->write("operator\r\n");
                if (mStyle.fromGreeting && mStyle.closeAtMs > 0)
                    QTimer::singleShot(mStyle.closeAtMs, socket, [socket] { socket->abort(); });
            }
        });
        const auto closed = [this, socket, greetedHere] {
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            socket->deleteLater();
            if (!*greetedHere)
                ++refused;
            QTimer::singleShot(*greetedHere ? 0 : mStyle.refusedPauseMs, this, [this] { open(); });
        };
        connect(socket, &QTcpSocket::disconnected, this, closed);
        connect(socket, &QAbstractSocket::errorOccurred, this, closed);
        if (mStyle.dripMs > 0) {
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(mStyle.dripMs);
        }
        if (mStyle.closeAtMs > 0 && !mStyle.fromGreeting) {
            connect(socket, &QTcpSocket::connected, socket, [this, socket, closed] {
                QTimer::singleShot(mStyle.closeAtMs, socket, [socket, closed] {
                    socket->abort();
                    closed();
                });
            });
        }
        socket->bind(mSource, 0);
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), mPort);
    }

    QHostAddress mSource;
    quint16 mPort;
    Style mStyle;
};

// A newcomer: from `source`, from `startAt` on, waits on its connection for
// the greeting (at most 60 s), and tries again `retryMs` after a close,
// until greeted; then it closes.
class Newcomer : public QObject {
public:
    Newcomer(const QHostAddress& source, quint16 port, qint64 startAt, const QElapsedTimer& clock, int retryMs = 1000)
        : mSource(source), mPort(port), mStartAt(startAt), mClock(clock), mRetryMs(retryMs)
    {
        QTimer::singleShot(int(qMax<qint64>(0, startAt - clock.elapsed())), this, [this] { tryOnce(); });
    }
    qint64 waitedMs = -1;
    int tries = 0;
    qint64 startAt() const { return mStartAt; }

private:
    void tryOnce()
    {
        ++tries;
        auto* socket = new QTcpSocket(this);
        const auto closed = [this, socket] {
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            socket->abort();
            socket->deleteLater();
            if (waitedMs < 0)
                QTimer::singleShot(mRetryMs, this, [this] { tryOnce(); });
        };
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, closed] {
            if (waitedMs < 0 && socket->readAll().contains("Login: ")) {
                waitedMs = mClock.elapsed() - mStartAt;
                closed();
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, closed);
        connect(socket, &QAbstractSocket::errorOccurred, this, closed);
        QTimer::singleShot(60000, socket, closed);
        socket->bind(mSource, 0);
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), mPort);
    }

    QHostAddress mSource;
    quint16 mPort;
    qint64 mStartAt;
    const QElapsedTimer& mClock;
    int mRetryMs;
};

// Every newcomer counts: one not greeted counts as waiting from its start
// to the end of the run (`clock` now).
void printWaits(const std::vector<std::unique_ptr<Newcomer>>& comers, const char* what, const QElapsedTimer& clock)
{
    std::vector<qint64> waits;
    int tries = 0;
    for (const auto& n : comers) {
        tries += n->tries;
        waits.push_back(n->waitedMs);
    }
    const WaitTally t = tallyWaits(waits, 0);
    for (size_t i = 0; i < waits.size(); ++i) {
        if (waits[i] < 0)
            waits[i] = clock.elapsed() - comers[i]->startAt();
    }
    const WaitTally all = tallyWaits(waits, 0);
    std::printf("  %s greeted: %d of %d; wait from the first try, every one (one not greeted: till the end of the "
                "run): median %lld ms, max %lld ms; %d tries in all\n",
                what, t.greeted, t.count, qlonglong(all.medianMs), qlonglong(all.maxMs), tries);
}

// How often the attackers were greeted and refused (or put out).
struct AttackTally {
    int greeted = 0;
    int refused = 0;
};

AttackTally tally(const std::vector<std::unique_ptr<AttackSlot>>& attackers)
{
    AttackTally t;
    for (const auto& a : attackers) {
        t.greeted += a->greeted;
        t.refused += a->refused;
    }
    return t;
}

// On each timeout of `pace`, the connections due at 300 a second since
// `clock` started, each from a new address, closed on the greeting;
// `made` and `greeted` count them.
void sweepWith(QTimer& pace, quint16 port, const QElapsedTimer& clock, int& made, int& greeted)
{
    QObject::connect(&pace, &QTimer::timeout, [&pace, port, &clock, &made, &greeted] {
        const int due = int(clock.elapsed() * 300 / 1000);
        for (; made < due; ++made) {
            auto* socket = new QTcpSocket(&pace);
            const int n = made;
            socket->bind(QHostAddress(QString("127.%1.%2.%3").arg(20 + n / 62500).arg(n / 250 % 250).arg(1 + n % 250)),
                         0);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &greeted] {
                greeted += socket->readAll().contains("Login: ");
                socket->abort();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
            socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        }
    });
}

// Attackers from `sources` addresses (`perSource` connections each, of
// `style`), and newcomers from other addresses, one every 4 s from 3 s on,
// until all are greeted or the last has waited 61 s.
int newcomers(const QString& part)
{
    Style style;
    int sources = 32, perSource = 4, net = 2;
    if (part == "newcomers-one") {
        sources = 1;
        perSource = 32;
        net = 1;
    }
    else if (part == "newcomers-slow")
        style.dripMs = 50000;
    else if (part == "stepping") {
        sources = 8;
        style.typesName = true;
        style.closeAtMs = 19000;
        net = 11;
    }
    else if (part == "silent") {
        style.closeAtMs = 19000;
        net = 12;
    }
    else if (part != "newcomers-many")
        return 2;
    Controller c;
    if (!c.start())
        return 1;
    const CpuWindow cpu(c.zor->pid());
    std::vector<std::unique_ptr<AttackSlot>> attackers;
    for (int i = 0; i < sources * perSource; ++i)
        attackers.emplace_back(new AttackSlot(address(net, 1 + i % sources), c.port, style));
    QElapsedTimer clock;
    clock.start();
    const int count = quick ? 3 : 8;
    std::vector<std::unique_ptr<Newcomer>> comers;
    for (int i = 0; i < count; ++i)
        comers.emplace_back(new Newcomer(address(3, 1 + i), c.port, 3000 + i * 4000, clock));
    const qint64 runMs = 3000 + (count - 1) * 4000 + 61000;
    while (clock.elapsed() < runMs) {
        serveFor(200);
        if (std::all_of(comers.begin(), comers.end(), [](const auto& n) { return n->waitedMs >= 0; }))
            break;
    }
    const AttackTally at = tally(attackers);
    const int greeted = at.greeted, refused = at.refused;
    std::printf("%s: %d addresses, %d connections each%s%s%s, for %.0f s; attackers greeted %d times, refused %d "
                "times\n",
                qPrintable(part), sources, perSource, style.typesName ? ", typing a known name" : "",
                style.closeAtMs ? ", closing at 19 s" : "", style.dripMs ? ", a byte every 50 s" : "",
                clock.elapsed() / 1000.0, greeted, refused);
    printWaits(comers, "newcomers (one every 4 s from 3 s on)", clock);
    cpu.print();
    attackers.clear();
    serveFor(500);
    c.stop();
    std::printf("  controller log: %d held-back lines, %d late-login closes, %d closed for a newcomer\n",
                c.zor->countLines("held back till"), c.zor->countLines("closed: no login within"),
                c.zor->countLines("closed for a newcomer"));
    return 0;
}

// Connects `op` from `source` and waits for the greeting, trying again 1 s
// after a close, for at most `boundMs`; the wait, or -1.
qint64 waitForGreeting(OperatorClient& op, const QHostAddress& source, quint16 port, qint64 boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < boundMs) {
        op.setSourceAddress(source);
        if (op.connectTo(port, 5000) && !op.readUntil("Login: ", int(qMax<qint64>(1, boundMs - clock.elapsed()))).isEmpty())
            return clock.elapsed();
        op.close();
        serveFor(1000);
    }
    return -1;
}

int slowTypist()
{
    Controller c;
    if (!c.start())
        return 1;
    const CpuWindow cpu(c.zor->pid());
    std::vector<std::unique_ptr<AttackSlot>> attackers;
    for (int i = 0; i < 128; ++i)
        attackers.emplace_back(new AttackSlot(address(13, 1 + i % 32), c.port, Style {}));
    serveFor(3000);
    OperatorClient op;
    const qint64 greetedMs = waitForGreeting(op, address(14, 1), c.port, 120000);
    QByteArray got;
    bool loggedIn = false;
    if (greetedMs >= 0) {
        op.sendLine("operator");
        if (!op.readUntil("Password: ", 10000).isEmpty()) {
            serveFor(25000);
            op.sendLine("operator1");
            loggedIn = !op.readUntil("operator@SSU-> ", 10000).isEmpty();
        }
        got = op.takeAll();
    }
    std::printf("slowtypist: 32 addresses hold 4 silent connections each; an operator greeted after %lld ms, "
                "25 s at the password prompt: %s%s%s\n",
                qlonglong(greetedMs), loggedIn ? "logged in" : "NOT logged in", got.isEmpty() ? "" : "; then got: ",
                got.isEmpty() ? "" : qPrintable(QString::fromLatin1(got.simplified().left(120))));
    cpu.print();
    attackers.clear();
    serveFor(500);
    c.stop();
    std::printf("  controller log: %d closed for a newcomer, %d held-back lines\n",
                c.zor->countLines("closed for a newcomer"), c.zor->countLines("held back till"));
    return 0;
}

int probes()
{
    Controller c;
    if (!c.start())
        return 1;
    const CpuWindow cpu(c.zor->pid());
    const QHostAddress source = address(15, 1);
    const int count = quick ? 30 : 120;
    int greeted = 0, refused = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        {
            OperatorClient probe;
            probe.setSourceAddress(source);
            if (probe.connectTo(c.port, 2000) && !probe.readUntil("Login: ", 2000).isEmpty())
                ++greeted;
            else
                ++refused;
        }
        serveFor(int(qMax<qint64>(0, (i + 1) * 1000 - clock.elapsed())));
    }
    OperatorClient op;
    const bool loggedIn = benchclients::operatorLogsIn(op, c.port, source);
    std::printf("probes: %d probes (connect, read \"Login: \", close) once a second from one address: %d greeted, %d "
                "refused; an operator from that address afterwards: %s\n",
                count, greeted, refused, loggedIn ? "logged in" : "NOT logged in");
    cpu.print();
    c.stop();
    int heldLines = 0;
    for (const QString& line : c.zor->lines())
        heldLines += line.contains("held back") && line.contains(source.toString() + " ");
    std::printf("  controller log: %d held-back lines for the probing address\n", heldLines);
    return 0;
}

int account()
{
    Controller c;
    if (!c.start())
        return 1;
    const CpuWindow cpu(c.zor->pid());
    std::vector<std::unique_ptr<OperatorClient>> in;
    int refusedLine = 0, failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 300; ++i) {
        auto op = std::make_unique<OperatorClient>();
        op->setSourceAddress(address(16, 1 + i % 10));
        if (!op->connectTo(c.port, 10000) || op->readUntil("Login: ", 10000).isEmpty()) {
            ++failed;
            continue;
        }
        op->sendLine("operator");
        op->readUntil("Password: ", 10000);
        op->sendLine("operator1");
        if (op->readUntil("-> ", 3000).isEmpty()) {
            const bool refused = op->takeAll().contains("Too many sessions");
            refusedLine += refused;
            failed += !refused;
            continue;
        }
        in.push_back(std::move(op));
    }
    std::printf("account: one account, 300 logins in %.1f s: %d in, %d refused with the line, %d failed otherwise\n",
                clock.elapsed() / 1000.0, int(in.size()), refusedLine, failed);
    OperatorClient sec;
    sec.setSourceAddress(address(17, 1));
    QElapsedTimer secClock;
    secClock.start();
    bool secIn = false;
    QByteArray got;
    if (sec.connectTo(c.port, 10000) && !sec.readUntil("Login: ", 10000).isEmpty()) {
        sec.sendLine("security");
        sec.readUntil("Password: ", 10000);
        sec.sendLine("security1");
        secIn = !sec.readUntil("security@SSU-> ", 10000).isEmpty();
        got = sec.takeAll();
    }
    std::printf("  then a Security operator: %s in %.2f ms%s%s\n", secIn ? "logged in" : "NOT logged in",
                secClock.nsecsElapsed() / 1e6, got.isEmpty() ? "" : "; got: ",
                got.isEmpty() ? "" : qPrintable(QString::fromLatin1(got.simplified().left(120))));
    cpu.print();
    in.clear();
    serveFor(500);
    c.stop();
    return 0;
}

int sweep()
{
    Controller c;
    if (!c.start())
        return 1;
    const int seconds = quick ? 20 : 60;
    int made = 0, greeted = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer pace;
    sweepWith(pace, c.port, clock, made, greeted);
    pace.start(10);
    std::printf("sweep: 300 connections a second, each from a new address, closed on the greeting, for %d s\n",
                seconds);
    for (int w = 0; w < seconds / 10; ++w) {
        const CpuWindow cpu(c.zor->pid());
        serveFor(10000);
        std::printf("  %d-%d s, %d connections so far, %d greeted:\n", w * 10, w * 10 + 10, made, greeted);
        cpu.print();
    }
    pace.stop();
    serveFor(500);
    c.stop();
    return 0;
}

int userlog(int sources)
{
    Controller c;
    if (!c.start())
        return 1;
    serveFor(2000);
    const int rowsBefore = dbtest::sqlite(c.db(), "SELECT coalesce(max(rowid), 0) FROM UserLog;").toInt();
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
    const CpuWindow cpu(c.zor->pid());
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
    const qint64 sizeFlood = QFileInfo(c.db()).size() - sizeBefore;
    const qint64 walFlood = QFileInfo(c.db() + "-wal").size() - walBefore;
    serveFor(2000);
    // The rows of the flood, counted over exactly the bound's window: the
    // most in any 60 s, by the rows' own times (whole seconds, so a window
    // of 60 of them spans less than 60 s).
    const QString flood = QString("FROM UserLog WHERE rowid > %1 AND command NOT LIKE 'Rows not written%'").arg(rowsBefore);
    const int rowsFlood = dbtest::sqlite(c.db(), "SELECT count(*) " + flood + ";").toInt();
    const int rowsWindow = dbtest::sqlite(c.db(), QString("SELECT max((SELECT count(*) %1 AND sectime BETWEEN a.sectime "
                                                          "AND a.sectime + 59)) FROM (SELECT sectime %1) a;")
                                                      .arg(flood))
                               .toInt();
    const QString summary = dbtest::sqlite(c.db(), "SELECT command FROM UserLog WHERE command LIKE 'Rows not written%';");
    std::printf("userlog %d: unknown names of 4,096 bytes from %d addresses for %.1f s: %d answered, %d connections; "
                "UserLog: %d rows in any 60 s at most (bound %d), %d rows in all; database file +%lld bytes, its "
                "write-ahead log +%lld bytes; summary rows: %s\n",
                sources, sources, floodSecs, answered, connections, rowsWindow, 60, rowsFlood, qlonglong(sizeFlood),
                qlonglong(walFlood), summary.isEmpty() ? "none yet" : qPrintable(summary.simplified()));
    cpu.print();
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
    // Room for 24 more descriptors than the controller has open at rest:
    // fewer than one account's share of the sessions and than the cap of
    // logged-in sessions, so the controller runs out of them first.
    const auto openNow = [&c] {
        return int(QDir(QString("/proc/%1/fd").arg(c.zor->pid())).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    };
    const rlim_t kSessionsLimit = rlim_t(openNow() + 24);
    if (!c.setLimit(kSessionsLimit))
        return 1;
    const CpuWindow cpu(c.zor->pid());
    std::vector<std::unique_ptr<OperatorClient>> in;
    int refusedLine = 0, failed = 0, notGreeted = 0, tried = 0;
    QElapsedTimer clock;
    clock.start();
    // Until three in a row are not greeted within 2 s, or 400 tries.
    for (int i = 0; i < 400 && notGreeted < 3; ++i) {
        ++tried;
        auto op = std::make_unique<OperatorClient>();
        op->setSourceAddress(address(7, 1 + i % 200));
        bool refused = false;
        if (!op->connectTo(c.port, 2000) || op->readUntil("Login: ", 2000).isEmpty()) {
            ++failed;
            ++notGreeted;
            continue;
        }
        notGreeted = 0;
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
    std::printf("sessions: %d logins in %.1f s under a limit of %llu descriptors: %d in, %d refused with the line, %d "
                "failed otherwise (the last %d not greeted within 2 s); \"Accepting connections paused\" lines: %d\n",
                tried, clock.elapsed() / 1000.0, qulonglong(kSessionsLimit), int(in.size()), refusedLine, failed,
                notGreeted, c.zor->countLines("Accepting connections paused:"));
    cpu.print();
    auto before = threadTicks(c.zor->pid());
    QElapsedTimer window;
    window.start();
    serveFor(10000);
    printThreadShares(before, threadTicks(c.zor->pid()), window.elapsed());

    // Out of descriptors: the limit below what is open, and 100 more
    // connections waiting to be accepted.
    const int open = openNow();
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
    OperatorClient late;
    QElapsedTimer lateClock;
    lateClock.start();
    const bool lateIn = benchclients::operatorLogsIn(late, c.port, address(8, 200));
    std::printf("  limit raised to %llu: a new operator %s in %lld ms\n", qulonglong(kZorLimit),
                lateIn ? "logged in" : "NOT logged in", qlonglong(lateClock.elapsed()));
    in.clear();
    serveFor(1500);
    c.stop();
    std::printf("  controller log: %d \"Accepting connections paused\" lines, %d \"again after\" lines\n",
                c.zor->countLines("Accepting connections paused:"), c.zor->countLines("Accepting connections again"));
    return 0;
}

// An operator who logged in before: from `source`, as `user`, every
// `everyMs`: the wait for the greeting and whether the login and a "get
// inv" went through.
class Returning : public QObject {
public:
    Returning(const QHostAddress& source, quint16 port, const QByteArray& user, const QByteArray& password, int everyMs)
        : mSource(source), mPort(port), mUser(user), mPassword(password)
    {
        connect(&mTimer, &QTimer::timeout, this, [this] { tryOnce(); });
        mTimer.start(everyMs);
    }
    int tries = 0, loggedIn = 0;
    qint64 worstGreetingMs = 0;
    bool busy = false;
    std::vector<qint64> loginMs; // each try: to the prompt, -1 not logged in

    void print(const char* what) const
    {
        std::printf("  %s (logged in before): %d of %d tries logged in; greeted within %lld ms at worst; "
                    "every try to the prompt (ms):", what, loggedIn, tries, qlonglong(worstGreetingMs));
        for (const qint64 ms : loginMs)
            std::printf(" %lld", qlonglong(ms));
        std::printf("\n");
    }

private:
    void tryOnce()
    {
        if (busy)
            return;
        busy = true;
        ++tries;
        OperatorClient op;
        op.setSourceAddress(mSource);
        QElapsedTimer clock;
        clock.start();
        bool in = false;
        if (op.connectTo(mPort, 10000) && !op.readUntil("Login: ", 10000).isEmpty()) {
            worstGreetingMs = qMax(worstGreetingMs, clock.elapsed());
            op.sendLine(mUser);
            if (!op.readUntil("Password: ", 10000).isEmpty()) {
                op.sendLine(mPassword);
                in = !op.readUntil(mUser + "@SSU-> ", 10000).isEmpty();
            }
        } else {
            worstGreetingMs = qMax(worstGreetingMs, clock.elapsed());
        }
        loggedIn += in;
        loginMs.push_back(in ? clock.elapsed() : -1);
        busy = false;
    }

    QHostAddress mSource;
    quint16 mPort;
    QByteArray mUser, mPassword;
    QTimer mTimer;
};

// Two operators log in (an operator and a Security operator), then the
// controller restarts, so that what it knows of them comes from the user
// log.
bool knownThenRestart(Controller& c, const QHostAddress& op, const QHostAddress& sec)
{
    OperatorClient a, b;
    if (!benchclients::operatorLogsIn(a, c.port, op) || !benchclients::operatorLogsIn(b, c.port, sec, nullptr,
                                                                                      "security", "security1")) {
        std::fprintf(stderr, "returning operators not logged in\n");
        return false;
    }
    a.close();
    b.close();
    serveFor(1500); // the login rows reach the file
    return c.restart();
}

int queue(const QString& style, int count, bool paced)
{
    Style attack;
    if (style == "name") {
        attack.typesName = true;
        attack.closeAtMs = 4800;
        attack.fromGreeting = true;
    } else if (style == "expiry") {
        attack.typesName = true;
    } else if (style == "keep") {
        // Just under the login time an unknown address has while others
        // wait: no expiry is ever charged.
        attack.typesName = true;
        attack.closeAtMs = 29500;
        attack.fromGreeting = true;
    } else if (style != "silent") {
        return 2;
    }
    // At once, or exactly when the pause after a refusal or a put-out ends.
    attack.refusedPauseMs = paced ? 4001 : 1;
    if (!benchclients::raiseOpenFiles(count + 200))
        return 1;
    Controller c;
    if (!c.start() || !knownThenRestart(c, address(40, 1), address(40, 2)))
        return 1;
    const CpuWindow cpu(c.zor->pid());
    std::vector<std::unique_ptr<AttackSlot>> attackers;
    for (int i = 0; i < count; ++i)
        attackers.emplace_back(new AttackSlot(QHostAddress(QString("127.%1.%2.%3").arg(50 + i / 250).arg(1).arg(1 + i % 250)),
                                              c.port, attack));
    QElapsedTimer clock;
    clock.start();
    Returning op(address(40, 1), c.port, "operator", "operator1", 15000);
    Returning sec(address(40, 2), c.port, "security", "security1", 15000);
    const int comersCount = quick ? 4 : 8;
    const qint64 firstAt = 30000, gap = 10000, bound = quick ? 90000 : 150000;
    std::vector<std::unique_ptr<Newcomer>> comers;
    for (int i = 0; i < comersCount; ++i)
        comers.emplace_back(new Newcomer(address(41, 1 + i), c.port, firstAt + i * gap, clock, 5000));
    const qint64 runMs = firstAt + (comersCount - 1) * gap + bound;
    while (clock.elapsed() < runMs) {
        serveFor(200);
        if (clock.elapsed() > firstAt + 30000
            && std::all_of(comers.begin(), comers.end(), [](const auto& n) { return n->waitedMs >= 0; }))
            break;
    }
    const AttackTally at = tally(attackers);
    std::printf("queue %s: %d addresses, one connection each, reconnecting %s, for %.0f s (after a restart); "
                "attackers greeted %d times, refused or put out %d times\n",
                qPrintable(style), count, paced ? "when the 4 s pause ends" : "at once", clock.elapsed() / 1000.0,
                at.greeted, at.refused);
    op.print("operator");
    sec.print("Security operator");
    printWaits(comers, "newcomers (fresh addresses, one every 10 s from 30 s on, each trying every 5 s)", clock);
    cpu.print();
    std::fflush(stdout);
    attackers.clear();
    serveFor(500);
    c.stop();
    std::printf("  controller log: %d held-back lines, %d late-login closes, %d closed for a newcomer\n",
                c.zor->countLines("held back till"), c.zor->countLines("closed: no login within"),
                c.zor->countLines("closed for a newcomer"));
    return 0;
}

// The floor: a bare loop in a thread of its own that accepts, writes
// "Login: " and closes, on its own port; its processor time.
class Floor {
public:
    Floor()
    {
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mFd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(mFd, 65535);
        socklen_t size = sizeof at;
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
        mThread = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (mStop.load())
                    break;
                if (fd < 0)
                    continue;
                (void)::send(fd, "Login: ", 7, MSG_DONTWAIT | MSG_NOSIGNAL);
                ::close(fd);
                timespec t {};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                mCpuNs.store(qint64(t.tv_sec) * 1000000000 + t.tv_nsec);
            }
        });
    }
    ~Floor()
    {
        mStop = true;
        ::shutdown(mFd, SHUT_RDWR);
        mThread.join();
        ::close(mFd);
    }
    qint64 cpuNs() const { return mCpuNs.load(); }
    quint16 port = 0;

private:
    int mFd = -1;
    std::atomic<bool> mStop { false };
    std::atomic<qint64> mCpuNs { 0 };
    std::thread mThread;
};

// Greeting loops against `port` for `ms`: one address (`from`) over four
// loops that connect, read "Login: " and close, or 300 new addresses a
// second (`from` null); how many were greeted.
int greetLoad(quint16 port, const QHostAddress& from, int ms)
{
    QElapsedTimer clock;
    clock.start();
    int greeted = 0;
    if (!from.isNull()) {
        Style loop;
        loop.closeOnGreeting = true;
        loop.refusedPauseMs = 0;
        std::vector<std::unique_ptr<AttackSlot>> loops;
        for (int i = 0; i < 4; ++i)
            loops.emplace_back(new AttackSlot(from, port, loop));
        serveFor(ms);
        for (const auto& l : loops)
            greeted += l->greeted;
        return greeted;
    }
    int made = 0;
    QTimer pace;
    sweepWith(pace, port, clock, made, greeted);
    pace.start(10);
    serveFor(ms);
    pace.stop();
    serveFor(300);
    return greeted;
}

// greetflood: the floor and the controller under the same greeting loads
// in one run, each 20 s (10 with quick): an unknown address's loops, a
// known address's (an operator logged in from it just before), and new
// addresses; beside the controller's, a returning operator, a Security
// operator and newcomers.
int greetFlood()
{
    Controller c;
    if (!c.start() || !knownThenRestart(c, address(40, 1), address(40, 2)))
        return 1;
    const int ms = quick ? 10000 : 20000;
    enum Load { Unknown, Known, New };
    for (const Load load : { Unknown, Known, New }) {
        const char* what = load == Unknown ? "one address over 4 greeting loops"
            : load == Known                ? "one known address over 4 greeting loops"
                                           : "300 new addresses a second";
        const QHostAddress from = load == Unknown ? address(60, 1) : load == Known ? address(61, 1) : QHostAddress();
        if (load == Known) {
            OperatorClient once;
            if (!benchclients::operatorLogsIn(once, c.port, from)) {
                std::fprintf(stderr, "operator not logged in from the looping address\n");
                return 1;
            }
            once.close();
        }
        {
            Floor floor;
            const qint64 before = floor.cpuNs();
            const int greeted = greetLoad(floor.port, from, ms);
            std::printf("greetflood, %s, %d s: floor (accept, \"Login: \", close): %d greeted, %.1f %% of a core\n",
                        what, ms / 1000, greeted, 100.0 * double(floor.cpuNs() - before) / 1e6 / ms);
        }
        QElapsedTimer clock;
        clock.start();
        Returning op(address(40, 1), c.port, "operator", "operator1", 3000);
        Returning sec(address(40, 2), c.port, "security", "security1", 3000);
        std::vector<std::unique_ptr<Newcomer>> comers;
        for (int i = 0; i < 4; ++i)
            comers.emplace_back(
                new Newcomer(address(42 + int(load), 1 + i), c.port, 2000 + i * 4000, clock, 1000));
        const CpuWindow cpu(c.zor->pid());
        const int greeted = greetLoad(c.port, from, ms);
        std::printf("greetflood, %s, %d s: controller: %d greeted\n", what, ms / 1000, greeted);
        cpu.print();
        op.print("operator");
        sec.print("Security operator");
        printWaits(comers, "newcomers (one every 4 s)", clock);
        std::fflush(stdout);
        serveFor(1500);
    }
    c.stop();
    return 0;
}

// insiders N: N low accounts, each logged in from 16 addresses (rows of
// the user log, read at a restart); four connections from each address
// type a name and close 4.8 s after the greeting, reconnecting at once or,
// "paced", when the 4 s pause ends; beside them an operator and a Security
// operator of other accounts every 5 s and newcomers every 10 s.
int insiders(int accounts, bool paced)
{
    if (!benchclients::raiseOpenFiles(accounts * 64 + 200))
        return 1;
    Controller c;
    if (!c.start() || !knownThenRestart(c, address(40, 1), address(40, 2)))
        return 1;
    QStringList rows;
    const qint64 nowSecs = QDateTime::currentSecsSinceEpoch();
    for (int a = 0; a < accounts; ++a) {
        for (int i = 1; i <= 16; ++i)
            rows << QString("INSERT INTO UserLog VALUES (%1, 18, 'low%2', 1, '127.60.%2.%3', "
                            "'Login success, username low%2');")
                        .arg(nowSecs - 60)
                        .arg(a)
                        .arg(i);
    }
    QProcess sql;
    sql.start("sqlite3", { c.db() });
    sql.write(rows.join('\n').toUtf8());
    sql.closeWriteChannel();
    if (!sql.waitForFinished(30000) || sql.exitCode() != 0 || !c.restart()) {
        std::fprintf(stderr, "insiders' logins not written\n");
        return 1;
    }
    Style insider;
    insider.typesName = true;
    insider.closeAtMs = 4800;
    insider.fromGreeting = true;
    insider.refusedPauseMs = paced ? 4001 : 1;
    const CpuWindow cpu(c.zor->pid());
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<AttackSlot>> attackers;
    for (int a = 0; a < accounts; ++a) {
        for (int i = 1; i <= 16; ++i) {
            for (int k = 0; k < 4; ++k)
                attackers.emplace_back(new AttackSlot(QHostAddress(QString("127.60.%1.%2").arg(a).arg(i)), c.port, insider));
        }
    }
    Returning op(address(40, 1), c.port, "operator", "operator1", 5000);
    Returning sec(address(40, 2), c.port, "security", "security1", 5000);
    const int comersCount = quick ? 3 : 6;
    std::vector<std::unique_ptr<Newcomer>> comers;
    for (int i = 0; i < comersCount; ++i)
        comers.emplace_back(new Newcomer(address(44, 1 + i), c.port, 10000 + i * 10000, clock, 5000));
    serveFor(quick ? 60000 : 140000);
    const AttackTally at = tally(attackers);
    std::printf("insiders %d: %d low accounts x 16 addresses x 4 connections, a name and a close at 4.8 s, "
                "reconnecting %s, for %.0f s; insiders greeted %d times, refused or put out %d times\n",
                accounts, accounts, paced ? "when the 4 s pause ends" : "at once", clock.elapsed() / 1000.0, at.greeted,
                at.refused);
    op.print("operator");
    sec.print("Security operator");
    printWaits(comers, "newcomers (fresh addresses, one every 10 s, each trying every 5 s)", clock);
    cpu.print();
    std::fflush(stdout);
    attackers.clear();
    serveFor(500);
    c.stop();
    return 0;
}

int openDescriptors(qint64 pid)
{
    return int(QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

int closedWaiters()
{
    Controller c;
    if (!c.start() || !knownThenRestart(c, address(40, 1), address(40, 2)))
        return 1;
    // The places of unknown addresses full of silent connections.
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    for (int i = 0; i < 56; ++i) {
        holders.emplace_back(new QTcpSocket);
        holders.back()->bind(address(42, 1 + i / 4), 0);
        holders.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), c.port);
    }
    serveFor(2000);
    const int before = openDescriptors(c.zor->pid());
    const CpuWindow cpu(c.zor->pid());
    std::vector<int> waiters;
    const QByteArray bytes(8192, 'x');
    for (int i = 0; i < 64; ++i) {
        const int fd = placefill::rawConnectFrom(address(43, 1 + i), c.port);
        if (fd >= 0)
            waiters.push_back(fd);
    }
    serveFor(1000);
    const int waiting = openDescriptors(c.zor->pid());
    for (const int fd : waiters) {
        (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        ::close(fd);
    }
    QElapsedTimer clock;
    clock.start();
    while (openDescriptors(c.zor->pid()) > before && clock.elapsed() < 30000)
        serveFor(20);
    const qint64 goneMs = clock.elapsed();
    std::printf("closedwaiters: %d connections waited (controller descriptors %d -> %d), each sent 8 KB and closed: "
                "the controller let go of them within %lld ms (descriptors %d)\n",
                int(waiters.size()), before, waiting, qlonglong(goneMs), openDescriptors(c.zor->pid()));
    OperatorClient op;
    QElapsedTimer opClock;
    opClock.start();
    const bool in = benchclients::operatorLogsIn(op, c.port, address(40, 1));
    std::printf("  an operator who logged in before the restart: %s in %lld ms\n", in ? "logged in" : "NOT logged in",
                qlonglong(opClock.elapsed()));
    cpu.print();
    holders.clear();
    serveFor(500);
    c.stop();
    return 0;
}

// One address at its share reconnects at once after each refusal over
// `parallel` connections at a time.
int refusalFlood(int parallel)
{
    Controller c;
    if (!c.start() || !knownThenRestart(c, address(40, 1), address(40, 2)))
        return 1;
    const QHostAddress source = address(44, 1);
    // The address's share: four silent connections held open.
    std::vector<std::unique_ptr<QTcpSocket>> share;
    for (int i = 0; i < 4; ++i) {
        share.emplace_back(new QTcpSocket);
        share.back()->bind(source, 0);
        share.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), c.port);
    }
    serveFor(1000);
    const int seconds = quick ? 20 : 60;
    std::atomic<bool> stop { false };
    std::atomic<int> refusals { 0 }, lines { 0 };
    const quint16 port = c.port;
    std::vector<std::thread> flood;
    for (int t = 0; t < parallel; ++t) {
        flood.emplace_back([&] {
            char buffer[256];
            while (!stop) {
                const int fd = placefill::rawConnectFrom(source, port);
                if (fd < 0)
                    continue;
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                lines += got > 0;
                ++refusals;
                ::close(fd);
            }
        });
    }
    const CpuWindow cpu(c.zor->pid());
    QElapsedTimer clock;
    clock.start();
    Returning op(address(40, 1), c.port, "operator", "operator1", 10000);
    while (clock.elapsed() < seconds * 1000)
        serveFor(200);
    const qint64 ms = clock.elapsed();
    const int count = refusals;
    stop = true;
    std::printf("refusalflood: one address at its share reconnecting at once after each refusal over %d connection%s, "
                "%.0f s: %d refusals (%.0f a second), %d of them with the line\n",
                parallel, parallel == 1 ? "" : "s", ms / 1000.0, count, count * 1000.0 / ms, int(lines));
    cpu.print();
    for (std::thread& t : flood)
        t.join();
    op.print("operator");
    std::printf("  controller log: %d pauses of the accepting for refusals\n",
                c.zor->countLines("Accepting connections paused for"));
    share.clear();
    serveFor(500);
    c.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!benchclients::raiseOpenFiles(600))
        return 1;
    QStringList args = app.arguments().mid(1);
    quick = args.removeAll("quick") > 0;
    const QString part = args.value(0);
    if (part.startsWith("newcomers-") || part == "stepping" || part == "silent")
        return newcomers(part);
    if (part == "slowtypist")
        return slowTypist();
    if (part == "probes")
        return probes();
    if (part == "account")
        return account();
    if (part == "sweep")
        return sweep();
    if (part == "userlog")
        return userlog(args.size() > 1 ? args.at(1).toInt() : 1);
    if (part == "snmp")
        return snmp();
    if (part == "sessions")
        return sessions();
    if (part == "queue")
        return queue(args.value(1, "name"), args.value(2, "96").toInt(), args.value(3) == "paced");
    if (part == "closedwaiters")
        return closedWaiters();
    if (part == "greetflood")
        return greetFlood();
    if (part == "insiders")
        return insiders(args.size() > 1 ? qMax(1, args.at(1).toInt()) : 2, args.value(2) == "paced");
    if (part == "refusalflood")
        return refusalFlood(args.size() > 1 ? qMax(1, args.at(1).toInt()) : 1);
    std::fprintf(stderr, "usage: bench_hostile newcomers-one|newcomers-many|newcomers-slow|stepping|silent|slowtypist|"
                         "probes|account|sweep|userlog N|snmp|sessions|queue name|silent|keep|expiry N [paced]|"
                         "closedwaiters|refusalflood [N]|greetflood|insiders N [paced]  [quick]\n");
    return 2;
}
