#pragma once
// A GNSS card object of the JSON card configuration read into the card's
// settings: the card-level keys, "GNSSmodule", "AdvancedSet", and the ports
// "GNSSport0" and "GNSSport1", each with its array "NetConfigs" of numbered
// network configurations ("number" 0..15 and the objects "NET", "NTP" and
// "PTP"). Plain code: a JSON object in; the settings and the trace out.
//
// A nested object or array that is missing or of another type reads as an
// empty one: its integers give 0 with their error lines, its flags false,
// its words -1, its texts empty. Word lists match whole texts, case counting.
// Addresses, MAC addresses and ids are stored as written.
//
// The fields held in 8 or 16 bits, which could not be checked later, are
// refused (0 and the key's error line) when the number does not fit: "ToS",
// "stratum", "domainNumber" and the seven short integers of "PTP" outside
// -128..255. A refused value leaves its group not valid, so that the push
// never writes it. The module's values are refused outside the ranges the
// receiver's set commands take ("SNR" and "SNRmask" 0..255,
// "antennaCableDelay" -32768..32767, "elevationMask" 0..90, "pdopMask" any
// number) and marked, so that the push leaves their frames out. The other
// numbers are checked by the push before their frames.
//
// The card-level keys and the keys of "GNSSmodule" and "AdvancedSet" are
// traced with their texts before conversion; the port keys are not.

#include "configkeys.h"
#include "gnssconfig.h"

#include <QJsonObject>

namespace gnssconfig {

using TraceSink = configkeys::TraceSink;

// Reads `card` into `cfg`. List fields with another number of words than
// their key needs and network configurations no element names keep what
// `cfg` held (the default record's values). A "NetConfigs" element whose
// "number" is no number is skipped silently; outside 0..15 it writes "JSON
// error, wrong net config number <n>"; a later element with the same number
// replaces the whole entry.
void read(const QJsonObject& card, GnssConfig& cfg, const TraceSink& trace);

} // namespace gnssconfig
