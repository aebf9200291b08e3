#include "configpush.h"

#include "cardtypes.h"
#include "frame_builders.h"

namespace configpush {

namespace {

constexpr int InputChannels = 4;
constexpr int Outputs = 20;
constexpr int MaxPriority = 15;
constexpr int MaxOutType = 7; // bits 5-7 of the output's type frame
constexpr int MaxManualChannel = 31; // (channel * 8 + 1) fits a byte

// Input card registers (command 08h).
constexpr int InWtRT = 0x02;
constexpr int InSTS = 0x03;
constexpr int InTyp = 0x04;
constexpr int InSsmB = 0x05;
constexpr int InSsm = 0x07;
constexpr int InElsb = 0x08;
// Generator card registers.
constexpr int GenMode = 0x02;
constexpr int GenEnableSSM = 0x06;
constexpr int GenTypeUSS = 0x07;
// Output and distribution card registers.
constexpr int OutTyp = 0x02;
constexpr int OutHoldover = 0x04;
constexpr int OutSsmRAI = 0x07;
constexpr int OutSsm = 0x08;
constexpr int OutEnableBypass = 0x11;
constexpr int OutEnableSSM = 0x12;
constexpr int OutSsmAuto = 0x14;

// Writes the error line when `value` lies outside min..max (or is not -1
// where -1 is allowed) and says whether it fits.
class Checker {
public:
    explicit Checker(const TraceSink& trace)
        : mTrace(trace)
    {
    }

