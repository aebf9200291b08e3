/*
 * Keeps two queues in the card's GNSS part: reads in lNetConfReq, writes and clears in
 * lNetConfSend, each with its own in-flight counter and age. Fill functions append entries;
 * takeSend and takeReadRequest pick what goes out, and ageSend and ageReadRequest release what
 * stays unanswered. An entry remains queued while in flight, so a released one is simply picked
 * again. Reads give way to writes: none is handed out while lNetConfSend holds an item. A push
 * must call startPush before queuing its clears and writes, because startPush empties that list.
 */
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

// For example configNum 3 and kind 1 give "3, NTP"; an unknown kind leaves "3, " with nothing
// after it.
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
    // Besides PTP this also catches a kind outside 0-2, so such a request would wait for 8 parts.
    default:
        return 8;
    }
}

NetConfRequest readRequest(int slot, int port, int configNum, int kind, bool isReq)
{
    NetConfRequest request;
    request.slot = slot;
    request.port = port;
    request.configNum = configNum;
    request.kind = kind;
    request.partsLeft = partsOf(kind);
    request.isReq = isReq;
    return request;
}

void dropReadBack(GNSSCard& gnss)
{
    bool firstGone = false;
    // Walking from the end keeps the remaining indexes valid after removeAt, and means that index
    // 0 is still the original first entry, the one that may be in flight.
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
        // The age belongs to the request in flight, so the next request starts with its full
        // waiting time.
        gnss.netConfReqAge = 0;
    }
}

// Appends 2 x 3 x 16 = 96 requests behind whatever dropReadBack left, so reads queued by commands
// and pushes are served first.
void fillReadBack(GNSSCard& gnss, int slot)
{
    dropReadBack(gnss);
    for (int port = 0; port < ReadBackPorts; ++port) {
        for (int kind = 0; kind < ReadBackKinds; ++kind) {
            for (int configNum = 0; configNum < GnssNetConfigCount; ++configNum) {
                gnss.lNetConfReq.append(readRequest(slot, port, configNum, kind, true));
            }
        }
    }
}

void startPush(GNSSCard& gnss)
{
    gnss.lNetConfSend.clear();
    gnss.waitConfirmCounter = 0;
    gnss.confirmWaitTime = 0;
}

// Adds 32 clear items and 96 reads. The reads can be queued at once because takeReadRequest holds
// them back until the send list is empty, so they report the state after the clears and any writes
// queued meanwhile.
void queuePushClears(GNSSCard& gnss, int slot)
{
    dropReadBack(gnss);
    for (int port = 0; port < ReadBackPorts; ++port) {
        for (int configNum = 0; configNum < GnssNetConfigCount; ++configNum) {
            NetConfSendItem item;
            item.port = port;
            item.configNum = configNum;
            item.netClear = true;
            // takeSend removes an item once all three groups are done; with NTP and PTP done from
            // the start, finishing NET alone completes it.
            item.ntpDone = true;
            item.ptpDone = true;
            gnss.lNetConfSend.append(item);
            for (int kind = 0; kind < ReadBackKinds; ++kind) {
                gnss.lNetConfReq.append(readRequest(slot, port, configNum, kind, false));
            }
        }
    }
}

