// The output and distribution card part: construction, reset and the two status reply
// decoders. The listings are in outputcard_listings.cpp.

#include "outputcard.h"

#include "bits.h"
#include "cardtypes.h"
#include "log.h"
#include "ssmquality.h"

namespace {

constexpr int MinFrame = 5; // a frame of this size or less holds no part number
constexpr int PartByte = 4;
constexpr int AddressByte = 3;
constexpr int Stat1Parts = 9;
constexpr quint8 Stat1Id = 0x44;
constexpr quint8 Stat2Id = 0x45;
// Decoded priorities are four bits wide, 0-15, so 100 and 101 cannot be mistaken for a reported
// one. The 45h parts stop at signal 17 and never overwrite them.
constexpr int PassivePriority18 = 100;
constexpr int PassivePriority19 = 101;
constexpr int PriBypassEntries = 10;

// The size a part's frame must pass: its data bytes and the CRC byte.
int stat1Bound(int part)
{
    // Part 6 shows the count: 20 channels at four a byte fill bytes 5-9, the CRC is byte 10, and
    // the frame must be longer than 10.
    static const int bounds[Stat1Parts] = { 12, 11, 8, 12, 12, 11, 10, 8, 8 };
    // An unknown part gets 12, so a short frame with a bad part number is reported as short, not
    // as a wrong part.
    return part >= 0 && part < Stat1Parts ? bounds[part] : 12;
}

// Part 1 reads only bytes 5 and 6, with the CRC at 7; part 0 reads up to byte 11.
int stat2Bound(int part)
{
    return part == 1 ? 7 : 12;
}

quint8 byteAt(const QByteArray& frame, int index)
{
    return static_cast<quint8>(frame.at(index));
}

bool bit(quint8 byte, uint shift)
{
    return getBits(byte, shift, 1) != 0;
}

QString hexId(quint8 id)
{
    return QString::number(id, 16);
}

// The part number as read, a signed byte, in hexadecimal.
QString hexPart(int part)
{
    // The sign is written apart from the digits, so that 0xFF reads "-1".
    return (part < 0 ? QStringLiteral("-") : QString()) + QString::number(qAbs(part), 16);
}

// The two lines of a refused short frame; `part` is left out below the part number's byte.
void logShort(quint8 id, const QByteArray& frame, int bound, const int* part)
{
    if (part)
        zlog() << hexId(id) << "h OutputCard Parse error, short message " << hexPart(*part);
    else
        zlog() << hexId(id) << "h OutputCard Parse error, short message!";
    zlog() << frame.size() << " <= " << bound;
}

} // namespace

OutputCard::OutputCard()
    : zgLeds(2, 0)
    , outChannels(ChannelCount)
    , outSignals(SignalCount)
    , priBypass(PriBypassEntries, 0)
{
    outSignals[18].priBypass = PassivePriority18;
    outSignals[19].priBypass = PassivePriority19;
}

void OutputCard::reset()
{
    zgLeds.fill(0);
    cardLed = 0;
    syncLed = 0;
    modeLed = 0;
    redLed1 = 0;
    redLed2 = 0;
    mode = false;
    sync = false;
    enableOuts = false;
    actH = -1;
    bkpH = -1;
    // Only typ is cleared; enableOutAtHoldover and stateOut keep what parts 7 and 8 last wrote.
    for (OutChannel& channel : outChannels)
        channel.typ = 0;
    for (OutSignal& signal : outSignals)
        signal = OutSignal();
    // Must follow the loop above, which overwrites both priorities with the defaults.
    outSignals[18].priBypass = PassivePriority18;
    outSignals[19].priBypass = PassivePriority19;
    priBypass.fill(0);
    enableSSM = false;
    ssmAuto = false;
    enableBypass = false;
    enableThrs = false;
    ssmRAI = false;
    statusFlag5 = false;
    ssm = 0;
    cardType = CardOutput;
}

// Keeps the LED in step with the mode. Both replies set the mode through here, so neither can
// change one without the other.
void OutputCard::setMode(bool active)
{
    mode = active;
    modeLed = active ? LedGreen : LedOff;
}

// The checks run in order: enough bytes for the part number, enough for that part, then a known
// part. decodeStat1 relies on all three, since it indexes without checking.
int OutputCard::parseStat1(const QByteArray& frame, int* reportedType)
{
    if (frame.size() <= MinFrame) {
        logShort(Stat1Id, frame, MinFrame, nullptr);
        return 0;
    }
    const int part = static_cast<qint8>(byteAt(frame, PartByte));
    const int bound = stat1Bound(part);
    if (frame.size() <= bound) {
        logShort(Stat1Id, frame, bound, &part);
        return 0;
    }
    if (part < 0 || part >= Stat1Parts) {
        zlog() << hexId(Stat1Id) << "h OutputCard Parse error, wrong part number " << hexPart(part);
        return 0;
    }
    decodeStat1(part, frame, reportedType);
    // A distribution card ends its cycle at part 8; for other cards the 3 comes from part 1 of
    // parseStat2. The type used is the one last stored by part 0 or reset.
    return part == 8 && cardType == CardDistrib ? 3 : 1;
}

