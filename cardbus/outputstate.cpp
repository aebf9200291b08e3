/*
 * Applies a 44h or 45h reply to the card model and works out what it changed by comparing the
 * values held before decoding with those held after. stat1 and stat2 follow the same path: check
 * the slot, copy the old values, decode, update the store, compare, and collect the report's
 * output. A decoder result of 0 ends the call with result 0 and empty output. In stat1 a change of
 * the threshold switch is reported on the management block, the other changes on the card itself.
 */
#include "outputstate.h"

#include "busclock.h"
#include "card.h"
#include "slotsmodel.h"

namespace outputstate {

namespace {

// Event and alarm codes of the output and distribution cards.
constexpr int CodeThresholdsOn = 513; // on the management block
constexpr int CodeRedLed2 = 207;
constexpr int CodeStatusFlag5 = 213;
constexpr int CodeTyp = 211;
constexpr int CodeHoldover = 214;
constexpr int CodeSsmAuto = 215;
constexpr int CodeSsmRAI = 216;
constexpr int CodeBypass = 217;
constexpr int CodeSsm = 218;
constexpr int CodeEnableSSM = 219;
constexpr int CodePriBypass = 220;
// Signals 18 and 19 have fixed bypass priorities and are not compared.
constexpr int ComparedSignals = OutputCard::SignalCount - 2;

// What the reply dispatcher compares before and after a 44h reply.
struct Watch {
    bool enableThrs = false;
    bool redLed2 = false;
    bool statusFlag5 = false;
    bool ssmAuto = false;
    bool ssmRAI = false;
    bool enableBypass = false;
    int ssm = 0;
    bool enableSSM = false;
    QVector<OutChannel> channels;
};

// Called on both sides of parseStat1. The result owns its values, including the channel list, so
// decoding into the card does not alter the earlier copy.
Watch watch(const OutputCard& part)
{
    Watch w;
    w.enableThrs = part.getEnableThrs();
    w.redLed2 = part.isRedLed2();
    w.statusFlag5 = part.getStatusFlag5();
    w.ssmAuto = part.getSsmAuto();
    w.ssmRAI = part.getSsmRAI();
    w.enableBypass = part.getEnableBypass();
    w.ssm = part.getSsm();
    w.enableSSM = part.getEnableSSM();
    w.channels = part.getOutChannels();
    return w;
}

// Flags are converted to int on the way in, so a switched-on flag reads "1" and a cleared one "0".
QString number(int value)
{
    return QString::number(value);
}

// Codes 211 and 214 per channel, in channel order.
void reportChannels(ChangeReport& report, const Watch& old, const Watch& now)
{
    // Bounded by both lists, so a channel present on one side only is not reported.
    for (int j = 0; j < now.channels.size() && j < old.channels.size(); ++j) {
        const OutChannel& a = old.channels.at(j);
        const OutChannel& b = now.channels.at(j);
        if (a.typ != b.typ)
            report.event(CodeTyp, j, typEventText(b.typ));
        if (a.enableOutAtHoldover != b.enableOutAtHoldover)
            report.event(CodeHoldover, j, number(b.enableOutAtHoldover));
    }
}

void storeListings(const Shelf& shelf, int slot, const Card& card)
{
    shelf.store.setInventory(slot, card.getInventory());
    shelf.store.setPrm(slot, card.outputPart.getParams(false));
    shelf.store.setPar(slot, card.outputPart.getParams(true));
}

// Called only for a decoder result of 3; other nonzero results are still taken and compared, but
// leave the count and `answered` as they were.
void countReply(Card& card)
{
    card.incReplyCount();
    card.answered = true;
}

// The vector must also reach the management block, because stat1 uses cards[BMSlot] whatever the
// slot; with BMSlot 18 that takes at least 19 entries.
bool holds(const Shelf& shelf, int slot)
{
    return slot >= 0 && slot < shelf.cards.size() && shelf.cards.size() > BMSlot;
}

} // namespace

QString typEventText(int typ)
{
    switch (typ) {
    case 0:
        return QStringLiteral("OFF");
    case 1:
        return QStringLiteral("2048Khz");
    case 2:
        return QStringLiteral("E1");
    default:
        return QString();
    }
}

Result stat1(const Shelf& shelf, int slot, int kind, const QByteArray& frame, bool quietStart)
{
    Result r;
    if (!holds(shelf, slot))
        return r;
    // Shelf is const but holds a reference to the vector, so this changes the worker's own card.
    Card& card = shelf.cards[slot];
    OutputCard& part = card.outputPart;
    const Watch old = watch(part);
    int reportedType = 0;
    const int decoded = part.parseStat1(frame, &reportedType);
    if (decoded == 0)
        return r;
    r.result = 1;

    Card& bm = shelf.cards[BMSlot];
    const bool isOutput = kind == CardOutput;
    // Uses the value just decoded, inverted because a ban is the opposite of an enable. It is
    // passed on with every taken output reply, changed or not.
    if (isOutput)
        bm.bmPart.setBanThrs(!part.getEnableThrs());
    // Zero means the reply gave no type, and the card keeps the one it has.
    if (reportedType != 0)
        card.type = reportedType;
    // An output card's 44h is neither counted nor stored here; stat2 does both when its 45h is
    // taken.
    if (!isOutput) {
        if (decoded == 3)
            countReply(card);
        storeListings(shelf, slot, card);
    }

    const Watch now = watch(part);
    const qint64 t = shelf.clock.secs();
    // Two reports with one time value, so that the block's change and the card's changes are kept
    // apart but dated alike.
    ChangeReport bmReport(bm, shelf.store, shelf.tables, t, shelf.recount, shelf.debug);
    ChangeReport report(card, shelf.store, shelf.tables, t, shelf.recount, shelf.debug);
    if (isOutput) {
        if (old.enableThrs != now.enableThrs) {
            Alarm a = bmReport.record(CodeThresholdsOn, -1, number(now.enableThrs));
            // Slot and kind are set so that the event names the management block, not the card
            // whose reply caused it.
            a.slot = BMSlot;
            a.cardType = CardBM;
            bmReport.event(a);
        }
        // This and the next comparison go through alarm() with the new state, so both the rise and
        // the end are passed on; the others are plain events carrying the new value.
        if (old.redLed2 != now.redLed2)
            report.alarm(now.redLed2, CodeRedLed2);
        if (old.statusFlag5 != now.statusFlag5)
            report.alarm(now.statusFlag5, CodeStatusFlag5);
        if (old.ssmAuto != now.ssmAuto)
            report.event(CodeSsmAuto, -1, number(now.ssmAuto));
        if (old.ssmRAI != now.ssmRAI)
            report.event(CodeSsmRAI, -1, number(now.ssmRAI));
        if (old.enableBypass != now.enableBypass)
            report.event(CodeBypass, -1, number(now.enableBypass));
        if (old.ssm != now.ssm)
            report.event(CodeSsm, -1, number(now.ssm));
        if (old.enableSSM != now.enableSSM)
            report.event(CodeEnableSSM, -1, number(now.enableSSM));
    }
    // Runs for both kinds, whereas the card-wide comparisons above are for output cards only.
    reportChannels(report, old, now);

    // The block's event comes first.
    r.out = bmReport.output(quietStart);
    const ChangeReport::Output own = report.output(quietStart);
    r.out.rows += own.rows;
    r.out.lines += own.lines;
    return r;
}

Result stat2(const Shelf& shelf, int slot, const QByteArray& frame, bool quietStart)
{
    Result r;
    if (!holds(shelf, slot))
        return r;
    Card& card = shelf.cards[slot];
    OutputCard& part = card.outputPart;
    const QVector<OutSignal> old = part.getSignals();
    const int decoded = part.parseStat2(frame);
    if (decoded == 0)
        return r;
    r.result = 1;
    if (decoded == 3)
        countReply(card);
    storeListings(shelf, slot, card);
    // Stored on every taken reply, even when no priority differs from before.
    shelf.store.setPriS(slot, part.getPriBypass());

    const QVector<OutSignal> now = part.getSignals();
    ChangeReport report(card, shelf.store, shelf.tables, shelf.clock.secs(), shelf.recount, shelf.debug);
    for (int j = 0; j < ComparedSignals && j < now.size() && j < old.size(); ++j) {
        if (old.at(j).priBypass != now.at(j).priBypass)
            report.event(CodePriBypass, j, number(now.at(j).priBypass));
    }
    r.out = report.output(quietStart);
    return r;
}

} // namespace outputstate
