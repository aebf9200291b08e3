#pragma once

// The start of a test that runs the real workers: the sandbox applied to the
// environment and a copy of the shipped database in its application folder,
// with the command server on a free port of its own at the test's loopback
// address.

#include "dbtest.h"
#include "loopback.h"
#include "operatorclient.h"
#include "sandbox.h"

#include <QFile>
#include <QString>

// Runs `sql` on the copy before the port and the address are set. Returns the
// command server's port, 0 when a step failed.
inline quint16 prepareShippedDb(Sandbox& sandbox, const char* address, const QString& sql = QString())
{
    if (!sandbox.isValid())
        return 0;
    sandbox.applyToEnvironment();
    const QString db = sandbox.appDir() + "/ssu.db";
    if (!QFile::copy(dbtest::shippedDb(), db))
        return 0;
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    const quint16 port = freeLocalPort();
    if (port == 0)
        return 0;
    bool ok = false;
    dbtest::sqlite(db, sql + QString("UPDATE Params SET val = %1 WHERE id = 3;").arg(port) + loopback::paramsAddressSql(address),
                   &ok);
    return ok ? port : 0;
}
