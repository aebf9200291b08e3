// The set command on GNSS cards (slots 4 and 5): the receiver settings and
// requests without channel digits; with them, the channel settings, the
// Ethernet port settings, the statistics reset and the numbered network
// configurations of a port. Settings go to the card as parameter frames
// (multi-byte values lowest byte first); the satellite systems, the advanced
// position settings and the network configurations go to the card bus
// worker, which answers the session itself. A value that does not fit its
// bytes is refused, never cut to its low bits.

#include "setcardbranches.h"
#include "setcardline.h"

#include "converters.h"

#include <cmath>
#include <limits>

namespace setcmd {

namespace {

// The wait times go out in units of 5 in one byte.
constexpr int WaitUnit = 5;
constexpr int MaxByte = 0xFF;
// The card's byte for "this applies to the whole receiver" in place of a
// channel.
constexpr int WholeReceiver = 0xFF;

// The mode byte: bit 0 manual, bits 3 to 7 the manual channel.
constexpr int ModeAuto = 0;
constexpr int ModeManual = 1;
constexpr int ChannelShift = 3;
constexpr int MaxManualChannel = MaxByte >> ChannelShift;

// The position dilution mask goes out in tenths in 16 bits.
constexpr double PdopUnit = 10.0;
constexpr double PdopLimit = 6553.6; // the first value whose tenths no longer fit

// The clock classes the card takes.
const int ClockClasses[] = { 6, 7, 140, 150, 160, 248 };

// The restart kinds.
const Choice RestartKinds[] = { { "HOT", 4 }, { "COLD", 5 } };

// Network configurations: 16 per port and kind.
constexpr int ConfigCount = 16;
const char* const ConfigKinds[] = { "NET", "NTP", "PTP" };

constexpr int MinMtu = 64;
constexpr int MaxMtu = 9600;
constexpr int MacGroups = 6;

// Numbered commands for the card bus worker.
constexpr int CodeSelSys = 111;
constexpr int CodeNetConfig = 112;
constexpr int CodeClearNetConfig = 113;
constexpr int CodeAdvSet = 117;

enum class Handler {
    Reset, // 1 for "all"
    OnOff, // an unusable word: the closing reply alone
    ExactOnOff, // "ON" or "OFF" as written, else "Error"
    WaitTime, // whole receiver or one channel
    Tau,
    WaitReset, // whole receiver or one channel
    AdvReset,
    Mode,
    Priorities,
    Byte, // a decimal number in a range
    Pdop,
    Defaults, // Security only
    CableDelay,
    Restart, // Security only
    Int32,
    SmaMode,
    OffsetTie,
    ClockClass,
    Threshold,
    SelSys, // code 111
    AdvSet, // code 117, the entry's `max` is the setting
    ChannelOnOff,
    NetConfig, // code 112
    ClearNetConfig, // code 113
    PortSetting, // by data word 1
    PortStatReset,
};

struct Word {
    const char* keyword;
    Handler handler;
    int sub; // the frame's sub-register
    int max; // Byte: the largest value; AdvSet: the setting
    const char* error; // the value error's text
};

// Without channel digits; compared for equality.
const Word ReceiverWords[] = {
    { "reset", Handler::Reset, 0x00, 0, nullptr },
    { "measMode", Handler::OnOff, 0x01, 0, nullptr },
    { "wtBan", Handler::WaitTime, 0x02, 0, "Wrong wtBan value" },
    { "tau", Handler::Tau, 0x03, 0, "Wrong tau value" },
    { "reswtBan", Handler::WaitReset, 0x04, 0, nullptr },
    { "mode", Handler::Mode, 0x05, 0, nullptr },
    { "priT", Handler::Priorities, 0x07, 0, nullptr },
    { "elevationMask", Handler::Byte, 0x08, 90, "Wrong elevationMask value" },
    { "pdopMask", Handler::Pdop, 0x09, 0, "Wrong pdopMask value" },
    { "SNR", Handler::Byte, 0x0A, MaxByte, "Wrong SNR value" },
    { "SNRmask", Handler::Byte, 0x0B, MaxByte, "Wrong SNRmask value" },
    { "resdefault", Handler::Defaults, 0x0D, 0, nullptr },
    { "antennaCableDelay", Handler::CableDelay, 0x10, 0, nullptr },
    { "resRST", Handler::Restart, 0x11, 0, nullptr },
    { "XLatFix", Handler::Int32, 0x13, 0, nullptr },
    { "YLongFix", Handler::Int32, 0x14, 0, nullptr },
    { "ZAltFix", Handler::Int32, 0x15, 0, nullptr },
    { "precFP", Handler::Int32, 0x16, 0, nullptr },
    { "minTAcc", Handler::Int32, 0x17, 0, nullptr },
    { "limLocPrec", Handler::Int32, 0x18, 0, nullptr },
    { "resAdvSet", Handler::AdvReset, 0x19, 0, nullptr },
    { "SMAmode", Handler::SmaMode, 0x38, 0, nullptr },
    { "offsetTIE", Handler::OffsetTie, 0x41, 0, nullptr },
    { "clkClass", Handler::ClockClass, 0x42, 0, nullptr },
    { "enableSSM", Handler::OnOff, 0x43, 0, nullptr },
    { "antKomEnable", Handler::ExactOnOff, 0x50, 0, nullptr },
    { "NoiseThrBan", Handler::ExactOnOff, 0x51, 0, nullptr },
    { "thrGlonass", Handler::Threshold, 0x52, 0, nullptr },
    { "thrGPS", Handler::Threshold, 0x53, 0, nullptr },
    { "selSys", Handler::SelSys, 0, 0, nullptr },
    { "AdvSetMode", Handler::AdvSet, 0, 0, nullptr },
    { "CoordSys", Handler::AdvSet, 0, 1, nullptr },
    { "AltInval", Handler::AdvSet, 0, 2, nullptr },
};

// With channel digits (a channel, or an Ethernet port); compared for
// equality.
const Word ChannelWords[] = {
    { "wtRT", Handler::WaitTime, 0x02, 0, "Wrong wtRT value" },
    { "reswtRT", Handler::WaitReset, 0x04, 0, nullptr },
    { "power", Handler::ChannelOnOff, 0x06, 0, nullptr },
    { "netconfig", Handler::NetConfig, 0, 0, nullptr },
    { "clearnetconfig", Handler::ClearNetConfig, 0, 0, nullptr },
    { "gnssport", Handler::PortSetting, 0, 0, nullptr },
    { "resetportstat", Handler::PortStatReset, 0x39, 0, nullptr },
};

enum class Port {
    Mac,
    Named, // a word of a converter
    OnOff,
    Mtu,
};

struct PortWord {
    const char* setting;
    Port kind;
    int sub;
    int (*code)(const QString&); // Named
};

const PortWord PortWords[] = {
    { "macAddress", Port::Mac, 0x31, nullptr },
    { "ptpClock", Port::Named, 0x32, stringToPtpClock },
    { "speedSet", Port::Named, 0x33, stringToPortSpeed },
    { "syncE", Port::OnOff, 0x34, nullptr },
    { "mtu", Port::Mtu, 0x35, nullptr },
    { "swap", Port::OnOff, 0x36, nullptr },
    { "loopback", Port::OnOff, 0x37, nullptr },
    { "qlMode", Port::OnOff, 0x40, nullptr },
};

const QString Error = QStringLiteral("Error");

// A value error: its lead text and the word in the debug channel, the text
// with "!" to the session.
void wrongValue(CardLine& line, const char* error, const QString& word, const char* separator = ": ")
{
    line.log({ QLatin1String(error) + QLatin1String(separator), word });
    line.reply(QLatin1String(error) + QLatin1Char('!'));
}

void send(CardLine& line, int sub, std::initializer_list<int> values)
{
    line.frame(sub, values, false);
    line.complete();
}

// The lowest byte of a value and the byte above it.
int low(quint32 value) { return int(value & 0xFF); }
int high(quint32 value) { return int((value >> 8) & 0xFF); }

// A decimal number from `min` to `max`.
bool decimal(const QString& word, qint64 min, qint64 max, qint64& value)
{
    bool ok = false;
    value = word.toLongLong(&ok, 10);
    return ok && value >= min && value <= max;
}

// Wait time: its fifth in one byte, for the whole receiver or one channel.
void waitTime(CardLine& line, const Word& w, int target)
{
    const QString d1 = line.word(1);
    bool ok = false;
    const int value = d1.toInt(&ok, 10);
    line.log({ QStringLiteral("ival "), QString::number(value) });
    if (!ok || value < 0 || value / WaitUnit > MaxByte) {
        wrongValue(line, w.error, d1);
        return;
    }
    send(line, w.sub, { target, value / WaitUnit });
}

// Coefficient kp or ki, speed quick or slow, then the 32-bit value; any
// other word refuses the line.
void tau(CardLine& line, const Word& w)
{
    const QString d1 = line.word(1), d2 = line.word(2), d3 = line.word(3);
    const int coefficient = d1 == QLatin1String("kp") ? 0 : d1 == QLatin1String("ki") ? 1 : -1;
    const int speed = d2 == QLatin1String("quick") ? 0 : d2 == QLatin1String("slow") ? 1 : -1;
    bool ok = false;
    const quint32 value = d3.toUInt(&ok, 10);
    if (coefficient < 0 || speed < 0 || !ok) {
        const QString& bad = coefficient < 0 ? d1 : speed < 0 ? d2 : d3;
        wrongValue(line, w.error, bad, " ");
        return;
    }
    line.frame(w.sub,
               { coefficient, speed, int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF),
                 int(value >> 24) },
               false);
    line.complete();
}

// MANUAL (any case) wins over AUTO.
void receiverMode(CardLine& line, const Word& w)
{
    const QString d1 = line.word(1);
    if (d1.contains(QLatin1String("MANUAL"), Qt::CaseInsensitive)) {
        const QString d2 = line.word(2);
        bool ok = false;
        const int channel = d2.toUShort(&ok, 10);
        if (!ok || channel > MaxManualChannel) {
            wrongValue(line, "Wrong MANUAL channel value", d2);
            return;
        }
        send(line, w.sub, { (channel << ChannelShift) + ModeManual });
        return;
    }
    if (d1.contains(QLatin1String("AUTO"), Qt::CaseInsensitive)) {
        send(line, w.sub, { ModeAuto });
        return;
    }
    wrongValue(line, "Wrong mode value", d1);
}

// Three comma-separated priorities, one byte each.
void priorities(CardLine& line, const Word& w)
{
    const QString d1 = line.word(1);
    const QStringList parts = d1.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        wrongValue(line, "Wrong priT params", d1, " ");
        return;
    }
    int p[3] = {};
    for (int i = 0; i < 3; ++i) {
        qint64 value = 0;
        if (!decimal(parts.at(i), 0, MaxByte, value)) {
            line.log({ QStringLiteral("GNSS Error priT priority val "), parts.at(i) });
            line.reply(QStringLiteral("Wrong priT val!"));
            return;
        }
        p[i] = int(value);
    }
    send(line, w.sub, { p[0], p[1], p[2] });
}

