#include "threadmanager.h"

#include "agentconfig.h"
#include "cdatabase.h"
#include "commandsmanager.h"
#include "consoleprocess.h"
#include "log.h"
#include "platform.h"
#include "portprocess.h"
#include "rawdata.h"
#include "tcpprocess.h"

#include <QHostAddress>

namespace {

dovav::AgentConfig* makeAgentConfig()
{
    using dovav::Oid;
    auto* config = new dovav::AgentConfig;
    const Oid base = Oid(Oid(Oid(dovav::OidEnterprises), 4731u), 1u);
    const QVector<Oid> subtrees {
        Oid(Oid(base, "1"), "1"),
        Oid(Oid(base, "1"), "6"),
        Oid(base, "2.1"),
        Oid(base, "3"),
    };
    config->communities().insert(QStringLiteral("brig"), dovav::MibView(dovav::MibView::ReadOnly, subtrees));
    config->communities().insert(QStringLiteral("vorlen"), dovav::MibView(dovav::MibView::ReadWrite, subtrees));
    config->communities().insert(QStringLiteral("qiv"), dovav::MibView(dovav::MibView::ReadWrite, {}));

    dovav::TrapSettings traps;
    traps.setCommunity(QStringLiteral("vorlen"));
    traps.setPort(5002);
    traps.addDestination(QHostAddress(QHostAddress::LocalHost));
    config->setTrapSettings(traps);
    return config;
}

} // namespace

ThreadManager::ThreadManager(bool emulatorMode, QObject* parent)
    : QObject(parent)
{
    zlog() << "ThreadManager constructor begin";
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<dovav::RawData>("RawData");

    mAgentConfig = makeAgentConfig();

    mTcpProcess = new TCPprocess(emulatorMode);
    connect(mTcpProcess, &TCPprocess::sBlockSignals, this, &ThreadManager::onBlock_Signals);

    mCommandsManager = new CommandsManager;
    mPortProcess = new PortProcess(QStringLiteral("ttymxc1"), mAgentConfig, emulatorMode, 100);
    mConsole0 = new ConsoleProcess(QStringLiteral("ttymxc0"), -8, emulatorMode);
    mConsole2 = new ConsoleProcess(QStringLiteral("ttymxc2"), -16, emulatorMode);
    mDatabase = new CDatabase(platform::appFile(QStringLiteral("ssu.db")));

    // Event levels of a card kind, the start-up tables and level changes
    // between the card bus worker and the store.
    connect(mPortProcess, &PortProcess::sGetCardEvLev, mDatabase, &CDatabase::onGetCardEvLev);
    connect(mDatabase, &CDatabase::sCardLevReaded, mPortProcess, &PortProcess::onCardLevReaded);
    connect(mDatabase, &CDatabase::sTableReaded, mPortProcess, &PortProcess::onTableReaded);
    connect(mDatabase, &CDatabase::sLevelChanged, mPortProcess, &PortProcess::onLevelChanged);

    // Every connection to the store exists before its thread sends the
    // start-up tables.
    mDatabase->start();
    zlog() << "ThreadManager constructor end";
}

ThreadManager::~ThreadManager()
{
    zlog() << "ThreadManager destructor begin";
    delete mTcpProcess;
    mTcpProcess = nullptr;
    delete mDatabase;
    mDatabase = nullptr;
    delete mPortProcess;
    mPortProcess = nullptr;
    delete mConsole0;
    mConsole0 = nullptr;
    delete mConsole2;
    mConsole2 = nullptr;
    delete mCommandsManager;
    mCommandsManager = nullptr;
    delete mAgentConfig;
    mAgentConfig = nullptr;
    zlog() << "ThreadManager destructor end";
}

QList<QObject*> ThreadManager::workers() const
{
    return { mTcpProcess, mDatabase, mPortProcess, mConsole0, mConsole2, mCommandsManager };
}

void ThreadManager::onBlock_Signals(bool isBlock)
{
    for (QObject* worker : { static_cast<QObject*>(mDatabase), static_cast<QObject*>(mPortProcess),
                             static_cast<QObject*>(mCommandsManager), static_cast<QObject*>(mConsole0),
                             static_cast<QObject*>(mConsole2) }) {
        if (worker)
            worker->blockSignals(isBlock);
    }
}
