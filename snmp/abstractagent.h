#pragma once
// The base of the library's agents: it can own a MIB tree and an access
// configuration of its own. The controller's agent owns neither: its tree
// belongs to the card bus worker and its configuration to the application.

#include <QObject>

namespace dovav {

class AgentConfig;
class Mib;

class AbstractAgent : public QObject {
    Q_OBJECT
public:
    explicit AbstractAgent(QObject* parent = nullptr);
    ~AbstractAgent() override;

    Mib* mib() const { return mMib; }
    // Deletes the previous root (unless it is the one given) and keeps this one.
    void setMib(Mib* root);
    AgentConfig* agentConfig() const { return mAgentConfig; }
    // Deletes the previous configuration (unless it is the one given) and
    // keeps this one.
    void setAgentConfig(AgentConfig* config);

private:
    Mib* mMib = nullptr;
    AgentConfig* mAgentConfig = nullptr;
};

} // namespace dovav
