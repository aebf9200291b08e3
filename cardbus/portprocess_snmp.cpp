// The bridge between the SNMP agent and the card model. The agent lives in
// the worker's thread, so the strategies read the card model between two
// ticks, without a lock.

#include "portprocess.h"

#include "agentconfig.h"
#include "log.h"
#include "mib.h"
#include "snmpmessage.h"
#include "udpagent.h"

#include <memory>

namespace {

constexpr quint16 SnmpAgentPort = 5001;

} // namespace

// The agent is the worker's child and goes with it; the worker keeps no
// pointer to it. A failed bind leaves it without a socket for the run. A
// text that is no address is not bound at all: the socket would take it as
// every address of the board.
void PortProcess::startSnmpAgent(const QString& addr)
{
    if (bSnmpAgent)
        return;
    auto* agent = new dovav::UdpAgent(this);
    const QHostAddress address(addr);
    if (address.isNull())
        zlog() << "SNMP agent bind error " << addr << SnmpAgentPort << "not an address";
    else if (!agent->bind(address, SnmpAgentPort))
        zlog() << "SNMP agent bind error " << addr << SnmpAgentPort << agent->bindErrorString();
    // Requests with a community that gets no answer take no share of the
    // agent's bound.
    agent->setCommunityCheck([this](const QString& community) {
        return mAgentConfig && mAgentConfig->communities().contains(community);
    });
    connect(agent, &dovav::UdpAgent::readyRead, this, &PortProcess::onSNMPReadyRead);
    connect(this, &PortProcess::sSNMPResponse, agent, &dovav::UdpAgent::sendDatagram);
    bSnmpAgent = true;
}

void PortProcess::onSNMPReadyRead(QHostAddress address, ushort port, dovav::RawData rawData)
{
    const std::unique_ptr<dovav::SnmpMessage> message(dovav::SnmpMessage::fromRawData(rawData));
    if (!message || !message->process(mAgentConfig, mMibRoot))
        return;
    // The answer was encoded once to check its size: those octets go.
    QByteArray octets = message->encodedAnswer();
    if (octets.isEmpty()) {
        bool encoded = false;
        const dovav::RawData answer = message->toRawData(&encoded);
        quint8 error = dovav::BerOk;
        if (encoded)
            octets = answer.toByteArray(&error);
        if (!encoded || error != dovav::BerOk)
            return;
    }
    emit sSNMPResponse(address, port, octets);
}
