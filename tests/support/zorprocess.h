#pragma once
// The built controller started as a child process in a sandbox; its log
// (the debug channel, on stderr) is collected line by line.

#include "sandbox.h"

#include <QProcess>
#include <QStringList>

// Stops the program and fails the test unless it stopped cleanly.
#define QVERIFY_STOPS(zor)                                                                                          \
    do {                                                                                                            \
        const QString whyNot = (zor).stop();                                                                       \
        QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));                                                             \
    } while (0)

class ZorProcess {
public:
    explicit ZorProcess(const Sandbox& sandbox);
    ~ZorProcess();

    static QString binaryPath();

    bool start(const QStringList& arguments);
    // Starts the program in a mount namespace of its own where `folder` is
    // mounted read-only (even root cannot write there); the process id stays
    // the program's. Needs canMountReadOnly.
    bool startWithReadOnly(const QString& folder, const QStringList& arguments);
    // Whether this machine lets a test make such a namespace (unshare -m and
    // a read-only bind mount of `folder`), which stays writable outside it.
    static bool canMountReadOnly(const QString& folder);
    qint64 pid() const { return mProcess.processId(); }

    // Waits until a log line contains `text`; false after `timeoutMs`.
    bool waitForLine(const QString& text, int timeoutMs = 10000);
    // Waits until both SIGINT and SIGTERM are caught (SigCgt in /proc).
    bool waitForSignalHandlers(int timeoutMs = 10000);
    bool sendSignal(int sig);
    // The orderly stop: waits for the signal handlers, sends `sig`, waits for
    // the end. Returns what went wrong (a crash, an exit code other than 0, a
    // sanitizer report in the log), or an empty text.
    QString stop(int sig = 15);
    // Waits for the end of the process; false after `timeoutMs`.
    bool waitForExit(int timeoutMs = 15000);
    int exitCode() const { return mProcess.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return mProcess.exitStatus(); }

    // All log lines so far.
    QStringList lines();
    int countLines(const QString& text);
    int indexOfLine(const QString& text, int from = 0);

private:
    void collect();

    QProcess mProcess;
    QByteArray mPending;
    QStringList mLines;
};
