/*
 * Makes connections from chosen source addresses, as clients that have read the login greeting or
 * as bare descriptors. The clients that fill returns hold their connections until they are
 * destroyed.
 */
#include "placefill.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace placefill {

Client greetedFrom(const QHostAddress& source, quint16 port, int timeoutMs)
{
    Client client(new OperatorClient);
    client->setSourceAddress(source);
    // The comparison is exact: any bytes ahead of the greeting make the text longer, and the
    // connection counts as not greeted.
    if (!client->connectTo(port, timeoutMs) || client->readUntil("Login: ", timeoutMs) != "Login: ")
        return nullptr;
    return client;
}

std::vector<Client> fill(quint16 port, int count, const std::function<QHostAddress(int)>& from, int* failed)
{
    std::vector<Client> clients;
    clients.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Client client = greetedFrom(from(i), port);
        if (!client) {
            if (failed)
                *failed = i;
            // Leaving here destroys the clients made so far, which closes their connections.
            return {};
        }
        clients.push_back(std::move(client));
    }
    return clients;
}

int rawConnectFrom(const QHostAddress& source, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The port stays 0, so the kernel picks the source port.
    sockaddr_in from {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source.toIPv4Address());
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace placefill
