// The GNSS card's two status replies, each sent in numbered parts: 44h (the
// channels, mode and state, the module, the LEDs and the advanced
// positioning settings) and 45h (the two Ethernet ports). A frame is taken
// as received: start byte, length, id, slot, part number in byte 4, payload,
// and the CRC as the last byte, which is never read as data. Each part has a
// minimum; a frame not longer than it is refused before anything is written.

#include "gnsscard.h"

#include "bits.h"
#include "gnssframebytes_p.h"
#include "log.h"

#include <QDate>
#include <QTime>

namespace {

using gnssframe::Bytes;
using gnssframe::hexText;
using gnssframe::isShortPart;

constexpr quint8 Stat1Id = 0x44;
constexpr quint8 Stat2Id = 0x45;
constexpr int HeaderOnly = 5; // start, length, id, slot, part
constexpr int Stat1LastPart = 25;
constexpr int ResultRefused = 0;
constexpr int ResultTaken = 1;
constexpr int ResultCycleEnd = 3;
constexpr int SecondsPerStep = 5; // wait times come in steps of 5 s

// The 44h minimum of part p: the frame must be longer.
int stat1Minimum(int part)
{
    static const int minimum[Stat1LastPart + 1] = { 12, 11, 11, 9, 9, 9, 9, 9, 10, 12, 11, 10, 12, 9,
                                                    9,  9,  9,  9, 9, 9, 9, 9, 9,  9,  9,  9 };
    return part >= 0 && part <= Stat1LastPart ? minimum[part] : 12;
}

int stat2Minimum(int part)
{
    return part == 2 ? 8 : 12;
}


bool isShort(const QByteArray& frame, quint8 id)
{
    if (frame.size() > HeaderOnly)
        return false;
    zlog() << hexText(id) << "h GNSSCard Parse error, short message!";
    zlog() << frame.size() << " <= " << HeaderOnly;
    return true;
}

// Stores `value` when it is one of `allowed`; otherwise keeps the field and
// writes `complaint` with the value.
template <typename T>
void storeIfIn(T& field, int value, std::initializer_list<int> allowed, const char* complaint)
{
    for (int a : allowed) {
        if (a == value) {
            field = static_cast<T>(value);
            return;
        }
    }
    if (complaint)
        zlog() << complaint << value;
}

bool bit(quint8 byte, uint n)
{
    return getBits(byte, n, 1) != 0;
}

} // namespace

