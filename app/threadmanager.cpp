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
#include "uploadcheck.h"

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
    // What a killed controller left of an upload in progress.
    upload::removeLeftovers();

    mTcpProcess = new TCPprocess(emulatorMode);
    connect(mTcpProcess, &TCPprocess::sBlockSignals, this, &ThreadManager::onBlock_Signals);

    mCommandsManager = new CommandsManager;
    mPortProcess = new PortProcess(QStringLiteral("ttymxc1"), mAgentConfig, emulatorMode, 100);
    mConsole0 = new ConsoleProcess(QStringLiteral("ttymxc0"), -8, emulatorMode);
    mConsole2 = new ConsoleProcess(QStringLiteral("ttymxc2"), -16, emulatorMode);
    mDatabase = new CDatabase(platform::appFile(QStringLiteral("ssu.db")));

    connectWorkers();

    // Every connection to the store exists before its thread sends the
    // start-up tables.
    mDatabase->start();
    zlog() << "ThreadManager constructor end";
}

// The wiring between the workers, numbered in the order it is made. Every
// connection is automatic, so signals between workers are queued.
void ThreadManager::connectWorkers()
{
    CDatabase* db = mDatabase;
    CommandsManager* cm = mCommandsManager;
    PortProcess* port = mPortProcess;
    TCPprocess* tcp = mTcpProcess;

    // 2: start-up tables to the interpreter.
    connect(db, &CDatabase::sTableReaded, cm, &CommandsManager::onTableReaded);
    // The sessions serve operators only once the interpreter has its
    // tables: the TCP server listens, and the consoles answer, after the
    // store has sent them all.
    tcp->holdServerTillStartupTables();
    connect(db, &CDatabase::sStartupTablesSent, tcp, &TCPprocess::onStartupTablesSent);
    // The addresses operators logged in from, read after the start-up
    // tables while the server already serves.
    connect(db, &CDatabase::sRecentLogins, tcp, &TCPprocess::onRecentLogins);
    connect(db, &CDatabase::sStartupTablesSent, mConsole0, &ConsoleProcess::onStartupTablesSent);
    connect(db, &CDatabase::sStartupTablesSent, mConsole2, &ConsoleProcess::onStartupTablesSent);
    // Beyond the numbered ones: a database file put in place of the first,
    // whose tables the store sends again.
    connect(db, &CDatabase::sChangesHeld, cm, &CommandsManager::onChangesHeld);
    connect(db, &CDatabase::sTableResent, cm, &CommandsManager::onTableResent);
    connect(db, &CDatabase::sFileReplaced, cm, &CommandsManager::onFileReplaced);
    connect(db, &CDatabase::sFileReplaced, tcp, &TCPprocess::onFileReplaced);
    connect(db, &CDatabase::sFileReplaced, port, &PortProcess::onFileReplaced);
    // 3-10: the interpreter's requests to the store.
    connect(cm, &CommandsManager::sReadTable, db, &CDatabase::onReadTable);
    connect(cm, &CommandsManager::sSaveTable, db, &CDatabase::onSaveTable);
    connect(cm, &CommandsManager::sGetLogs, db, &CDatabase::onGetLogs);
    connect(cm, &CommandsManager::sSetNewLevel, db, &CDatabase::onSetNewLevel);
    connect(cm, &CommandsManager::sDeleteFromTable, db, &CDatabase::onDeleteFromTable);
    connect(cm, &CommandsManager::sSetUserParams, db, &CDatabase::onSetUserParams);
    connect(cm, &CommandsManager::sSetServerParams, db, &CDatabase::onSetServerParams);
    connect(cm, &CommandsManager::sClearTable, db, &CDatabase::onClearTable);
    // The end of each operator change, and the store's word that it is
    // stored, for the answers that wait for it: through the interpreter,
    // which counts the changes not stored yet.
    connect(cm, &CommandsManager::sStoreMark, db, &CDatabase::onStoreMark);
    connect(cm, &CommandsManager::sStored, tcp, &TCPprocess::onStored);
    connect(cm, &CommandsManager::sendStoredResult, tcp, &TCPprocess::onSendStoredResult);
    connect(cm, &CommandsManager::sLineParsed, tcp, &TCPprocess::onLineParsed);
    connect(cm, &CommandsManager::sendAwaitedResult, tcp, &TCPprocess::onSendAwaitedResult);
    // 11-12: start-up tables and log batches to the TCP sessions.
    connect(db, &CDatabase::sTableReaded, tcp, &TCPprocess::onTableReaded);
    connect(db, &CDatabase::sLogsReaded, tcp, &TCPprocess::onLogsReaded);
    // A log answer's further parts as each session has room for them.
    connect(tcp, &TCPprocess::sLogPageWanted, db, &CDatabase::onLogPageWanted);
    connect(tcp, &TCPprocess::sLogReadsEnd, db, &CDatabase::onLogReadsEnd);
    // 13-17: the TCP sessions' writes to the store.
    connect(tcp, &TCPprocess::sReadTable, db, &CDatabase::onReadTable);
    connect(tcp, &TCPprocess::sSaveTable, db, &CDatabase::onSaveTable);
    connect(tcp, &TCPprocess::sDeleteFromTable, db, &CDatabase::onDeleteFromTable);
    connect(tcp, &TCPprocess::sSetUserParams, db, &CDatabase::onSetUserParams);
    connect(tcp, &TCPprocess::sClearTable, db, &CDatabase::onClearTable);

    // 18-22: event levels of a card kind, the controller's software update
    // result, the start-up tables and level changes between the card bus
    // worker and the store.
    connect(port, &PortProcess::sGetCardEvLev, db, &CDatabase::onGetCardEvLev);
    connect(port, &PortProcess::sSetSoftware, db, &CDatabase::onSetSoftware);
    connect(db, &CDatabase::sCardLevReaded, port, &PortProcess::onCardLevReaded);
    connect(db, &CDatabase::sTableReaded, port, &PortProcess::onTableReaded);
    connect(db, &CDatabase::sLevelChanged, port, &PortProcess::onLevelChanged);

    // 23-28, 32-33: command lines, login steps and replies between the TCP
    // sessions and the interpreter.
    connect(tcp, &TCPprocess::sParseData, cm, &CommandsManager::onParseData);
    connect(tcp, &TCPprocess::sLogin, cm, &CommandsManager::onLogin);
    connect(cm, &CommandsManager::sLoginResult, tcp, &TCPprocess::onLoginResult);
    connect(tcp, &TCPprocess::sSetUserParams, cm, &CommandsManager::onSetUserParams);
    connect(cm, &CommandsManager::sendResult, tcp, &TCPprocess::onSendResult);
    connect(cm, &CommandsManager::sLoginsChanged, tcp, &TCPprocess::onLoginsChanged);
    connect(cm, &CommandsManager::sUserInfo, tcp, &TCPprocess::onUserInfo);
    connect(cm, &CommandsManager::sGetUsers, tcp, &TCPprocess::onGetUsers);
    // 29, 34: an operator's network change and factory reset to the TCP
    // server.
    connect(cm, &CommandsManager::sSendServerParams, tcp, &TCPprocess::onSendServerParams);
    connect(cm, &CommandsManager::sFcReset, tcp, &TCPprocess::onFcReset);
    // 31: "get ssuDB", the database download.
    connect(cm, &CommandsManager::sGetFileCmd, tcp, &TCPprocess::onGetFileCmd);
    // 30: an upload announced by the interpreter.
    connect(cm, &CommandsManager::sSetFileCmd, tcp, &TCPprocess::onSetFileCmd);

    // 35: the interpreter's card frames.
    connect(cm, &CommandsManager::sUARTwrite, port, &PortProcess::onUARTwrite);
    // 36: the interpreter's threshold-alarm ban.
    connect(cm, &CommandsManager::sBanThrs, port, &PortProcess::onBanThrs);
    // 37-40: the interpreter's switch-over request, factory reset,
    // measurement reset and configuration check.
    connect(cm, &CommandsManager::sSwitchAct, port, &PortProcess::onSwitchAct);
    connect(cm, &CommandsManager::sFcReset, port, &PortProcess::onFcReset);
    connect(cm, &CommandsManager::sMeasReset, port, &PortProcess::onMeasReset);
    connect(cm, &CommandsManager::sCheckConfig, port, &PortProcess::onCheckConfig);
    // 41: the interpreter's configuration read (it never asks for one).
    connect(cm, &CommandsManager::sReadJSConfig, port, &PortProcess::onReadJSConfig);
    // 42: the interpreter's pause of the polling (it never asks for one).
    connect(cm, &CommandsManager::sPause, port, &PortProcess::onPause);
    // 43: the interpreter's request for the current configuration file.
    connect(cm, &CommandsManager::sMakeConfJson, port, &PortProcess::onMakeConfJson);

    // 44: the interpreter's numbered card commands.
    connect(cm, &CommandsManager::sCommand, port, &PortProcess::onCommand);
    // 45: an operator's network change, for the management block's record.
    connect(cm, &CommandsManager::sSendServerParams, port, &PortProcess::onSendServerParams);
    // 46: card presence to the interpreter.
    connect(port, &PortProcess::sCardsActualChanged, cm, &CommandsManager::onCardsActualChanged);
    // 47-51: card frames, the threshold-alarm ban, the switch-over request,
    // the measurement reset and the configuration check of the TCP sessions.
    connect(tcp, &TCPprocess::sUARTwrite, port, &PortProcess::onUARTwrite);
    connect(tcp, &TCPprocess::sBanThrs, port, &PortProcess::onBanThrs);
    connect(tcp, &TCPprocess::sSwitchAct, port, &PortProcess::onSwitchAct);
    connect(tcp, &TCPprocess::sMeasReset, port, &PortProcess::onMeasReset);
    connect(tcp, &TCPprocess::sCheckConfig, port, &PortProcess::onCheckConfig);
    // 52: an uploaded "ssuConfig.json", read and pushed to the cards.
    connect(tcp, &TCPprocess::sReadJSConfig, port, &PortProcess::onReadJSConfig);
    // 53: card polling paused around a factory reset and while a database
    // snapshot is made.
    connect(tcp, &TCPprocess::sPause, port, &PortProcess::onPause);
    // 54: the TCP sessions' numbered card commands (boot state, login event).
    connect(tcp, &TCPprocess::sCommand, port, &PortProcess::onCommand);
    // 55: the stored network parameters, for the management block's record.
    connect(tcp, &TCPprocess::sSendServerParams, port, &PortProcess::onSendServerParams);

    // 56: event and measurement rows to the store.
    connect(port, &PortProcess::sSaveTable, db, &CDatabase::onSaveTable);

    // 57-59, 61: alarm lines, configuration pushes, card presence and card
    // command results to the TCP sessions.
    connect(port, &PortProcess::sTcpAlrmMessages, tcp, &TCPprocess::onTcpAlarmMsgs);
    connect(port, &PortProcess::sConfigSended, tcp, &TCPprocess::onConfigSended);
    connect(port, &PortProcess::sCardsActualChanged, tcp, &TCPprocess::onCardsActualChanged);
    connect(port, &PortProcess::sCommandResult, tcp, &TCPprocess::onCommandResult);
    // 60: "currConfig.json" written, to be sent to the session that asked.
    connect(port, &PortProcess::sConfJsonReady, tcp, &TCPprocess::onConfJsonReady);

    // 62-75 and 76-89: each console with the interpreter, the card bus
    // worker, the store and the TCP server.
    for (ConsoleProcess* console : { mConsole0, mConsole2 }) {
        connect(console, &ConsoleProcess::sParseData, cm, &CommandsManager::onParseData);
        connect(console, &ConsoleProcess::sCommand, port, &PortProcess::onCommand);
        connect(port, &PortProcess::sCommandResult, console, &ConsoleProcess::onCommandResult);
        connect(console, &ConsoleProcess::sUARTwrite, port, &PortProcess::onUARTwrite);
        connect(console, &ConsoleProcess::sReadJSConfig, port, &PortProcess::onReadJSConfig);
        connect(port, &PortProcess::sConfJsonReady, console, &ConsoleProcess::onConfJsonReady);
        connect(cm, &CommandsManager::sendResult, console, &ConsoleProcess::onSendResult);
        connect(cm, &CommandsManager::sendStoredResult, console, &ConsoleProcess::onSendStoredResult);
        connect(cm, &CommandsManager::sStored, console, &ConsoleProcess::onStored);
        connect(cm, &CommandsManager::sLineParsed, console, &ConsoleProcess::onLineParsed);
        connect(cm, &CommandsManager::sendAwaitedResult, console, &ConsoleProcess::onSendAwaitedResult);
        connect(console, &ConsoleProcess::sLogin, cm, &CommandsManager::onLogin);
        connect(cm, &CommandsManager::sLoginResult, console, &ConsoleProcess::onLoginResult);
        connect(cm, &CommandsManager::sSetFileCmd, console, &ConsoleProcess::onSetFileCmd);
        // A console sends no database: its answer ends with the prompt.
        connect(cm, &CommandsManager::sGetFileCmd, console, &ConsoleProcess::onGetFileCmd);
        connect(cm, &CommandsManager::sUserInfo, console, &ConsoleProcess::onUserInfo);
        connect(db, &CDatabase::sLogsReaded, console, &ConsoleProcess::onLogsReaded);
        connect(console, &ConsoleProcess::sLogPageWanted, db, &CDatabase::onLogPageWanted);
        connect(console, &ConsoleProcess::sLogReadsEnd, db, &CDatabase::onLogReadsEnd);
        connect(tcp, &TCPprocess::sSendServerParams, console, &ConsoleProcess::onSendServerParams);
        connect(tcp, &TCPprocess::sUsersList, console, &ConsoleProcess::onUsersList);
    }
    // The interpreter hears of stored changes first and passes the word on
    // to the sessions (CommandsManager::sStored) before the network change
    // it announces, so that an answer held for the store leaves before the
    // server moves.
    connect(db, &CDatabase::sStored, cm, &CommandsManager::onStored);

    // The database snapshot of a download, made in the store's thread.
    connect(tcp, &TCPprocess::sMakeDbSnapshot, db, &CDatabase::onMakeDbSnapshot);
    connect(db, &CDatabase::sDbSnapshotReady, tcp, &TCPprocess::onDbSnapshotReady);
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
