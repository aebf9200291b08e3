#include "udpagent.h"

#include "agentconfig.h"
#include "log.h"
#include "snmpmessage.h"
#include "trapv2.h"
#include "values.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace dovav {

namespace {

// At most one trace line a second about dropped requests.
constexpr qint64 kDropTraceMs = 1000;
// Datagrams read, and queued requests handed on, in one turn of the event
// loop at most, so that the worker's other events are not held up.
constexpr int kReadsAtOnce = 64;
// Datagrams read by one receive call at most.
constexpr int kReadsAtOnceCall = 2;
constexpr int kServedAtOnce = 64;
// While requests wait for tokens, the queue is served this often at most.
constexpr qint64 kServeStepMs = 5;

QHostAddress senderAddress(const sockaddr_storage& from, quint16& port)
{
    if (from.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(from);
        port = ntohs(in.sin_port);
        return QHostAddress(ntohl(in.sin_addr.s_addr));
    }
    if (from.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(from);
        port = ntohs(in6.sin6_port);
        QHostAddress address(reinterpret_cast<const quint8*>(in6.sin6_addr.s6_addr));
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        return mapped ? QHostAddress(v4) : address;
    }
    port = 0;
    return QHostAddress();
}

// `address` as a destination for a socket of `family`; false when it
// cannot be one.
bool destination(int family, const QHostAddress& address, quint16 port, sockaddr_storage& to, socklen_t& size)
{
    std::memset(&to, 0, sizeof to);
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (family == AF_INET) {
        if (!isV4)
            return false;
        auto& in = reinterpret_cast<sockaddr_in&>(to);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(v4);
        size = sizeof in;
        return true;
    }
    auto& in6 = reinterpret_cast<sockaddr_in6&>(to);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    if (isV4) {
        // The IPv4-mapped form ::ffff:a.b.c.d.
        in6.sin6_addr.s6_addr[10] = 0xff;
        in6.sin6_addr.s6_addr[11] = 0xff;
        const quint32 network = htonl(v4);
        std::memcpy(in6.sin6_addr.s6_addr + 12, &network, 4);
    } else {
        const Q_IPV6ADDR octets = address.toIPv6Address();
        std::memcpy(in6.sin6_addr.s6_addr, octets.c, 16);
    }
    in6.sin6_scope_id = address.scopeId().toUInt();
    size = sizeof in6;
    return true;
}

} // namespace

bool communityOf(const RawData& element, QString& community)
{
    const QVector<RawData>* children = element.children();
    if (!children || children->size() != 3)
        return false;
    int version = -1;
    if (!decodeInteger(children->at(0), version) || version < 0 || version > 2)
        return false;
    return decodeOctetString(children->at(1), community);
}

UdpAgent::UdpAgent(QObject* parent)
    : AbstractAgent(parent)
    , mClock([] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    })
{
}

UdpAgent::~UdpAgent()
{
    close();
}

