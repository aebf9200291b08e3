#pragma once
// The frames of sub-command 30h that write or clear one group (0 NET, 1 NTP,
// 2 PTP) of one numbered network configuration of a GNSS card's Ethernet
// port, as plain code. Each frame is given as the data of a command 08h
// (sub-command, address byte a = number x 16 + port, then the group's
// bytes); the worker wraps and sends it, pausing 5 ms where `pause` says.

#include "commoncarddata.h"

#include <QByteArray>
#include <QList>

namespace netconfframes {

struct Part {
    QByteArray data; // 30 a ...
    bool pause = false; // 5 ms before this frame
};

// The frames of a write (clear false) or clear of group `kind` of
// configuration `configNum` on `port`, values from `cfg`. A clear is one
// frame whatever the configuration holds; a write sends nothing for a group
// that is not valid (or an NTP reference id that is no unsigned 32-bit
// number), and leaves out the frame of an address or MAC that does not
// split into its parts or has a part its byte cannot hold. Nothing for a
// port above 1, a number above 15 or a kind above 2.
QList<Part> build(const GnssConfig& cfg, int port, int configNum, int kind, bool clear);

// A dotted IPv4 text as its four numbers, first part first; false for
// another part count or a part that is no number 0-255.
bool dottedParts(const QString& text, quint8 (&parts)[4]);
// Six hexadecimal pairs joined by ":", first pair first; false for another
// part count or a part that is no hexadecimal number 0-FF.
bool macParts(const QString& text, quint8 (&parts)[6]);

} // namespace netconfframes
