#include "udpagent.h"

#include "agentconfig.h"
#include "log.h"
#include "snmpmessage.h"
#include "trapv2.h"

#include <QTimer>
#include <QUdpSocket>

#include <chrono>

namespace dovav {

namespace {

// Sources with a request waiting for their next token, at most.
constexpr int kMaxWaiting = 64;
// At most one trace line a second about dropped requests.
constexpr qint64 kDropTraceMs = 1000;

} // namespace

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

bool UdpAgent::bind(const QHostAddress& address, quint16 port)
{
    if (mSocket)
        return false;
    mSocket = new QUdpSocket;
    connect(mSocket, &QUdpSocket::readyRead, this, &UdpAgent::readPendingDatagram);
    if (!mSocket->bind(address, port)) {
        mBindError = mSocket->errorString();
        close();
        return false;
    }
    return true;
}

bool UdpAgent::bind(quint16 port)
{
    return bind(QHostAddress(QHostAddress::Any), port);
}

void UdpAgent::close()
{
    if (!mSocket)
        return;
    QUdpSocket* socket = mSocket;
    mSocket = nullptr;
    socket->close();
    delete socket;
    mWaiting.clear();
    if (mWaitTimer)
        mWaitTimer->stop();
}

bool UdpAgent::sendResponse(QHostAddress address, ushort port, RawData rawData)
{
    if (!mSocket || address.isNull())
        return false;
    quint8 error = BerOk;
    const QByteArray octets = rawData.toByteArray(&error);
    if (error != BerOk)
        return false;
    return sendDatagram(address, port, octets);
}

bool UdpAgent::sendDatagram(QHostAddress address, ushort port, QByteArray octets)
{
    if (!mSocket || address.isNull() || octets.isEmpty())
        return false;
    return mSocket->writeDatagram(octets, address, port) == octets.size();
}

bool UdpAgent::sendMessageResponse(QHostAddress address, ushort port, SnmpMessage* msg)
{
    if (!msg || !mSocket || address.isNull())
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
    // A receiver may close the agent while a datagram is handed on.
    // Each datagram is read once, into room for the largest one; the octets
    // read are handed on as a copy of their own.
    constexpr int Largest = 65536;
    while (mSocket && mSocket->hasPendingDatagrams()) {
        if (mReceived.size() != Largest)
            mReceived.resize(Largest);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = mSocket->readDatagram(mReceived.data(), Largest, &sender, &senderPort);
        if (read < 0)
            break; // nothing could be read: the next readyRead tries again
        const QByteArray buffer(mReceived.constData(), int(read));
        quint8 error = BerOk;
        const RawData element = RawData::fromByteArray(buffer, &error);
        // A datagram that does not hold one whole element (an identifier or
        // length cut short, a length beyond the octets received) is dropped.
        if (error != BerOk)
            continue;
        if (element.identifier() == BerIdentifier(BerUniversal, true, 16))
            boundRequest(sender, senderPort, element);
        else
            emit readyRead(sender, senderPort, element);
    }
}

void UdpAgent::boundRequest(const QHostAddress& sender, ushort port, const RawData& element)
{
    const qint64 now = mClock();
    // One request of a source waits at a time, and the next ones queue
    // behind it no further.
    if (mWaiting.contains(sender)) {
        dropRequest(now);
        return;
    }
    const qint64 wait = mBound.take(sender, now);
    if (wait == 0) {
        emit readyRead(sender, port, element);
    } else if (wait > 0 && mWaiting.size() < kMaxWaiting) {
        mWaiting.insert(sender, Waiting { port, element, now + wait });
        scheduleWaiting(now);
    } else {
        dropRequest(now);
    }
}

void UdpAgent::serveWaiting()
{
    const qint64 now = mClock();
    QList<QPair<QHostAddress, Waiting>> due;
    for (auto it = mWaiting.begin(); it != mWaiting.end();) {
        if (it->due <= now) {
            due.append({ it.key(), *it });
            it = mWaiting.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& request : qAsConst(due)) {
        if (!mSocket)
            break; // closed by a receiver
        const qint64 wait = mBound.take(request.first, now);
        if (wait == 0) {
            emit readyRead(request.first, request.second.port, request.second.element);
        } else if (wait > 0) {
            mWaiting.insert(request.first, Waiting { request.second.port, request.second.element, now + wait });
        } else {
            dropRequest(now);
        }
    }
    if (!mSocket)
        mWaiting.clear();
    scheduleWaiting(now);
}

void UdpAgent::scheduleWaiting(qint64 now)
{
    if (mWaiting.isEmpty())
        return;
    qint64 next = -1;
    for (const Waiting& waiting : qAsConst(mWaiting))
        next = next < 0 ? waiting.due : qMin(next, waiting.due);
    if (!mWaitTimer) {
        mWaitTimer = new QTimer(this);
        mWaitTimer->setSingleShot(true);
        mWaitTimer->setTimerType(Qt::PreciseTimer);
        connect(mWaitTimer, &QTimer::timeout, this, &UdpAgent::serveWaiting);
    }
    const int wait = int(qBound<qint64>(0, next - now, 1000));
    if (!mWaitTimer->isActive() || mWaitTimer->remainingTime() > wait)
        mWaitTimer->start(wait);
}

void UdpAgent::dropRequest(qint64 now)
{
    ++mDroppedTotal;
    ++mDroppedUntraced;
    if (mDropTracedAt >= 0 && now - mDropTracedAt < kDropTraceMs)
        return;
    zlog() << "SNMP requests dropped:" << mDroppedUntraced << "over" << RequestBound::PerSecond
           << "a second in all or" << RequestBound::PerSourcePerSecond << "a second from one address";
    mDroppedUntraced = 0;
    mDropTracedAt = now;
}

} // namespace dovav
