#pragma once
// The device MIB of the shelf under R = 1.3.6.1.4.1.4731.1: the controller
// module R.1, the inventory table R.2.1 and the card modules below R.3:
// R.3.1 to R.3.4 (input cards, slots 0 to 3), R.3.7 and R.3.9 (generators,
// slots 6 and 8), R.3.11 and R.3.12 (output cards, slots 10 and 11) and
// R.3.19 (the controller's card scalar). Nodes only name and type the
// values; the strategies read the card vector and the agent settings when
// asked. The tree is built once and never changed.

#include "oid.h"

#include <QVector>

class Card;

namespace dovav {
class AgentConfig;
class MibModule;
}

namespace devicemib {

// R, the root's absolute OID.
dovav::Oid rootOid();

// The whole tree; the caller owns the root, which deletes every node and
// every distinct strategy once. `cards` and `config` must outlive it.
dovav::MibModule* build(QVector<Card>* cards, dovav::AgentConfig* config);

} // namespace devicemib
