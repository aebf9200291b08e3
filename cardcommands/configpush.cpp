/*
 * Turns stored configuration records into register frames and hands them to `send` one at a time,
 * in a fixed order per kind of card. sendConfig walks the slot plan, takes one record per slot,
 * drops those that do not match the plan and passes the rest to the function for their kind. Those
 * functions test a value with a Checker before building its frame, so a refused value costs that
 * frame and the sequence goes on. Nothing is returned: a refusal shows up only as a trace line.
 * The GNSS sequence also works on the card's network queues through netconf, where the reset, the
 * clears and the writes have to stay in that order.
 */
#include "configpush.h"

#include "cardtypes.h"
#include "frame_builders.h"
#include "gnsscard.h"
#include "netconfqueue.h"

#include <cmath>

namespace configpush {

namespace {

constexpr int InputChannels = 4;
constexpr int Outputs = 20;
constexpr int MaxPriority = 15;
constexpr int MaxOutType = 7; // bits 5-7 of the output's type frame
constexpr int MaxManualChannel = 31; // (channel * 8 + 1) fits a byte
constexpr int MaxElevationMask = 90; // degrees, as the set command takes it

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

// GNSS card registers (command 08h).
constexpr int GnMeasMode = 0x01;
constexpr int GnWait = 0x02; // channel FF: wtBan
constexpr int GnMode = 0x05;
constexpr int GnPower = 0x06;
constexpr int GnPriorities = 0x07;
constexpr int GnElevationMask = 0x08;
constexpr int GnPdopMask = 0x09;
constexpr int GnSNR = 0x0A;
constexpr int GnSNRmask = 0x0B;
constexpr int GnSelSys = 0x0C;
constexpr int GnCableDelay = 0x10;
constexpr int GnAdvSet = 0x12;
constexpr int GnXLatFix = 0x13; // then YLongFix .. limLocPrec up to 18h
constexpr int GnPtpClock = 0x32;
constexpr int GnSpeed = 0x33;
constexpr int GnSyncE = 0x34;
constexpr int GnMtu = 0x35;
constexpr int GnSmaMode = 0x38;
constexpr int GnQlMode = 0x40;
constexpr int GnOffsetTIE = 0x41;
constexpr int GnClkClass = 0x42;
constexpr int GnEnableSSM = 0x43;
constexpr int GnInputs = 3;
constexpr int GnWtBanChannel = 0xFF;

// Writes the error line when `value` lies outside min..max (or is not -1
// where -1 is allowed) and says whether it fits.
class Checker {
public:
    explicit Checker(const TraceSink& trace)
        : mTrace(trace)
    {
    }

