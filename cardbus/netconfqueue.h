#pragma once
// The read-back side of a GNSS card's network configuration exchange, as
// plain steps on the card's GNSS part (no I/O): queuing the read-back of all
// configurations, choosing the read request of a tick, and the once-a-second
// timeout that releases an unanswered request and gives it up at last.
//
// One read request is outstanding per card (`netConfReqInFlight`): always
// the first entry of `lNetConfReq`, which stays first until the card has
// answered all its parts or it is dropped.

#include "gnssconfig.h"
#include "gnsscard.h"

#include <QString>

namespace netconf {

constexpr int ReadBackPorts = 2;
constexpr int ReadBackKinds = 3;
constexpr int ReadBackSize = ReadBackPorts * ReadBackKinds * GnssNetConfigCount; // 96
// Passes a request may stay unanswered before it is released for a resend.
constexpr int ReadWaitPasses = 1;
// Releases a request survives; the next one drops it.
constexpr int ReadRetries = 3;

// "NET", "NTP", "PTP" for kinds 0-2; empty for any other.
QString kindName(int kind);
// The text of the transfer events: the number, ", " and the kind name.
QString eventText(int configNum, int kind);
// The parts the card answers a read of `kind` with: NET 4, NTP 1, PTP 8.
int partsOf(int kind);
// The read of one group of the card in `slot`, waiting for all its parts.
// `isReq` marks the read-back of all configurations; commands and pushes
// read their own groups with it false.
NetConfRequest readRequest(int slot, int port, int configNum, int kind, bool isReq);

// Queues the read-back of every configuration of the card in `slot`: port
// 0 then 1, within a port NET, NTP, PTP, within a kind numbers 0-15. The
// entries of an earlier read-back still pending go first, so a card never
// holds two; the read-backs of commands and pushes (`isReq` false) stay
// where they are. When the entry in flight goes, nothing is in flight.
void fillReadBack(GNSSCard& gnss, int slot);

// Removes the entries of the read-back of all configurations (`isReq`
// true); when the entry in flight goes, nothing is in flight.
void dropReadBack(GNSSCard& gnss);

// A configuration push, before any frame of the card: no write or clear is
// pending or waits for its confirmation any more.
void startPush(GNSSCard& gnss);
// The push's clear of every configuration: per port 0 then 1 and number
// 0-15 a NET clear item (NTP and PTP done) and the read-back of its three
// groups (`isReq` false). The pending read-back of all configurations goes
// first: these read everything again.
void queuePushClears(GNSSCard& gnss, int slot);
// The push's writes of one port: per number whose NET group is valid, an
// item writing NET, and NTP and PTP when they are valid (else done).
void queuePushWrites(GNSSCard& gnss, int port, const GnssPortConfig& cfg);

// The tick's read request of the card: the first entry, while no write
// waits, no read is in flight and no new read-back is due. It counts as in
// flight from here; false when nothing is to be sent.
bool takeReadRequest(GNSSCard& gnss, NetConfRequest& request);

// The once-a-second timeout of the request in flight: after more than
// ReadWaitPasses passes without an answer it is released for a resend;
// after ReadRetries releases the next timeout removes it instead and gives
// it back in `dropped` (true).
bool ageReadRequest(GNSSCard& gnss, NetConfRequest& dropped);

// Passes a write or clear may stay unconfirmed; the next one releases it.
constexpr int ConfirmWaitPasses = 2;
// Releases an item survives; the next one drops it.
constexpr int ConfirmRetries = 3;

// The group of `item` that waits to be sent: NET, else NTP, else PTP; -1
// when none does. `clear` tells whether it goes as a clear (a group with
// both flags is cleared first).
int pendingKind(const NetConfSendItem& item, bool* clear = nullptr);

// The tick's write or clear of the card: finished items (and items with
// nothing left to send) are removed first; then the first item with a group
// pending, while nothing waits for its confirmation. It counts as waiting
// from here; false when nothing is to be sent.
bool takeSend(GNSSCard& gnss, NetConfSendItem& item, int& kind, bool& clear);

// A write or clear for which no frame went out: nothing can confirm it, so
// it is released and the group of the first item of that port and number
// is finished as a confirmation would finish it.
void markUnsent(GNSSCard& gnss, int port, int configNum, int kind, bool clear);

enum class SendAge {
    Waiting, // nothing waits or it may wait longer
    Expired, // released: a write goes again as clear then write, a clear again
    Dropped, // released for the fourth time: the first item is removed
};
// The once-a-second timeout of the unconfirmed write or clear. On Dropped
// `dropped` is the removed item and `droppedKind` its pending group.
SendAge ageSend(GNSSCard& gnss, NetConfSendItem& dropped, int& droppedKind);

} // namespace netconf