    bool fits(const char* key, qint64 value, qint64 min, qint64 max, bool minusOne = false) const
    {
        if ((value >= min && value <= max) || (minusOne && value == -1))
            return true;
        refuse(key, value);
        return false;
    }
    void refuse(const char* key, qint64 value) const
    {
        if (mTrace)
            mTrace(QStringLiteral("JSON config error. Wrong ") + QLatin1String(key) + QStringLiteral(" value ")
                   + QString::number(value));
    }
    // One frame byte: 0..255, or -1 sent as FF.
    bool byte(const char* key, qint64 value) const { return fits(key, value, 0, 255, true); }
    // A table of 4-bit priorities: every entry is checked, each bad one named.
    template <std::size_t N>
    bool priorities(const char* key, const std::array<qint32, N>& table) const
    {
        bool all = true;
        for (const qint32 p : table)
            all = fits(key, p, 0, MaxPriority) && all;
        return all;
    }

private:
    const TraceSink& mTrace;
};

// The output sequence's signal type and holdover frames of outputs 0..19.
void sendOutputSwitches(int slot, const std::array<qint32, 20>& typ, const std::array<qint32, 20>& holdover,
                        const FrameSink& send, const TraceSink& trace)
{
    const Checker check(trace);
    for (int o = 0; o < Outputs; ++o) {
        if (!check.fits("typ", typ[o], 0, MaxOutType))
            continue;
        const int value = typ[o] * 32 + o;
        if (trace)
            trace(QStringLiteral("Chan %1 data.typ %2, val %3").arg(o).arg(typ[o]).arg(value));
        send(frames::setRegister(slot, OutTyp, { value }));
    }
    for (int o = 0; o < Outputs; ++o)
        send(frames::setRegister(slot, OutHoldover, { holdover[o] != 0 ? o + 32 : o }));
}

} // namespace

void sendInputConfig(int slot, const InputConfig& cfg, const FrameSink& send, const TraceSink& trace)
{
    const Checker check(trace);
    for (int ch = 1; ch <= InputChannels; ++ch) {
        const qint32 wtRT = cfg.wtRT[ch - 1];
        // The register counts units of 5; the quotient is checked, the
        // line names the value of the file.
        const qint32 units = wtRT / 5;
        if (units >= -1 && units <= 255)
            send(frames::setRegister(slot, InWtRT, { ch, units }));
        else
            check.refuse("wtRT", wtRT);
    }
    const auto perChannel = [&](const char* key, int sub, const std::array<qint32, 4>& values) {
        for (int ch = 1; ch <= InputChannels; ++ch) {
            if (check.byte(key, values[ch - 1]))
                send(frames::setRegister(slot, sub, { ch, values[ch - 1] }));
        }
    };
    perChannel("STS", InSTS, cfg.STS);
    perChannel("typ", InTyp, cfg.typ);
    perChannel("ssm", InSsm, cfg.ssm);
    perChannel("ssmB", InSsmB, cfg.ssmB);
    for (int ch = 1; ch <= InputChannels; ++ch) {
        const qint32 elsb = cfg.Elsb[ch - 1];
        if (check.fits("Elsb", elsb, 0, 0xFFFF))
            send(frames::setRegister(slot, InElsb, { ch, elsb & 0xFF, elsb >> 8 }));
    }
}

void sendClockConfig(int slot, const ClockConfig& cfg, const FrameSink& send, const TraceSink& trace)
{
    const Checker check(trace);
    if (cfg.gmode == 1) {
        if (check.fits("gmode", cfg.manualChannel, 0, MaxManualChannel))
            send(frames::setRegister(slot, GenMode, { cfg.manualChannel * 8 + 1 }));
    } else if (check.byte("gmode", cfg.gmode)) {
        send(frames::setRegister(slot, GenMode, { cfg.gmode }));
    }
    if (check.priorities("priT", cfg.priT))
        send(frames::priorityTable(slot, cfg.priT));
    send(frames::setRegister(slot, GenEnableSSM, { cfg.enableSSM ? 1 : 0 }));
    if (check.byte("typeUSS", cfg.typeUSS))
        send(frames::setRegister(slot, GenTypeUSS, { cfg.typeUSS }));
}

void sendOutputConfig(int slot, const OutputConfig& cfg, const FrameSink& send, const TraceSink& trace)
{
    const Checker check(trace);
    if (check.priorities("priBypass", cfg.priBypass))
        send(frames::priorityTable(slot, cfg.priBypass));
    sendOutputSwitches(slot, cfg.typ, cfg.enableOutAtHoldover, send, trace);
    if (check.byte("ssm", cfg.ssm))
        send(frames::setRegister(slot, OutSsm, { cfg.ssm }));
    send(frames::setRegister(slot, OutSsmAuto, { cfg.ssmAuto ? 1 : 0 }));
    send(frames::setRegister(slot, OutSsmRAI, { cfg.ssmRAI ? 1 : 0 }));
    send(frames::setRegister(slot, OutEnableSSM, { cfg.enableSSM ? 1 : 0 }));
    send(frames::setRegister(slot, OutEnableBypass, { cfg.enableBypass ? 1 : 0 }));
}

void sendDistribConfig(int slot, const DistribConfig& cfg, const FrameSink& send, const TraceSink& trace)
{
    sendOutputSwitches(slot, cfg.typ, cfg.enableOutAtHoldover, send, trace);
}

void sendConfig(const QVector<bool>& configured, const QVector<int>& configuredTypes,
                const std::function<CommonCardData(int slot)>& recordOf, const FrameSink& send,
                const TraceSink& trace)
{
    bool clockSent = false;
    for (int slot = 0; slot < SlotCount && slot < configured.size(); ++slot) {
        if (!configured.at(slot))
            continue;
        const CommonCardData record = recordOf(slot);
        switch (record.cardType) {
        case CardInput:
        case CardClock:
        case CardOutput:
        case CardDistrib:
            break;
        default:
            continue; // not described by the file, or a kind without registers here
        }
        const int planned = slot < configuredTypes.size() ? configuredTypes.at(slot) : CardUnknown;
        if (record.cardType != planned) {
            // One kind's registers never go to another kind of card.
            if (trace)
                trace(QStringLiteral("sendConfig: slot %1 is configured for card type %2, the file describes "
                                     "card type %3; nothing sent")
                          .arg(slot)
                          .arg(planned)
                          .arg(record.cardType));
            continue;
        }
        switch (record.cardType) {
        case CardInput:
            sendInputConfig(record.slot, record.input, send, trace);
            break;
        case CardClock:
            if (!clockSent)
                sendClockConfig(record.slot, record.clock, send, trace);
            clockSent = true;
            break;
        case CardOutput:
            if (record.output.mode)
                sendOutputConfig(record.slot, record.output, send, trace);
            break;
        case CardDistrib:
            if (record.distrib.mode)
                sendDistribConfig(record.slot, record.distrib, send, trace);
            break;
        default:
            break;
        }
    }
}

} // namespace configpush