    // The limits are inclusive. Taking qint64 lets the qint32 values of the records be compared
    // without narrowing, so an oversized number is refused and not wrapped into range.
    bool fits(const char* key, qint64 value, qint64 min, qint64 max, bool minusOne = false) const
    {
        if ((value >= min && value <= max) || (minusOne && value == -1))
            return true;
        refuse(key, value);
        return false;
    }
    void refuse(const char* key, qint64 value) const
    {
        // Calling an empty std::function throws, so without a sink the value is still refused but
        // no line is written.
        if (mTrace)
            mTrace(QStringLiteral("JSON config error. Wrong ") + QLatin1String(key) + QStringLiteral(" value ")
                   + QString::number(value));
    }
    // One frame byte: 0..255, or -1 sent as FF.
    bool byte(const char* key, qint64 value) const { return fits(key, value, 0, 255, true); }
    // A byte the GNSS card may read signed: -128..255.
    bool signedByte(const char* key, qint64 value) const { return fits(key, value, -128, 255); }
    // A wait time sent in units of 5 s: the quotient must fit; the line
    // names the value of the file.
    bool units(const char* key, qint32 value) const
    {
        // The division truncates toward zero, so the file may name a little more than an exact
        // multiple: 1279 gives 255 and fits, 1280 gives 256 and is refused. At the low end -644
        // gives -128 and fits, while -645 gives -129 and does not.
        const qint32 quotient = value / 5;
        if (quotient >= -128 && quotient <= 255)
            return true;
        refuse(key, value);
        return false;
    }
    // A table of 4-bit priorities: every entry is checked, each bad one named.
    template <std::size_t N>
    bool priorities(const char* key, const std::array<qint32, N>& table) const
    {
        // The call to fits stands on the left of && so that it runs for each entry. With `all`
        // first, short-circuiting would stop the checks at the first bad priority and leave later
        // ones unnamed.
        bool all = true;
        for (const qint32 p : table)
            all = fits(key, p, 0, MaxPriority) && all;
        return all;
    }

private:
    // Held by reference: a Checker must not outlive the sink it was built with. The functions here
    // keep theirs on the stack, built from their own parameter.
    const TraceSink& mTrace;
};

// The output sequence's signal type and holdover frames of outputs 0..19.
void sendOutputSwitches(int slot, const std::array<qint32, 20>& typ, const std::array<qint32, 20>& holdover,
                        const FrameSink& send, const TraceSink& trace)
{
    const Checker check(trace);
    for (int o = 0; o < Outputs; ++o) {
        // Only the type frame of this output is skipped. Its holdover frame still goes out in the
        // second loop.
        if (!check.fits("typ", typ[o], 0, MaxOutType))
            continue;
        // The type sits above the five bits of the output number: type 3 on output 4 gives 100.
        // The largest value, type 7 on output 19, is 243 and still fits a byte, which is why the
        // type has to be checked first.
        const int value = typ[o] * 32 + o;
        if (trace)
            trace(QStringLiteral("Chan %1 data.typ %2, val %3").arg(o).arg(typ[o]).arg(value));
        send(frames::setRegister(slot, OutTyp, { value }));
    }
    // Here bit 5 is the switch and the low bits are the output: output 3 sends 35 for on and 3 for
    // off. Any nonzero holdover value counts as on, so there is nothing to refuse. The separate
    // loop sends the type frames of the whole card before the first holdover frame.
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
        // The lower limit is -1 here, narrower than in Checker::units. A wtRT of -5 gives -1 and
        // is sent, -10 gives -2 and is refused, and -4 truncates to 0.
        if (units >= -1 && units <= 255)
            send(frames::setRegister(slot, InWtRT, { ch, units }));
        else
            check.refuse("wtRT", wtRT);
    }
    // Sends one register for the four channels before the next register starts. Channels count
    // from 1 in the frame but from 0 in the array, hence ch - 1; a refused channel does not hold
    // back the others.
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
        // -1 is not accepted for this word, so the shift below works on a nonnegative number and
        // both parts are bytes. 0x1234 goes out as 34h, then 12h.
        if (check.fits("Elsb", elsb, 0, 0xFFFF))
            send(frames::setRegister(slot, InElsb, { ch, elsb & 0xFF, elsb >> 8 }));
    }
}

void sendClockConfig(int slot, const ClockConfig& cfg, const FrameSink& send, const TraceSink& trace)
{
    const Checker check(trace);
    // Mode 1 carries its channel in the same byte, from bit 3 up: channel 3 gives 25, channel 31
    // gives 249. A refused channel is reported under the key gmode, with the channel number as the
    // value.
    if (cfg.gmode == 1) {
        if (check.fits("gmode", cfg.manualChannel, 0, MaxManualChannel))
            send(frames::setRegister(slot, GenMode, { cfg.manualChannel * 8 + 1 }));
    } else if (check.byte("gmode", cfg.gmode)) {
        send(frames::setRegister(slot, GenMode, { cfg.gmode }));
    }
    // The whole table travels in one frame, so a single bad priority withholds all of it and the
    // card keeps the table it has.
    if (check.priorities("priT", cfg.priT))
        send(frames::priorityTable(slot, cfg.priT));
    send(frames::setRegister(slot, GenEnableSSM, { cfg.enableSSM ? 1 : 0 }));
    if (check.byte("typeUSS", cfg.typeUSS))
        send(frames::setRegister(slot, GenTypeUSS, { cfg.typeUSS }));
}

