/*
 * Copies trap settings into the member one field at a time, so a new field needs its own line
 * here.
 */
#include "agentconfig.h"

namespace dovav {

void AgentConfig::setTrapSettings(const TrapSettings& settings)
{
    mTrapSettings.setEnabled(settings.isEnabled());
    mTrapSettings.setPort(settings.port());
    mTrapSettings.setCommunity(settings.community());
    mTrapSettings.setDestinations(settings.destinations());
}

} // namespace dovav
