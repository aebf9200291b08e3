#include "netconfqueue.h"

namespace netconf {

namespace {

constexpr int KindNet = 0;
constexpr int KindNtp = 1;
constexpr int KindPtp = 2;

} // namespace

QString kindName(int kind)
{
    switch (kind) {
    case KindNet:
        return QStringLiteral("NET");
    case KindNtp:
        return QStringLiteral("NTP");
    case KindPtp:
        return QStringLiteral("PTP");
    default:
        return QString();
    }
}

QString eventText(int configNum, int kind)
{
    return QString::number(configNum) + QStringLiteral(", ") + kindName(kind);
}

int partsOf(int kind)
{
    switch (kind) {
    case KindNet:
        return 4;
    case KindNtp:
        return 1;
    default:
        return 8;
    }
}

void fillReadBack(GNSSCard& gnss, int slot)
{
    bool firstGone = false;
    for (int i = gnss.lNetConfReq.size() - 1; i >= 0; --i) {
        if (!gnss.lNetConfReq.at(i).isReq)
            continue;
        if (i == 0)
            firstGone = true;
        gnss.lNetConfReq.removeAt(i);
    }
    if (firstGone) {
        // Its answer, should it still come, completes nothing in flight.
        gnss.netConfReqInFlight = 0;
        gnss.netConfReqAge = 0;
    }

    for (int port = 0; port < ReadBackPorts; ++port) {
        for (int kind = 0; kind < ReadBackKinds; ++kind) {
            for (int configNum = 0; configNum < GnssNetConfigCount; ++configNum) {
                NetConfRequest request;
                request.slot = slot;
                request.port = port;
                request.configNum = configNum;
                request.kind = kind;
                request.partsLeft = partsOf(kind);
                request.isReq = true;
                gnss.lNetConfReq.append(request);
            }
        }
    }
}

bool takeReadRequest(GNSSCard& gnss, NetConfRequest& request)
{
    // Writes go first; and a read-back about to be queued anew would only
    // read again what it replaces.
    if (!gnss.lNetConfSend.isEmpty() || gnss.netConfReqInFlight != 0 || gnss.readNetConf
        || gnss.lNetConfReq.isEmpty())
        return false;
    request = gnss.lNetConfReq.first();
    ++gnss.netConfReqInFlight;
    return true;
}

bool ageReadRequest(GNSSCard& gnss, NetConfRequest& dropped)
{
    if (gnss.netConfReqInFlight <= 0)
        return false;
    if (++gnss.netConfReqAge <= ReadWaitPasses)
        return false;
    --gnss.netConfReqInFlight;
    gnss.netConfReqAge = 0;
    if (gnss.lNetConfReq.isEmpty())
        return false;
    NetConfRequest& first = gnss.lNetConfReq.first();
    if (++first.timeouts <= ReadRetries)
        return false;
    dropped = gnss.lNetConfReq.takeFirst();
    return true;
}

} // namespace netconf
