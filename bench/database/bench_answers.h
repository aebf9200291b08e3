#pragma once
// The answer latency part of bench_store (bench_answers.cpp).

#include <QStringList>
#include <QVector>

#include <algorithm>

class CDatabase;
class CommandsManager;
class QCoreApplication;
class QString;
class QTemporaryDir;
class TCPprocess;

// What startStoreAndServer() made; the caller deletes the three.
struct StoreAndServer {
    TCPprocess* tcp;
    CommandsManager* cm;
    CDatabase* db;
};

// A copy of the shipped database at `path` in `dir`, with the command port
// `port` (a benchport::HeldPort's, 0 when none was found) and the address
// 127.0.0.1 in "Params"; false, with a line on standard error, when there is
// none.
bool prepareDatabase(const QTemporaryDir& dir, QString& path, quint16 port);

// The store at `path`, the command interpreter and the TCP worker wired
// together and started; returns once the server listens on `port`. A server
// that cannot listen stops the process with a line that says so (the
// message handler of benchport.h, which the caller installs).
StoreAndServer startStoreAndServer(const QString& path, quint16 port);

// The value below which the share `p` (0 to 1) of `values` lies.
inline double percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int index = qBound(0, int(p * (values.size() - 1) + 0.5), values.size() - 1);
    return values.at(index);
}

// The Administrator accounts of `sessions` benchmark sessions, "bench0",
// "bench1" ..., as few as the per-account share of logged-in sessions
// allows: the statement that adds them to a copy of the database, and the
// account of session `n` (the sessions taken round them in turn). Their
// password is BenchPassword.
constexpr const char* BenchPassword = "bench1";
QString benchAccountsSql(int sessions);
QByteArray benchAccountOf(int n, int sessions);

// Runs "bench_store answers [sessions] [lines per session] [set|help] [log]";
// returns the exit code.
int answersBenchmark(QCoreApplication& app, const QStringList& args);

// Runs "bench_store pipeline [lines] [operators] [lock seconds]"
// (bench_pipeline.cpp); returns the exit code.
int pipelineBenchmark(QCoreApplication& app, const QStringList& args);
