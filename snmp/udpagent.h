#pragma once
// The SNMP transport: one UDP socket. Every datagram that arrives becomes one
// BER element, handed on with its sender through readyRead; the receiver
// decides whether it is an SNMP message. Answers go back as single datagrams.
// Elements that can be requests (a SEQUENCE, as every message is) are handed
// on within the bounds of RequestBound: one over its source's bound waits
// for the source's next token when it is the only one of that source
// waiting, so that a manager that waits for each answer is slowed, not cut
// off; every other one over a bound is dropped, as an overloaded agent drops
// datagrams, with a trace line at most once a second.

#include "abstractagent.h"
#include "rawdata.h"
#include "requestbound.h"

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

class QTimer;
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
    // The steady clock of the request bound, in milliseconds (tests set one).
    void setClock(std::function<qint64()> clock) { mClock = std::move(clock); }
    // Requests dropped over the bound since the agent was made.
    qint64 droppedRequests() const { return mDroppedTotal; }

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
    struct Waiting {
        ushort port = 0;
        RawData element;
        qint64 due = 0;
    };
    // A request element from `sender`: handed on, kept waiting or dropped.
    void boundRequest(const QHostAddress& sender, ushort port, const RawData& element);
    // Hands on the waiting requests whose time has come.
    void serveWaiting();
    void scheduleWaiting(qint64 now);
    void dropRequest(qint64 now);

    QUdpSocket* mSocket = nullptr;
    QString mBindError;
    QByteArray mReceived; // room for the largest datagram, kept between reads
    RequestBound mBound;
    std::function<qint64()> mClock;
    QHash<QHostAddress, Waiting> mWaiting; // at most one a source
    QTimer* mWaitTimer = nullptr;
    qint64 mDroppedTotal = 0;
    qint64 mDroppedUntraced = 0;
    qint64 mDropTracedAt = -1;
};

} // namespace dovav
