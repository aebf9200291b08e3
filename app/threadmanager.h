#pragma once
// Creates the six workers (each starts a thread of its own), wires them, and
// deletes them in a fixed order.

#include <QList>
#include <QObject>

class TCPprocess;
class CDatabase;
class PortProcess;
class ConsoleProcess;
class CommandsManager;

namespace dovav {
class AgentConfig;
}

class ThreadManager : public QObject {
    Q_OBJECT
public:
    explicit ThreadManager(bool emulatorMode, QObject* parent = nullptr);
    ~ThreadManager() override;

    const dovav::AgentConfig* agentConfig() const { return mAgentConfig; }
    // The six workers in member order, TCPprocess first (for tests).
    QList<QObject*> workers() const;

public slots:
    // Blocks or unblocks the signals of every worker but TCPprocess, which
    // asks for it around its work on the database file.
    void onBlock_Signals(bool isBlock);

private:
    void connectWorkers();

    TCPprocess* mTcpProcess = nullptr;
    CDatabase* mDatabase = nullptr;
    PortProcess* mPortProcess = nullptr;
    ConsoleProcess* mConsole0 = nullptr;
    ConsoleProcess* mConsole2 = nullptr;
    CommandsManager* mCommandsManager = nullptr;
    // Handed to PortProcess; deleted after the last worker is gone.
    dovav::AgentConfig* mAgentConfig = nullptr;
};
