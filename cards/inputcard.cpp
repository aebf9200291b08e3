// The input card part: reset and the two status reply decoders.

#include "inputcard.h"

#include "bits.h"
#include "cardtypes.h"
#include "log.h"
#include "ssmquality.h"

namespace {

constexpr int Stat1MinSize = 12; // a 44h frame must be longer
constexpr int Stat2MinSize = 5; // a 45h frame must be longer, up to its part number
constexpr int Parts = 4;
constexpr int InvalidType = 7;
constexpr int SsmBitCodes = 5; // sa4 ... sa8

quint8 at(const QByteArray& frame, int index)
{
    return static_cast<quint8>(frame.at(index));
}

// The size a 45h part needs to be longer than.
int partMinimum(int part)
{
    return part == 0 || part == 3 ? 10 : 12;
}

void shortMessage(int id, int size, int minimum)
{
    zlog() << QString::number(id, 16) << "h InputCard Parse error, short message!";
    zlog() << size << " <= " << minimum;
}

// One sensibility pair: first byte F, second byte S.
void setSensibilities(InputChannel& ch, quint8 first, quint8 second)
{
    ch.Elsb = static_cast<quint16>(first + 256 * second);
    ch.sbATE = getBits(first, 0, 2);
    ch.sbATEon = getBits(first, 2, 1) != 0;
    if (!ch.sbATEon)
        ch.sbATE = SensibilityOff;
    ch.sbECRC = getBits(first, 3, 2);
    ch.sbECRCon = getBits(first, 5, 1) != 0;
    if (!ch.sbECRCon)
        ch.sbECRC = SensibilityOff;
    ch.sbEMC = getBits(first, 6, 2);
    ch.sbEMCon = getBits(second, 0, 1) != 0;
    if (!ch.sbEMCon)
        ch.sbEMC = SensibilityOff;
    ch.sbECS = getBits(second, 1, 2);
    ch.sbECSon = getBits(second, 3, 1) != 0;
    if (!ch.sbECSon)
        ch.sbECS = SensibilityOff;
    ch.sbEHDB = getBits(second, 4, 2);
}

void setSsmBit(InputChannel& ch, int code)
{
    if (code < SsmBitCodes)
        ch.ssmB = code;
}

// A signed part number in hexadecimal: -1 for FF.
QString partText(int part)
{
    return part < 0 ? QStringLiteral("-") + QString::number(-part, 16) : QString::number(part, 16);
}

} // namespace

void InputCard::reset()
{
    leds.fill(LedOff);
    led0 = LedOff;
    led5 = LedOff;
    for (InputChannel& ch : channels)
        ch = InputChannel();
}

int InputCard::setLed(int code, int index)
{
    if (index < 0 || index >= leds.size())
        return 0;
    leds[index] = code;
    return 1;
}

int InputCard::parseStat1(const QByteArray& frame)
{
    if (frame.size() <= Stat1MinSize) {
        shortMessage(0x44, frame.size(), Stat1MinSize);
        return 0;
    }
    if (channels.size() != Channels)
        channels.resize(Channels);

    // SSM qualities: one nibble per input, bytes 4 and 5.
    for (int i = 0; i < Channels; ++i) {
        const int ssm = getBits(at(frame, 4 + i / 2), (i % 2) * 4, 4);
        if (isSsmQuality(ssm))
            channels[i].ssm = ssm;
    }
    // Types and measurement modes: one nibble per input, bytes 6 and 7.
    for (int i = 0; i < Channels; ++i) {
        const quint8 byte = at(frame, 6 + i / 2);
        const uint shift = (i % 2) * 4;
        const int typ = getBits(byte, shift, 3);
        if (typ != InvalidType)
            channels[i].typ = typ;
        channels[i].meaM = getBits(byte, shift + 3, 1) != 0;
    }
    // Thresholds: two bits per input in byte 8, 1 HIGH and 2 LOW.
    for (int i = 0; i < Channels; ++i) {
        switch (getBits(at(frame, 8), i * 2, 2)) {
        case 0:
            channels[i].STS = ThresholdNone;
            break;
        case 1:
            channels[i].STS = ThresholdHigh;
            break;
        case 2:
            channels[i].STS = ThresholdLow;
            break;
        default:
            break;
        }
    }
    led0 = LedGreen;
    led5 = getBits(at(frame, 9), 0, 2) == LedRed ? LedRed : LedOff;
    // Byte 10 is not used. Byte 11: the inputs' LEDs, two bits each.
    for (int i = 0; i < Channels; ++i)
        setLed(getBits(at(frame, 11), i * 2, 2), i);
    // An input in AUTO or measurement mode blinks yellow unless it is red.
    for (int i = 0; i < Channels && i < leds.size(); ++i) {
        const InputChannel& ch = channels.at(i);
        if (leds.at(i) != LedRed && (ch.typ == InputAuto || ch.meaM))
            leds[i] = LedYellowBlink;
    }
    for (int i = 0; i < Channels; ++i) {
        InputChannel& ch = channels[i];
        ch.yellowAlarm = i < leds.size() && leds.at(i) == LedYellow && ch.typ != InputAuto && !ch.meaM;
    }
    return 1;
}

int InputCard::parseStat2(const QByteArray& frame)
{
    if (frame.size() <= Stat2MinSize) {
        shortMessage(0x45, frame.size(), Stat2MinSize);
        return 0;
    }
    const int part = static_cast<qint8>(at(frame, 4));
    const int minimum = partMinimum(part);
    if (frame.size() <= minimum) {
        zlog() << QString::number(0x45, 16) << "h InputCard Parse error, short message " << partText(part);
        zlog() << frame.size() << " <= " << minimum;
        return 0;
    }
    if (part < 0 || part >= Parts) {
        zlog() << QString::number(0x45, 16) << "h InputCard Parse error, wrong part number " << partText(part);
        return 0;
    }
    if (channels.size() != Channels)
        channels.resize(Channels);

    switch (part) {
    case 0:
        for (int i = 0; i < Channels; ++i)
            channels[i].wtRT = at(frame, 5 + i) * 5;
        return 1;
    case 1:
        for (int i = 0; i < 3; ++i)
            channels[i].sti = static_cast<quint16>(at(frame, 5 + i) + 256 * at(frame, 9 + i));
        channels[3].sti = at(frame, 8);
        return 1;
    case 2:
        channels[3].sti = static_cast<quint16>((channels[3].sti & 0x00FF) | (at(frame, 5) << 8));
        for (int i = 0; i < 3; ++i)
            setSensibilities(channels[i], at(frame, 6 + 2 * i), at(frame, 7 + 2 * i));
        return 1;
    default: // 3
        setSensibilities(channels[3], at(frame, 5), at(frame, 6));
        setSsmBit(channels[0], getBits(at(frame, 7), 0, 3));
        setSsmBit(channels[1], getBits(at(frame, 7), 3, 3));
        setSsmBit(channels[2], getBits(at(frame, 8), 0, 3));
        setSsmBit(channels[3], getBits(at(frame, 8), 3, 3));
        isMaster = at(frame, 9) != 0;
        return 3;
    }
}