void byteValue(CardLine& line, const Word& w)
{
    const QString d1 = line.word(1);
    qint64 value = 0;
    const bool ok = decimal(d1, 0, w.max, value);
    line.log({ QStringLiteral("ival "), QString::number(value) });
    if (!ok) {
        wrongValue(line, w.error, d1);
        return;
    }
    send(line, w.sub, { int(value) });
}

// A finite real number whose tenths fit 16 bits; "nan" and "inf" are no
// values here.
void pdopMask(CardLine& line, const Word& w)
{
    const QString d1 = line.word(1);
    bool ok = false;
    const double value = d1.toDouble(&ok);
    const bool fits = ok && std::isfinite(value) && value >= 0 && value < PdopLimit
        && std::trunc(value * PdopUnit) <= std::numeric_limits<quint16>::max();
    const int tenths = fits ? int(std::trunc(value * PdopUnit)) : 0;
    line.log({ QStringLiteral("ival "), QString::number(tenths) });
    if (!fits) {
        wrongValue(line, w.error, d1);
        return;
    }
    send(line, w.sub, { low(quint32(tenths)), high(quint32(tenths)) });
}

void cableDelay(CardLine& line, const Word& w)
{
    const QString d1 = line.word(1);
    qint64 value = 0;
    const bool ok = decimal(d1, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(), value);
    line.log({ QStringLiteral("ival "), QString::number(value) });
    if (!ok) {
        line.log({ QStringLiteral("Wrong antennaCableDelay value: "), d1 });
        line.reply(QStringLiteral("Wrong antennaCableDelay!"));
        return;
    }
    const quint32 bits = quint16(qint16(value));
    send(line, w.sub, { low(bits), high(bits) });
}

