#pragma once
// The controller's SNMP settings as the application builds them: brig
// (read-only) and vorlen (read-write) seeing R.1.1, R.1.6, R.2.1 and R.3,
// qiv (read-write) seeing everything; traps to 127.0.0.1:5002 with the
// community vorlen. Shared by the device MIB and bridge tests and the device
// agent fuzzer.

#include "agentconfig.h"
#include "devicemib.h"

#include <QHostAddress>

inline void fillControllerConfig(dovav::AgentConfig& config)
{
    using dovav::Oid;
    const Oid r = devicemib::rootOid();
    const QVector<Oid> subtrees { Oid(r, "1.1"), Oid(r, "1.6"), Oid(r, "2.1"), Oid(r, "3") };
    config.communities().insert(QStringLiteral("brig"), dovav::MibView(dovav::MibView::ReadOnly, subtrees));
    config.communities().insert(QStringLiteral("vorlen"), dovav::MibView(dovav::MibView::ReadWrite, subtrees));
    config.communities().insert(QStringLiteral("qiv"), dovav::MibView(dovav::MibView::ReadWrite, {}));
    dovav::TrapSettings traps;
    traps.setCommunity(QStringLiteral("vorlen"));
    traps.setPort(5002);
    traps.addDestination(QHostAddress(QHostAddress::LocalHost));
    config.setTrapSettings(traps);
}
