/*
 * Owns one MIB tree and one access configuration at most; the setters delete what they replace,
 * the destructor what remains.
 */
#include "abstractagent.h"

#include "agentconfig.h"
#include "mib.h"

namespace dovav {

AbstractAgent::AbstractAgent(QObject* parent)
    : QObject(parent)
{
}

AbstractAgent::~AbstractAgent()
{
    delete mMib;
    delete mAgentConfig;
}

void AbstractAgent::setMib(Mib* root)
{
    // Setting the current root again would otherwise delete it and keep a dangling pointer.
    if (root == mMib)
        return;
    delete mMib;
    mMib = root;
}

void AbstractAgent::setAgentConfig(AgentConfig* config)
{
    if (config == mAgentConfig)
        return;
    delete mAgentConfig;
    mAgentConfig = config;
}

} // namespace dovav
