// The GNSS card's detail replies: 51h (one satellite of the sky view), 52h
// (one counter or PTP value of an Ethernet port) and 57h (the antenna
// monitor). A frame is taken as received: start byte, length, id, slot,
// payload from byte 4, and the CRC as the last byte, which is never read as
// data. A frame not longer than its minimum is refused before anything is
// written.

#include "gnsscard.h"

#include "bits.h"
#include "gnssstatistics.h"
#include "gnssframebytes_p.h"
#include "log.h"

namespace {

using gnssframe::Bytes;
using gnssframe::hexText;
using gnssframe::isShortFrame;
using gnssframe::isShortPart;

constexpr quint8 SatelliteId = 0x51;
constexpr quint8 PortStatisticsId = 0x52;
constexpr quint8 AntennaId = 0x57;
constexpr int HeaderOnly = 5; // start, length, id, slot, first payload byte
constexpr int SatelliteMinimum = 10; // bytes 4-9 and the CRC
constexpr int StatisticsMinimum = 10; // bytes 6-9 and the CRC
constexpr int UnknownStatisticsMinimum = 12;
constexpr int LastStatisticsIndex = 53;
constexpr int ResultRefused = 0;
constexpr int ResultTaken = 1;


quint64 joined(quint32 high, quint32 low)
{
    return (quint64(high) << 32) + low;
}

} // namespace

int GNSSCard::parseSatellite(const QByteArray& frame)
{
    if (isShortFrame(frame, SatelliteId, "h GNSSCard Satellite Parse error, short message!", SatelliteMinimum))
        return ResultRefused;
    const Bytes b(frame);
    const quint32 word = b.u32(4);
    const int snr = getBits32(word, 0, 7);
    const int azimuth = getBits32(word, 7, 9);
    const int elevation = getBits32(word, 16, 7);
    const int ID = getBits32(word, 23, 7);
    const bool tracked = getBits32(word, 30, 1) != 0;
    // A negative index byte becomes an index far above 127 and is refused there.
    setSatellite(static_cast<uint>(b.s8(9)), ID, b.s8(8), elevation, azimuth, snr, tracked);
    return ResultTaken;
}

void GNSSCard::setSatellite(uint index, int ID, int type, int elevation, int azimuth, int snr, bool tracked)
{
    if (index >= uint(GnssSatelliteSlots) || int(index) >= module.satellites.size()) {
        zlog() << "setSatellite error!!, wrong index " << index;
        return;
    }
    GnssSatellite& satellite = module.satellites[int(index)];
    satellite.index = int(index);
    satellite.ID = ID;
    satellite.type = type;
    satellite.elevation = elevation;
    satellite.azimuth = azimuth;
    satellite.snr = snr;
    satellite.tracked = tracked;
}

int GNSSCard::parsePortStatistics(const QByteArray& frame)
{
    if (isShortFrame(frame, PortStatisticsId, "h GNSSCard PortStatistics Parse error, short message!", HeaderOnly))
        return ResultRefused;
    const Bytes b(frame);
    const int port = b.s8(4);
    if (port != 0 && port != 1) {
        zlog() << hexText(PortStatisticsId) << "h GNSSCard error, wrong port number " << hexText(port);
        return ResultRefused;
    }
    const int index = b.s8(5);
    const bool known = index >= 0 && index <= LastStatisticsIndex;
    if (isShortPart(frame, PortStatisticsId, index, known ? StatisticsMinimum : UnknownStatisticsMinimum))
        return ResultRefused;
    if (!known || port >= ports.size())
        return ResultTaken;

    GnssPortStatistics& s = ports[port].statistics;
    if (const GnssCounterField* counter = gnssCounterAt(index)) {
        s.*(counter->field) = b.s32(6);
        return ResultTaken;
    }
    switch (index) {
    case 8:
        s.ToD_TEMAC_low = b.u32(6);
        break;
    case 9:
        s.ToD_TEMAC = joined(b.u32(6), s.ToD_TEMAC_low);
        break;
    case 40:
        s.remoteMasterMAC_tail = b.hex2(9) + ':' + b.hex2(8) + ':' + b.hex2(7) + ':' + b.hex2(6);
        break;
    case 41:
        s.remoteMasterMAC = b.hex2(7) + ':' + b.hex2(6) + ':' + s.remoteMasterMAC_tail;
        s.remoteMasterMAC_tail.clear();
        s.remoteMasterConnection = getBits(b.u8(9), 7, 1) != 0;
        break;
    case 42:
        s.remoteMasterAddress = b.dec(9) + '.' + b.dec(8) + '.' + b.dec(7) + '.' + b.dec(6);
        break;
    case 43:
        s.UTCoffset = b.u16(6);
        s.clockVariance = b.u16(8);
        break;
    case 44:
        s.Priority1 = b.u8(6);
        s.clockClass = b.u8(7);
        s.clockAccurate = b.s8(8);
        s.Priority2 = b.u8(9);
        break;
    case 45:
        s.clockID_low = b.u32(6);
        break;
    case 46:
        s.clockID = joined(b.u32(6), s.clockID_low);
        break;
    case 47:
        s.localsteprem = b.u16(6);
        s.timeSource = b.u16(8);
        break;
    case 48:
        s.delayT2T1_ns = b.s32(6);
        break;
    case 49:
        s.delayT2T1_ToD_low = b.u32(6);
        break;
    case 50:
        s.delayT2T1_ToD = joined(b.u32(6), s.delayT2T1_ToD_low);
        break;
    case 51:
        s.delayT4T3_ns = b.s32(6);
        break;
    case 52:
        s.delayT4T3_ToD_low = b.u32(6);
        break;
    case 53:
        s.delayT4T3_ToD = joined(b.u32(6), s.delayT4T3_ToD_low);
        break;
    default:
        break;
    }
    return ResultTaken;
}

int GNSSCard::parseAntKom(const QByteArray& frame)
{
    // A frame without byte 4 counts as sub-message 0 and is refused by its size.
    const int sub = frame.size() > 4 ? Bytes(frame).s8(4) : 0;
    const int minimum = sub == 0 ? 9 : sub == 1 ? 10 : 12;
    if (isShortPart(frame, AntennaId, sub, minimum))
        return 0;
    const Bytes b(frame);
    antKomConnect = true;
    switch (sub) {
    case 0:
        thrGlonass = b.u8(5);
        thrGPS = b.u8(6);
        antKomEnable = getBits(b.u8(7), 0, 1) != 0;
        NoiseThrBan = getBits(b.u8(8), 0, 1) != 0;
        break;
    case 1:
        pkgVersion = b.u8(5);
        diagWord = b.u32(6);
        break;
    case 2:
        numNoiseGlonass = b.u8(5);
        numNoiseGPS = b.u8(6);
        pwrNoiseGlonass = b.u8(7);
        pwrNoiseGPS = b.u8(8);
        pwrNoiseCommon = b.u8(9);
        pwrCompGlonass = b.u8(10);
        pwrCompGPS = b.u8(11);
        break;
    default:
        break;
    }
    return 0;
}
