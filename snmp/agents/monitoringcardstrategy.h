#pragma once
// The controller's own objects (the management block in slot 18 and the
// agent's trap settings). The one strategy where a set changes something:
// during an edit it keeps a pending network address and mask, which nothing
// applies to the network, and it changes the trap settings' enable flag and
// destinations. It reads the card vector and never writes it.

#include "agentstrategy.h"
#include "card.h"

#include <QHostAddress>
#include <QVector>

namespace dovav {
class AgentConfig;
}

class MonitoringCardAgentStrategy : public dovav::AbstractAgentStrategy {
    Q_OBJECT
public:
    enum Column : quint16 {
        Kind = 0, // card kind of slot 18
        DeviceName = 1,
        ThresholdAlarms = 2, // 1 while threshold alarms are not banned
        Address = 3,
        Netmask = 4,
        BeginEdit = 5,
        EndEdit = 6,
        TrapsEnabled = 7,
        AddTrapDestination = 8,
        RemoveTrapDestination = 9,
        PowerInput1 = 10,
        PowerInput2 = 11,
        Fuse1 = 12,
        Fuse2 = 13,
    };

    MonitoringCardAgentStrategy(QVector<Card>* cards, dovav::AgentConfig* config);

    // noSuchInstance while the vector has fewer than 19 records (or without
    // a configuration); the index is not used.
    dovav::RawData get(quint16 column, const dovav::Oid& index, int* status) override;
    dovav::RawData set(quint16 column, const dovav::Oid& index, const dovav::RawData& value, int* status) override;

    bool isEditing() const { return mEditing; }
    QHostAddress pendingAddress() const { return mPendingAddress; }
    QHostAddress pendingNetmask() const { return mPendingNetmask; }

private:
    const Card* managementBlock() const;

    QVector<Card>* mCards;
    dovav::AgentConfig* mConfig;
    bool mEditing = false;
    QHostAddress mPendingAddress;
    QHostAddress mPendingNetmask;
};
