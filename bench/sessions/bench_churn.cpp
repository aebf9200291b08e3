// Resident memory of the controller under connection churn: the built
// program in emulator mode in a sandbox, then rounds, each of 1000 idle TCP
// connections opened from loopback addresses of 127.0.2.0/24 and closed
// (all but the first 32 are refused before the greeting), and 256 operator
// sessions that log in and read the inventory, all held open together, then
// closed. An account may hold 32 sessions and the last 8 places are
// Security's, so the sessions are spread over eight User accounts of 31 and
// one Security account of 8, added to the sandbox's database. The resident size (VmRSS) is read after each round, once the
// controller has settled. The argument sets the number of rounds (24 when
// none). Run by bench/sessions/churn.sh, in a network namespace of its own.

#include "../procstat.h"
#include "benchclients.h"
#include "e2eshelf.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 24;
constexpr int kIdle = 1000;
constexpr int kIdleSources = 50;
// As many sessions as may be logged in at once: kUserAccounts accounts of
// kPerUserAccount, and the Security places.
constexpr int kUserAccounts = 8;
constexpr int kPerUserAccount = 31;
constexpr int kSecuritySessions = 8;
constexpr int kSessions = kUserAccounts * kPerUserAccount + kSecuritySessions;

// The account of session `n`: "churn0" to "churn7", then "churnsec".
QByteArray accountOf(int n)
{
    return n < kUserAccounts * kPerUserAccount ? "churn" + QByteArray::number(n / kPerUserAccount)
                                               : QByteArray("churnsec");
}

void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromUtf8(argv[1]).toInt()) : kRounds;
    if (!benchclients::raiseOpenFiles(kIdle + kSessions))
        return 1;

    Sandbox sandbox;
    quint16 port = 0;
    if (!benchclients::prepareEmulatedShelf(sandbox, port, loopback::BenchChurn))
        return 1;
    QString accounts = "INSERT INTO Users (name, passwd, level, blockTo) VALUES ('churnsec', 'Pw1', 2, 0)";
    for (int a = 0; a < kUserAccounts; ++a)
        accounts += QString(", ('churn%1', 'Pw1', 0, 0)").arg(a);
    bool added = false;
    dbtest::sqlite(sandbox.appDir() + "/ssu.db", accounts + ";", &added);
    if (!added) {
        std::fprintf(stderr, "accounts not added\n");
        return 1;
    }
    ZorProcess zor(sandbox);
    if (!benchclients::startEmulated(zor))
        return 1;
    serveFor(3000);
    std::printf("at rest: VmRSS %lld kB, VmHWM %lld kB\n", qlonglong(procstat::statusKb(zor.pid(), "VmRSS")),
                qlonglong(procstat::statusKb(zor.pid(), "VmHWM")));
    qlonglong first = -1;
    qlonglong last = -1;
    for (int round = 1; round <= rounds; ++round) {
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        idle.reserve(kIdle);
        for (int i = 0; i < kIdle; ++i) {
            idle.emplace_back(new QTcpSocket);
            idle.back()->bind(QHostAddress(QString("127.0.2.%1").arg(1 + i % kIdleSources)), 0);
            idle.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            if (i % 100 == 99)
                serveFor(20);
        }
        serveFor(1000);
        int open = 0;
        for (const auto& socket : idle)
            open += socket->state() == QAbstractSocket::ConnectedState;
        idle.clear();
        serveFor(500);
        std::vector<std::unique_ptr<OperatorClient>> held;
        int sessions = 0;
        for (int n = 0; n < kSessions; ++n) {
            held.emplace_back(new OperatorClient);
            const QHostAddress source(QString("127.0.3.%1").arg(1 + n % 200));
            sessions += benchclients::operatorLogsIn(*held.back(), port, source, nullptr, accountOf(n), "Pw1");
        }
        const qlonglong withSessions = procstat::statusKb(zor.pid(), "VmRSS");
        held.clear();
        serveFor(4000);
        last = procstat::statusKb(zor.pid(), "VmRSS");
        if (first < 0)
            first = last;
        std::printf("round %d: %d idle connections (%d still open after 1 s), %d/%d operator sessions; "
                    "VmRSS %lld kB with them, %lld kB after\n",
                    round, kIdle, open, sessions, kSessions, withSessions, last);
        std::fflush(stdout);
    }
    std::printf("growth from the first round to the last: %+lld kB; VmHWM %lld kB\n", last - first,
                qlonglong(procstat::statusKb(zor.pid(), "VmHWM")));
    const QString whyNot = zor.stop();
    if (!whyNot.isEmpty())
        std::printf("controller stop: %s\n", qPrintable(whyNot));
    return 0;
}
