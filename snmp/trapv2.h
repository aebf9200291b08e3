#pragma once
// The SNMPv2-Trap message (RFC 3416): an SNMPv2c message whose PDU starts
// with sysUpTime.0 and snmpTrapOID.0. The controller keeps trap settings but
// sends no trap.

#include "snmpmessage.h"

namespace dovav {

// The generic traps of SNMPv2-MIB; any other value names no trap.
enum GenericTrap {
    ColdStart = 0,
    WarmStart = 1,
    LinkDown = 2,
    LinkUp = 3,
    AuthenticationFailure = 4,
    EgpNeighborLoss = 5,
};

// The well-known OID of a generic trap; the empty OID for any other value.
Oid genericTrapOid(int trap);

class TrapV2 : public SnmpV2Message {
public:
    // uptime in hundredths of a second; without one, uptimeTicks().
    TrapV2(const QString& community, quint64 uptime, const Oid& trapOid);
    TrapV2(const QString& community, GenericTrap trap);
    TrapV2(const QString& community, const Oid& trapOid);
    TrapV2(const QString& community, quint64 uptime, GenericTrap trap);

    void addVarBinds(const QVector<VarBind>& varBinds) { pduRef().addVarBinds(varBinds); }
    void addVarBind(const VarBind& varBind) { pduRef().addVarBind(varBind); }
    void addVarBind(const Oid& name, const RawData& value) { pduRef().addVarBind(name, value); }
    void addVarBind(const Oid& name) { pduRef().addVarBind(name); }
    void addVarBind(const Oid& name, quint8 value) { pduRef().addVarBind(name, value); }
    void addVarBind(const Oid& name, int value) { pduRef().addVarBind(name, value); }
    void addVarBind(const Oid& name, const QString& value) { pduRef().addVarBind(name, value); }
    void addVarBind(const Oid& name, const QByteArray& value) { pduRef().addVarBind(name, value); }

private:
    void init(const QString& community, quint64 uptime, const Oid& trapOid);
};

} // namespace dovav
