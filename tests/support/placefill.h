#pragma once
// Clients that fill the controller's places to log in, and raw connections
// from a chosen loopback address; for the tests and the benchmarks of who
// may connect.

#include "operatorclient.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace placefill {

using Client = std::unique_ptr<OperatorClient>;

// A connection from `source` to `port` on 127.0.0.1 that is greeted with
// "Login: "; null when it is not within `timeoutMs`.
Client greetedFrom(const QHostAddress& source, quint16 port, int timeoutMs = 5000);

// `count` greeted connections, the i-th from `from(i)` (for example four an
// address, the share of one); empty, with `failed` set to the first that
// was not greeted, when one is not.
std::vector<Client> fill(quint16 port, int count, const std::function<QHostAddress(int)>& from,
                         int* failed = nullptr);

// A connection made with the plain socket calls, from `source` to `port` on
// 127.0.0.1 (blocking, without Qt's event loop); -1 when not made.
int rawConnectFrom(const QHostAddress& source, quint16 port);

} // namespace placefill
