#pragma once
// The SNMP transport: one UDP socket. Every datagram that arrives becomes one
// BER element, handed on with its sender through readyRead; the receiver
// decides whether it is an SNMP message. Answers go back as single datagrams.
// A community message (three elements: INTEGER version 0 to 2, OCTET STRING
// community, PDU; the outer identifier is not examined, as the message
// decoder does not examine it) is a request: one with an empty or unknown community
// would get no answer and is dropped here, at no cost to the others; the
// rest are handed on within the bound of RequestBound, which queues them
// per address and drops only past the queue, with a trace line at most once
// a second. Any other element is handed on at once.
// The socket is read on a notifier of the agent's own, until it is empty:
// one receive call brings up to two datagrams, and one that brings fewer
// found it empty, so that a lone request costs one receive and one send.

#include "abstractagent.h"
#include "rawdata.h"
#include "requestbound.h"

#include <QHostAddress>
#include <QString>

#include <functional>

struct sockaddr_storage;
class QSocketNotifier;
class QTimer;

namespace dovav {

class SnmpMessage;
class TrapV2;

// The community of a community message: a constructed element of three
// children, a version the agent answers (0 SNMPv1, 1 and 2 SNMPv2c) and an
// OCTET STRING. False for any other element. The receiver's decoder does
// not examine the outer identifier, so neither is it examined here.
bool communityOf(const RawData& element, QString& community);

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
    bool isBound() const { return mSocket >= 0; }
    // The socket's error text of the last bind that failed; empty before one.
    QString bindErrorString() const { return mBindError; }
    // The steady clock of the request bound, in milliseconds (tests set one).
    void setClock(std::function<qint64()> clock) { mClock = std::move(clock); }
    // Whether a request's community would be answered; without one, every
    // community that is not empty.
    void setCommunityCheck(std::function<bool(const QString&)> known) { mKnown = std::move(known); }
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
    // Reads the datagrams waiting, in order, until the socket is empty (at
    // most a few dozen a run: the notifier calls again for the rest). A
    // datagram that does not decode into one whole element (an empty one,
    // identifier or length octets cut short, content shorter than its
    // length says) is dropped; every other element is emitted or bounded.
    void readPendingDatagram();

private:
    // One datagram read from `from`: dropped, bounded or emitted.
    void handOn(const sockaddr_storage& from, const char* octets, int size);
    // A request element from `sender`: dropped for its community, or queued
    // and answered as the bound allows.
    void boundRequest(const QHostAddress& sender, ushort port, const RawData& element, const QString& community);
    // Hands on the queued requests that have their tokens, and sets the
    // timer for the next one.
    void serveWaiting();
    void dropRequests(int count, qint64 now);

    int mSocket = -1;
    int mFamily = 0; // of the socket's address
    QSocketNotifier* mNotifier = nullptr;
    QString mBindError;
    QByteArray mReceived; // room for the largest datagrams of one receive call, kept between reads
    RequestBound mBound;
    std::function<qint64()> mClock;
    std::function<bool(const QString&)> mKnown;
    QTimer* mWaitTimer = nullptr;
    qint64 mDroppedTotal = 0;
    qint64 mDroppedUntraced = 0;
    qint64 mDropTracedAt = -1;
};

} // namespace dovav