// Qt's socket binds (with its address families and error texts); the agent
// then keeps a descriptor of that socket of its own and lets Qt's go.
bool UdpAgent::bind(const QHostAddress& address, quint16 port)
{
    if (mSocket >= 0)
        return false;
    QUdpSocket socket;
    if (!socket.bind(address, port)) {
        mBindError = socket.errorString();
        return false;
    }
    const int fd = ::fcntl(int(socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    sockaddr_storage local {};
    socklen_t size = sizeof local;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        mBindError = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    mSocket = fd;
    mFamily = local.ss_family;
    mNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &UdpAgent::readPendingDatagram);
    return true;
}

bool UdpAgent::bind(quint16 port)
{
    return bind(QHostAddress(QHostAddress::Any), port);
}

void UdpAgent::close()
{
    if (mSocket < 0)
        return;
    delete mNotifier;
    mNotifier = nullptr;
    ::close(mSocket);
    mSocket = -1;
    mBound = RequestBound();
    if (mWaitTimer)
        mWaitTimer->stop();
}

bool UdpAgent::sendResponse(QHostAddress address, ushort port, RawData rawData)
{
    if (mSocket < 0 || address.isNull())
        return false;
    quint8 error = BerOk;
    const QByteArray octets = rawData.toByteArray(&error);
    if (error != BerOk)
        return false;
    return sendDatagram(address, port, octets);
}

bool UdpAgent::sendDatagram(QHostAddress address, ushort port, QByteArray octets)
{
    if (mSocket < 0 || address.isNull() || octets.isEmpty())
        return false;
    sockaddr_storage to;
    socklen_t size = 0;
    if (!destination(mFamily, address, port, to, size))
        return false;
    ssize_t sent;
    do {
        sent = ::sendto(mSocket, octets.constData(), size_t(octets.size()), 0, reinterpret_cast<sockaddr*>(&to), size);
    } while (sent < 0 && errno == EINTR);
    return sent == octets.size();
}

bool UdpAgent::sendMessageResponse(QHostAddress address, ushort port, SnmpMessage* msg)
{
    if (!msg || mSocket < 0 || address.isNull())
        return false;
    bool ok = true;
    const RawData element = msg->toRawData(&ok);
    if (!ok)
        return false;
    return sendResponse(address, port, element);
}

void UdpAgent::sendTrap(TrapV2& trap)
{
    const AgentConfig* config = agentConfig();
    if (!config)
        return;
    const TrapSettings& settings = config->trapSettings();
    if (!settings.isEnabled() || settings.community().isEmpty())
        return;
    for (const QHostAddress& destination : settings.destinations())
        sendMessageResponse(destination, settings.port(), &trap);
}

void UdpAgent::readPendingDatagram()
{
    // Each datagram is read once, into room for the largest one; the octets
    // read are handed on as a copy of their own. The datagrams are read
    // kReadsAtOnceCall at a time: a call that brings fewer found the socket
    // empty, so that a lone request costs one receive, not a second one
    // that finds nothing. A receiver may close the agent while a datagram
    // is handed on; the ones read behind it then go with the socket.
    constexpr int Largest = 65536;
    if (mReceived.size() != Largest * kReadsAtOnceCall)
        mReceived.resize(Largest * kReadsAtOnceCall);
    int read = 0;
    while (read < kReadsAtOnce && mSocket >= 0) {
        sockaddr_storage from[kReadsAtOnceCall] {};
        iovec room[kReadsAtOnceCall];
        mmsghdr headers[kReadsAtOnceCall];
        const int asked = qMin(kReadsAtOnceCall, kReadsAtOnce - read);
        for (int i = 0; i < asked; ++i) {
            room[i].iov_base = mReceived.data() + i * Largest;
            room[i].iov_len = Largest;
            std::memset(&headers[i], 0, sizeof headers[i]);
            headers[i].msg_hdr.msg_name = &from[i];
            headers[i].msg_hdr.msg_namelen = sizeof from[i];
            headers[i].msg_hdr.msg_iov = &room[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int got = ::recvmmsg(mSocket, headers, unsigned(asked), MSG_DONTWAIT, nullptr);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Empty (EAGAIN), or an error the notifier reports again.
            return;
        }
        read += got;
        for (int i = 0; i < got && mSocket >= 0; ++i) {
            handOn(from[i], mReceived.constData() + i * Largest, int(headers[i].msg_len));
        }
        if (got < asked)
            return; // the socket is empty
    }
}

void UdpAgent::handOn(const sockaddr_storage& from, const char* octets, int size)
{
    quint16 senderPort = 0;
    const QHostAddress sender = senderAddress(from, senderPort);
    quint8 error = BerOk;
    const RawData element = RawData::fromByteArray(QByteArray(octets, size), &error);
    // A datagram that does not hold one whole element (an identifier or
    // length cut short, a length beyond the octets received) is dropped.
    if (error != BerOk)
        return;
    QString community;
    if (communityOf(element, community))
        boundRequest(sender, senderPort, element, community);
    else
        emit readyRead(sender, senderPort, element);
}

void UdpAgent::boundRequest(const QHostAddress& sender, ushort port, const RawData& element, const QString& community)
{
    // No answer would go to these: they take nothing from the others.
    if (community.isEmpty() || (mKnown && !mKnown(community)))
        return;
    const qint64 now = mClock();
    // Nothing waits and a token is left: answered at once, as the queue
    // would have answered it.
    if (mBound.takeAtOnce(now)) {
        emit readyRead(sender, port, element);
        return;
    }
    const int dropped = mBound.add(RequestBound::Request { sender, port, element, now }, now);
    if (dropped > 0)
        dropRequests(dropped, now);
    serveWaiting();
}

void UdpAgent::serveWaiting()
{
    const qint64 now = mClock();
    int dropped = 0;
    RequestBound::Request request;
    int served = 0;
    while (mSocket >= 0 && served < kServedAtOnce && mBound.next(now, request, dropped)) {
        ++served;
        emit readyRead(request.source, request.port, request.element);
    }
    if (dropped > 0)
        dropRequests(dropped, now);
    if (mSocket < 0)
        return; // closed by a receiver
    const qint64 wait = mBound.wait(now);
    if (wait < 0)
        return;
    if (!mWaitTimer) {
        mWaitTimer = new QTimer(this);
        mWaitTimer->setSingleShot(true);
        connect(mWaitTimer, &QTimer::timeout, this, &UdpAgent::serveWaiting);
    }
    // More than one turn's worth ready: the rest in the next turn.
    const int next = wait == 0 ? 0 : int(qBound<qint64>(kServeStepMs, wait, RequestBound::MaxWaitMs));
    if (!mWaitTimer->isActive() || mWaitTimer->remainingTime() > next)
        mWaitTimer->start(next);
}

void UdpAgent::dropRequests(int count, qint64 now)
{
    mDroppedTotal += count;
    mDroppedUntraced += count;
    if (mDropTracedAt >= 0 && now - mDropTracedAt < kDropTraceMs)
        return;
    zlog() << "SNMP requests dropped:" << mDroppedUntraced << "past the queue of" << RequestBound::QueuePerSource
           << "requests or" << RequestBound::MaxWaitMs << "ms from one address, at" << RequestBound::PerSecond
           << "a second in all";
    mDroppedUntraced = 0;
    mDropTracedAt = now;
}

} // namespace dovav
