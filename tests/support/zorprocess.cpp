/*
 * Runs the built program as a child process and turns its merged output into a list of text lines
 * that tests can search, wait on and count. Bytes read from the child gather in a pending buffer,
 * and each completed line moves from there to the list. The queries and waits pull in new output
 * themselves, so no event loop has to run. A start call must come before the waits and signals,
 * and the orderly stop chains handler check, signal, exit and log inspection in that order.
 */
#include "zorprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>

ZorProcess::ZorProcess(const Sandbox& sandbox)
{
    mProcess.setProcessEnvironment(sandbox.environment());
    mProcess.setWorkingDirectory(sandbox.root());
    // The log arrives on stderr, while readAll() in collect() reads standard output, so the two
    // are merged.
    mProcess.setProcessChannelMode(QProcess::MergedChannels);
}

ZorProcess::~ZorProcess()
{
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

QString ZorProcess::binaryPath()
{
    return QStringLiteral(ZOR_BINARY_DIR "/app/zor");
}

bool ZorProcess::start(const QStringList& arguments)
{
    mProcess.start(binaryPath(), arguments);
    return mProcess.waitForStarted(10000);
}

namespace {

// sh -c script: $1 mounted read-only over itself, then the rest run in its
// place (exec, so no process stands between).
const char* const ReadOnlyScript = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";

} // namespace

bool ZorProcess::startWithReadOnly(const QString& folder, const QStringList& arguments)
{
    // The "sh" after the script fills $0, so `folder` becomes $1; after the shift, "$@" is the
    // binary and its arguments.
    mProcess.start(QStringLiteral("unshare"),
                   QStringList { "-m", "sh", "-c", ReadOnlyScript, "sh", folder, binaryPath() } + arguments);
    return mProcess.waitForStarted(10000);
}

bool ZorProcess::canMountReadOnly(const QString& folder)
{
    // Inside: a file cannot be made; outside afterwards: the folder is as before.
    const QString probe = folder + QStringLiteral("/.read-only-probe");
    QProcess unshare;
    unshare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    unshare.start(QStringLiteral("unshare"), { "-m", "sh", "-c", ReadOnlyScript, "sh", folder, "sh", "-c",
                                               "! (: > \"$0\") 2>/dev/null", probe });
    // The inner shell negates the write, so exit code 0 means it was refused. A failed mount
    // breaks the && chain and gives a non-zero code, and an unshare that cannot start fails the
    // wait.
    const bool refused = unshare.waitForFinished(30000) && unshare.exitStatus() == QProcess::NormalExit
        && unshare.exitCode() == 0 && !QFile::exists(probe);
    // A leftover probe would let the open below succeed without showing that a new file can be
    // made here.
    QFile::remove(probe);
    QFile outside(probe);
    const bool writableOutside = outside.open(QIODevice::WriteOnly);
    outside.close();
    QFile::remove(probe);
    return refused && writableOutside;
}

void ZorProcess::collect()
{
    // Bytes are decoded only once their line is complete, so a UTF-8 character split between two
    // reads stays whole.
    mPending += mProcess.readAll();
    int nl;
    while ((nl = mPending.indexOf('\n')) >= 0) {
        mLines << QString::fromUtf8(mPending.left(nl));
        mPending.remove(0, nl + 1);
    }
}

QStringList ZorProcess::lines()
{
    collect();
    return mLines;
}

int ZorProcess::indexOfLine(const QString& text, int from)
{
    collect();
    for (int i = qMax(from, 0); i < mLines.size(); ++i) {
        if (mLines.at(i).contains(text))
            return i;
    }
    return -1;
}

int ZorProcess::countLines(const QString& text)
{
    collect();
    int n = 0;
    for (const QString& line : qAsConst(mLines))
        n += line.contains(text) ? 1 : 0;
    return n;
}

bool ZorProcess::waitForLine(const QString& text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (indexOfLine(text) < 0) {
        // Output may have come in since the loop's check, so the list is searched once more before
        // giving up.
        if (deadline.hasExpired() || mProcess.state() == QProcess::NotRunning) {
            return indexOfLine(text) >= 0;
        }
        mProcess.waitForReadyRead(50);
    }
    return true;
}

bool ZorProcess::waitForSignalHandlers(int timeoutMs)
{
    // Signal n is bit n - 1 of the mask: SIGINT (2) gives 0x2 and SIGTERM (15) gives 0x4000, so
    // both bits of 0x4002 must be set.
    const quint64 wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    QDeadlineTimer deadline(timeoutMs);
    const QString statusPath = QStringLiteral("/proc/%1/status").arg(pid());
    while (!deadline.hasExpired() && mProcess.state() == QProcess::Running) {
        QFile status(statusPath);
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("SigCgt:")) {
                    const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
                    if ((mask & wanted) == wanted)
                        return true;
                }
            }
        }
        mProcess.waitForReadyRead(20);
        collect();
    }
    return false;
}

bool ZorProcess::sendSignal(int sig)
{
    return ::kill(pid_t(pid()), sig) == 0;
}

QString ZorProcess::stop(int sig)
{
    // Before a handler is installed, SIGINT or SIGTERM would end the process by default action,
    // and that would look like a crash.
    if (!waitForSignalHandlers())
        return QStringLiteral("the signal handlers were never installed");
    if (!sendSignal(sig))
        return QStringLiteral("the signal could not be sent");
    if (!waitForExit())
        return QStringLiteral("the program did not end");
    const QString log = lines().join(QLatin1Char('\n'));
    if (exitStatus() != QProcess::NormalExit || exitCode() != 0)
        return QStringLiteral("exit code %1\n").arg(exitCode()) + log;
    if (log.contains(QLatin1String("runtime error")) || log.contains(QLatin1String("Sanitizer")))
        return QStringLiteral("sanitizer report\n") + log;
    // Qt's own event loop (QT_NO_GLIB=1) refuses a second notifier on a
    // descriptor, with this warning, and then watches only the first.
    if (log.contains(QLatin1String("Multiple socket notifiers")))
        return QStringLiteral("two notifiers on one descriptor\n") + log;
    return QString();
}

bool ZorProcess::waitForExit(int timeoutMs)
{
    const bool done = mProcess.waitForFinished(timeoutMs);
    collect();
    // A last line without a newline would otherwise stay in the buffer, unseen by lines() and the
    // searches.
    if (!mPending.isEmpty()) {
        mLines << QString::fromUtf8(mPending);
        mPending.clear();
    }
    return done;
}
