/*
 * Ties the text key of each signed counter to its field in GnssPortStatistics, so that code can
 * handle the counters by position instead of naming them. The listing of a port's statistics walks
 * the whole table, while gnssCounterAt turns a statistics index of the card into an entry. Both
 * depend on the order of the entries.
 */
#pragma once
// The 38 signed counters of a port's statistics block, in the order of the
// card's statistics indexes 0-7 and 10-39 and of the operators' listing.

#include "gnssrecords.h"

// The member pointer names a field but no object; it is applied to a record as `s.*(entry.field)`.
struct GnssCounterField {
    const char* key;
    qint32 GnssPortStatistics::*field;
};

// Must grow with the table: too many entries do not compile, but too few leave trailing ones with
// a null key and a null member pointer.
constexpr int GnssCounterCount = 38;

// The returned pointer carries no length, so callers stop at GnssCounterCount. The table is static
// and is not theirs to free.
inline const GnssCounterField* gnssCounterFields()
{
    using S = GnssPortStatistics;
    static const GnssCounterField fields[GnssCounterCount] = {
        { "rxL2MIIcounter", &S::rxL2MIIcounter },
        { "rxL2Good", &S::rxL2Good },
        { "rxL2Fail", &S::rxL2Fail },
        { "txL2MIIcounter", &S::txL2MIIcounter },
        { "txL2Good", &S::txL2Good },
        { "txL2Fail", &S::txL2Fail },
        { "rxL2Bandwidth", &S::rxL2Bandwidth },
        { "txL2Bandwidth", &S::txL2Bandwidth },
        { "numberOfArpRxL2", &S::numberOfArpRxL2 },
        { "numberOfArpTxL2", &S::numberOfArpTxL2 },
        { "numberOfIcmpRxL2", &S::numberOfIcmpRxL2 },
        { "numberOfIcmpTxL2", &S::numberOfIcmpTxL2 },
        { "numberOfNtpRxL2", &S::numberOfNtpRxL2 },
        { "numberOfNtpTxL2", &S::numberOfNtpTxL2 },
        { "numberOfPtpRxL2", &S::numberOfPtpRxL2 },
        { "numberOfPtpTxL2", &S::numberOfPtpTxL2 },
        { "numberOfEsmcRxL2", &S::numberOfEsmcRxL2 },
        { "numberOfEsmcTxL2", &S::numberOfEsmcTxL2 },
        { "rxFromEthAnnounce", &S::rxFromEthAnnounce },
        { "rxFromEthSync", &S::rxFromEthSync },
        { "rxFromEthFollowUp", &S::rxFromEthFollowUp },
        { "rxFromEthDelayReq", &S::rxFromEthDelayReq },
        { "rxFromEthPDelayReq", &S::rxFromEthPDelayReq },
        { "rxFromEthTLVsReq", &S::rxFromEthTLVsReq },
        { "rxFromEthDelayResp", &S::rxFromEthDelayResp },
        { "rxFromEthPDelayResp", &S::rxFromEthPDelayResp },
        { "rxFromEthPDelayRespFollowUp", &S::rxFromEthPDelayRespFollowUp },
        { "rxFromEthTLVsResp", &S::rxFromEthTLVsResp },
        { "txFromEthAnnounce", &S::txFromEthAnnounce },
        { "txFromEthSync", &S::txFromEthSync },
        { "txFromEthFollowUp", &S::txFromEthFollowUp },
        { "txFromEthDelayReq", &S::txFromEthDelayReq },
        { "txFromEthPDelayReq", &S::txFromEthPDelayReq },
        { "txFromEthTLVsReq", &S::txFromEthTLVsReq },
        { "txFromEthDelayResp", &S::txFromEthDelayResp },
        { "txFromEthPDelayResp", &S::txFromEthPDelayResp },
        { "txFromEthPDelayRespFollowUp", &S::txFromEthPDelayRespFollowUp },
        { "txFromEthTLVsResp", &S::txFromEthTLVsResp },
    };
    return fields;
}

// The counter of statistics index `index` (0-7 or 10-39); null for any other.
inline const GnssCounterField* gnssCounterAt(int index)
{
    if (index >= 0 && index <= 7)
        return gnssCounterFields() + index;
    // Indexes 8 and 9 have no entry, so the later ones sit two places lower: 10 gives position 8,
    // numberOfArpRxL2, and 39 gives 37, the last.
    if (index >= 10 && index <= 39)
        return gnssCounterFields() + (index - 2);
    // Reached by 8, 9, negative indexes and those from 40 up, so test the result before using it.
    return nullptr;
}