void int32Value(CardLine& line, const Word& w)
{
    qint64 value = 0;
    if (!decimal(line.word(1), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), value)) {
        line.reply(QStringLiteral("Wrong value!"));
        return;
    }
    const quint32 bits = quint32(qint32(value));
    send(line, w.sub, { low(bits), high(bits), low(bits >> 16), high(bits >> 16) });
}

void clockClass(CardLine& line, const Word& w)
{
    bool ok = false;
    const int value = line.word(1).toInt(&ok, 10);
    if (!ok) {
        line.closing();
        return;
    }
    for (const int accepted : ClockClasses) {
        if (value == accepted) {
            send(line, w.sub, { value });
            return;
        }
    }
    line.reply(Error);
}

// The satellite systems: the words present, one to four.
void selSys(CardLine& line)
{
    QStringList systems;
    for (int n = 1; n <= 4 && !line.word(n).isEmpty(); ++n)
        systems << line.word(n);
    if (systems.isEmpty()) {
        line.log({ QStringLiteral("GNSS Error selSys wrong parameters "), line.word(1) });
        line.reply(QStringLiteral("Wrong selSys parameters!"));
        return;
    }
    line.command(CodeSelSys, 0, systems);
}

// The kind's digit, -1 for another word.
int configKind(const QString& word)
{
    for (int k = 0; k < int(sizeof ConfigKinds / sizeof ConfigKinds[0]); ++k) {
        if (word == QLatin1String(ConfigKinds[k]))
            return k;
    }
    return -1;
}

