// The generator card part: reset and the two status reply decoders.

#include "generatorcard.h"

#include "bits.h"
#include "cardtypes.h"
#include "log.h"
#include "ssmquality.h"

namespace {

constexpr int Stat1MinSize = 11; // a 44h frame must be longer
constexpr int Stat2MinSize = 5; // a 45h frame must be longer, up to its part number
constexpr int Parts = 9;
// The size a 45h part must be longer than, by part; 12 for any other part.
constexpr int PartMinimum[Parts] = { 11, 12, 7, 12, 12, 9, 10, 12, 8 };

// The cast keeps a byte of FF at 255 where plain char is signed.
quint8 at(const QByteArray& frame, int index)
{
    return static_cast<quint8>(frame.at(index));
}

// For fields where FF means -1.
int signedAt(const QByteArray& frame, int index)
{
    return static_cast<qint8>(frame.at(index));
}

// Low byte first: 34h 12h gives 1234h.
quint16 u16At(const QByteArray& frame, int index)
{
    return static_cast<quint16>(at(frame, index) | (at(frame, index + 1) << 8));
}

// Low byte first. The bytes are widened to unsigned before shifting, so the top byte cannot
// overflow a signed int; FE FF FF FF gives -2.
qint32 s32At(const QByteArray& frame, int index)
{
    const quint32 word = quint32(at(frame, index)) | (quint32(at(frame, index + 1)) << 8)
        | (quint32(at(frame, index + 2)) << 16) | (quint32(at(frame, index + 3)) << 24);
    return static_cast<qint32>(word);
}

// A state counts as known when stateName has a text for it, so a new state needs a name before
// parseStat1 accepts it.
bool isGeneratorState(int code)
{
    return !GeneratorCard::stateName(code).isEmpty();
}

// The 2-bit LED field of a 44h reply as a LedColor: 3 is a blinking yellow.
int ledColor(int field)
{
    // Fields 0 to 2 already equal LedOff, LedGreen and LedRed; 3 would otherwise read as steady
    // yellow.
    return field == 3 ? LedYellowBlink : field;
}

// A signed part number in hexadecimal: -1 for FF.
QString partText(int part)
{
    return part < 0 ? QStringLiteral("-") + QString::number(-part, 16) : QString::number(part, 16);
}

} // namespace

void GeneratorCard::reset()
{
    leds.fill(LedOff);
    for (GenChannel& ch : channels)
        ch = GenChannel();
    priT.fill(0);
    gmode = GenModeAuto;
    actC = 0;
    state = GenStateWarmup;
    error = 0;
    // Frame states are unsigned bytes, so -1 cannot equal a received one.
    lastEventState = -1;
    lastEventCombState = -1;
    enableSSM = false;
    ssm = 0;
    manualChannel = -1;
}

// Gives 0 for a short frame, before anything is changed, and 1 otherwise. An unknown state or SSM
// quality is logged and the previous value kept, while the remaining fields are still taken.
int GeneratorCard::parseStat1(const QByteArray& frame)
{
    if (frame.size() <= Stat1MinSize) {
        zlog() << QString::number(0x44, 16) << "h GeneratorCard Parse error, short message!";
        zlog() << frame.size() << " <= " << Stat1MinSize;
        return 0;
    }
    if (leds.size() < 4)
        leds.resize(4);
    leds[0] = LedGreen;
    // LEDs 1, 2 and 3 use the two-bit fields that start at 0, 2 and 4 of byte 4.
    for (int i = 1; i <= 3; ++i)
        leds[i] = ledColor(getBits(at(frame, 4), (i - 1) * 2, 2));

    const int newState = at(frame, 5);
    if (isGeneratorState(newState))
        state = newState;
    else
        zlog() << "Generator: wrong reg state 01h " << newState;
    error = signedAt(frame, 6);
    actC = signedAt(frame, 7);
    const int newSsm = at(frame, 8);
    if (isSsmQuality(newSsm))
        ssm = newSsm;
    else
        zlog() << "Generator, wrong ssm value: " << newSsm;
    typeUSS = signedAt(frame, 9);
    // Byte 10 is not used.
    return 1;
}