void sendOutputConfig(int slot, const OutputConfig& cfg, const FrameSink& send, const TraceSink& trace)
{
    const Checker check(trace);
    // Sent under the same rule as the generator's table: one entry outside 0..15 holds back the
    // whole frame, while the output frames below still go.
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

void sendGnssConfig(int slot, const GnssConfig& cfg, const FrameSink& send, const TraceSink& trace,
                    const GnssPartOf& gnssOf)
{
    // Each use below fetches the pointer again inside its own `if` and drops it before the next
    // frame is sent. Keeping one pointer across calls to `send` could leave it stale.
    const auto gnss = [&]() -> GNSSCard* { return gnssOf ? gnssOf(slot) : nullptr; };
    // This has to come before queuePushClears and queuePushWrites below. Run after them, it would
    // drop the entries this same push had just queued.
    if (GNSSCard* part = gnss())
        netconf::startPush(*part);

    const Checker check(trace);
    // As on the generator card, mode 1 packs the channel above bit 2: channel 2 gives 17. Other
    // modes go out as they are, within the wider signed range.
    if (cfg.mode == 1) {
        if (check.fits("mode", cfg.manualChannel, 0, MaxManualChannel))
            send(frames::setRegister(slot, GnMode, { cfg.manualChannel * 8 + 1 }));
    } else if (check.signedByte("mode", cfg.mode)) {
        send(frames::setRegister(slot, GnMode, { cfg.mode }));
    }
    send(frames::setRegister(slot, GnMeasMode, { cfg.measMode ? 1 : 0 }));
    // wtBan and the wtRT values share one register. The first data byte tells them apart: FFh for
    // wtBan, 1 to 3 for an input.
    if (check.units("wtBan", cfg.wtBan))
        send(frames::setRegister(slot, GnWait, { GnWtBanChannel, cfg.wtBan / 5 }));
    for (int ch = 1; ch <= GnInputs; ++ch) {
        if (check.units("wtRT", cfg.wtRT[ch - 1]))
            send(frames::setRegister(slot, GnWait, { ch, cfg.wtRT[ch - 1] / 5 }));
    }
    for (int ch = 1; ch <= GnInputs; ++ch)
        send(frames::setRegister(slot, GnPower, { ch, cfg.power[ch - 1] ? 1 : 0 }));
    // The three values share one frame, so one bad value withholds it. Checker::priorities is not
    // used because it stops at 0..15, while this card's range reaches from -128 to 255; the check
    // again stands left of && so that each bad value is named.
    bool priorities = true;
    for (const qint32 p : cfg.priT)
        priorities = check.signedByte("priT", p) && priorities;
    if (priorities)
        send(frames::setRegister(slot, GnPriorities, { cfg.priT[0], cfg.priT[1], cfg.priT[2] }));
    if (check.signedByte("clkClass", cfg.clkClass[1]))
        send(frames::setRegister(slot, GnClkClass, { cfg.clkClass[1] }));
    if (check.signedByte("SMAmode", cfg.SMAmode))
        send(frames::setRegister(slot, GnSmaMode, { cfg.SMAmode }));
    if (check.signedByte("offsetTIE", cfg.offsetTIE))
        send(frames::setRegister(slot, GnOffsetTIE, { cfg.offsetTIE }));
    send(frames::setRegister(slot, GnEnableSSM, { cfg.enableSSM ? 1 : 0 }));

    // A module value the reader refused (its line is written) has no frame.
    const GnssModuleConfig& m = cfg.module;
    // Scaled as a double and tested before the conversion, because converting NaN, infinity or a
    // number too large for int is undefined. 2.5 gives 25, sent as 19h 00h; a result between -1
    // and 0 truncates to 0.
    const double pdop = m.pdopMask * 10;
    // The empty branch is deliberate in effect: it keeps a refused value from being sent and from
    // reaching the error line below a second time.
    if (m.pdopMaskRefused) {
    } else if (std::isfinite(pdop) && pdop > -1 && pdop < 65536) {
        const int tenths = int(pdop); // toward zero
        send(frames::setRegister(slot, GnPdopMask, { tenths & 0xFF, tenths >> 8 }));
    } else if (trace) {
        trace(QStringLiteral("JSON config error. Wrong pdopMask value ") + QString::number(m.pdopMask));
    }
    if (!m.antennaCableDelayRefused) {
        // The cast to 16 bits gives a negative delay its two's complement form before it is split:
        // -100 becomes FF9Ch and goes out as 9Ch, FFh.
        const int delay = quint16(m.antennaCableDelay);
        send(frames::setRegister(slot, GnCableDelay, { delay & 0xFF, delay >> 8 }));
    }
    if (!m.SNRRefused)
        send(frames::setRegister(slot, GnSNR, { m.SNR }));
    if (!m.SNRmaskRefused)
        send(frames::setRegister(slot, GnSNRmask, { m.SNRmask }));
    // The refused mark is tested first, so that a value already reported by the reader does not
    // get a second line from fits.
    if (!m.elevationMaskRefused && check.fits("elevationMask", m.elevationMask, 0, MaxElevationMask))
        send(frames::setRegister(slot, GnElevationMask, { m.elevationMask }));
    // Entry i of selSys becomes bit i: entries 0 and 2 set give 5. The frame goes out even when no
    // entry is set, with the value 0.
    int systems = 0;
    for (int i = 0; i < 4; ++i)
        systems |= m.selSys[std::size_t(i)] ? 1 << i : 0;
    send(frames::setRegister(slot, GnSelSys, { systems }));

    const GnssAdvancedSet& a = cfg.advSet;
    // The two switches share the third data byte, so both set give 3. They travel with the mode:
    // when AdvSetMode is refused, CoordSys and AltInval are not sent either.
    if (check.signedByte("AdvSetMode", a.AdvSetMode))
        send(frames::setRegister(slot, GnAdvSet, { a.AdvSetMode, 0, (a.CoordSys ? 1 : 0) + (a.AltInval ? 2 : 0), 0 }));
    // The order of this array is the register order, because the index is added to GnXLatFix:
    // XLatFix goes to 13h and limLocPrec, at index 5, to 18h. Moving an entry would write it to
    // another register.
    const qint32 position[6] = { a.XLatFix, a.YLongFix, a.ZAltFix, a.precFP, a.minTAcc, a.limLocPrec };
    for (int i = 0; i < 6; ++i) {
        // Shifting an unsigned copy brings in zeros at the top, so each part is a plain byte. -2
        // goes out as FEh, FFh, FFh, FFh.
        const quint32 v = quint32(position[i]);
        send(frames::setRegister(slot, GnXLatFix + i,
                                 { int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24) }));
    }

    // The network part: every configuration cleared and read back, then
    // per port its frames and the writes of its valid configurations.
    if (GNSSCard* part = gnss())
        netconf::queuePushClears(*part, slot);
    // The clears are queued before this loop, ahead of the writes it adds; the other way round, a
    // clear could wipe a configuration just written. The port number is the first data byte of the
    // frames below.
    for (int p = 0; p < GnssPortCount; ++p) {
        const GnssPortConfig& q = cfg.ports[std::size_t(p)];
        if (check.signedByte("speedSet", q.speedSet))
            send(frames::setRegister(slot, GnSpeed, { p, q.speedSet }));
        // The register holds one byte: an MTU goes out as its low byte.
        send(frames::setRegister(slot, GnMtu, { p, q.mtu & 0xFF }));
        send(frames::setRegister(slot, GnSyncE, { p, q.syncE ? 1 : 0 }));
        send(frames::setRegister(slot, GnQlMode, { p, q.qlMode ? 1 : 0 }));
        if (check.signedByte("ptpClock", q.ptpClock))
            send(frames::setRegister(slot, GnPtpClock, { p, q.ptpClock }));
        if (GNSSCard* part = gnss())
            netconf::queuePushWrites(*part, p, q);
    }
}

