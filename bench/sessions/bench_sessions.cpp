// Reply latency of the TCP sessions: the session worker and the command
// interpreter in their own threads, as the controller runs them, and 50
// operators on 127.0.0.1 that log in and send 100 "help" lines each, one at a
// time. At most 4 connections of one address may be logging in at once, so
// the operators connect as the earlier ones finish their login; an account
// may hold only 32 sessions, so they are spread over two User accounts. Prints the median and 99th percentile from sending a line to reading
// its prompt, and the replies lost (not back within the time bound). A
// session the server closes (a refused login) stops the benchmark with the
// server's line.

#include "../benchport.h"
#include "commandsmanager.h"
#include "tcpprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kSessions = 50;
constexpr int kLines = 100;
constexpr int kBoundMs = 120000;
// Connections of one address the server lets log in at once.
constexpr int kLoggingInAtOnce = admission::MaxLoggingInPerAddress;

// One scripted operator: name, password, then "help" lines one after the
// other, each timed from the write to the prompt after its reply.
struct Operator {
    QTcpSocket socket;
    QByteArray input;
    QByteArray account;
    int step = 0; // 0 name, 1 password, 2 logged in, 3 done
    int sent = 0;
    int answered = 0;
    QElapsedTimer clock;
};

double percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int index = qBound(0, int(p * (values.size() - 1) + 0.5), values.size() - 1);
    return values.at(index);
}

// The account of operator `n`: as few as the share of one account allows,
// taken in turn.
constexpr int kAccounts = (kSessions + admission::MaxLoggedInPerAccount - 1) / admission::MaxLoggedInPerAccount;
QByteArray accountOf(int n)
{
    return "bench" + QByteArray::number(n % kAccounts);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchport::quietUnlessServerCannotListen);

    const benchport::HeldPort held;
    const quint16 port = held.port();
    if (port == 0) {
        std::printf("no free port\n");
        return 1;
    }

    auto* tcp = new TCPprocess(false);
    auto* cm = new CommandsManager;
    QObject::connect(tcp, &TCPprocess::sLogin, cm, &CommandsManager::onLogin);
    QObject::connect(cm, &CommandsManager::sLoginResult, tcp, &TCPprocess::onLoginResult);
    QObject::connect(tcp, &TCPprocess::sParseData, cm, &CommandsManager::onParseData);
    QObject::connect(cm, &CommandsManager::sendResult, tcp, &TCPprocess::onSendResult);
    QObject::connect(cm, &CommandsManager::sLineParsed, tcp, &TCPprocess::onLineParsed);
    QObject::connect(tcp, &TCPprocess::sSetUserParams, cm, &CommandsManager::onSetUserParams);

    QList<QVariantList> users;
    for (int a = 0; a < kAccounts; ++a)
        users << QVariantList { QString::fromLatin1(accountOf(a)), "bench1", 0, 0 };
    QList<QVariantList> slotRows;
    for (int slot = 0; slot <= 18; ++slot)
        slotRows << QVariantList { slot, QString::number(slot), "kind" };
    const QList<QVariantList> params { { 0, "SSU" }, { 3, int(port) } };
    QMetaObject::invokeMethod(cm, [cm, users] { cm->onTableReaded(users, "Users"); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        tcp,
        [tcp, users, slotRows, params] {
            tcp->onTableReaded(users, "Users");
            tcp->onTableReaded(slotRows, "Slots");
            tcp->onTableReaded(params, "Params");
        },
        Qt::BlockingQueuedConnection);

    // A server that cannot listen has stopped the benchmark already.
    if (!benchport::waitUntilListening(60000)) {
        std::printf("stopped: the server did not listen on port %u within 60 s\n", unsigned(port));
        return 1;
    }

    QVector<double> latencies;
    latencies.reserve(kSessions * kLines);
    int finished = 0;
    int connected = 0;
    bool refused = false;
    std::vector<std::unique_ptr<Operator>> operators;
    const auto connectNext = [&] {
        if (connected < kSessions)
            operators.at(size_t(connected++))->socket.connectToHost(QHostAddress::LocalHost, port);
    };
    for (int i = 0; i < kSessions; ++i) {
        operators.emplace_back(new Operator);
        Operator* op = operators.back().get();
        op->account = accountOf(i);
        QObject::connect(&op->socket, &QTcpSocket::disconnected, &app, [&, op, i] {
            if (op->step == 3 || refused)
                return;
            refused = true;
            op->input += op->socket.readAll();
            std::printf("operator %d (account %s) closed by the server before its last reply: \"%s\"\n", i,
                        op->account.constData(), op->input.trimmed().left(200).constData());
            app.quit();
        });
        QObject::connect(&op->socket, &QTcpSocket::readyRead, &app, [&, op] {
            const QByteArray prompt = op->account + "@SSU-> ";
            op->input += op->socket.readAll();
            for (;;) {
                if (op->step == 0 && op->input.contains("Login: ")) {
                    op->input.clear();
                    op->step = 1;
                    op->socket.write(op->account + "\r\n");
                } else if (op->step == 1 && op->input.contains("Password: ")) {
                    op->input.clear();
                    op->socket.write("bench1\r\n");
                    op->step = 2;
                } else if (op->step == 2 && op->input.contains(prompt)) {
                    const int at = op->input.indexOf(prompt);
                    op->input.remove(0, at + prompt.size());
                    if (op->sent == 0)
                        connectNext(); // logged in: room for the next
                    if (op->sent > 0) {
                        latencies << op->clock.nsecsElapsed() / 1e6;
                        ++op->answered;
                    }
                    if (op->sent == kLines) {
                        op->step = 3;
                        if (++finished == kSessions)
                            app.quit();
                        return;
                    }
                    ++op->sent;
                    op->clock.start();
                    op->socket.write("help\r\n");
                } else {
                    return;
                }
            }
        });
    }
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kLoggingInAtOnce; ++i)
        connectNext();
    QTimer::singleShot(kBoundMs, &app, &QCoreApplication::quit);
    app.exec();
    const double seconds = total.nsecsElapsed() / 1e9;

    int sent = 0;
    int answered = 0;
    for (const auto& op : operators) {
        QObject::disconnect(&op->socket, nullptr, &app, nullptr);
        sent += op->sent;
        answered += op->answered;
    }
    operators.clear();
    delete tcp;
    delete cm;

    std::printf("sessions %d, lines per session %d, lines sent %d, replies %d, replies lost %d\n", kSessions, kLines,
                sent, answered, kSessions * kLines - answered);
    std::printf("reply latency: median %.3f ms, 99th percentile %.3f ms, max %.3f ms (%.2f s in all)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0), seconds);
    if (refused)
        std::printf("stopped: the server closed a session before its last reply (see above)\n");
    return answered == kSessions * kLines && !refused ? 0 : 1;
}
