/*
 * Keeps the state of the management block, turns it into listing lines and decodes its status
 * frame. decodeStatus fills only the BMStatus it is given and changes nothing in the card; the
 * setters carry values into the record. The power and power block setters share setPowerLed, so
 * LEDs 5 and 6 follow the stored flags, while setLed writes the same LED list directly.
 */
#include "bmcard.h"

#include "bits.h"
#include "cardtypes.h"
#include "converters.h"
#include "listingline.h"

namespace {

constexpr int StatusMinFrame = 8; // up to byte 7, which may be the CRC
constexpr int SoundByte = 7;
constexpr int PowerLed1 = 5;
constexpr int PowerLed2 = 6;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

BMCard::BMCard()
{
    // The second call for each input sees both flags true, so LEDs 5 and 6 end green whatever the
    // first call showed.
    setPwr1(true);
    setPwr2(true);
    setPwrBlock1(true);
    setPwrBlock2(true);
}

int BMCard::decodeStatus(const QByteArray& frame, BMStatus& status)
{
    // A short frame leaves status as it was, so the result must be looked at before status is
    // used.
    if (frame.size() < StatusMinFrame)
        return 0;
    const auto byte = [&frame](int i) { return static_cast<quint8>(frame.at(i)); };
    status.pwr1 = getBits(byte(4), 0, 1);
    status.pwr2 = getBits(byte(4), 1, 1);
    status.fuse1 = getBits(byte(5), 0, 1);
    status.fuse2 = getBits(byte(5), 1, 1);
    status.pwrBlock1 = getBits(byte(6), 0, 1);
    status.pwrBlock2 = getBits(byte(6), 1, 1);
    // In a frame of 8 bytes byte 7 is the CRC, not the sound switch.
    status.hasSound = frame.size() > SoundByte + 1;
    // Without the sound byte, alarmSound keeps the value the caller put there; hasSound tells
    // whether it was read.
    if (status.hasSound)
        status.alarmSound = getBits(byte(SoundByte), 0, 1);
    return 1;
}

// A block that is not fitted darkens its LED even when good is true; red needs a fitted block.
void BMCard::setPowerLed(int index, bool good, bool fitted)
{
    if (!fitted)
        leds[index] = LedOff;
    else
        leds[index] = good ? LedGreen : LedRed;
}

// Passes both stored flags on, so setPwr1 and setPwrBlock1 may come in either order. A code put at
// LED 5 by setLed lasts until the next of these calls.
void BMCard::setPwr1(bool good)
{
    pwr1 = good;
    setPowerLed(PowerLed1, pwr1, pwrBlock1);
}

void BMCard::setPwr2(bool good)
{
    pwr2 = good;
    setPowerLed(PowerLed2, pwr2, pwrBlock2);
}

void BMCard::setPwrBlock1(bool fitted)
{
    pwrBlock1 = fitted;
    setPowerLed(PowerLed1, pwr1, pwrBlock1);
}

void BMCard::setPwrBlock2(bool fitted)
{
    pwrBlock2 = fitted;
    setPowerLed(PowerLed2, pwr2, pwrBlock2);
}

QString BMCard::getRackSN() const { return rackSN; }
QString BMCard::getPb1SN() const { return pb1SN; }
QString BMCard::getPb2SN() const { return pb2SN; }
void BMCard::setRackSN(const QString& serial) { rackSN = serial; }
void BMCard::setPb1SN(const QString& serial) { pb1SN = serial; }
void BMCard::setPb2SN(const QString& serial) { pb2SN = serial; }

// An empty string or a port of 0 or less keeps the stored value, so a single parameter can be
// changed alone, but none can be emptied here.
void BMCard::setServerParams(const QString& name, const QString& addr, const QString& netmask, int port, int banThrs,
                             const QString& gateway)
{
    Q_UNUSED(banThrs)
    if (!name.isEmpty())
        serverParams.name = name;
    if (!addr.isEmpty())
        serverParams.addr = addr;
    if (!netmask.isEmpty())
        serverParams.mask = netmask;
    if (port > 0)
        serverParams.port = port;
    if (!gateway.isEmpty())
        serverParams.gateway = gateway;
}

QStringList BMCard::getNetParams(bool verbose) const
{
    const ServerParams& p = serverParams;
    return {
        listingLine(QStringLiteral("name"), QStringLiteral("Name block"), p.name, false, verbose),
        listingLine(QStringLiteral("addr"), QStringLiteral("Address device"), p.addr, false, verbose),
        listingLine(QStringLiteral("mask"), QStringLiteral("Address mask"), p.mask, false, verbose),
        listingLine(QStringLiteral("gateway"), QStringLiteral("Gateway device"), p.gateway, false, verbose),
        listingLine(QStringLiteral("port"), QStringLiteral("Socket port"), QString::number(p.port), false, verbose),
    };
}

QStringList BMCard::getPowerParams(bool verbose, bool withLeds) const
{
    // enableThrs is the inverse of the stored ban: banThrs true is listed as onOff(false).
    QStringList lines {
        listingLine(QStringLiteral("enableThrs"), QStringLiteral("Enable thresholds"), onOff(!banThrs), false,
                    verbose),
        listingLine(QStringLiteral("pwr1"), QStringLiteral("Power 1"), boolText(pwr1), true, verbose),
        listingLine(QStringLiteral("pwr2"), QStringLiteral("Power 2"), boolText(pwr2), true, verbose),
        listingLine(QStringLiteral("fuse1"), QStringLiteral("Fuse 1"), boolText(fuse1), true, verbose),
        listingLine(QStringLiteral("fuse2"), QStringLiteral("Fuse 2"), boolText(fuse2), true, verbose),
        listingLine(QStringLiteral("pwrBlock1"), QStringLiteral("Power Block 1"), boolText(pwrBlock1), true, verbose),
        listingLine(QStringLiteral("pwrBlock2"), QStringLiteral("Power Block 2"), boolText(pwrBlock2), true, verbose),
        listingLine(QStringLiteral("alarmSound"), QStringLiteral("Sound Alarm"), onOff(alarmSound), false, verbose),
    };
    if (!verbose && withLeds) {
        for (int i = 0; i < leds.size(); ++i)
            lines << QStringLiteral("led") + QString::number(i) + QStringLiteral(", ") + ledColorToString(leds.at(i));
    }
    return lines;
}

int BMCard::setLed(int code, int index)
{
    if (index <= 0 || index >= leds.size())
        return 0;
    leds[index] = code;
    return 1;
}