int GNSSCard::parseStat1(const QByteArray& frame)
{
    if (isShort(frame, Stat1Id))
        return ResultRefused;
    const Bytes b(frame);
    const int part = b.s8(4);
    if (isShortPart(frame, Stat1Id, part, stat1Minimum(part)))
        return ResultRefused;
    if (part < 0 || part > Stat1LastPart) {
        zlog() << hexText(Stat1Id) << "h GNSSCard Parse error, wrong part number " << hexText(part);
        return ResultRefused;
    }

    switch (part) {
    case 0:
        for (int i = 0; i < GnssChannelCount; ++i) {
            channels[i].power = bit(b.u8(6), i);
            channels[i].state = bit(b.u8(8), i);
        }
        storeIfIn(actC, b.u8(7), { 0, 1, 2, 255 }, "GNSS, wrong activeChannel value: ");
        storeIfIn(ssm, b.u8(9), { 0, 2, 4, 8, 11, 15 }, "GNSS, wrong ssm value: ");
        storeIfIn(state, b.u8(11), { 0, 1, 2, 3, 6, 255 }, "GNSS: wrong reg state 07h ");
        break;
    case 1:
        banFPGA = bit(b.u8(5), 0);
        for (int i = 0; i < GnssChannelCount; ++i)
            channels[i].priT = b.s8(6 + i);
        mode = getBits(b.u8(9), 0, 3);
        manualChannel = getBits(b.u8(9), 3, 5);
        measMode = b.u8(10) != 0;
        break;
    case 2:
        module.pdop = b.u16(5) / 100.0;
        module.satTrCount = b.s8(7);
        module.measDataValid = b.u8(8) != 0 ? 1 : 0;
        if (b.u8(9) == 'N')
            module.latHemisphere = 0;
        else if (b.u8(9) == 'S')
            module.latHemisphere = 2;
        if (b.u8(10) == 'E')
            module.lonHemisphere = 3;
        else if (b.u8(10) == 'W')
            module.lonHemisphere = 1;
        break;
    case 3: {
        // hhmmsscc: the last two digits are hundredths of a second. A time
        // that does not exist leaves the old one.
        const quint32 t = b.u32(5);
        const QTime time(int(t / 1000000 % 100), int(t / 10000 % 100), int(t / 100 % 100), int(t % 100) * 10);
        if (time.isValid())
            module.dateTime.setTime(time);
        break;
    }
    case 4: {
        // ddmmyy. A date that does not exist leaves the old one.
        const quint32 d = b.u32(5);
        const QDate date(2000 + int(d % 100), int(d / 100 % 100), int(d / 10000 % 100));
        if (date.isValid())
            module.dateTime.setDate(date);
        break;
    }
    case 5:
        module.latitude = b.u32(5) / 100000.0;
        break;
    case 6:
        module.longtitude = b.u32(5) / 100000.0;
        break;
    case 7:
        module.altitude = b.u16(5) / 10.0;
        break;
    case 8:
        module.countGPS = b.u8(5);
        module.countGlonass = b.u8(6);
        module.countBeiDou = b.u8(7);
        module.countGalileo = b.u8(8);
        module.useGPS = bit(b.u8(9), 0);
        module.useGlonass = bit(b.u8(9), 1);
        module.useBeiDou = bit(b.u8(9), 2);
        module.useGalileo = bit(b.u8(9), 3);
        break;
    case 9:
        module.pdopMask = b.u16(5) / 10.0;
        module.SNR = b.u8(7);
        module.SNRmask = b.u8(8);
        module.antennaCableDelay = b.s16(9);
        module.elevationMask = b.u8(11);
        break;
    case 10:
        wtBan = b.s8(5) * SecondsPerStep;
        for (int i = 0; i < GnssChannelCount; ++i) {
            channels[i].wtRT = b.s8(6 + i) * SecondsPerStep;
            ledsChannels[i] = getBits(b.u8(9), 2 * i, 2);
            ledsAux[i] = getBits(b.u8(10), 2 * i, 2);
        }
        led0 = 1;
        led7 = getBits(b.u8(10), 6, 2);
        for (int i = 0; i < GnssChannelCount; ++i)
            channels[i].ledYellow = ledsChannels.at(i) == 3;
        break;
    case 11:
        module.stateTimerCounter = b.u16(5);
        storeIfIn(module.refNumber, b.u8(7), { 0, 6, 8 }, "GNSS error, wrong refNumber: ");
        storeIfIn(SMAmode, b.u8(8), { 0, 1, 2, 3, 4 }, "GNSS error, wrong SMAmode: ");
        // In an 11-byte frame byte 10 is the CRC.
        if (frame.size() > 11)
            offsetTIE = b.s8(10);
        return ResultCycleEnd;
    case 12:
        for (int i = 0; i < GnssChannelCount; ++i) {
            channels[i].clkClass = b.s8(5 + i);
            channels[i].priCurr = b.s8(9 + i);
        }
        enableSSM = b.u8(8) != 0;
        break;
    case 13:
        module.AdvSetMode = b.u8(5);
        module.CoordSys = bit(b.u8(7), 0);
        module.AltInval = bit(b.u8(7), 1);
        break;
    case 14:
        module.XLatFix = b.s32(5);
        break;
    case 15:
        module.YLongFix = b.s32(5);
        break;
    case 16:
        module.ZAltFix = b.s32(5);
        break;
    case 17:
        module.precFP = b.s32(5);
        break;
    case 18:
        module.minTAcc = b.s32(5);
        break;
    case 19:
        module.limLocPrec = b.s32(5);
        break;
    case 20:
        module.timeAcc = b.s32(5);
        break;
    case 21:
        module.statAcc = b.s32(5);
        break;
    case 22:
        module.X_Lat = b.s32(5);
        break;
    case 23:
        module.Y_Long = b.s32(5);
        break;
    case 24:
        module.Z_Alt = b.s32(5);
        break;
    case 25:
        module.averVal = b.s32(5);
        break;
    default:
        break;
    }
    return ResultTaken;
}

int GNSSCard::parseStat2(const QByteArray& frame)
{
    if (isShort(frame, Stat2Id))
        return ResultRefused;
    const Bytes b(frame);
    const int part = b.s8(4);
    if (isShortPart(frame, Stat2Id, part, stat2Minimum(part)))
        return ResultRefused;
    if (part < 0 || part > 2)
        return ResultTaken;
    const int n = b.s8(5);
    if (n < 0 || n >= GnssPortCount) {
        zlog() << hexText(Stat2Id) << "h GNSSCard error, wrong port number " << hexText(n);
        return ResultRefused;
    }

    GnssPort& port = ports[n];
    switch (part) {
    case 0: {
        storeIfIn(port.speedCurr, b.u8(6), { 0, 1, 2, 4 }, nullptr);
        storeIfIn(port.speedSet, b.u8(7), { 0, 1, 2, 4 }, nullptr);
        const int mtu = b.u16(8);
        if (mtu >= 64 && mtu <= 9600)
            port.mtu = mtu;
        // One byte for the types of both ports, whichever port the part is for.
        storeIfIn(ports[0].portType, getBits(b.u8(10), 0, 4), { 0, 1 }, nullptr);
        storeIfIn(ports[1].portType, getBits(b.u8(10), 4, 4), { 0, 1 }, nullptr);
        storeIfIn(port.ptpClock, b.u8(11), { 1, 2, 3, 7 }, nullptr);
        break;
    }
    case 1: {
        QStringList bytes;
        for (int i = 11; i >= 6; --i)
            bytes << QStringLiteral("%1").arg(b.u8(i), 2, 16, QLatin1Char('0'));
        port.macAddress = bytes.join(QLatin1Char(':'));
        break;
    }
    case 2:
        port.syncE = b.u8(6) != 0;
        port.qlMode = b.u8(7) != 0;
        break;
    default:
        break;
    }
    return ResultTaken;
}