// A configuration number 0 to 15 written as a decimal number; the card bus
// worker reads it again from the text.
bool configNumber(CardLine& line)
{
    const QString d1 = line.word(1);
    qint64 number = 0;
    if (decimal(d1, 0, ConfigCount - 1, number))
        return true;
    line.log({ QStringLiteral("Wrong config number "), d1 });
    line.reply(QStringLiteral("Wrong config number!"));
    return false;
}

void netConfig(CardLine& line, int port)
{
    if (!configNumber(line))
        return;
    const int kind = configKind(line.word(2));
    if (kind < 0) {
        line.closing();
        return;
    }
    line.command(CodeNetConfig, port, { line.word(1), QString::number(kind), line.word(3) });
    line.closing();
}

void clearNetConfig(CardLine& line, int port)
{
    if (!configNumber(line))
        return;
    const int kind = configKind(line.word(2));
    if (kind < 0) {
        line.reply(Error);
        return;
    }
    line.command(CodeClearNetConfig, port, { line.word(1), QString::number(kind) });
    line.closing();
}

// The six octets from the last group to the first, each a hexadecimal byte.
void macAddress(CardLine& line, int sub, int port)
{
    if (line.level() < 2) {
        line.notAllowed(QStringLiteral("gnssport  macAddress"));
        return;
    }
    const QStringList groups = line.word(2).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (groups.size() != MacGroups) {
        line.closing();
        return;
    }
    int octet[MacGroups] = {};
    for (int i = 0; i < MacGroups; ++i) {
        bool ok = false;
        const uint value = groups.at(MacGroups - 1 - i).toUInt(&ok, 16);
        if (!ok || value > uint(MaxByte)) {
            line.reply(Error);
            return;
        }
        octet[i] = int(value);
    }
    send(line, sub, { port, octet[0], octet[1], octet[2], octet[3], octet[4], octet[5] });
}

void portSetting(CardLine& line, int port)
{
    const QString d1 = line.word(1), d2 = line.word(2);
    const PortWord* entry = findEntry(PortWords, &PortWord::setting, d1);
    if (!entry) {
        line.closing();
        return;
    }
    int value = -1;
    switch (entry->kind) {
    case Port::Mac:
        macAddress(line, entry->sub, port);
        return;
    case Port::Named:
        value = entry->code(d2);
        break;
    case Port::OnOff:
        value = onOffValue(d2);
        break;
    case Port::Mtu: {
        // The card takes the size's low byte only.
        qint64 mtu = 0;
        if (decimal(d2, MinMtu, MaxMtu, mtu))
            value = int(mtu & 0xFF);
        break;
    }
    }
    if (value < 0) {
        line.closing();
        return;
    }
    send(line, entry->sub, { port, value });
}

