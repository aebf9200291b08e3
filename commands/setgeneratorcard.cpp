// The set command on generator cards (slots 6 to 9): the generator mode,
// the reference priorities, the synthesizer value, the time constants, the
// SSM, USS and combiner settings, reset and defaults. Channel digits after
// the keyword are not looked at.

#include "setcardbranches.h"
#include "setcardline.h"

namespace setcmd {

namespace {

// The mode byte: bits 0 to 2 the mode, bits 3 to 7 the manual channel.
constexpr int ModeAuto = 0;
constexpr int ModeManual = 1;
constexpr int ModeForce = 2;
constexpr int ChannelShift = 3;
constexpr int MaxManualChannel = 0xFF >> ChannelShift;

// The tauT command sends the value in tenths.
constexpr int TauTUnit = 10;

const Choice UssTypes[] = { { "SSU_A", 4 }, { "SSU_B", 8 } };

enum class Handler {
    Reset, // byte: 1 for "all"
    Plain, // no value byte
    Mode,
    Priorities, // code 100
    Synthesizer, // two frames, the 64-bit value's halves
    TauT,
    Tau,
    OnElseOff, // 1 for a word containing "ON"
    UssType, // an unusable word: the closing reply alone
    Defaults, // Security only; the closing reply alone
    OnOff, // an unusable word: the closing reply alone
    GnssSlot, // 4 or 5; else the closing reply alone
};

struct Word {
    const char* keyword;
    Handler handler;
    int sub; // the frame's sub-register
};

// Compared for equality in this order.
const Word Words[] = {
    { "reset", Handler::Reset, 0x00 },
    { "resReg", Handler::Plain, 0x01 },
    { "gmode", Handler::Mode, 0x02 },
    { "swActSlot", Handler::Plain, 0x03 },
    { "priT", Handler::Priorities, 0 },
    { "dds", Handler::Synthesizer, 0x04 },
    { "tauT", Handler::TauT, 0x05 },
    { "tau", Handler::Tau, 0x05 },
    { "enableSSM", Handler::OnElseOff, 0x06 },
    { "typeUSS", Handler::UssType, 0x07 },
    { "resdefault", Handler::Defaults, 0x0D },
    { "enableCombiner", Handler::OnOff, 0x09 },
    { "gnssSlotComb", Handler::GnssSlot, 0x26 },
};

constexpr int CodeSetPriT = 100;

// The tests run in this order and a later one replaces an earlier result,
// so "FORCE_HOLDOVER" is the forced holdover.
void generatorMode(CardLine& line, int sub)
{
    const QString d1 = line.word(1);
    int mode = -1;
    if (d1.contains(QLatin1String("AUTO"), Qt::CaseInsensitive))
        mode = ModeAuto;
    if (d1.contains(QLatin1String("MANUAL"), Qt::CaseInsensitive)) {
        const QString d2 = line.word(2);
        bool ok = false;
        const int channel = d2.toUShort(&ok, 10);
        if (!ok || channel > MaxManualChannel) {
            line.log({ QStringLiteral("Wrong MANUAL channel value: "), d2 });
            line.reply(QStringLiteral("Wrong MANUAL channel value!"));
            return;
        }
        mode = (channel << ChannelShift) + ModeManual;
    }
    if (d1.contains(QLatin1String("FORCE"), Qt::CaseInsensitive))
        mode = ModeForce;
    if (mode < 0) {
        line.log({ QStringLiteral("Wrong gmode value: "), d1 });
        line.reply(QStringLiteral("Wrong gmode value!"));
        return;
    }
    line.frame(sub, { mode }, false);
    line.complete();
}

// The 64-bit value in two frames, the low half first, each half lowest byte
// first.
void synthesizer(CardLine& line, int sub)
{
    const QString d1 = line.word(1);
    bool ok = false;
    const quint64 value = d1.toULongLong(&ok, 10);
    if (!ok) {
        line.log({ QStringLiteral("Wrong dds value "), d1 });
        line.reply(QStringLiteral("Wrong dds value!"));
        return;
    }
    for (int part = 0; part < 2; ++part) {
        const quint32 half = quint32(value >> (32 * part));
        line.frame(sub, { part, int(half & 0xFF), int((half >> 8) & 0xFF), int((half >> 16) & 0xFF), int(half >> 24) },
                   true);
    }
    line.complete();
}

void tauT(CardLine& line, int sub)
{
    const QString d1 = line.word(1);
    bool ok = false;
    const int channel = d1.toInt(&ok, 10);
    if (!ok || channel < 0 || channel > 0xFF) {
        line.log({ QStringLiteral("Wrong tauT channel "), d1 });
        line.reply(QStringLiteral("Wrong tauT channel!"));
        return;
    }
    const QString d2 = line.word(2);
    const int value = d2.toInt(&ok, 10);
    const int tenths = value / TauTUnit; // truncated toward zero
    if (!ok || tenths < 0 || tenths > 0xFF) {
        line.log({ QStringLiteral("Wrong tauT value "), d2 });
        line.reply(QStringLiteral("Wrong tauT value!"));
        return;
    }
    line.frame(sub, { channel, tenths }, false);
    line.complete();
}

// Coefficient kp or ki, speed quick or slow, then the 32-bit value; any
// other word refuses the line.
void tau(CardLine& line, int sub)
{
    const QString d1 = line.word(1), d2 = line.word(2), d3 = line.word(3);
    const int coefficient = d1 == QLatin1String("kp") ? 0 : d1 == QLatin1String("ki") ? 1 : -1;
    const int speed = d2 == QLatin1String("quick") ? 0 : d2 == QLatin1String("slow") ? 1 : -1;
    bool ok = false;
    const quint32 value = d3.toUInt(&ok, 10);
    if (coefficient < 0 || speed < 0 || !ok) {
        const QString& bad = coefficient < 0 ? d1 : speed < 0 ? d2 : d3;
        line.log({ QStringLiteral("Wrong tau value "), bad });
        line.reply(QStringLiteral("Wrong tau value!"));
        return;
    }
    line.frame(sub,
               { coefficient, speed, int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF),
                 int(value >> 24) },
               true);
    line.complete();
}

void cardWord(CardLine& line)
{
    const QString& keyword = line.keyword();
    const QString d1 = line.word(1);
    const Word* entry = findEntry(Words, &Word::keyword, keyword);
    if (!entry) {
        line.unknown();
        return;
    }
    const int sub = entry->sub;
    switch (entry->handler) {
    case Handler::Reset:
        line.frame(sub, { d1 == QLatin1String("all") ? 1 : 0 }, false);
        line.complete();
        return;
    case Handler::Plain:
        line.frame(sub, {}, false);
        line.complete();
        return;
    case Handler::Mode:
        generatorMode(line, sub);
        return;
    case Handler::Priorities:
        priorityCommand(line, CodeSetPriT, QStringLiteral("priT"));
        return;
    case Handler::Synthesizer:
        synthesizer(line, sub);
        return;
    case Handler::TauT:
        tauT(line, sub);
        return;
    case Handler::Tau:
        tau(line, sub);
        return;
    case Handler::OnElseOff:
        line.frame(sub, { onElseOff(d1) }, false);
        line.complete();
        return;
    case Handler::UssType: {
        const int type = pickChoice(d1, choices(UssTypes), Qt::CaseSensitive, Pick::First);
        if (type < 0) {
            line.closing();
            return;
        }
        line.frame(sub, { type }, false);
        line.complete();
        return;
    }
    case Handler::Defaults:
        if (line.level() < 2) {
            line.notAllowed(keyword);
            return;
        }
        line.frame(sub, { 0, 0 }, true);
        line.closing();
        return;
    case Handler::OnOff: {
        const int on = onOffValue(d1);
        if (on < 0) {
            line.closing();
            return;
        }
        line.frame(sub, { on }, false);
        line.complete();
        return;
    }
    case Handler::GnssSlot: {
        bool ok = false;
        const int gnssSlot = d1.toUShort(&ok, 10);
        if (!ok || (gnssSlot != 4 && gnssSlot != 5)) {
            line.closing();
            return;
        }
        line.frame(sub, { gnssSlot }, false);
        line.complete();
        return;
    }
    }
}

} // namespace

void generatorCardSet(const SetLine& setLine, const Context& context, int slot, Outcome& out)
{
    CardLine line(setLine, context, slot, out);
    line.begin();
    cardWord(line);
    line.end();
}

} // namespace setcmd
