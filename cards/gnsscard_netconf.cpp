// The GNSS card's numbered network configurations: the 69h decoder, which
// stores a part the card reads back, counts down the read-back it answers
// and takes the card's acknowledgement of a set or clear, and the listing of
// one configuration.
//
// A 69h frame: byte 4 holds the port (bits 0-3, only 0 and 1) and the
// configuration number (bits 4-7); byte 5 the group kind (bits 0-3: 0 NET,
// 1 NTP, 2 PTP) and a code (bits 4-7): 0 or 1 a part read back with its
// group's valid flag, 15 a set acknowledged, 10 a clear acknowledged. A read
// part of NET and PTP carries its sub-part number in byte 6 and its data from
// byte 7; NTP has one part, bytes 6-10. The CRC, the last byte, is never read
// as data.

#include "gnsscard.h"

#include "bits.h"
#include "gnssframebytes_p.h"
#include "gnssptpnames_p.h"
#include "listingline.h"
#include "log.h"

namespace {

using gnssframe::Bytes;
using gnssframe::hexText;
using gnssframe::isShortFrame;
using gnssframe::isShortPart;

constexpr quint8 NetConfigId = 0x69;
constexpr int HeaderOnly = 5; // start, length, id, slot, address
constexpr int KindNet = 0;
constexpr int KindNtp = 1;
constexpr int KindPtp = 2;
constexpr int CodeInvalid = 0;
constexpr int CodeValid = 1;
constexpr int CodeClearDone = 10;
constexpr int CodeSetDone = 15;
constexpr int NtpMinimum = 11; // bytes 6-10 and the CRC
constexpr int LastPtpPart = 7;
constexpr int ResultRefused = 0;
constexpr int ResultTaken = 1;

const bool RO = true;
const bool RW = false;

// The sub-part of a NET or PTP part; a frame without byte 6 counts as part 0.
int subPart(const QByteArray& frame)
{
    return frame.size() > 6 ? Bytes(frame).s8(6) : 0;
}

QString dotted(const Bytes& b)
{
    return b.dec(10) + '.' + b.dec(9) + '.' + b.dec(8) + '.' + b.dec(7);
}

int decodeNet(const QByteArray& frame, GnssNetConfig& c, bool valid)
{
    const int part = subPart(frame);
    const int minimum = (part >= 0 && part <= 2) ? 11 : part == 3 ? 8 : 12;
    if (isShortPart(frame, NetConfigId, part, minimum, "h GNSSCard NET Parse error, short message "))
        return ResultRefused;
    const Bytes b(frame);
    c.netValid = valid;
    switch (part) {
    case 0:
        c.ip4 = dotted(b);
        break;
    case 1:
        c.mask = dotted(b);
        break;
    case 2:
        c.gateway = dotted(b);
        break;
    case 3:
        c.ToS = b.s8(7);
        break;
    default:
        break;
    }
    return ResultTaken;
}

int decodeNtp(const QByteArray& frame, GnssNetConfig& c, bool valid)
{
    if (isShortFrame(frame, NetConfigId, "h GNSSCard NTP Parse error, short message!", NtpMinimum))
        return ResultRefused;
    const Bytes b(frame);
    c.ntpValid = valid;
    c.stratum = b.u8(6);
    c.serverRefId = QString::number(b.u32(7));
    return ResultTaken;
}

// Section 0 of a PTP read-back: the PTP word. A two-bit field with a value
// the card should not send leaves its setting as it was.
void takePtpWord(quint32 w, GnssNetConfig& c)
{
    const int txMode = getBits32(w, 0, 2);
    if (txMode <= 2)
        c.txMode = txMode;
    c.wayMode = getBits32(w, 2, 1);
    const int syncMode = getBits32(w, 3, 2);
    if (syncMode == 0 || syncMode == 3)
        c.syncMode = syncMode;
    c.delayMechanism = getBits32(w, 5, 1);
    c.domainNumber = getBits32(w, 6, 8);
    const int protocol = getBits32(w, 14, 2);
    if (protocol <= 2)
        c.protocol = protocol;
    if (getBits32(w, 16, 1))
        c.ptpMode = 1;
    else if (getBits32(w, 17, 1))
        c.ptpMode = 0;
}

int decodePtp(const QByteArray& frame, GnssNetConfig& c, bool valid)
{
    const int part = subPart(frame);
    const int minimum = (part >= 0 && part <= LastPtpPart) ? 11 : 12;
    if (isShortPart(frame, NetConfigId, part, minimum, "h GNSSCard PTP Parse error, short message "))
        return ResultRefused;
    const Bytes b(frame);
    c.ptpValid = valid;
    switch (part) {
    case 0:
        takePtpWord(b.u32(7), c);
        break;
    case 1:
        c.clockId_tail = QString::number(b.u32(7));
        break;
    case 2:
        // The identity comes in two halves, its low word first: section 1
        // carries bits 0-31 and section 2 bits 32-63, as a write sends them.
        c.clockId = QString::number(b.u32(7)) + c.clockId_tail;
        c.clockIdNumber = (quint64(b.u32(7)) << 32) | c.clockId_tail.toUInt();
        c.clockId_tail.clear();
        break;
    case 3:
        c.announceTimeout = qint8(b.s8(7));
        c.syncInterval = qint8(b.s8(8));
        c.delayRequest = qint8(b.s8(9));
        c.pDelayRequest = qint8(b.s8(10));
        break;
    case 4:
        c.priority1 = b.u8(7);
        c.priority2 = b.u8(8);
        c.clockClass = b.u8(9);
        break;
    case 5:
        c.remoteMasterAddress = dotted(b);
        break;
    case 6:
        c.remoteMasterMAC_tail = b.hex2(10) + ':' + b.hex2(9) + ':' + b.hex2(8) + ':' + b.hex2(7);
        break;
    case 7:
        c.remoteMasterMAC = b.hex2(8) + ':' + b.hex2(7) + ':' + c.remoteMasterMAC_tail;
        c.remoteMasterMAC_tail.clear();
        c.enableRemoteMAC = getBits(b.u8(10), 7, 1) != 0;
        break;
    default:
        break;
    }
    return ResultTaken;
}

// The body of a part read back; a kind without a body is taken.
int decodeBody(const QByteArray& frame, int kind, GnssNetConfig& c, bool valid)
{
    switch (kind) {
    case KindNet:
        return decodeNet(frame, c, valid);
    case KindNtp:
        return decodeNtp(frame, c, valid);
    case KindPtp:
        return decodePtp(frame, c, valid);
    default:
        return ResultTaken;
    }
}

void takeSetDone(NetConfSendItem& item, int kind)
{
    switch (kind) {
    case KindNet:
        item.netDone = true;
        item.netSet = false;
        zlog() << "NETCONF SET NET CONFRIMED!";
        break;
    case KindNtp:
        item.ntpDone = true;
        item.ntpSet = false;
        zlog() << "NETCONF SET NTP CONFRIMED!";
        break;
    case KindPtp:
        item.ptpDone = true;
        item.ptpSet = false;
        zlog() << "NETCONF SET PTP CONFRIMED!";
        break;
    default:
        break;
    }
}

// A clear of NET empties the whole configuration on the card, so it ends
// the clears of all three groups. A group is done once no set of it waits.
void takeClearDone(NetConfSendItem& item, int kind)
{
    switch (kind) {
    case KindNet:
        item.netClear = false;
        item.ntpClear = false;
        item.ptpClear = false;
        if (!item.netSet)
            item.netDone = true;
        zlog() << "NETCONF CLEAR NET CONFRIMED!";
        break;
    case KindNtp:
        item.ntpClear = false;
        if (!item.ntpSet)
            item.ntpDone = true;
        zlog() << "NETCONF CLEAR NTP CONFRIMED!";
        break;
    case KindPtp:
        item.ptpClear = false;
        if (!item.ptpSet)
            item.ptpDone = true;
        zlog() << "NETCONF CLEAR PTP CONFRIMED!";
        break;
    default:
        break;
    }
}

QString validText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

int GNSSCard::parseNetworkConfiguration(const QByteArray& frame, NetConfRequest& answer)
{
    if (isShortFrame(frame, NetConfigId, "h GNSSCard NetworkConfiguration Parse error, short message!", HeaderOnly))
        return ResultRefused;
    const Bytes b(frame);
    const int port = getBits(b.u8(4), 0, 4);
    const int configNum = getBits(b.u8(4), 4, 4);
    if (port != 0 && port != 1) {
        zlog() << hexText(NetConfigId) << "h GNSSCard error, wrong port number " << hexText(port);
        return ResultRefused;
    }
    const int kind = getBits(b.u8(5), 0, 4);
    const int code = getBits(b.u8(5), 4, 4);
    answer.slot = b.s8(3);
    answer.port = port;
    answer.configNum = configNum;
    answer.kind = kind;
    answer.confirmCode = 0;

    if (code == CodeInvalid || code == CodeValid) {
        answer.valid = code == CodeValid;
        if (port >= ports.size() || configNum >= ports.at(port).netConfigs.size())
            return ResultRefused;
        // A part that is refused answers no request: only what was stored
        // counts towards the read-back.
        const int result = decodeBody(frame, kind, ports[port].netConfigs[configNum], answer.valid);
        if (result != ResultTaken)
            return result;
        for (int i = 0; i < lNetConfReq.size(); ++i) {
            NetConfRequest& request = lNetConfReq[i];
            if (request.port != port || request.configNum != configNum || request.kind != kind)
                continue;
            zlog() << "lNetConfReq has!";
            answer.isReq = request.isReq;
            if (--request.partsLeft <= 0) {
                lNetConfReq.removeAt(i);
                if (netConfReqInFlight > 0)
                    --netConfReqInFlight;
                answer.completed = true;
            }
            netConfReqAge = 0;
            break;
        }
        return result;
    }

    if (code == CodeSetDone || code == CodeClearDone) {
        answer.confirmCode = code;
        if (waitConfirmCounter > 0)
            --waitConfirmCounter;
        confirmWaitTime = 0;
        for (NetConfSendItem& item : lNetConfSend) {
            if (item.port != port || item.configNum != configNum)
                continue;
            if (code == CodeSetDone)
                takeSetDone(item, kind);
            else
                takeClearDone(item, kind);
            break;
        }
        return ResultTaken;
    }
    return ResultTaken;
}

QStringList GNSSCard::getNetConfig(int port, int configNum, bool verbose) const
{
    // Both lines name the statistics listing, as operators have always read them.
    if (uint(port) >= uint(GnssPortCount) || port >= ports.size()) {
        zlog() << "GNSSCard getPortStatistics error, wrong portNum " << port;
        return {};
    }
    const QList<GnssNetConfig>& configs = ports.at(port).netConfigs;
    if (uint(configNum) >= uint(GnssNetConfigCount) || configNum >= configs.size()) {
        zlog() << "GNSSCard getPortStatistics error, wrong configNum " << configNum;
        return {};
    }
    const GnssNetConfig& c = configs.at(configNum);
    const auto text = [verbose](const char* key, const char* description, const QString& value, bool readOnly) {
        return listingLine(QLatin1String(key), QLatin1String(description), value, readOnly, verbose);
    };
    const auto number = [&text](const char* key, const char* description, qint64 value) {
        return text(key, description, QString::number(value), RW);
    };

    QStringList out {
        text("ip4", "IPv4 Address", c.ip4, RW),
        text("mask", "Mask", c.mask, RW),
        text("gateway", "Gateway", c.gateway, RW),
        number("ToS", "Type of Service", c.ToS),
        text("netValid", "NET Validity", validText(c.netValid), RO),
        QStringLiteral("NTP params:"),
        number("stratum", "Stratum", c.stratum),
        text("serverRefId", "Server Reference Id", c.serverRefId, RW),
        text("ntpValid", "NTP Validity", validText(c.ntpValid), RO),
        QStringLiteral("PTP params:"),
        text("txMode", "tx Mode", gnssptp::txModeName(c.txMode), RW),
        text("wayMode", "way Mode", gnssptp::wayModeName(c.wayMode), RW),
        text("syncMode", "sync Mode", gnssptp::syncModeName(c.syncMode), RW),
        text("delayMechanism", "delay Mechanism", gnssptp::delayMechanismName(c.delayMechanism), RW),
        number("domainNumber", "domain Number", c.domainNumber),
        text("protocol", "Protocol", gnssptp::protocolName(c.protocol), RW),
        text("ptpMode", "ptp Mode", gnssptp::ptpModeName(c.ptpMode), RW),
        text("clockId", "Clock Id", c.clockId, RW),
        number("announceTimeout", "announce Timeout", c.announceTimeout),
        number("syncInterval", "sync Interval", c.syncInterval),
        number("delayRequest", "delay Request", c.delayRequest),
        number("pDelayRequest", "pDelay Request", c.pDelayRequest),
        number("priority1", "Announce priority1", c.priority1),
        number("priority2", "Announce priority2", c.priority2),
        number("clockClass", "clock Class", c.clockClass),
    };
    // The remote master is a setting of a slave only.
    if (c.ptpMode == 0) {
        out << text("remoteMasterAddress", "remote Master Address", c.remoteMasterAddress, RW)
            << text("enableRemoteMAC", "PTP enableRemoteMAC", onOff(c.enableRemoteMAC), RW)
            << text("remoteMasterMAC", "remote Master MAC", c.remoteMasterMAC, RW);
    }
    out << text("ptpValid", "PTP Validity", validText(c.ptpValid), RO);
    return out;
}
