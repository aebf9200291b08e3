// The set command on input cards (slots 0 to 3): a keyword with channel
// digits sets one input (signal type, threshold, SSM, wait-to-restore time,
// measurement mode, E1 sensibilities); without them it resets the card or
// restores its defaults.

#include "setcardbranches.h"
#include "setcardline.h"

namespace setcmd {

namespace {

// An input card has these inputs.
constexpr int FirstInput = 1;
constexpr int LastInput = 4;

// Every channel keyword is a piece of this list; a keyword that is not is no
// input-card word at all.
const char* const ChannelWordList = "mode, typ, STS, ssm, ssmThr, wtRT, meaM, ssmB, sbATE, sbECRC, sbEMC, sbECS, "
                                    "sbEHDB, reswtRT, Elsb, resdefault";

// The wait-to-restore time goes to the card in units of 5; its largest
// value fits one byte.
constexpr int WaitUnit = 5;
constexpr int MaxWait = 255 * WaitUnit + WaitUnit - 1;

const Choice ThresholdCodes[] = { { "NONE", 0 }, { "LOW", 2 }, { "HIGH", 1 }, { "IGNORE", 3 } };
const Choice TypeCodes[] = { { "OFF", 0 }, { "1Mhz", 1 }, { "2048Khz", 2 }, { "5Mhz", 3 },
                             { "10Mhz", 4 }, { "E1", 5 }, { "AUTO", 6 } };
const Choice SsmBitCodes[] = { { "sa4", 0 }, { "sa5", 1 }, { "sa6", 2 }, { "sa7", 3 }, { "sa8", 4 } };
const Choice SsmCodes[] = { { "NONE", 0 }, { "PRC", 2 }, { "SSU_T", 4 }, { "SSU_L", 8 }, { "SEC", 11 }, { "DNU", 15 } };

// How a channel keyword reads data word 1.
enum class Value {
    OnOff, // contains "ON" 1, else "OFF" 0 (case-sensitive); neither: the closing reply alone
    Wait, // a number 0 to MaxWait, sent as its fifth
    Code, // a code from `codes`, ignoring case
    None, // nothing read: the byte is 0
    E1, // code 106 with the keyword and the word
    Elsb, // code 107 with the word
};

struct ChannelWord {
    const char* keyword;
    Value value;
    int sub; // the frame's sub-register
    Choices codes;
    Pick pick;
    const char* name; // in "Wrong <name> value!"
    bool logged; // the frame's debug line is written without the trace flag
};

// Compared for equality in this order.
const ChannelWord ChannelWords[] = {
    { "meaM", Value::OnOff, 0x01, {}, Pick::First, nullptr, false },
    { "wtRT", Value::Wait, 0x02, {}, Pick::First, "wtRT", true },
    { "STS", Value::Code, 0x03, choices(ThresholdCodes), Pick::Last, "STS", false },
    { "typ", Value::Code, 0x04, choices(TypeCodes), Pick::First, "typ", false },
    { "ssmB", Value::Code, 0x05, choices(SsmBitCodes), Pick::Last, "ssmBit", true },
    { "ssm", Value::Code, 0x07, choices(SsmCodes), Pick::Last, "SSM", true },
    { "sbATE", Value::E1, 0, {}, Pick::First, nullptr, false },
    { "sbECRC", Value::E1, 0, {}, Pick::First, nullptr, false },
    { "sbEMC", Value::E1, 0, {}, Pick::First, nullptr, false },
    { "sbECS", Value::E1, 0, {}, Pick::First, nullptr, false },
    { "sbEHDB", Value::E1, 0, {}, Pick::First, nullptr, false },
    { "Elsb", Value::Elsb, 0, {}, Pick::First, nullptr, false },
    { "reswtRT", Value::None, 0x09, {}, Pick::First, nullptr, false },
};

constexpr int SubReset = 0x00;
constexpr int SubDefaults = 0x0D;
constexpr int CodeSetE1 = 106;
constexpr int CodeSetAllE1 = 107;

void channelWord(CardLine& line)
{
    const QString& keyword = line.keyword();
    if (!QString::fromLatin1(ChannelWordList).contains(keyword)) {
        line.log({ QStringLiteral("Wrong param "), keyword });
        line.trace({ QStringLiteral("parseSetCmd CardInput !channel.isEmpty Wrong param, return 2") });
        line.unknown();
        line.setResult(2);
        return;
    }
    const ChannelWord* entry = findEntry(ChannelWords, &ChannelWord::keyword, keyword);
    if (!entry) {
        line.unknown();
        return;
    }

    const QString d1 = line.word(1);
    int value = 0;
    switch (entry->value) {
    case Value::OnOff:
        value = onOffValue(d1);
        if (value < 0) {
            line.closing();
            return;
        }
        break;
    case Value::Wait: {
        bool ok = false;
        const int wait = d1.toInt(&ok, 10);
        if (!ok || wait < 0 || wait > MaxWait) {
            line.log({ QStringLiteral("Wrong wtRT value: "), d1 });
            line.reply(QStringLiteral("Wrong wtRT value!"));
            return;
        }
        line.log({ QStringLiteral("ival "), QString::number(wait) });
        value = wait / WaitUnit;
        break;
    }
    case Value::Code:
        value = pickChoice(d1, entry->codes, Qt::CaseInsensitive, entry->pick);
        if (value < 0) {
            const QString name = QLatin1String(entry->name);
            line.log({ QStringLiteral("Wrong ") + name + QStringLiteral(" value: "), d1 });
            line.reply(QStringLiteral("Wrong ") + name + QStringLiteral(" value!"));
            return;
        }
        break;
    case Value::None:
    case Value::E1:
    case Value::Elsb:
        break;
    }

    const int chan = line.channel();
    if (chan < FirstInput || chan > LastInput) {
        line.log({ QStringLiteral("Wrong channel "), line.channelDigits() });
        line.reply(QStringLiteral("Wrong channel!"));
        return;
    }
    switch (entry->value) {
    case Value::E1:
        line.command(CodeSetE1, chan, { keyword, d1 });
        return;
    case Value::Elsb:
        line.command(CodeSetAllE1, chan, { d1 });
        return;
    default:
        line.frame(entry->sub, { chan, value }, entry->logged);
        line.complete();
        return;
    }
}

void cardWord(CardLine& line)
{
    const QString& keyword = line.keyword();
    if (keyword == QLatin1String("reset")) {
        if (line.level() < 2) {
            line.notAllowed(keyword);
            return;
        }
        line.frame(SubReset, { line.word(1) == QLatin1String("all") ? 1 : 0, 0 }, false);
        line.complete();
        return;
    }
    if (keyword == QLatin1String("resdefault")) {
        if (line.level() < 2) {
            line.notAllowed(keyword);
            return;
        }
        line.frame(SubDefaults, { 0, 0 }, true);
        line.closing();
        return;
    }
    line.unknown();
}

} // namespace

void inputCardSet(const SetLine& setLine, const Context& context, int slot, Outcome& out)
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
