#pragma once
// The agent's access settings: one view per community, and the trap settings.

#include "mibview.h"
#include "trapsettings.h"

#include <QMap>
#include <QString>

namespace dovav {

class AgentConfig {
public:
    QMap<QString, MibView>& communities() { return mCommunities; }
    QMap<QString, MibView> communities() const { return mCommunities; }
    void setCommunities(const QMap<QString, MibView>& communities) { mCommunities = communities; }

    TrapSettings& trapSettings() { return mTrapSettings; }
    TrapSettings trapSettings() const { return mTrapSettings; }
    void setTrapSettings(const TrapSettings& settings);

private:
    QMap<QString, MibView> mCommunities;
    TrapSettings mTrapSettings;
};

} // namespace dovav
