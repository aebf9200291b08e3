#pragma once
// The built controller as a benchmark runs it: a sandbox whose command
// server has an address and a port of the benchmark's, the program started
// in emulator mode with its log in a file, the wait until it listens, an
// operator logged in over TCP (procstat.h has the figures /proc gives of
// the process).
// Needs ZOR_SOURCE_DIR, ZOR_BINARY_DIR and ZOR_BUILD_TYPE (the bench folder's
// zor_add_controller_bench gives them), and Qt5::Network.

#include "benchport.h"
#include "procstat.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace benchcontroller {

// Runs `sql` on the database file `db` with the sqlite3 shell: what it
// printed, and in `ok` whether it ran to its end.
inline QString sqlite(const QString& db, const QString& sql, bool* ok = nullptr)
{
    QProcess shell;
    shell.start("sqlite3", { db, sql });
    const bool done = shell.waitForFinished(600000) && shell.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// Prepares the sandbox `dir` (benchport::prepareSandbox) with `cardPlan`,
// its command server on `address` and `port`, then runs `moreSql` on its
// database; false, with a line on stderr, when a step failed.
inline bool prepare(const QString& dir, const QByteArray& cardPlan, const char* address, quint16 port,
                    const QString& moreSql = QString())
{
    if (!benchport::prepareSandbox(dir, cardPlan))
        return false;
    bool ok = port != 0;
    if (ok)
        sqlite(dir + "/app/ssu.db",
               QString("UPDATE Params SET val = '%1' WHERE id = 1; UPDATE Params SET val = %2 WHERE id = 3; %3")
                   .arg(QLatin1String(address))
                   .arg(port)
                   .arg(moreSql),
               &ok);
    if (!ok)
        std::fprintf(stderr, "database not prepared\n");
    return ok;
}

// What every benchmark of the built controller begins with: a line when
// the build is not a release one (its figures say little), then a fresh
// sandbox in a temporary folder, prepared (prepare()) with `cardPlan`, its
// command server on `address` and a port held for it, and `moreSql` run on
// its database.
class Run {
public:
    Run(const QByteArray& cardPlan, const char* address, const QString& moreSql = QString())
    {
        if (QString(ZOR_BUILD_TYPE) != "Release")
            std::printf("note: build type \"%s\", not Release\n", ZOR_BUILD_TYPE);
        mReady = mSandbox.isValid() && prepare(mSandbox.path(), cardPlan, address, mHeld.port(), moreSql);
    }

    // False, with a line on stderr, when the sandbox could not be prepared.
    bool isReady() const { return mReady; }
    QString path() const { return mSandbox.path(); }
    QString databasePath() const { return path() + "/app/ssu.db"; }
    QString logPath() const { return path() + "/zor.log"; }
    quint16 port() const { return mHeld.port(); }

private:
    QTemporaryDir mSandbox;
    const benchport::HeldPort mHeld;
    bool mReady = false;
};

// Starts the built controller in emulator mode on the sandbox of `run`,
// its log (standard error) written to the sandbox's "zor.log"; false, with
// a line on stderr, when it did not start.
inline bool startEmulator(QProcess& zor, const Run& run)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SSU_ROOT", run.path());
    env.insert("SSU_APP_DIR", run.path() + "/app");
    zor.setProcessEnvironment(env);
    zor.setStandardOutputFile(QProcess::nullDevice());
    zor.setStandardErrorFile(run.logPath());
    zor.start(ZOR_BINARY_DIR "/app/zor", { "emul" });
    if (zor.waitForStarted(10000))
        return true;
    std::fprintf(stderr, "zor did not start\n");
    return false;
}

// Stops the controller: the orderly stop, then a kill after 15 s.
inline void stop(QProcess& zor)
{
    zor.terminate();
    if (!zor.waitForFinished(15000))
        zor.kill();
}

// Reads the controller's log file `log` into `text` until its server
// listens: 0 once it does; 2 when it said that it cannot (the controller
// is then killed); 1 when it did neither within `timeoutMs`.
inline int waitUntilListening(QProcess& zor, QFile& log, QByteArray& text, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!text.contains("Server started!")) {
        if (clock.elapsed() > timeoutMs) {
            std::fprintf(stderr, "the controller's server did not start within %d s\n", timeoutMs / 1000);
            return 1;
        }
        QThread::msleep(50);
        text += log.readAll();
        if (benchport::serverCannotListen(text)) {
            zor.kill();
            zor.waitForFinished(15000);
            return 2;
        }
    }
    return 0;
}

// Starts the controller on the sandbox of `run` and reads its log, opened
// in `log`, into `text` until its server listens: 0 once it does, else what
// waitUntilListening gives (1 also when it did not start).
inline int startListening(QProcess& zor, const Run& run, QFile& log, QByteArray& text)
{
    if (!startEmulator(zor, run))
        return 1;
    log.setFileName(run.logPath());
    log.open(QIODevice::ReadOnly);
    return waitUntilListening(zor, log, text);
}

// Reads from `socket` into `input` until `text` has come; false after
// `timeoutMs` or once the connection has ended.
inline bool readUntil(QTcpSocket& socket, QByteArray& input, const QByteArray& text, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!input.contains(text)) {
        if (clock.elapsed() > timeoutMs || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        socket.waitForReadyRead(100);
        input += socket.readAll();
    }
    return true;
}

// Connects `socket` to `address`:`port` and logs in as `account` up to its
// prompt; what came is in `input`.
inline bool logIn(QTcpSocket& socket, QByteArray& input, const char* address, quint16 port, const QByteArray& account,
                  const QByteArray& password)
{
    socket.connectToHost(QHostAddress(QLatin1String(address)), port);
    if (!socket.waitForConnected(10000) || !readUntil(socket, input, "Login: "))
        return false;
    socket.write(account + "\r\n");
    if (!readUntil(socket, input, "Password: "))
        return false;
    socket.write(password + "\r\n");
    return readUntil(socket, input, account + "@SSU-> ");
}

} // namespace benchcontroller
