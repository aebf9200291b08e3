// The answer latency of operator lines with the store behind them: the
// session worker, the command interpreter and the database store in their
// own threads, wired as the controller wires them, on a copy of the shipped
// database; N operators, each from an address of its own (127.0.1.<n>, as
// the server lets only a few connections of one address log in at once),
// log in as Administrators spread over accounts added to the copy (an
// account may hold only 32 sessions) and send their lines one at a time: "set channelTags <n> <tag>" (a change the store keeps, whose
// answer waits for its commit and its log sync) or "help" (nothing written).
// Prints the median and 99th percentile from sending a line to reading the
// prompt after its answer, the answers that were not "Command complete", and
// the rows stored. The operators are spread over client threads, a few each,
// so that a busy client does not add its own waiting to what it measures.
// A login that the server refuses stops the benchmark with the server's line.
// Prints too the wake-ups of the controller's threads (the session worker,
// the interpreter and the store) a line; with "log", the debug channel is on,
// written to a file, and its writer thread counts among them.
//
// bench_store answers [sessions] [lines per session] [set|help] [log]

#include "bench_answers.h"

#include "../benchport.h"

#include "admission.h"
#include "cdatabase.h"
#include "commandsmanager.h"
#include "log.h"
#include "tcpprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBoundMs = 300000;
// Operators per client thread; each thread logs its operators in one after
// another, far below the server's cap on connections logging in.
constexpr int kOperatorsPerThread = 5;

QString sqlite(const QString& path, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), { path, sql });
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList taskIds()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The voluntary context switches of the threads `tids` (the times they went
// to sleep, each one wake-up).
qint64 wakeUps(const QStringList& tids)
{
    qint64 total = 0;
    for (const QString& tid : tids) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLongLong();
        }
    }
    return total;
}

struct Operator {
    QTcpSocket socket;
    QByteArray input;
    QByteArray account;
    QByteArray prompt;
    int number = 0;
    int step = 0; // 0 name, 1 password, 2 logged in, 3 done
    int sent = 0;
    int answered = 0;
    int failed = 0;
    QElapsedTimer clock;
};

struct Run {
    quint16 port = 0;
    int sessions = 0;
    int lines = 0;
    bool sets = true;
    std::atomic<int> finished { 0 };
    // A login the server refused: the benchmark stops.
    std::atomic<bool> refused { false };
    QCoreApplication* app = nullptr;
};

// The operators of one client thread; created, served and deleted there.
class ClientGroup : public QObject {
public:
    ClientGroup(Run& run, int first, int count)
        : mRun(run)
        , mFirst(first)
        , mCount(count)
    {
    }

    void begin()
    {
        for (int i = 0; i < mCount; ++i) {
            mOperators.emplace_back(new Operator);
            Operator* op = mOperators.back().get();
            op->number = mFirst + i;
            op->account = benchAccountOf(op->number, mRun.sessions);
            op->prompt = op->account + "@SSU-> ";
            QObject::connect(&op->socket, &QTcpSocket::readyRead, this, [this, op] { serve(op); });
            QObject::connect(&op->socket, &QTcpSocket::disconnected, this, [this, op] { closed(op); });
        }
        connectNext();
    }

    // What the operators did, added up; then they are gone.
    void end()
    {
        for (const auto& op : mOperators) {
            QObject::disconnect(&op->socket, nullptr, this, nullptr);
            if (op->step != 3)
                std::printf("operator %d not finished: step %d, %d lines sent, socket state %d, input \"%s\"\n",
                            op->number, op->step, op->sent, int(op->socket.state()), op->input.left(80).constData());
            sent += op->sent;
            answered += op->answered;
            failed += op->failed;
        }
        mOperators.clear();
    }

