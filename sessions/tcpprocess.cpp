/*
 * Runs the TCP command server in a worker thread and keeps the tables its sessions answer from.
 * The constructor moves the object into a new thread and starts it; the sockets, timers and server
 * are torn down in that same thread as it ends. Listening is set off by the "Params" table, either
 * at once or, while the start-up tables are held, when onStartupTablesSent() is called. Two
 * members describe the server: bStarted is 1 while it listens, and pServer set with bStarted 0
 * means a start still waiting for its port.
 */
#include "tcpprocess.h"

#include "log.h"
#include "worker_thread.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>

// The clock, runAfter, the admission callback and the connections are in place before the thread
// starts, because onStarted() may run at once. `parent` has to be null: Qt does not move an object
// that has a parent to another thread.
TCPprocess::TCPprocess(bool /*emulatorMode*/, QObject* parent)
    : QObject(parent)
{
    zlog() << "TCPprocess constructor begin";
    // Queued signals between threads copy their arguments by metatype, so these types are
    // registered before any such signal is delivered.
    qRegisterMetaType<qintptr>("qintptr");
    qRegisterMetaType<QList<QVariantList>>("QList<QVariantList>");

    bStarted = 0;
    bDebug = false;
    cmdTypes = QStringLiteral("help, get, set, test, delete, exit, add, block, disable, chpass, setpass")
                   .split(QLatin1Char(','));
    // The list is split at the comma alone, so " get" still carries its space here and becomes
    // "get".
    for (QString& word : cmdTypes)
        word.remove(QLatin1Char(' '));
    if (bDebug)
        zlog() << "cmdTypes" << cmdTypes.join(QLatin1Char(' '));

    pServer = nullptr;
    steadyClock = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    runAfter = [this](int ms, std::function<void()> call) { QTimer::singleShot(ms, this, std::move(call)); };
    mAdmission.onHold = [this](const QString& address, qint64 until) { writeHeldRow(address, until); };
    pThread = new QThread;
    moveToThread(pThread);
    connect(pThread, &QThread::started, this, &TCPprocess::onStarted);
    connect(this, &TCPprocess::exit, pThread, &QThread::quit);
    connect(this, &TCPprocess::slTCPwrite, this, &TCPprocess::onTCPwrite);
    // The direct connection runs the teardown in the ending thread. pThread itself belongs to the
    // thread that created it, so an automatic connection would queue the call there, away from the
    // sockets and timers.
    connect(pThread, &QThread::finished, pThread, [this] { onThreadFinished(); }, Qt::DirectConnection);
    pThread->start(QThread::NormalPriority);
}

// The stop is requested before exit() quits the event loop, because a startServer() that is
// waiting for its port leaves its loop only when delay() reports the stop.
TCPprocess::~TCPprocess()
{
    zlog() << "TCPprocess destructor begin";
    worker::requestStop(pThread);
    emit exit();
    worker::finishThread(pThread, "TCPprocess");
    zlog() << "TCPprocess destructor end";
}

// Until this has run cardsPresent is empty, which onCardsActualChanged() recognises by its size.
// Valid slots are 0 to 18, and 18 counts as present from the start.
void TCPprocess::onStarted()
{
    cardsPresent = QVector<bool>(19, false);
    cardsPresent[18] = true;
    removeStaleSnapshots();
    getInterfaceAddress(QStringLiteral("eth0"));
}

void TCPprocess::onThreadFinished()
{
    stopServer();
    delete pLoginTimer;
    pLoginTimer = nullptr;
    delete pReleaseTimer;
    pReleaseTimer = nullptr;
    delete pRowTimer;
    pRowTimer = nullptr;
    // A start still waiting for its port when the thread was stopped.
    delete pServer;
    pServer = nullptr;
}

bool TCPprocess::delay(int ms)
{
    return worker::pause(ms);
}

// An unknown interface, or one without addresses, gives a default-constructed entry rather than an
// error.
QNetworkAddressEntry TCPprocess::getInterfaceAddress(const QString& name)
{
    if (bDebug) {
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            zlog() << "host address" << address.toString();
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            for (const QNetworkAddressEntry& entry : iface.addressEntries())
                zlog() << "interface" << iface.name() << entry.ip().toString() << entry.netmask().toString();
        }
    }
    return QNetworkInterface::interfaceFromName(name).addressEntries().value(0);
}

