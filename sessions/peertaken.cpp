/*
 * Asks the kernel for a socket's TCP state and picks one counter from it.
 */
#include "peertaken.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace peertaken {

qint64 bytesTaken(qintptr descriptor)
{
    if (descriptor < 0)
        return -1;
    tcp_info info {};
    socklen_t size = sizeof info;
    // A kernel may fill in less of the struct: `size` must reach past the counter.
    if (::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked))
        return -1;
    return qint64(info.tcpi_bytes_acked);
}

} // namespace peertaken
