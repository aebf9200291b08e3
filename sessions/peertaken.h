#pragma once
// How much of what was sent on a TCP connection its peer has taken: the
// bytes it acknowledged, by the kernel's count. A peer whose program reads
// nothing stops acknowledging once its receive buffer is full, so the count
// stands still exactly while it takes nothing, whatever the send buffer
// holds.

#include <QtGlobal>

namespace peertaken {

// The bytes acknowledged on the connection of `descriptor`; -1 when the
// kernel does not say (no connection, another kind of socket).
qint64 bytesTaken(qintptr descriptor);

} // namespace peertaken