void sendConfig(const QVector<bool>& configured, const QVector<int>& configuredTypes,
                const std::function<CommonCardData(int slot)>& recordOf, const FrameSink& send,
                const TraceSink& trace, const GnssPartOf& gnssOf)
{
    bool clockSent = false;
    // Bounded by both limits, so a plan with fewer entries than SlotCount is not read past its
    // end; the slots beyond it count as not configured.
    for (int slot = 0; slot < SlotCount && slot < configured.size(); ++slot) {
        if (!configured.at(slot))
            continue;
        // A copy taken when the pass reaches the slot. The whole sequence for the slot is built
        // from it.
        const CommonCardData record = recordOf(slot);
        switch (record.cardType) {
        case CardInput:
        case CardClock:
        case CardOutput:
        case CardDistrib:
        case CardGNSS:
            break;
        default:
            // Leaving here, before the comparison with the plan, keeps such a slot from producing
            // a mismatch line.
            continue; // not described by the file, or a kind without registers here
        }
        // The type list may be shorter than `configured`; CardUnknown then stands in for the
        // missing entry.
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
            // The frames are addressed with record.slot, while the plan was read with the loop's
            // slot. recordOf therefore has to return a record whose slot field equals the slot
            // asked for.
            sendInputConfig(record.slot, record.input, send, trace);
            break;
        case CardClock:
            if (!clockSent)
                sendClockConfig(record.slot, record.clock, send, trace);
            // Set by the first generator slot that gets this far, even if some of its values were
            // refused. A generator slot stopped by the plan check above does not use up the turn.
            clockSent = true;
            break;
        case CardOutput:
            // A record whose mode is off gets no frames and no trace line.
            if (record.output.mode)
                sendOutputConfig(record.slot, record.output, send, trace);
            break;
        case CardDistrib:
            if (record.distrib.mode)
                sendDistribConfig(record.slot, record.distrib, send, trace);
            break;
        case CardGNSS:
            // There is no test of mode here, unlike for output cards: the GNSS mode is itself a
            // register value, and 0 is a valid one to send.
            sendGnssConfig(record.slot, record.gnss, send, trace, gnssOf);
            break;
        default:
            break;
        }
    }
}

} // namespace configpush
