#include "udpagent.h"

#include "agentconfig.h"
#include "snmpmessage.h"
#include "trapv2.h"

#include <QUdpSocket>

namespace dovav {

UdpAgent::UdpAgent(QObject* parent)
    : AbstractAgent(parent)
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
        emit readyRead(sender, senderPort, element);
    }
}

} // namespace dovav