    QVector<double> latencies;
    int sent = 0;
    int answered = 0;
    int failed = 0;

private:
    void connectNext()
    {
        if (mConnected == mCount)
            return;
        QTcpSocket& socket = mOperators.at(size_t(mConnected))->socket;
        // An address of its own: the server lets only a few connections of
        // one address log in at once.
        socket.bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + mFirst + mConnected)), 0);
        ++mConnected;
        socket.connectToHost(QHostAddress::LocalHost, mRun.port);
    }

    // The server closed the connection: before the end of its lines, the
    // session was refused or lost, and the benchmark stops saying so.
    void closed(Operator* op)
    {
        if (op->step == 3 || mRun.refused.exchange(true))
            return;
        op->input += op->socket.readAll();
        std::printf("operator %d (account %s, from 127.0.1.%d) closed by the server %s: \"%s\"\n", op->number,
                    op->account.constData(), 1 + op->number,
                    op->step < 2 || op->sent == 0 ? "at its login" : "during its lines",
                    op->input.trimmed().left(200).constData());
        std::fflush(stdout);
        QMetaObject::invokeMethod(mRun.app, &QCoreApplication::quit, Qt::QueuedConnection);
    }

    void serve(Operator* op)
    {
        const QByteArray& prompt = op->prompt;
        op->input += op->socket.readAll();
        for (;;) {
            if (op->step == 0 && op->input.contains("Login: ")) {
                op->input.clear();
                op->step = 1;
                op->socket.write(op->account + "\r\n");
            } else if (op->step == 1 && op->input.contains("Password: ")) {
                op->input.clear();
                op->socket.write(QByteArray(BenchPassword) + "\r\n");
                op->step = 2;
            } else if (op->step == 2 && op->input.contains(prompt)) {
                const int at = op->input.indexOf(prompt);
                const QByteArray answer = op->input.left(at);
                op->input.remove(0, at + prompt.size());
                if (op->sent == 0)
                    connectNext(); // logged in: the next one's turn
                if (op->sent > 0) {
                    latencies << op->clock.nsecsElapsed() / 1e6;
                    ++op->answered;
                    if (mRun.sets && !answer.contains("Command complete"))
                        ++op->failed;
                }
                if (op->sent == mRun.lines) {
                    op->step = 3;
                    if (++mRun.finished == mRun.sessions)
                        QMetaObject::invokeMethod(mRun.app, &QCoreApplication::quit, Qt::QueuedConnection);
                    return;
                }
                ++op->sent;
                op->clock.start();
                op->socket.write(mRun.sets ? QString("set channelTags %1 b%2_%3\r\n")
                                                 .arg(op->sent % 10)
                                                 .arg(op->number)
                                                 .arg(op->sent)
                                                 .toUtf8()
                                           : QByteArray("help\r\n"));
            } else {
                return;
            }
        }
    }

    Run& mRun;
    int mFirst;
    int mCount;
    int mConnected = 0;
    std::vector<std::unique_ptr<Operator>> mOperators;
};

} // namespace

QString benchAccountsSql(int sessions)
{
    const int accounts = qMax(1, (sessions + admission::MaxLoggedInPerAccount - 1) / admission::MaxLoggedInPerAccount);
    QStringList rows;
    for (int a = 0; a < accounts; ++a)
        rows << QStringLiteral("('bench%1', '%2', 1, 0)").arg(a).arg(QLatin1String(BenchPassword));
    return QStringLiteral("INSERT INTO Users (name, passwd, level, blockTo) VALUES %1;").arg(rows.join(", "));
}

QByteArray benchAccountOf(int n, int sessions)
{
    const int accounts = qMax(1, (sessions + admission::MaxLoggedInPerAccount - 1) / admission::MaxLoggedInPerAccount);
    return "bench" + QByteArray::number(n % accounts);
}