void OutputCard::decodeStat1(int part, const QByteArray& frame, int* reportedType)
{
    const auto b = [&frame](int index) { return byteAt(frame, index); };
    switch (part) {
    case 0: {
        cardLed = LedGreen;
        setMode(bit(b(5), 0));
        sync = bit(b(5), 1);
        enableOuts = bit(b(5), 2);
        actH = b(6);
        bkpH = b(7);
        const int code = getBits(b(8), 0, 4);
        // A code that is no SSM quality is logged and the previous ssm stays.
        if (isSsmQuality(code))
            ssm = code;
        else
            zlog() << "OutputCard, wrong ssm value: " << code;
        ssmRAI = bit(b(8), 4);
        // Only 4 and 5 are known kinds. Any other value leaves cardType and the caller's
        // *reportedType as they were, so the caller should set a starting value.
        const int kind = b(9) == 4 ? CardOutput : b(9) == 5 ? CardDistrib : 0;
        if (kind != 0) {
            cardType = kind;
            if (reportedType)
                *reportedType = kind;
        }
        zgLeds[0] = getBits(b(11), 0, 2);
        zgLeds[1] = getBits(b(11), 2, 2);
        const int led = getBits(b(11), 4, 2);
        syncLed = led == 3 ? LedYellowBlink : led;
        redLed1 = bit(b(11), 6) ? LedRed : LedOff;
        redLed2 = bit(b(11), 7) ? LedRed : LedOff;
        break;
    }
    case 1:
        // Signals 0-15 fill two whole bytes per flag, bytes 5-6 for banS and 8-9 for homeS.
        for (int i = 0; i < 8; ++i) {
            outSignals[i].banS = bit(b(5), i);
            outSignals[8 + i].banS = bit(b(6), i);
            outSignals[i].homeS = bit(b(8), i);
            outSignals[8 + i].homeS = bit(b(9), i);
        }
        // The last four signals are split over the nibbles of one byte: 16 and 17 in bits 0-1, 18
        // and 19 in bits 4-5.
        for (int i = 0; i < 2; ++i) {
            outSignals[16 + i].banS = bit(b(7), i);
            outSignals[18 + i].banS = bit(b(7), 4 + i);
            outSignals[16 + i].homeS = bit(b(10), i);
            outSignals[18 + i].homeS = bit(b(10), 4 + i);
        }
        break;
    case 2:
        ssmAuto = bit(b(7), 0);
        enableBypass = bit(b(7), 1);
        enableThrs = bit(b(7), 2);
        enableSSM = bit(b(7), 4);
        statusFlag5 = bit(b(7), 5);
        break;
    case 3:
    case 4:
    case 5: {
        const int first = (part - 3) * 7; // signals 0..6, 7..13, 14..19
        // Part 5 starts at signal 14, so six values end at 19; a seventh would be signal 20 and
        // read the CRC byte.
        const int count = part == 5 ? 6 : 7;
        for (int i = 0; i < count; ++i)
            outSignals[first + i].priCurrS = static_cast<qint8>(b(5 + i));
        break;
    }
    case 6:
        // Two bits a channel: channel 6 is in byte 6, bits 4-5.
        for (int channel = 0; channel < ChannelCount; ++channel)
            outChannels[channel].typ = getBits(b(5 + channel / 4), 2 * (channel % 4), 2);
        break;
    case 7:
    case 8:
        // Bytes 5 and 6 and the low half of byte 7 carry the 20 channels; the high half of
        // byte 7 lies past them and is not read.
        for (int channel = 0; channel < ChannelCount; ++channel) {
            // Channel 11 is bit 3 of byte 6, and the last one, 19, is bit 3 of byte 7.
            const bool on = bit(b(5 + channel / 8), channel % 8);
            if (part == 7)
                outChannels[channel].enableOutAtHoldover = on;
            else
                outChannels[channel].stateOut = on;
        }
        break;
    default:
        break;
    }
}

int OutputCard::parseStat2(const QByteArray& frame)
{
    if (frame.size() <= MinFrame) {
        logShort(Stat2Id, frame, MinFrame, nullptr);
        return 0;
    }
    const int part = static_cast<qint8>(byteAt(frame, PartByte));
    const int bound = stat2Bound(part);
    if (frame.size() <= bound) {
        logShort(Stat2Id, frame, bound, &part);
        return 0;
    }
    // This is a log line only; the frame is still decoded.
    if (cardType == CardDistrib)
        zlog() << "Error, STAT_2 message for Distrib Card!!!";
    if (part != 0 && part != 1) {
        zlog() << hexId(Stat2Id) << "h OutputCard Parse error, wrong part number " << hexPart(part);
        return 0;
    }
    decodeStat2(part, frame);
    return part == 1 ? 3 : 1;
}

void OutputCard::decodeStat2(int part, const QByteArray& frame)
{
    // Two signals a byte: the low nibble the even one, the high nibble the odd one.
    const auto pair = [this, &frame](int index, int signal) {
        // A byte of 0x52 for signal 0 gives signal 0 the priority 2 and signal 1 the priority 5.
        const quint8 byte = byteAt(frame, index);
        outSignals[signal].priBypass = getBits(byte, 0, 4);
        outSignals[signal + 1].priBypass = getBits(byte, 4, 4);
    };
    if (part == 0) {
        // The mode travels in the top bit of the address byte, and only part 0 is read for it.
        setMode(bit(byteAt(frame, AddressByte), 7));
        pair(5, 0);
        pair(6, 2);
        // priBypass repeats ten of the signals: 0-3 here, 8-11 in entries 4-7 and 16-17 in entries
        // 8-9. Each copy must come after the pair calls that fill its signals, or it would take
        // the old values.
        for (int i = 0; i < 4; ++i)
            priBypass[i] = outSignals[i].priBypass;
        pair(7, 4);
        pair(8, 6);
        pair(9, 8);
        pair(10, 10);
        for (int i = 0; i < 4; ++i)
            priBypass[4 + i] = outSignals[8 + i].priBypass;
        pair(11, 12);
    } else {
        pair(5, 14);
        pair(6, 16);
        priBypass[8] = outSignals[16].priBypass;
        priBypass[9] = outSignals[17].priBypass;
    }
}
