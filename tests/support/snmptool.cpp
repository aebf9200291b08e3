/*
 * Runs net-snmp tools as child processes and collects their exit code and output. run() blocks
 * without serving the caller's events, so an agent that needs this thread's event loop cannot
 * answer meanwhile. get() builds on it and cuts the value out of a single answer line.
 */
#include "snmptool.h"

#include <QDir>
#include <QProcess>

QStringList SnmpToolResult::lines() const
{
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

SnmpTool::SnmpTool(const Sandbox& sandbox, const QString& address, quint16 port)
    : mDir(sandbox.path(QStringLiteral("snmp"))),
      mAgent(QStringLiteral("udp:%1:%2").arg(address).arg(port))
{
    QDir().mkpath(mDir);
}

SnmpToolResult SnmpTool::run(const QString& tool, const QStringList& arguments) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SNMP_PERSISTENT_DIR"), mDir);
    env.insert(QStringLiteral("SNMPCONFPATH"), mDir);
    // Removed so that the caller's environment cannot make the tools load MIB files.
    env.remove(QStringLiteral("MIBS"));
    env.remove(QStringLiteral("MIBDIRS"));
    QStringList args { QStringLiteral("-m"), QString(), QStringLiteral("-On"), QStringLiteral("-r"),
                       QStringLiteral("0"), QStringLiteral("-t"), QStringLiteral("1") };
    // Only an argument that is exactly "%A" is replaced, not one that contains it.
    for (const QString& argument : arguments)
        args << (argument == QLatin1String("%A") ? mAgent : argument);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(tool, args);
    SnmpToolResult result;
    // A tool gives up after its one-second timeout; the bound is only there
    // so that a hung tool cannot hold the test for ever.
    if (!process.waitForFinished(120000)) {
        // A tool that could not be started also ends up here, with exitCode still -1.
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("%1 did not finish").arg(tool);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString SnmpTool::get(const QString& community, const QString& oid) const
{
    const SnmpToolResult result =
        run(QStringLiteral("snmpget"), { QStringLiteral("-v2c"), QStringLiteral("-c"), community, QStringLiteral("%A"), oid });
    const QStringList lines = result.lines();
    if (result.exitCode != 0 || lines.size() != 1)
        return QString();
    // The type stays in the value: ".1.3.6.1.2.1.1.7.0 = INTEGER: 72" gives "INTEGER: 72".
    const int at = lines.first().indexOf(QStringLiteral(" = "));
    return at < 0 ? QString() : lines.first().mid(at + 3);
}
