#pragma once
// What the session benchmarks share: the client process's descriptor limit,
// the emulated shelf and its controller, and one operator round on the
// command port.

#include "../benchport.h"
#include "e2eshelf.h"
#include "operatorclient.h"

#include <QDeadlineTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace benchclients {

// Raises this process's soft limit of open files to the hard one; false,
// with a line on stderr, when that leaves fewer than `connections` + 200.
inline bool raiseOpenFiles(int connections)
{
    rlimit own {};
    getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = own.rlim_max;
    setrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur != RLIM_INFINITY && own.rlim_cur < rlim_t(connections + 200)) {
        std::fprintf(stderr, "the hard limit of open files (%llu) is too low for %d connections\n",
                     qulonglong(own.rlim_cur), connections);
        return false;
    }
    return true;
}

// Prepares `sandbox` with the emulated shelf, the agent on `address`;
// false, with a line on stderr, when it could not. The command port (in
// `port`) is held for the controller until this process ends (see
// benchport.h), so that nothing else takes it before the controller
// listens.
inline bool prepareEmulatedShelf(const Sandbox& sandbox, quint16& port, const char* address)
{
    static std::vector<std::unique_ptr<benchport::HeldPort>> held;
    held.emplace_back(new benchport::HeldPort);
    bool ok = e2e::prepareShelf(sandbox, e2e::EmulatorSlots, port, address);
    port = held.back()->port();
    if (ok)
        dbtest::sqlite(sandbox.appDir() + "/ssu.db", QString("UPDATE Params SET val = %1 WHERE id = 3;").arg(port),
                       &ok);
    if (!ok || port == 0) {
        std::fprintf(stderr, "sandbox not prepared\n");
        return false;
    }
    return true;
}

// Starts the controller on the emulated cards and waits until its server
// listens; false, with a line on stderr, when it did not within 15 s or
// said that it cannot listen.
inline bool startEmulated(ZorProcess& zor)
{
    if (!zor.start({ "emul" })) {
        std::fprintf(stderr, "controller not started\n");
        return false;
    }
    QDeadlineTimer bound(15000);
    while (!zor.waitForLine("Server started!", 100)) {
        if (benchport::serverCannotListen(zor.lines().join('\n').toUtf8()))
            return false;
        if (bound.hasExpired()) {
            std::fprintf(stderr, "controller not started\n");
            return false;
        }
    }
    return true;
}

// Connects `op` from `source`, logs in as operator and reads the inventory;
// false when a step got no answer within 10 s. `user` and `password`
// name another account. `refused` (when given) says
// whether the controller closed the connection before the greeting.
inline bool operatorLogsIn(OperatorClient& op, quint16 port, const QHostAddress& source, bool* refused = nullptr,
                           const QByteArray& user = "operator", const QByteArray& password = "operator1")
{
    op.setSourceAddress(source);
    if (refused)
        *refused = false;
    if (!op.connectTo(port, 10000))
        return false;
    if (op.readUntil("Login: ", 10000).isEmpty()) {
        if (refused)
            *refused = !op.isConnected();
        return false;
    }
    op.sendLine(user);
    if (op.readUntil("Password: ", 10000).isEmpty())
        return false;
    op.sendLine(password);
    const QByteArray prompt = user + "@SSU-> ";
    if (op.readUntil(prompt, 10000).isEmpty())
        return false;
    op.sendLine("get inv");
    return !op.readUntil(prompt, 10000).isEmpty();
}

} // namespace benchclients
