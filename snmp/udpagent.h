#pragma once
// The SNMP transport: one UDP socket. Every datagram that arrives becomes one
// BER element, handed on with its sender through readyRead; the receiver
// decides whether it is an SNMP message. Answers go back as single datagrams.

#include "abstractagent.h"
#include "rawdata.h"

#include <QHostAddress>
#include <QString>

class QUdpSocket;

namespace dovav {

class SnmpMessage;
class TrapV2;

class UdpAgent : public AbstractAgent {
    Q_OBJECT
public:
    explicit UdpAgent(QObject* parent = nullptr);
    ~UdpAgent() override;

    // False at once while bound. Otherwise a new socket is bound with the
    // default bind mode (no address sharing); when that fails it is closed
    // and deleted again and the answer is false.
    bool bind(const QHostAddress& address, quint16 port);
    bool bind(quint16 port);
    void close();
    bool isBound() const { return mSocket != nullptr; }
    // The socket's error text of the last bind that failed; empty before one.
    QString bindErrorString() const { return mBindError; }

signals:
    void readyRead(QHostAddress address, ushort port, RawData rawData);

public slots:
    // False without a socket, for a null address, when the element does not
    // encode, or when not every octet was written.
    bool sendResponse(QHostAddress address, ushort port, RawData rawData);
    // The same for octets already encoded; false also for none.
    bool sendDatagram(QHostAddress address, ushort port, QByteArray octets);
    bool sendMessageResponse(QHostAddress address, ushort port, SnmpMessage* msg);
    // To every destination of the agent's own trap settings, when it has a
    // configuration, traps are enabled and their community is not empty.
    void sendTrap(TrapV2& trap);
    // Reads every pending datagram, in order. A datagram that does not
    // decode into one whole element (an empty one, identifier or length
    // octets cut short, content shorter than its length says) is dropped;
    // every other element is emitted.
    void readPendingDatagram();

private:
    QUdpSocket* mSocket = nullptr;
    QString mBindError;
    QByteArray mReceived; // room for the largest datagram, kept between reads
};

} // namespace dovav