void queuePushWrites(GNSSCard& gnss, int port, const GnssPortConfig& cfg)
{
    for (int configNum = 0; configNum < GnssNetConfigCount; ++configNum) {
        const NetConfig& c = cfg.netConfigs[std::size_t(configNum)];
        // An invalid NET group skips the whole number, even when its NTP or PTP group is valid.
        if (!c.netValid)
            continue;
        NetConfSendItem item;
        item.port = port;
        item.configNum = configNum;
        item.netSet = true;
        item.ntpSet = c.ntpValid;
        // Set and done are opposites here: a group either waits to be sent or already counts as
        // finished.
        item.ntpDone = !c.ntpValid;
        item.ptpSet = c.ptpValid;
        item.ptpDone = !c.ptpValid;
        gnss.lNetConfSend.append(item);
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

// With ReadWaitPasses 1 the second pass releases the request. Releases one to three leave it first
// in the queue for a resend and the fourth removes it, so with immediate resends it is dropped on
// the eighth pass.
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

int pendingKind(const NetConfSendItem& item, bool* clear)
{
    int kind = -1;
    bool asClear = false;
    if (item.netSet || item.netClear) {
        kind = KindNet;
        asClear = item.netClear;
    } else if (item.ntpSet || item.ntpClear) {
        kind = KindNtp;
        asClear = item.ntpClear;
    } else if (item.ptpSet || item.ptpClear) {
        kind = KindPtp;
        asClear = item.ptpClear;
    }
    if (clear)
        *clear = asClear;
    return kind;
}

bool takeSend(GNSSCard& gnss, NetConfSendItem& item, int& kind, bool& clear)
{
    // An item with nothing left to send can never finish: an unexpected
    // confirmation may leave one, and it would hold back every read-back.
    for (int i = gnss.lNetConfSend.size() - 1; i >= 0; --i) {
        const NetConfSendItem& entry = gnss.lNetConfSend.at(i);
        if ((entry.netDone && entry.ntpDone && entry.ptpDone) || pendingKind(entry) < 0)
            gnss.lNetConfSend.removeAt(i);
    }
    // Checked after the cleanup, so finished items leave the list even while another frame waits
    // for its confirmation.
    if (gnss.waitConfirmCounter != 0)
        return false;
    for (const NetConfSendItem& entry : qAsConst(gnss.lNetConfSend)) {
        kind = pendingKind(entry, &clear);
        if (kind < 0)
            continue;
        // The caller gets a copy; the flags in the queued entry stay set, which is what makes the
        // same group pending again after a release.
        item = entry;
        ++gnss.waitConfirmCounter;
        return true;
    }
    return false;
}

void markUnsent(GNSSCard& gnss, int port, int configNum, int kind, bool clear)
{
    if (gnss.waitConfirmCounter > 0)
        --gnss.waitConfirmCounter;
    gnss.confirmWaitTime = 0;
    for (NetConfSendItem& item : gnss.lNetConfSend) {
        if (item.port != port || item.configNum != configNum)
            continue;
        switch (kind) {
        case KindNet:
            if (clear) {
                // A NET clear takes the NTP and PTP clears with it. If netSet is also on, netDone
                // stays false and pendingKind offers the NET write next.
                item.netClear = item.ntpClear = item.ptpClear = false;
                item.netDone = !item.netSet;
            } else {
                item.netSet = false;
                item.netDone = true;
            }
            break;
        case KindNtp:
            if (clear) {
                item.ntpClear = false;
                item.ntpDone = !item.ntpSet;
            } else {
                item.ntpSet = false;
                item.ntpDone = true;
            }
            break;
        case KindPtp:
            if (clear) {
                item.ptpClear = false;
                item.ptpDone = !item.ptpSet;
            } else {
                item.ptpSet = false;
                item.ptpDone = true;
            }
            break;
        default:
            break;
        }
        return;
    }
}

SendAge ageSend(GNSSCard& gnss, NetConfSendItem& dropped, int& droppedKind)
{
    if (gnss.waitConfirmCounter <= 0)
        return SendAge::Waiting;
    if (++gnss.confirmWaitTime <= ConfirmWaitPasses)
        return SendAge::Waiting;
    --gnss.waitConfirmCounter;
    gnss.confirmWaitTime = 0;
    if (gnss.lNetConfSend.isEmpty())
        return SendAge::Expired;
    NetConfSendItem& first = gnss.lNetConfSend.first();
    if (++first.timeouts > ConfirmRetries) {
        // The kind is read before takeFirst, since `first` refers to the entry being removed.
        droppedKind = pendingKind(first);
        dropped = gnss.lNetConfSend.takeFirst();
        return SendAge::Dropped;
    }
    // A write goes again as clear then write; a clear simply goes again.
    if (first.netSet) {
        // One NET clear replaces the separate NTP and PTP clears, as in markUnsent; the set flags
        // stay, so the writes follow it.
        first.netClear = true;
        first.ntpClear = false;
        first.ptpClear = false;
    } else if (first.ntpSet) {
        first.ntpClear = true;
    } else if (first.ptpSet) {
        first.ptpClear = true;
    }
    return SendAge::Expired;
}

} // namespace netconf
