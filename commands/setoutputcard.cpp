// The set command on output cards (slots 10 and 11) and distribution cards
// (slots 12 to 17), which take the same words: without channel digits the
// words act on the whole card (redundancy mode and switch-over, outputs at
// holdover, SSM settings, thresholds, bypass and its priorities, reset and
// defaults); with channel digits only the signal type of one output.

#include "setcardbranches.h"
#include "setcardline.h"

#include <QDateTime>

namespace setcmd {

namespace {

// An output card has these outputs, numbered 1 to 20 in the channel digits
// and 0 to 19 in the words of the enable command.
constexpr int Outputs = 20;
// The enable command's byte: the output, this bit when enabled.
constexpr int EnabledBit = 32;
// The type command's byte: the type in bits 5 to 7, the output in 0 to 4.
constexpr int TypeShift = 5;

const Choice TypeCodes[] = { { "OFF", 0 }, { "2048Khz", 1 }, { "E1", 2 } };

enum class Handler {
    Reset, // byte: 1 for "all"
    Passive, // only for a word containing "Passive"
    Priorities, // code 101
    Plain, // no value byte
    EnableOut, // output and enable value
    OnElseOff, // 1 for a word containing "ON", then 00
    SsmMode, // code 102
    Thresholds, // exactly "ON" or "OFF"
    AllThresholds, // code 104
    Defaults, // Security only; the closing reply alone
};

struct Word {
    WordTest test;
    const char* keyword;
    Handler handler;
    int sub; // the frame's sub-register
    bool logged; // the frame's debug line is written without the trace flag
};

// Tested in this order; the first keyword that passes decides.
const Word Words[] = {
    { WordTest::Equal, "reset", Handler::Reset, 0x00, false },
    { WordTest::Equal, "mode", Handler::Passive, 0x01, false },
    { WordTest::Equal, "priBypass", Handler::Priorities, 0, false },
    { WordTest::Equal, "swAct", Handler::Plain, 0x03, false },
    { WordTest::Contains, "enableOut", Handler::EnableOut, 0x04, true },
    { WordTest::Equal, "ssmRAI", Handler::OnElseOff, 0x07, true },
    { WordTest::Equal, "ssm", Handler::SsmMode, 0, false },
    { WordTest::Equal, "enableThrs", Handler::Thresholds, 0x0B, false },
    { WordTest::BeginsWith, "all", Handler::AllThresholds, 0, false },
    { WordTest::Equal, "resdefault", Handler::Defaults, 0x0D, true },
    { WordTest::Equal, "enableBypass", Handler::OnElseOff, 0x11, true },
    { WordTest::Equal, "enableSSM", Handler::OnElseOff, 0x12, true },
    { WordTest::Equal, "ssmAuto", Handler::OnElseOff, 0x14, true },
};

constexpr int SubType = 0x02;
constexpr int CodeSetPriS = 101;
constexpr int CodeSetSsmMode = 102;
constexpr int CodeSetAllThrs = 104;

void enableOut(CardLine& line, const Word& w)
{
    const QString d1 = line.word(1);
    bool ok = false;
    const int output = d1.toInt(&ok, 10);
    if (!ok || output < 0 || output >= Outputs) {
        line.trace({ QStringLiteral("parseSetCmd enableOutAtHoldover Wrong out number, return 2 "), d1 });
        line.refuse(QStringLiteral("Wrong out number!"));
        return;
    }
    const int enable = line.word(2).toInt(&ok, 10);
    if (!ok || enable < 0) {
        line.trace({ QStringLiteral("parseSetCmd enableOutAtHoldover Wrong enable number, return 2 "), d1 });
        line.refuse(QStringLiteral("Wrong enable number!"));
        return;
    }
    line.frame(w.sub, { output + (enable != 0 ? EnabledBit : 0), 0 }, w.logged);
    line.complete();
}

void cardWord(CardLine& line)
{
    const QString& keyword = line.keyword();
    const QString d1 = line.word(1);
    const Word* entry = nullptr;
    for (const Word& w : Words) {
        if (keywordPasses(w.test, w.keyword, keyword)) {
            entry = &w;
            break;
        }
    }
    if (!entry) {
        line.unknown();
        return;
    }
    const Word& w = *entry;
    switch (w.handler) {
    case Handler::Reset:
        line.frame(w.sub, { d1 == QLatin1String("all") ? 1 : 0 }, w.logged);
        line.complete();
        return;
    case Handler::Passive:
        if (!d1.contains(QLatin1String("Passive"), Qt::CaseInsensitive)) {
            line.closing();
            return;
        }
        line.frame(w.sub, {}, w.logged);
        line.complete();
        return;
    case Handler::Priorities:
        priorityCommand(line, CodeSetPriS, QStringLiteral("priS"));
        return;
    case Handler::Plain:
        line.frame(w.sub, {}, w.logged);
        line.complete();
        return;
    case Handler::EnableOut:
        enableOut(line, w);
        return;
    case Handler::OnElseOff:
        line.frame(w.sub, { onElseOff(d1), 0 }, w.logged);
        line.complete();
        return;
    case Handler::SsmMode:
        line.command(CodeSetSsmMode, 0, { d1 });
        return;
    case Handler::Thresholds:
        if (d1 != QLatin1String("ON") && d1 != QLatin1String("OFF")) {
            line.log({ QStringLiteral("Wrong set banThrs param "), d1 });
            line.reply(QStringLiteral("Wrong set banThrs param!"));
            return;
        }
        line.frame(w.sub, { d1 == QLatin1String("ON") ? 1 : 0 }, w.logged);
        line.complete();
        return;
    case Handler::AllThresholds:
        line.command(CodeSetAllThrs, 0, { d1 });
        return;
    case Handler::Defaults:
        if (line.level() < 2) {
            line.notAllowed(keyword);
            return;
        }
        line.frame(w.sub, { 0, 0 }, w.logged);
        line.closing();
        return;
    }
}

// "typ" with the output in the channel digits: the type word first, then
// the output.
void channelWord(CardLine& line)
{
    if (line.keyword() != QLatin1String("typ")) {
        line.unknown();
        return;
    }
    const QString d1 = line.word(1);
    const int type = pickChoice(d1, choices(TypeCodes), Qt::CaseInsensitive, Pick::First);
    if (type < 0) {
        line.log({ QStringLiteral("Wrong typ value: "), d1 });
        line.reply(QStringLiteral("Wrong typ value!"));
        return;
    }
    const int output = line.channel();
    if (output < 1 || output > Outputs) {
        line.log({ QStringLiteral("Wrong channel "), line.channelDigits() });
        line.reply(QStringLiteral("Wrong channel!"));
        return;
    }
    line.frame(SubType, { (type << TypeShift) + output - 1 }, false, "tcp uartCmd ");
    line.log({ QStringLiteral("TCP typ cmd "),
               QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) });
    line.complete();
}

} // namespace

void outputCardSet(const SetLine& setLine, const Context& context, int slot, Outcome& out)
{
    CardLine line(setLine, context, slot, out);
    line.begin();
    if (line.hasChannel())
        channelWord(line);
    else
        cardWord(line);
    line.end();
}

} // namespace setcmd