// Rows add to what is held. Only the first delivery of a table marked by onFileReplaced() clears
// the old rows, since taking the mark also removes it; a further delivery adds again.
void TCPprocess::onTableReaded(QList<QVariantList> lRecs, QString tableName)
{
    const bool replaces = mReplacedTables.remove(tableName);
    if (tableName == QLatin1String("Users")) {
        if (replaces)
            mapUsers.clear();
        takeUsersTable(lRecs, tableName, mapUsers);
    } else if (tableName == QLatin1String("Slots")) {
        if (replaces)
            lStrSlotNums.clear();
        for (const QVariantList& row : qAsConst(lRecs)) {
            if (row.size() < 3) {
                zlog() << "Db table error! " << tableName;
                continue;
            }
            // Slot numbers are kept as text of at least two digits: 5 becomes "05", 18 stays "18".
            lStrSlotNums << QString::number(row.at(0).toInt()).rightJustified(2, QLatin1Char('0'));
        }
    } else if (tableName == QLatin1String("Params")) {
        for (const QVariantList& row : qAsConst(lRecs)) {
            if (row.size() < 2) {
                zlog() << "Db table error! " << tableName;
                continue;
            }
            const QVariant& value = row.at(1);
            switch (row.at(0).toInt()) {
            case 0:
                serverParams.name = value.toString();
                break;
            case 1:
                serverParams.addr = value.toString();
                break;
            case 2:
                serverParams.mask = value.toString();
                break;
            case 3:
                serverParams.port = value.toInt();
                break;
            case 4:
                serverParams.gateway = value.toString();
                break;
            default:
                break;
            }
        }
        // Sent before the server starts, since startServer() may stay in its retry loop for as
        // long as the port is taken.
        emit sSendServerParams(serverParams.name, serverParams.addr, serverParams.mask, serverParams.port, 0,
                               serverParams.gateway);
        // The first start listens on every IPv4 address; the table sent
        // again from a replaced database file finds the server started and
        // leaves it as it is.
        if (bStartupTablesPending)
            bServerStartDue = true;
        else
            startServer(QStringLiteral("0.0.0.0"), serverParams.port);
    }
}

void TCPprocess::onStartupTablesSent()
{
    if (!bStartupTablesPending)
        return;
    bStartupTablesPending = false;
    // The interpreter's tables were queued before this call: a line sent to
    // it from now on comes after them.
    if (bServerStartDue) {
        // Cleared before the start, whose pauses serve other queued calls.
        bServerStartDue = false;
        startServer(QStringLiteral("0.0.0.0"), serverParams.port);
    }
}

// Only marks the tables, so the old rows stay in use until the new ones arrive. "Params" needs no
// mark, as its rows overwrite single values.
void TCPprocess::onFileReplaced()
{
    // Each table of the new file replaces the old file's as it comes.
    mReplacedTables = { QStringLiteral("Users"), QStringLiteral("Slots") };
}

// Returns true once listening, false when a server exists or the thread stops. pServer is tested
// besides bStarted because another start can be requested during the pauses, while bStarted is
// still 0.
bool TCPprocess::startServer(const QString& address, int port)
{
    if (bStarted == 1 || pServer) {
        zlog() << "Error! Server already started!";
        return false;
    }
    pServer = new QTcpServer;
    connect(pServer, &QTcpServer::newConnection, this, &TCPprocess::onNewConnection);

    // A port that cannot be bound is tried again every second, without end;
    // the thread serves its other slots in the pauses.
    const bool portValid = port >= 0 && port <= 65535;
    // The range test comes first so that an invalid port never reaches the narrowing cast: 70000
    // would turn into 4464. Port 0 passes, and the system then picks a free one.
    while (!(portValid && pServer->listen(QHostAddress(address), quint16(port)))) {
        const QString reason = portValid ? pServer->errorString() : QStringLiteral("port %1 out of range").arg(port);
        zlog() << tr("Unable to start the server: %1.").arg(reason);
        if (!delay(1000)) {
            zlog() << "Server start given up: the thread stops";
            delete pServer;
            pServer = nullptr;
            return false;
        }
    }
    watchListeningSocket();
    bStarted = 1;
    zlog() << "Server started!" << pServer->serverAddress().toString() << pServer->serverPort();
    return true;
}

// Does nothing but log unless the server listens; a start still waiting for its port is left to
// onThreadFinished().
void TCPprocess::stopServer()
{
    if (bStarted != 1) {
        zlog() << "Error! Server already stopped!";
        return;
    }
    bStarted = 0;
    releaseAdmission();
    // The sessions end without a word.
    for (auto it = mapClients.begin(); it != mapClients.end(); it = mapClients.erase(it)) {
        emit sLogReadsEnd(it.key());
        QTcpSocket* socket = it->socket;
        if (!socket)
            continue;
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->close();
        delete socket;
    }
    pServer->close();
    zlog() << "Server stopped!";
    delete pServer;
    pServer = nullptr;
}

// A change that arrives before onStarted() has sized the vector is logged and dropped, like one
// for slot 19.
void TCPprocess::onCardsActualChanged(int slot, bool isActive)
{
    if (slot < 0 || slot > 18 || cardsPresent.size() != 19) {
        zlog() << "TCPprocess onCardsActualChanged wrong slot number " << slot << " !!";
        return;
    }
    cardsPresent[slot] = isActive;
}

// Adding a name already held replaces its whole entry, and removing an unknown name changes
// nothing.
void TCPprocess::onLoginsChanged(bool bAdd, QString user, QString password, int level, qlonglong blocksTo)
{
    if (bAdd)
        mapUsers.insert(user, UserEntry { user, password, level, blocksTo });
    else
        mapUsers.remove(user);
}

void TCPprocess::onConfigSended()
{
    zlog() << "TCPprocess onConfigSended begin";
    zlog() << "TCPprocess onConfigSended end";
}
