// The floor of agent_vs_snmpd.sh: a bare UDP echo server. It sends every
// datagram back to its sender as it came, one blocking receive and one send
// each, nothing else: its processor time per datagram is the kernel's share
// that any UDP agent pays.
//
// Usage: bench_udp_echo <address> <port>
// Runs until it is killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <address> <port>\n", argv[0]);
        return 2;
    }
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(std::atoi(argv[2])));
    if (inet_pton(AF_INET, argv[1], &local.sin_addr) != 1) {
        std::fprintf(stderr, "not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        return 1;
    }
    static char buffer[65536];
    for (;;) {
        sockaddr_in peer {};
        socklen_t peerSize = sizeof peer;
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::perror("recvfrom");
            return 1;
        }
        sendto(fd, buffer, size_t(n), 0, reinterpret_cast<const sockaddr*>(&peer), peerSize);
    }
}
