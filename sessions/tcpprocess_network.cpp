// The controller's network settings as the operators change them: the
// network configuration file, the restarts of the network and of the command
// server, and the factory reset, which ends every session and restarts the
// service. Files and init scripts go through the platform layer.

#include "tcpprocess.h"

#include "log.h"
#include "networkconfig.h"
#include "platform.h"

#include <QFileInfo>

namespace {

const char kIface[] = "eth0";

} // namespace

void TCPprocess::onSendServerParams(QString name, QString addr, QString netmask, int port, int /*banThrs*/,
                                    QString gateway)
{
    const QString path = platform::networkInterfacesPath();
    const QString iface = QLatin1String(kIface);
    if (!name.isEmpty())
        serverParams.name = name;

    // Address and netmask together: one rewrite, one restart.
    if (!addr.isEmpty() && !netmask.isEmpty()) {
        if (port > 0)
            serverParams.port = port;
        if (writeNetworkInterfaces(addr, netmask, gateway, path, iface))
            restartServer(true);
        return;
    }
    // Every other field on its own.
    if (!addr.isEmpty() && writeNetworkInterfaces(addr, QString(), QString(), path, iface))
        restartServer(true);
    if (!netmask.isEmpty() && writeNetworkInterfaces(QString(), netmask, QString(), path, iface))
        restartServer(true);
    if (!gateway.isEmpty() && writeNetworkInterfaces(QString(), QString(), gateway, path, iface))
        restartServer(true);
    // A new port needs no network restart.
    if (port > 0) {
        serverParams.port = port;
        restartServer(false);
    }
}

bool TCPprocess::restartServer(bool restartNetwork)
{
    stopServer();
    if (restartNetwork)
        platform::runInitScript(QStringLiteral("S40network"), QStringLiteral("restart"));
    if (!delay(100))
        return false;
    // From now on the server listens on the device's own address. A start
    // waits for its port as long as it takes; only a start that finds a
    // server already there (one begun meanwhile) is tried again, a few times.
    int attempts = 0;
    while (!startServer(serverParams.addr, serverParams.port) && attempts <= 4) {
        ++attempts;
        zlog() << "Attempt to start server " << attempts;
        if (!delay(100))
            return false;
    }
    return attempts <= 4;
}

bool TCPprocess::writeNetworkInterfaces(const QString& addr, const QString& netmask, const QString& gateway,
                                        const QString& path, const QString& iface)
{
    QString text;
    if (!netconf::readFile(path, text)) {
        zlog() << "Error open network config file: " + path;
        return false;
    }
    QString changed, why;
    if (!netconf::rewrite(text, iface, addr, netmask, gateway, changed, &why)) {
        zlog() << "Network config file not changed: " + path << why;
        return false;
    }
    // A new file beside the old one, then renamed over it: the old file
    // stays whole when the write fails.
    if (!netconf::writeFile(path, changed)) {
        zlog() << "Error open network config file to write: " + path;
        return false;
    }
    if (!addr.isEmpty())
        serverParams.addr = addr;
    if (!netmask.isEmpty())
        serverParams.mask = netmask;
    if (!gateway.isEmpty())
        serverParams.gateway = gateway;
    return true;
}

void TCPprocess::onFcReset()
{
    // Checked before anything stops: without the factory database the
    // service would stay without its server and polling.
    if (!QFileInfo(platform::appFile(QStringLiteral("ssu_default.db"))).isFile()) {
        zlog() << "Factory reset error! Default DB file didn't exists!!";
        return;
    }
    emit sPause(true);
    stopServer();
    platform::runInitScript(QStringLiteral("S60zor"), QStringLiteral("restart"));
    emit sBlockSignals(false);
}