void cardWord(CardLine& line)
{
    const QString& keyword = line.keyword();
    const Word* w = line.hasChannel() ? findEntry(ChannelWords, &Word::keyword, keyword)
                                      : findEntry(ReceiverWords, &Word::keyword, keyword);
    if (!w) {
        line.closing();
        return;
    }
    const QString d1 = line.word(1);
    // A channel or an Ethernet port: the digits' low byte, unchecked.
    const int channel = line.channel() & 0xFF;
    switch (w->handler) {
    case Handler::Reset:
        send(line, w->sub, { d1 == QLatin1String("all") ? 1 : 0 });
        return;
    case Handler::OnOff: {
        const int on = onOffValue(d1);
        if (on < 0) {
            line.closing();
            return;
        }
        send(line, w->sub, { on });
        return;
    }
    case Handler::ExactOnOff:
        if (d1 != QLatin1String("ON") && d1 != QLatin1String("OFF")) {
            line.reply(Error);
            return;
        }
        send(line, w->sub, { d1 == QLatin1String("ON") ? 1 : 0 });
        return;
    case Handler::WaitTime:
        waitTime(line, *w, line.hasChannel() ? channel : WholeReceiver);
        return;
    case Handler::Tau:
        tau(line, *w);
        return;
    case Handler::WaitReset:
        send(line, w->sub, { line.hasChannel() ? channel : WholeReceiver, 0 });
        return;
    case Handler::AdvReset:
        send(line, w->sub, { 0, 0, 0, 0 });
        return;
    case Handler::Mode:
        receiverMode(line, *w);
        return;
    case Handler::Priorities:
        priorities(line, *w);
        return;
    case Handler::Byte:
        byteValue(line, *w);
        return;
    case Handler::Pdop:
        pdopMask(line, *w);
        return;
    case Handler::Defaults:
        if (line.level() < 2) {
            line.notAllowed(keyword);
            return;
        }
        send(line, w->sub, { 0, 0 });
        return;
    case Handler::CableDelay:
        cableDelay(line, *w);
        return;
    case Handler::Restart: {
        if (line.level() < 2) {
            line.notAllowed(QStringLiteral("resdefault"));
            return;
        }
        const int kind = pickChoice(d1, choices(RestartKinds), Qt::CaseInsensitive, Pick::First);
        if (kind < 0) {
            line.closing();
            return;
        }
        send(line, w->sub, { kind });
        return;
    }
    case Handler::Int32:
        int32Value(line, *w);
        return;
    case Handler::SmaMode: {
        const int mode = stringToSmaMode(d1);
        if (mode < 0) {
            line.closing();
            return;
        }
        send(line, w->sub, { mode });
        return;
    }
    case Handler::OffsetTie: {
        bool ok = false;
        const int value = d1.toUShort(&ok, 10);
        if (!ok || value > MaxByte) {
            line.closing();
            return;
        }
        send(line, w->sub, { value });
        return;
    }
    case Handler::ClockClass:
        clockClass(line, *w);
        return;
    case Handler::Threshold: {
        bool ok = false;
        const int value = d1.toUShort(&ok, 10);
        if (!ok || value > MaxByte) {
            line.reply(Error);
            return;
        }
        send(line, w->sub, { value });
        return;
    }
    case Handler::SelSys:
        selSys(line);
        return;
    case Handler::AdvSet:
        line.command(CodeAdvSet, w->max, d1.isEmpty() ? QStringList() : QStringList { d1 });
        return;
    case Handler::ChannelOnOff: {
        const int on = onOffValue(d1);
        if (on < 0) {
            line.closing();
            return;
        }
        send(line, w->sub, { channel, on });
        return;
    }
    case Handler::NetConfig:
        netConfig(line, channel);
        return;
    case Handler::ClearNetConfig:
        clearNetConfig(line, channel);
        return;
    case Handler::PortSetting:
        portSetting(line, channel);
        return;
    case Handler::PortStatReset:
        send(line, w->sub, { channel });
        return;
    }
}

} // namespace

void gnssCardSet(const SetLine& setLine, const Context& context, int slot, Outcome& out)
{
    CardLine line(setLine, context, slot, out);
    line.begin();
    cardWord(line);
    line.end();
}

} // namespace setcmd
