// What a hostile peer without an account costs the controller: the built
// program in emulator mode in a sandbox, its descriptor limit set to 1024,
// and loopback clients from addresses of 127.0.1.0/24.
//  1. 5000 connection attempts with unknown names from one address in 10 s:
//     rows added to "UserLog", attempts greeted and refused, and an operator
//     from another address logging in and reading the inventory meanwhile.
//  2. 2000 idle connections from 20 addresses: the controller's open
//     descriptors against its limit, an operator logged in before the flood
//     reading the inventory, a console change stored, and when a new
//     operator gets in.
// Run by bench/sessions/admission_load.sh, in a network namespace of its own.

#include "benchclients.h"
#include "consoleterminal.h"
#include "e2eshelf.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kAttempts = 5000;
constexpr int kAttemptMs = 10000;
constexpr int kIdle = 2000;
constexpr int kIdleSources = 20;
constexpr rlim_t kZorLimit = 1024;

void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int openDescriptors(qint64 pid)
{
    return int(QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

QString userLogCount(const QString& db)
{
    return dbtest::sqlite(db, "SELECT count(*) FROM UserLog;");
}

// Connects from `source`, logs in as operator and reads the inventory;
// milliseconds taken, or -1 (refused or no answer within 10 s).
qint64 operatorRound(const QHostAddress& source, quint16 port, bool* refused = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    OperatorClient op;
    return benchclients::operatorLogsIn(op, port, source, refused) ? clock.elapsed() : -1;
}

// Connection attempts with unknown names: each connects, sends one name on
// the greeting and leaves at the answer or when closed.
struct Guesser {
    QHostAddress source;
    quint16 port = 0;
    int started = 0, greeted = 0, answered = 0, refused = 0, unfinished = 0, inFlight = 0;

    void attempt()
    {
        auto* socket = new QTcpSocket;
        ++started;
        ++inFlight;
        const int n = started;
        auto sent = std::make_shared<bool>(false);
        auto done = std::make_shared<bool>(false);
        auto input = std::make_shared<QByteArray>();
        const auto finish = [this, socket, done](int* counter) {
            if (*done)
                return;
            *done = true;
            --inFlight;
            if (counter)
                ++*counter;
            socket->abort();
            socket->deleteLater();
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
            *input += socket->readAll();
            if (!*sent && input->contains("Login: ")) {
                *sent = true;
                ++greeted;
                socket->write("ghost" + QByteArray::number(n) + "\r\n");
            } else if (*sent && input->contains("Unknown login!")) {
                finish(&answered);
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [=] { finish(*sent ? nullptr : &refused); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                         [=](QAbstractSocket::SocketError) { finish(*sent ? nullptr : &refused); });
        QTimer::singleShot(5000, socket, [=] { finish(&unfinished); });
        socket->bind(source, 0);
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The clients need more descriptors than the controller may have.
    if (!benchclients::raiseOpenFiles(kIdle))
        return 1;

    Sandbox sandbox;
    quint16 port = 0;
    if (!benchclients::prepareEmulatedShelf(sandbox, port, loopback::BenchAdmission))
        return 1;
    const QString db = sandbox.appDir() + "/ssu.db";
    ConsoleTerminal console(sandbox, "ttymxc0");
    if (!console.plugIn()) {
        std::fprintf(stderr, "console not linked\n");
        return 1;
    }
    ZorProcess zor(sandbox);
    if (!benchclients::startEmulated(zor))
        return 1;
    const rlimit limit { kZorLimit, kZorLimit };
    if (prlimit(pid_t(zor.pid()), RLIMIT_NOFILE, &limit, nullptr) != 0) {
        std::fprintf(stderr, "descriptor limit not set\n");
        return 1;
    }
    if (!console.logIn("admin", "admin1")) {
        std::fprintf(stderr, "console login failed\n");
        return 1;
    }
    serveFor(2000);
    std::printf("controller: descriptor limit %llu, %d open at rest\n", qulonglong(kZorLimit),
                openDescriptors(zor.pid()));

    // 1. Unknown names from one address.
    const QString rowsBefore = userLogCount(db);
    Guesser guesser;
    guesser.source = QHostAddress("127.0.1.1");
    guesser.port = port;
    QElapsedTimer clock;
    clock.start();
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // Attempts due by now, at most 200 unfinished at once.
        const int due = int(qMin<qint64>(kAttempts, clock.elapsed() * kAttempts / kAttemptMs + 1));
        while (guesser.started < due && guesser.inFlight < 200)
            guesser.attempt();
        if (guesser.started >= kAttempts)
            pace.stop();
    });
    pace.start(5);
    std::vector<qint64> rounds;
    for (int at : { 2000, 5000, 8000 }) {
        while (clock.elapsed() < at)
            serveFor(50);
        rounds.push_back(operatorRound(QHostAddress("127.0.1.2"), port));
    }
    while (guesser.started < kAttempts || guesser.inFlight > 0) {
        if (clock.elapsed() > kAttemptMs + 30000)
            break;
        serveFor(50);
    }
    const double attemptSecs = clock.elapsed() / 1000.0;
    serveFor(3000); // the store writes the last rows
    const QString rowsAfter = userLogCount(db);
    std::printf("unknown names from 127.0.1.1: %d attempts in %.1f s, %d greeted, %d answered, %d refused before "
                "the greeting, %d unfinished\n",
                guesser.started, attemptSecs, guesser.greeted, guesser.answered, guesser.refused,
                guesser.unfinished);
    std::printf("UserLog rows: %s before, %s after (+%d); held-back rows: %s\n", qPrintable(rowsBefore),
                qPrintable(rowsAfter), rowsAfter.toInt() - rowsBefore.toInt(),
                qPrintable(dbtest::sqlite(db, "SELECT count(*) FROM UserLog WHERE command LIKE '%held back%';")));
    std::printf("operator from 127.0.1.2 meanwhile (connect, log in, get inv):");
    for (qint64 ms : rounds)
        std::printf(" %lld ms", qlonglong(ms));
    std::printf("\n");

    // 2. Idle connections from several addresses.
    OperatorClient before;
    before.setSourceAddress(QHostAddress("127.0.1.3"));
    if (!before.connectTo(port) || before.readUntil("Login: ").isEmpty()) {
        std::fprintf(stderr, "operator not greeted\n");
        return 1;
    }
    before.sendLine("operator");
    before.readUntil("Password: ");
    before.sendLine("operator1");
    if (before.readUntil("operator@SSU-> ").isEmpty()) {
        std::fprintf(stderr, "operator login failed\n");
        return 1;
    }
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int maxOpen = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { maxOpen = std::max(maxOpen, openDescriptors(zor.pid())); });
    sample.start(50);
    clock.restart();
    for (int i = 0; i < kIdle; ++i) {
        idle.emplace_back(new QTcpSocket);
        idle.back()->bind(QHostAddress(QString("127.0.1.%1").arg(10 + i % kIdleSources)), 0);
        idle.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        if (i % 100 == 99)
            serveFor(20);
    }
    serveFor(3000);
    int stillOpen = 0;
    for (const auto& socket : idle)
        stillOpen += socket->state() == QAbstractSocket::ConnectedState;
    const int openNow = openDescriptors(zor.pid());
    // The operator logged in before the flood.
    QElapsedTimer round;
    round.start();
    before.sendLine("get inv");
    const bool answered = !before.readUntil("operator@SSU-> ", 10000).isEmpty();
    const qint64 beforeMs = round.elapsed();
    // A console change, then read back from the database.
    const QByteArray tag = "flood" + QByteArray::number(QDateTime::currentSecsSinceEpoch() % 100000);
    const QByteArray consoleReply = console.ask("set channelTags 1 " + tag, "admin");
    QString stored;
    for (int i = 0; i < 50 && stored.isEmpty(); ++i) {
        stored = dbtest::sqlite(db, "SELECT tag FROM TagsChans WHERE tag = '" + QString::fromUtf8(tag) + "';");
        serveFor(100);
    }
    // A new operator, once a second until one gets in.
    bool refused = false;
    int tries = 0;
    qint64 newMs = -1;
    while (clock.elapsed() < 120000) {
        ++tries;
        newMs = operatorRound(QHostAddress("127.0.1.4"), port, &refused);
        if (newMs >= 0)
            break;
        serveFor(1000);
    }
    const double inAfter = clock.elapsed() / 1000.0;
    sample.stop();
    std::printf("idle connections: %d from %d addresses, %d still open 3 s later; controller descriptors: %d open "
                "then, at most %d during the flood, limit %llu\n",
                kIdle, kIdleSources, stillOpen, openNow, maxOpen, qulonglong(kZorLimit));
    std::printf("operator logged in before the flood: get inv %s in %lld ms\n", answered ? "answered" : "NOT answered",
                qlonglong(beforeMs));
    std::printf("console change: %s, %s in the database\n",
                consoleReply.contains("Command complete") ? "Command complete" : "NOT complete",
                stored.isEmpty() ? "NOT stored" : "stored");
    std::printf("new operator from 127.0.1.4: in after %.1f s (%d tries, the last round %lld ms)\n", inAfter, tries,
                qlonglong(newMs));
    idle.clear();
    serveFor(500);

    const QString whyNot = zor.stop();
    if (!whyNot.isEmpty())
        std::printf("controller stop: %s\n", qPrintable(whyNot));
    const int held = zor.countLines("held back till");
    std::printf("controller log: %d refusal lines, %d held-back lines, %d late-login closes\n",
                zor.countLines("Connections refused before the greeting:"), held,
                zor.countLines("closed: no login within"));
    return 0;
}
