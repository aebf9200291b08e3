/*
 * Builds SNMPv2c trap messages. The constructors differ only in where the uptime and the trap OID
 * come from, and all pass both to init, which fills in the version, community and PDU. Bindings
 * added afterwards through addVarBind follow the two that init puts first.
 */
#include "trapv2.h"

#include "values.h"

#include <QRandomGenerator>

namespace dovav {

Oid genericTrapOid(int trap)
{
    switch (trap) {
    case ColdStart:
        return Oid(OidColdStart);
    case WarmStart:
        return Oid(OidWarmStart);
    case LinkDown:
        return Oid(OidLinkDown);
    case LinkUp:
        return Oid(OidLinkUp);
    case AuthenticationFailure:
        return Oid(OidAuthenticationFailure);
    case EgpNeighborLoss:
        return Oid(OidEgpNeighborLoss);
    default:
        return Oid();
    }
}

TrapV2::TrapV2(const QString& community, quint64 uptime, const Oid& trapOid)
{
    init(community, uptime, trapOid);
}

TrapV2::TrapV2(const QString& community, GenericTrap trap)
{
    init(community, uptimeTicks(), genericTrapOid(trap));
}

TrapV2::TrapV2(const QString& community, const Oid& trapOid)
{
    init(community, uptimeTicks(), trapOid);
}

TrapV2::TrapV2(const QString& community, quint64 uptime, GenericTrap trap)
{
    init(community, uptime, genericTrapOid(trap));
}

void TrapV2::init(const QString& community, quint64 uptime, const Oid& trapOid)
{
    // The version field holds 1 for SNMPv2c.
    setVersion(1);
    setCommunity(community);
    Pdu pdu(PduType::SnmpV2Trap);
    // 10 to 65535, never 65535 itself: the fraction stays below 1.
    pdu.setRequestId(qint32(10 + (65535 - 10) * QRandomGenerator::global()->generateDouble()));
    RawData ticks;
    encodeTimeTicks(uptime, ticks);
    // The uptime must be added before the trap OID, as receivers expect these two bindings first.
    pdu.addVarBind(Oid(OidSysUpTime0), ticks);
    RawData trap;
    encodeOid(trapOid, trap);
    pdu.addVarBind(Oid(OidSnmpTrapOid0), trap);
    // The message stores a copy, so the PDU is completed before this call.
    setPdu(pdu);
}

} // namespace dovav
