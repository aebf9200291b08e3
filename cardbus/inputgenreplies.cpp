/*
 * Takes state replies by one pattern: copy the old values, decode, compare, and return the
 * report's output. The copies come first because the decoder writes into the card part itself. The
 * two Stat2 functions also count a completed status cycle and write the slot's listings to the
 * store before comparing. A refused frame returns result 0 at once, with no listing stored and no
 * reply counted.
 */
#include "inputgenreplies.h"

#include "card.h"
#include "slotsmodel.h"
#include "ssmquality.h"

namespace inputgen {

namespace {

// Input events and alarms.
constexpr int CodeSignalPresent = 105;
constexpr int CodeYellowAlarm = 106;
constexpr int CodeSsm = 107;
constexpr int CodeType = 108;
constexpr int CodeWaitToRestore = 113;
constexpr int CodeMeasMode = 114;
constexpr int CodeSbATE = 115;
constexpr int CodeSbECRC = 116;
constexpr int CodeSbEMC = 117;
constexpr int CodeSbECS = 118;
constexpr int CodeSbEHDB = 119;
constexpr int CodeElsb = 120;
constexpr int CodeSsmBit = 121;
// Generator events.
constexpr int CodeMode = 411;
constexpr int CodePriority = 413;
constexpr int CodeEnableSsm = 414;

constexpr quint16 SignalLostBit = 0x0002;
constexpr int CycleComplete = 3;

bool signalLost(const InputChannel& ch)
{
    // Only bit 1 is tested: sti 0x0003 means lost, 0x0001 does not.
    return (ch.sti & SignalLostBit) != 0;
}

QString flagText(bool value)
{
    return QString::number(value ? 1 : 0);
}

Outcome finish(const ChangeReport& report, const Target& t)
{
    // Reached only after the decoder took the frame, hence the fixed 1. The output is taken here,
    // so every record must be in the report before this call.
    return { 1, report.output(t.quietStart) };
}

// A status cycle completed: the card counts as answering.
void countReply(Card& card, int result)
{
    // Other non-zero results are taken too, but do not count as a reply.
    if (result == CycleComplete) {
        card.incReplyCount();
        card.answered = true;
    }
}

} // namespace

Outcome inputStat1(const Target& t, const QByteArray& frame)
{
    InputCard& part = t.card.inputPart;
    const QVector<InputChannel> before = part.getChannels();
    if (part.parseStat1(frame) == 0)
        return {};
    const QVector<InputChannel> after = part.getChannels();
    ChangeReport report(t.card, t.store, t.tables, t.clock.secs(), t.recount, t.debug);

    // A channel that only one of the two lists has is not compared.
    for (int i = 0; i < after.size() && i < before.size(); ++i) {
        const InputChannel& o = before.at(i);
        const InputChannel& n = after.at(i);
        // Reports the step from no usable signal to a usable one. A channel going from InputOff to
        // another type with the lost bit clear gives both 105 and 108; one that goes from lost to
        // off gives no 105.
        if ((signalLost(o) || o.typ == InputOff) && !signalLost(n) && n.typ != InputOff)
            report.event(CodeSignalPresent, i, InputCard::typeName(n.typ));
        if (o.ssm != n.ssm)
            report.event(CodeSsm, i, ssmQualityToString(n.ssm));
        if (o.typ != n.typ)
            report.event(CodeType, i, InputCard::typeName(n.typ));
        // The new flag is passed on, so the same call reports the alarm's begin and its end.
        if (o.yellowAlarm != n.yellowAlarm)
            report.alarm(n.yellowAlarm, CodeYellowAlarm, i);
        if (o.meaM != n.meaM)
            report.event(CodeMeasMode, i, flagText(n.meaM));
    }
    return finish(report, t);
}

Outcome inputStat2(const Target& t, const QByteArray& frame)
{
    InputCard& part = t.card.inputPart;
    const QVector<InputChannel> before = part.getChannels();
    const int r = part.parseStat2(frame);
    if (r == 0)
        return {};
    countReply(t.card, r);
    const int slot = t.card.getSlot();
    // The listings are stored for every accepted reply, even when the comparison below finds no
    // difference.
    t.store.setInventory(slot, t.card.getInventory());
    t.store.setPrm(slot, part.getParams(false));
    t.store.setPar(slot, part.getParams(true));

    const QVector<InputChannel> after = part.getChannels();
    ChangeReport report(t.card, t.store, t.tables, t.clock.secs(), t.recount, t.debug);
    for (int i = 0; i < after.size() && i < before.size(); ++i) {
        const InputChannel& o = before.at(i);
        const InputChannel& n = after.at(i);
        // Captures the report and the loop's channel by reference. For example, wtRT going from 5
        // to 10 on channel 2 gives event 113 with channel 2 and text "10".
        const auto compare = [&](int code, int oldValue, int newValue) {
            if (oldValue != newValue)
                report.event(code, i, QString::number(newValue));
        };
        compare(CodeWaitToRestore, o.wtRT, n.wtRT);
        compare(CodeSbATE, o.sbATE, n.sbATE);
        compare(CodeSbECRC, o.sbECRC, n.sbECRC);
        compare(CodeSbEMC, o.sbEMC, n.sbEMC);
        compare(CodeSbECS, o.sbECS, n.sbECS);
        compare(CodeSbEHDB, o.sbEHDB, n.sbEHDB);
        compare(CodeElsb, o.Elsb, n.Elsb);
        compare(CodeSsmBit, o.ssmB, n.ssmB);
    }
    return finish(report, t);
}

Outcome generatorStat1(const Target& t, const QByteArray& frame)
{
    // Nothing is compared or stored: the listings follow the 45h parts.
    Outcome out;
    // Any non-zero decoder result becomes 1, and a completed cycle is not counted as a reply here.
    out.result = t.card.generatorPart.parseStat1(frame) == 0 ? 0 : 1;
    return out;
}

Outcome generatorStat2(const Target& t, const QByteArray& frame)
{
    GeneratorCard& part = t.card.generatorPart;
    const int oldMode = part.getGmode();
    const bool oldSsm = part.getEnableSSM();
    const QVector<GenChannel> oldChannels = part.getChannels();
    const bool oldCombiner = part.getEnableCombiner();
    const int r = part.parseStat2(frame);
    if (r == 0)
        return {};
    countReply(t.card, r);
    const int slot = t.card.getSlot();
    t.store.setInventory(slot, t.card.getInventory());
    t.store.setPrm(slot, part.getParams(false));
    t.store.setPar(slot, part.getParams(true));
    t.store.setPriT(slot, part.getPriT());

    // Read once, so the change records and the combiner's alarms ended below carry the same time.
    const qint64 now = t.clock.secs();
    ChangeReport report(t.card, t.store, t.tables, now, t.recount, t.debug);
    // Compared on the mode alone; the manual channel only goes into the text.
    if (part.getGmode() != oldMode)
        report.event(CodeMode, -1, GeneratorCard::modeText(part.getGmode(), part.getManualChannel()));
    if (part.getEnableSSM() != oldSsm)
        report.event(CodeEnableSsm, -1, flagText(part.getEnableSSM()));
    const QVector<GenChannel> newChannels = part.getChannels();
    for (int j = 0; j < newChannels.size() && j < oldChannels.size(); ++j) {
        if (newChannels.at(j).priT != oldChannels.at(j).priT)
            report.event(CodePriority, j, QString::number(newChannels.at(j).priT));
    }
    // Only the step from enabled to disabled ends the alarms. The old value was read before
    // decoding; afterwards the part holds just the new one.
    if (oldCombiner && !part.getEnableCombiner()) {
        // The combiner's alarms end with it, each with its row; no line.
        QList<QVariantList> rows;
        t.card.removeCombinerAlarms(rows, t.tables, now);
        // The rows of the removed alarms join the report before finish takes its output.
        report.alarmsRemoved(rows);
    }
    return finish(report, t);
}

} // namespace inputgen
