#pragma once
// net-snmp's command line tools (snmpget, snmpgetnext, snmpwalk,
// snmpbulkget, snmpbulkwalk, snmpset) against one agent, with numeric names
// and no MIB files (-m '' -On), no retry and a one-second timeout
// (-r 0 -t 1). Their persistent and configuration files live in the sandbox,
// so no setting of the machine's user takes part.

#include "sandbox.h"

#include <QString>
#include <QStringList>

struct SnmpToolResult {
    int exitCode = -1;
    QString out;
    QString err;

    // The non-empty lines of the standard output.
    QStringList lines() const;
    // The output and error text, for failure messages.
    QString all() const { return out + err; }
};

class SnmpTool {
public:
    SnmpTool(const Sandbox& sandbox, const QString& address, quint16 port = 5001);

    // `tool` with the common options, then `arguments` (options, the agent,
    // then the names and values are placed as given: "%A" in `arguments`
    // stands for the agent).
    SnmpToolResult run(const QString& tool, const QStringList& arguments) const;
    // The value part (behind " = ") of a v2c Get of `oid`, or an empty text
    // when the tool failed or answered something else.
    QString get(const QString& community, const QString& oid) const;

    QString agent() const { return mAgent; }

private:
    QString mDir;
    QString mAgent;
};