bool prepareDatabase(const QTemporaryDir& dir, QString& path, quint16 port)
{
    path = dir.path() + "/ssu.db";
    if (!dir.isValid() || port == 0 || !QFile::copy(QStringLiteral(ZOR_BINARY_DIR "/app/ssu.db"), path)) {
        std::fprintf(stderr, "no copy of the shipped database or no free port\n");
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    sqlite(path, QString("UPDATE Params SET val = %1 WHERE id = 3; UPDATE Params SET val = '127.0.0.1' WHERE id = 1;")
                     .arg(port));
    return true;
}

// Wired as the application wires them. Gives up waiting after ten seconds.
StoreAndServer startStoreAndServer(const QString& path, quint16 port)
{
    auto* tcp = new TCPprocess(false);
    auto* cm = new CommandsManager;
    auto* db = new CDatabase(path);
    QObject::connect(db, &CDatabase::sTableReaded, cm, &CommandsManager::onTableReaded);
    QObject::connect(db, &CDatabase::sTableReaded, tcp, &TCPprocess::onTableReaded);
    QObject::connect(cm, &CommandsManager::sSaveTable, db, &CDatabase::onSaveTable);
    QObject::connect(cm, &CommandsManager::sStoreMark, db, &CDatabase::onStoreMark);
    QObject::connect(db, &CDatabase::sStored, cm, &CommandsManager::onStored);
    QObject::connect(cm, &CommandsManager::sStored, tcp, &TCPprocess::onStored);
    QObject::connect(tcp, &TCPprocess::sSaveTable, db, &CDatabase::onSaveTable);
    QObject::connect(tcp, &TCPprocess::sLogin, cm, &CommandsManager::onLogin);
    QObject::connect(cm, &CommandsManager::sLoginResult, tcp, &TCPprocess::onLoginResult);
    QObject::connect(tcp, &TCPprocess::sParseData, cm, &CommandsManager::onParseData);
    QObject::connect(cm, &CommandsManager::sendResult, tcp, &TCPprocess::onSendResult);
    QObject::connect(cm, &CommandsManager::sendStoredResult, tcp, &TCPprocess::onSendStoredResult);
    QObject::connect(cm, &CommandsManager::sLineParsed, tcp, &TCPprocess::onLineParsed);
    QObject::connect(tcp, &TCPprocess::sSetUserParams, cm, &CommandsManager::onSetUserParams);
    QMetaObject::invokeMethod(tcp, [tcp] { tcp->onCardsActualChanged(18, true); }, Qt::BlockingQueuedConnection);
    db->start();
    QMetaObject::invokeMethod(db, [] {}, Qt::BlockingQueuedConnection);

    // The server listens once the store's start-up tables have reached it; a
    // server that cannot listen has stopped the benchmark already.
    if (!benchport::waitUntilListening(60000)) {
        std::printf("stopped: the server did not listen on port %u within 60 s\n", unsigned(port));
        std::fflush(stdout);
        std::_Exit(2);
    }
    return { tcp, cm, db };
}

int answersBenchmark(QCoreApplication& app, const QStringList& args)
{
    const int sessions = args.size() > 2 ? args.at(2).toInt() : 50;
    const int lines = args.size() > 3 ? args.at(3).toInt() : 100;
    const bool sets = (args.size() > 4 ? args.at(4) : QStringLiteral("set")) != QLatin1String("help");
    const bool withChannel = args.size() > 5 && args.at(5) == QLatin1String("log");

    QTemporaryDir dir;
    QString path;
    const benchport::HeldPort held;
    const quint16 port = held.port();
    if (!prepareDatabase(dir, path, port))
        return 1;
    sqlite(path, benchAccountsSql(sessions));
    if (sqlite(path, "SELECT count(*) FROM Users WHERE name LIKE 'bench%';").toInt() < 1) {
        std::fprintf(stderr, "the benchmark's accounts could not be added to the copy of the database\n");
        return 1;
    }

    // The debug channel on, to a file, when asked: its writer thread counts
    // among the controller's. The server's lines still reach the benchmark's
    // handler, which passes them on.
    const QStringList before = taskIds();
    if (withChannel) {
        const int log = ::open(qPrintable(dir.path() + "/log"), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        platform::installLogChannel(log);
        benchport::passOn() = qInstallMessageHandler(benchport::quietUnlessServerCannotListen);
    }
    const StoreAndServer started = startStoreAndServer(path, port);
    TCPprocess* tcp = started.tcp;
    CommandsManager* cm = started.cm;
    CDatabase* db = started.db;
    // The threads of the controller's workers: those begun since, before
    // any client's.
    QStringList controller;
    for (const QString& tid : taskIds()) {
        if (!before.contains(tid))
            controller << tid;
    }
    const qint64 wakeUpsBefore = wakeUps(controller);
    Run run;
    run.port = port;
    run.sessions = sessions;
    run.lines = lines;
    run.sets = sets;
    run.app = &app;
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::unique_ptr<ClientGroup>> groups;
    for (int first = 0; first < sessions; first += kOperatorsPerThread) {
        groups.emplace_back(new ClientGroup(run, first, std::min(kOperatorsPerThread, sessions - first)));
        threads.emplace_back(new QThread);
        groups.back()->moveToThread(threads.back().get());
        threads.back()->start();
    }
    QElapsedTimer total;
    total.start();
    for (const auto& group : groups)
        QMetaObject::invokeMethod(group.get(), [&group] { group->begin(); }, Qt::QueuedConnection);
    QTimer::singleShot(kBoundMs, &app, &QCoreApplication::quit);
    app.exec();
    const double seconds = total.nsecsElapsed() / 1e9;
    const qint64 controllerWakeUps = wakeUps(controller) - wakeUpsBefore;

    QVector<double> latencies;
    int sent = 0;
    int answered = 0;
    int failed = 0;
    for (const auto& group : groups) {
        QMetaObject::invokeMethod(group.get(), [&group] { group->end(); }, Qt::BlockingQueuedConnection);
        latencies += group->latencies;
        sent += group->sent;
        answered += group->answered;
        failed += group->failed;
    }
    for (const auto& thread : threads) {
        thread->quit();
        thread->wait();
    }
    groups.clear();
    delete tcp;
    delete cm;
    delete db;
    const QString stored = sqlite(path, "SELECT count(*) FROM TagsChans WHERE tag LIKE 'b%';");

    std::printf("%s lines: sessions %d, lines per session %d, sent %d, answered %d, not \"Command complete\" %d, "
                "tag rows stored %s\n",
                sets ? "set" : "help", sessions, lines, sent, answered, failed, qPrintable(stored));
    std::printf("answer latency: median %.3f ms, 99th percentile %.3f ms, max %.3f ms (%.2f s in all, %.0f lines/s)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0), seconds,
                answered / seconds);
    std::printf("controller threads (%d: the session worker, the interpreter, the store%s): %lld wake-ups, %.3f "
                "a line\n",
                int(controller.size()), withChannel ? " and the debug channel's writer, written to a file" : "",
                controllerWakeUps, double(controllerWakeUps) / qMax(1, answered));
    if (run.refused)
        std::printf("stopped: the server closed a session before the end of its lines (see above)\n");
    return answered == sessions * lines && failed == 0 && !run.refused ? 0 : 1;
}
