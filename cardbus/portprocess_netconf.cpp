// The read-back of a GNSS card's network configurations: the 69h handler,
// the read request of each tick, and the once-a-second steps that queue the
// read-back of an arriving card and give up a request the card never
// answers. The queue itself is plain code (netconfqueue.h); the 69h decoder
// is the card part's.

#include "portprocess.h"

#include "changereport.h"
#include "log.h"
#include "netconfframes.h"
#include "netconfqueue.h"
#include "slotsmodel.h"

namespace {

constexpr int CodeReadBack = 714;
constexpr int CodeTransferFailed = 726;

} // namespace

int PortProcess::parseNetConfig(const QByteArray& frame, int slot)
{
    NetConfRequest answer;
    vectCards[slot].gnssPart.parseNetworkConfiguration(frame, answer);
    if (answer.confirmCode != 0) {
        zlog() << "CONFIRM MESSAGE!!!";
        return 1;
    }
    // Refused frames count too.
    ++netConfGetCounter;
    zlog() << "NETCONFIG GET MESSAGE COUNTER " << netConfGetCounter;
    zlog() << "isReq  " << (answer.isReq ? "true" : "false");
    // The read-back of all configurations is not worth an event; one that
    // follows a change is.
    if (answer.isReq || !answer.completed)
        return 1;
    emitNetConfEvent(slot, CodeReadBack, answer.port, answer.configNum, answer.kind);
    return 1;
}

void PortProcess::emitNetConfEvent(int slot, int code, int port, int configNum, int kind)
{
    Card& card = vectCards[slot];
    ChangeReport report(card, *mSlotsModel, mEventTables, mClock.secs(), bRecountAlarms, bDebug);
    report.event(code, port, netconf::eventText(configNum, kind));
    emitGnssReport(report);
}

bool PortProcess::setGNSSNetConfig(int slot, int port, int configNum, int kind, const GnssConfig& cfg, bool clear)
{
    if (uint(slot) > 18)
        return false;
    const QList<netconfframes::Part> parts = netconfframes::build(cfg, port, configNum, kind, clear);
    for (const netconfframes::Part& part : parts) {
        if (part.pause)
            delay(5);
        sendCmd(slot, 0x08, part.data);
    }
    if (!parts.isEmpty() && bDebug)
        zlog() << QStringLiteral("setGNSSNetConfig ") + netconf::kindName(kind);
    return !parts.isEmpty();
}

void PortProcess::sendNextNetConf(int slot)
{
    GNSSCard& gnss = vectCards[slot].gnssPart;
    if (bDebug) {
        zlog() << "lNetConfSend size " << gnss.lNetConfSend.size();
        zlog() << "waitConfirmCounter " << gnss.waitConfirmCounter;
    }
    NetConfSendItem item;
    int kind = 0;
    bool clear = false;
    if (!netconf::takeSend(gnss, item, kind, clear))
        return;
    // The values as they stand now, not as they stood when the item was queued.
    const CommonCardData record = mSlotsModel->getCardData(slot);
    if (setGNSSNetConfig(slot, item.port, item.configNum, kind, record.gnss, clear))
        return;
    // Nothing went out, so nothing will confirm it.
    zlog() << "setGNSSNetConfig nothing to send " << netconf::kindName(kind) << item.port << item.configNum;
    netconf::markUnsent(vectCards[slot].gnssPart, item.port, item.configNum, kind, clear);
}

void PortProcess::checkNetConfSendTimeout(int slot)
{
    NetConfSendItem dropped;
    int droppedKind = -1;
    const netconf::SendAge age = netconf::ageSend(vectCards[slot].gnssPart, dropped, droppedKind);
    if (age == netconf::SendAge::Waiting)
        return;
    zlog() << QStringLiteral("GNSS WAIT_CONFIRM EXPIRED for slot ") + QString::number(slot) + QStringLiteral("!!!");
    if (age != netconf::SendAge::Dropped)
        return;
    zlog() << "GNSS NETCONF SEND DROPPED for slot " << slot << dropped.port << dropped.configNum
           << netconf::kindName(droppedKind);
    emitNetConfEvent(slot, CodeTransferFailed, dropped.port, dropped.configNum, droppedKind);
}

void PortProcess::feedNetConfQueues()
{
    for (int slot = 0; slot < vectCards.size(); ++slot) {
        // Sending pauses, and queued calls may change the records meanwhile:
        // each card is read anew.
        Card& card = vectCards[slot];
        if (!card.present || card.getType() != CardGNSS)
            continue;
        sendNextNetConf(slot);
        Card& again = vectCards[slot];
        if (!again.present || again.getType() != CardGNSS)
            continue;
        NetConfRequest request;
        if (netconf::takeReadRequest(again.gnssPart, request))
            sendGetNetConfig(slot, request.port, request.configNum, request.kind);
    }
}

void PortProcess::fillNetConfReq(int slot)
{
    if (slot < 0 || slot >= vectCards.size())
        return;
    netconf::fillReadBack(vectCards[slot].gnssPart, slot);
}

void PortProcess::queueNetConfReadBack(int slot)
{
    // In emulator mode no card could answer.
    if (vectCards.at(slot).gnssPart.readNetConf && !bEmulator)
        fillNetConfReq(slot);
    vectCards[slot].gnssPart.readNetConf = false;
}

void PortProcess::checkNetConfReadTimeout(int slot)
{
    NetConfRequest dropped;
    if (!netconf::ageReadRequest(vectCards[slot].gnssPart, dropped))
        return;
    zlog() << "GNSS NETCONF READ DROPPED for slot " << slot << dropped.port << dropped.configNum
           << netconf::kindName(dropped.kind);
    emitNetConfEvent(slot, CodeTransferFailed, dropped.port, dropped.configNum, dropped.kind);
}
