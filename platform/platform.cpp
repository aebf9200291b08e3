#include "platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>
#include <time.h>

namespace platform {

namespace {

QString envPath(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QMutex& uptimeMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<qint64()>& uptimeSource()
{
    static std::function<qint64()> source;
    return source;
}

// A sandbox's "failing-commands" file lists, one a line, the beginnings of
// the commands that are to fail there (status 1), so that a test can see
// what the controller does when the board refuses a command.
bool sandboxCommandFails(const QString& root, const QString& command)
{
    QFile list(root + QStringLiteral("/failing-commands"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> prefixes = list.readAll().split('\n');
    const QByteArray bytes = command.toUtf8();
    for (const QByteArray& prefix : prefixes) {
        if (!prefix.isEmpty() && bytes.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

QString sandboxRoot()
{
    return envPath("SSU_ROOT");
}

QString serialDevicePath(const QString& deviceName)
{
    const QString root = sandboxRoot();
    if (root.isEmpty())
        return deviceName; // QSerialPort resolves a bare name below /dev
    return root + QStringLiteral("/dev/") + deviceName;
}

QString etcPath(const QString& relative)
{
    const QString root = sandboxRoot();
    return (root.isEmpty() ? QStringLiteral("/etc/") : root + QStringLiteral("/etc/")) + relative;
}

QString networkInterfacesPath()
{
    return etcPath(QStringLiteral("network/interfaces"));
}

QString appDir()
{
    const QString dir = envPath("SSU_APP_DIR");
    if (!dir.isEmpty())
        return dir;
    return QCoreApplication::applicationDirPath();
}

QString appFile(const QString& fileName)
{
    return appDir() + QLatin1Char('/') + fileName;
}

int runShell(const QString& command)
{
    const QString root = sandboxRoot();
    if (root.isEmpty())
        return std::system(command.toLocal8Bit().constData());

    QFile log(root + QStringLiteral("/commands.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return -1;
    log.write(command.toUtf8() + '\n');
    return sandboxCommandFails(root, command) ? 1 : 0;
}

int runInitScript(const QString& script, const QString& argument)
{
    // The script path names the board's /etc/init.d even in a sandbox: the
    // command is only logged there, never run.
    return runShell(QStringLiteral("/etc/init.d/") + script + QLatin1Char(' ') + argument);
}

int setSystemClock(const QString& dateTimeText)
{
    // The hardware clock is written only from a clock that was set.
    const int rc = runShell(QStringLiteral("date -s \"") + dateTimeText + QLatin1Char('"'));
    if (rc != 0)
        return rc;
    return runShell(QStringLiteral("hwclock -w -u"));
}

qint64 uptimeMs()
{
    {
        QMutexLocker lock(&uptimeMutex());
        if (uptimeSource())
            return uptimeSource()();
    }
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void setUptimeSource(std::function<qint64()> source)
{
    QMutexLocker lock(&uptimeMutex());
    uptimeSource() = std::move(source);
}

} // namespace platform