// Decodes one part of a reply spread over nine parts, so a single call updates only that part's
// fields. A refused frame gives 0 and changes nothing; part 6 gives 3 and the other parts 1.
int GeneratorCard::parseStat2(const QByteArray& frame)
{
    if (frame.size() <= Stat2MinSize) {
        zlog() << QString::number(0x45, 16) << "h GeneratorCard Parse error, short message!";
        zlog() << frame.size() << " <= " << Stat2MinSize;
        return 0;
    }
    const int part = signedAt(frame, 4);
    const bool known = part >= 0 && part < Parts;
    // The length is tested before the part number, so an unknown part in a frame of 12 bytes or
    // fewer is logged as short. Part 2, with minimum 7, needs at least 8 bytes.
    const int minimum = known ? PartMinimum[part] : 12;
    if (frame.size() <= minimum) {
        zlog() << QString::number(0x45, 16) << "h GeneratorCard Parse error, short message " << partText(part);
        zlog() << frame.size() << " <= " << minimum;
        return 0;
    }
    if (!known) {
        zlog() << QString::number(0x45, 16) << "h GeneratorCard Parse error, wrong part number " << partText(part);
        return 0;
    }
    if (channels.size() != Channels)
        channels.resize(Channels);
    if (priT.size() != PriorityTable)
        priT.resize(PriorityTable);

    switch (part) {
    case 0:
        // One bit per channel, eight to a byte: channel 10 uses byte 6, bit position 2.
        for (int i = 0; i < Channels; ++i)
            channels[i].banT = getBits(at(frame, 5 + i / 8), i % 8, 1) != 0;
        gmode = getBits(at(frame, 8), 0, 3);
        manualChannel = getBits(at(frame, 8), 3, 5);
        enableSSM = getBits(at(frame, 9), 0, 1) != 0;
        return 1;
    case 1:
        // Four bits per channel, two channels to a byte: channel 13 uses byte 11 at position 4.
        for (int i = 0; i < 14; ++i)
            channels[i].priT = getBits(at(frame, 5 + i / 2), (i % 2) * 4, 4);
        // priT gathers selected channels: entries 0..3 come from channels 0..3 and entries 4..7
        // from channels 8..11. Part 2 supplies entries 8 and 9 from channels 16 and 17, so the
        // table is complete once both parts have arrived.
        for (int i = 0; i < 4; ++i) {
            priT[i] = channels.at(i).priT;
            priT[4 + i] = channels.at(8 + i).priT;
        }
        return 1;
    case 2:
        // The byte index counts from channel 14, and as 14 is even, i % 2 still picks the right
        // half: channel 17 uses byte 6 at position 4.
        for (int i = 14; i < Channels; ++i)
            channels[i].priT = getBits(at(frame, 5 + (i - 14) / 2), (i % 2) * 4, 4);
        priT[8] = channels.at(16).priT;
        priT[9] = channels.at(17).priT;
        return 1;
    case 3:
    case 4:
        // Part 3 fills channels 0..6 and part 4 channels 7..13; in part 4, i = 2 is channel 9.
        // Part 5 continues from channel 14.
        for (int i = 0; i < 7; ++i)
            channels[(part - 3) * 7 + i].priCurrT = signedAt(frame, 5 + i);
        return 1;
    case 5:
        for (int i = 0; i < 4; ++i)
            channels[14 + i].priCurrT = signedAt(frame, 5 + i);
        return 1;
    case 6:
        stateTimerCounter = u16At(frame, 5);
        genType = signedAt(frame, 7);
        genPllComb = at(frame, 8) != 0;
        isMaster = at(frame, 9) != 0;
        return 3;
    case 7:
        gnssSlotComb = signedAt(frame, 5);
        enableCombiner = at(frame, 6) != 0;
        actChanComb = signedAt(frame, 7);
        currTuneComb = s32At(frame, 8);
        return 1;
    // Unknown parts have already returned, so this branch sees part 8 alone.
    default: // 8
        combState = at(frame, 5);
        stateTimerComb = u16At(frame, 6);
        return 1;
    }
}
