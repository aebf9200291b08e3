/*
 * Checks the words of an operator's write command and turns them into an ordered list of steps
 * plus an answer. write guards the slot, creates one Run for the command and calls the method for
 * its code; that method adds debug lines, frames, event rows and alarm lines to the Run's Outcome
 * and returns it. Threshold records and alarm lists in the Shelf are changed at once, while frames
 * are only queued. makeSetCommand reuses the same word parsers to build a frame without a Shelf,
 * for codes that need no card state.
 */
#include "writecodes.h"

#include "commandcode.h"
#include "configconverters.h"
#include "frame_builders.h"
#include "priorities_thresholds.h"
#include "slotsmodel.h"

#include <limits>

namespace writecodes {

namespace {

const QString CommandComplete = QStringLiteral("Command complete");
const QString Sep = QStringLiteral(", ");

// Event codes the write codes raise on behalf of the operator.
enum : int {
    EventCardsConfig = 510,
    EventTags = 512,
    EventThreshold = 514,
};

// The two priority codes differ only in their texts, their list and entry 17.
struct PriorityCode {
    const char* wrongCount;
    const char* wrongIndex;
    const char* wrongPriority;
    const char* wrongParams;
    const char* wrongParamsAnswer;
    const char* wrongPart;
    const char* wrongValAnswer;
    const char* shortList;
    const char* failedReorder;
    const char* failedAnswer;
    int entry17;
    bool alwaysTraceFrame; // the two-word form writes its frame whatever the trace flag
};

const PriorityCode PriT { "PortProcess: Error cmdSetPriT, lArgs.size != 1 or 2",
                          "Wrong priT index ",
                          "Wrong priT priority ",
                          "Wrong priT params ",
                          "Wrong priT params!",
                          "Generator Error priT priority val ",
                          "Wrong priT val!",
                          "Generator Error priT setNewPrior",
                          "Error priT setNewPrior",
                          "Error priT setNewPrior!",
                          9,
                          true };
const PriorityCode PriS { "PortProcess: Error cmdSetPriS, lArgs.size != 1 or 2",
                          "Wrong priS index ",
                          "Wrong priS priority ",
                          "Wrong priS params ",
                          "Wrong priS params!",
                          "OutputCard Error priS priority val ",
                          "Wrong priS val!",
                          "OutputCard Error priS setNewPrior",
                          "OutputCard Error priS setNewPrior",
                          "Error priS setNewPrior!",
                          8,
                          false };

constexpr int PriorityEntries = 10;

// The SSM names in the order they are looked for.
struct SsmName {
    const char* name;
    int code;
};
// The codes are the values ssmCode returns and frames::ssmMode receives. Order matters for a word
// that holds two names: the earlier entry wins.
const SsmName SsmNames[] = { { "NONE", 0 }, { "PRC", 2 }, { "SSU_T", 4 }, { "SSU_L", 8 }, { "SEC", 11 }, { "DNU", 15 } };

// Where a sensitivity sits in the input's 16-bit word (low byte first).
struct Sensitivity {
    const char* name;
    int shift; // of the 2-bit value
    quint16 onBit; // 0: none
};
// Each value takes two bits and its on bit is the next one up: sbECRC has its value in bits 3 and
// 4 (mask 0x0018) and its on bit in bit 5 (0x0020).
const Sensitivity Sensitivities[] = {
    { "sbATE", 0, 0x0004 }, { "sbECRC", 3, 0x0020 }, { "sbEMC", 6, 0x0100 }, { "sbECS", 9, 0x0800 },
    { "sbEHDB", 12, 0 },
};

// Lives for one command. It keeps references to the shelf and the words, so both must outlive it,
// and everything it produces gathers in `out`, in the order of the calls.
class Run {
public:
    Run(Shelf& shelf, int slot, int chan, const QStringList& args)
        : s(shelf)
        , slot(slot)
        , chan(chan)
        , args(args)
    {
    }

    void log(const QStringList& items) { step(Step::Log).items = items; }
    void trace(const QStringList& items)
    {
        if (s.trace)
            log(items);
    }
    // The debug line goes in ahead of the frame, so the log shows the bytes before they are sent.
    // The bytes are written as spaced capitals, such as "0A FF".
    void frame(const QByteArray& bytes, bool logged)
    {
        if (logged)
            log({ QStringLiteral("uartCmd "), QString::fromLatin1(bytes.toHex(' ').toUpper()) });
        step(Step::Frame).frame = bytes;
    }
    // An empty list adds no step, so callers can pass on whatever a card returned without checking
    // it.
    void rows(const QList<QVariantList>& rows)
    {
        if (!rows.isEmpty())
            step(Step::Rows).rows = rows;
    }
    void alarmLines(const QStringList& lines) { step(Step::AlarmLines).items = lines; }
    // Sets the lines outright, so a second call would replace the first answer. A method with
    // several lines collects them and calls this once.
    void answer(const QStringList& lines)
    {
        out.answer = true;
        out.lines = lines;
    }
    // An event of the operator's, one row and one TRAP line built on the card
    // of `onSlot`.
    void event(int onSlot, int code, int channel, int evSlot, int evKind, const QString& text,
               QList<QVariantList>& rowList, QStringList& lineList)
    {
        // The alarm is a local used to format the texts; it is never added to the card's own list.
        // Row and line go to the caller's lists, because the callers differ in the order of the
        // two steps and in whether they add them at all.
        Alarm a;
        a.start = s.now;
        a.code = code;
        a.channel = channel;
        a.slot = evSlot;
        a.cardType = evKind;
        a.text = text;
        const Card& card = s.cards.at(onSlot);
        const EventLogRow row = card.getEventLogRow(a, s.now, s.now);
        // A card may give no row for the event; the line is added regardless.
        if (!row.isEmpty())
            rowList << row;
        const QString line = card.getAlarmMessage(a, s.tables, false, true);
        lineList << line;
        trace({ QStringLiteral("tcpMsg"), line });
    }

    Outcome priorities(const PriorityCode& code);
    Outcome ssmMode();
    Outcome threshold();
    Outcome allThresholds();
    Outcome cardsConfig();
    Outcome e1();
    Outcome allE1();
    Outcome resetThresholds();
    Outcome resetAlarms();
    Outcome confirmAlarms();
    Outcome tags();

    Shelf& s;
    const int slot;
    const int chan;
    const QStringList& args;
    Outcome out;

private:
    // The reference points into out.steps and is good only until the next step is appended, so
    // callers fill it at once.
    Step& step(Step::Kind kind)
    {
        out.steps.append(Step());
        out.steps.last().kind = kind;
        return out.steps.last();
    }
};

// Maps the operator's entry number to a position in the ten-entry list. Numbers 4 to 12 become 0
// to 8, 13 to 15 become 5 to 7, and 16 becomes 8, so 9 and 13 name the same position. Anything
// else, such as 0 to 3 or 20, passes unchanged and is left for setNewPrior to judge.
int entryIndex(int entry, const PriorityCode& code)
{
    if (entry >= 4 && entry <= 12)
        return entry - 4;
    if (entry >= 13 && entry <= 15)
        return entry - 8;
    if (entry == 16)
        return 8;
    if (entry == 17)
        return code.entry17;
    return entry;
}

// The whole list in one word: the values converted up to the first part that
// is not a priority (returned in `bad`); -1 for a word that is not ten parts.
int priorityList(const QString& word, QVector<int>& values, QString& bad)
{
    const QStringList parts = word.split(QLatin1Char(','));
    // Counting first keeps the two failures apart: "1,2,3" gives -1 with `bad` empty, while ten
    // parts with one wrong give 0 and name that part.
    if (parts.size() != PriorityEntries)
        return -1;
    for (const QString& part : parts) {
        bool ok = false;
        const int v = part.toInt(&ok, 10);
        // A value above a nibble would spill into its neighbour's.
        if (!ok || v < 0 || v > prithr::MaxPriority) {
            bad = part;
            return 0;
        }
        // Appends, so the caller must pass an empty vector. After a 0 it holds just the parts
        // ahead of the bad one and must not be packed.
        values << v;
    }
    return 1;
}

// Looks for a name anywhere in the word, ignoring case, so "prc" and "mode=PRC" both give 2. NONE
// is the valid code 0, hence -1 for no match and a test for below zero in the callers.
int ssmCode(const QString& word)
{
    for (const SsmName& n : SsmNames) {
        if (word.contains(QLatin1String(n.name), Qt::CaseInsensitive))
            return n.code;
    }
    return -1;
}

// Two forms share this method. Two words move one entry to a new priority, starting from the list
// the card holds now; one word replaces the whole list and needs nothing from the card.
Outcome Run::priorities(const PriorityCode& code)
{
    if (args.size() != 1 && args.size() != 2) {
        log({ code.wrongCount });
        answer({ code.wrongParamsAnswer });
        return out;
    }
    // The code is recognised by its address, so callers must pass PriT or PriS itself; a copy
    // would be taken for PriS and read the output card's list.
    const bool isPriT = &code == &PriT;
    if (args.size() == 2) {
        bool ok = false;
        const int entry = args.first().toInt(&ok, 10);
        if (!ok) {
            log({ code.wrongIndex, args.first() });
            answer({ code.wrongValAnswer });
            return out;
        }
        const int priority = args.last().toInt(&ok, 10);
        if (!ok) {
            log({ code.wrongPriority, args.last() });
            answer({ code.wrongValAnswer });
            return out;
        }
        const Card& card = s.cards.at(slot);
        // The current list comes from the part of the card that owns it: the generator part for
        // PriT, the output part's bypass priorities for PriS.
        const QVector<int> list = isPriT ? card.generatorPart.getPriT() : card.outputPart.getPriBypass();
        QByteArray payload;
        QStringList indexError;
        const bool done = prithr::setNewPrior(entryIndex(entry, code), priority, list, payload, &indexError);
        // Logged before the result is looked at, so the detail of a bad index stands ahead of the
        // general failure line.
        if (!indexError.isEmpty())
            log(indexError);
        // A true result alone is not enough: the payload must also hold more than four bytes, or
        // the command is answered as failed and no frame is queued.
        if (done && payload.size() > 4) {
            frame(frames::priorities(slot, payload), code.alwaysTraceFrame || s.trace);
            answer({ CommandComplete });
        } else {
            log({ code.failedReorder });
            answer({ code.failedAnswer });
        }
        return out;
    }

    const QString word = args.first();
    QVector<int> values;
    QString bad;
    const int parsed = priorityList(word, values, bad);
    if (parsed < 0) {
        log({ code.wrongParams, word });
        answer({ code.wrongParamsAnswer });
        return out;
    }
    QStringList lines;
    // A bad part is answered with two lines, one for the value and one for the failed reordering,
    // and each has its own debug line. No frame is built from the parts that did convert.
    if (parsed == 0) {
        log({ code.wrongPart, bad });
        lines << code.wrongValAnswer;
        log({ code.shortList });
        lines << code.failedAnswer;
    } else {
        frame(frames::priorities(slot, prithr::packPriorities(values)), s.trace);
        lines << CommandComplete;
    }
    answer(lines);
    return out;
}

Outcome Run::ssmMode()
{
    if (args.size() != 1) {
        log({ QStringLiteral("PortProcess: Error cmdSetSsmMode, lArgs.size != 1") });
        answer({ QStringLiteral("Wrong ssm value!") });
        return out;
    }
    const int code = ssmCode(args.first());
    if (code < 0) {
        log({ QStringLiteral("Wrong ssm value: "), args.first() });
        answer({ QStringLiteral("Wrong ssm value!") });
        return out;
    }
    // This frame goes to the log whatever the trace flag.
    frame(frames::ssmMode(slot, code), true);
    answer({ CommandComplete });
    return out;
}

// Words are measurement type, interval number and threshold, with an optional channel in front.
// All of them are checked before anything is changed; then the record is stored, the frames are
// queued and the operator's event is raised.
Outcome Run::threshold()
{
    if (args.size() != 3 && args.size() != 4) {
        log({ QStringLiteral("PortProcess: Error cmdSetThreshold, lArgs.size != 3 || 4") });
        answer({ QStringLiteral("Error") });
        return out;
    }
    // Four words with an empty last one count as three: the channel is missing and the other words
    // start at position 0. With a real fourth word they start at position 1.
    const bool hasChannel = args.size() == 4 && !args.last().isEmpty();
    const int first = hasChannel ? 1 : 0;
    const QString typeWord = args.at(first);
    const QString intervalWord = args.at(first + 1);
    const QString thrWord = args.at(first + 2);
    // Collects one line per wrong word, so the operator sees all mistakes in one answer. Still
    // empty after the checks, it is reused for the result.
    QStringList lines;

    // Stays -1 when no channel was given, which the output card branch below takes as every
    // channel.
    int channel = -1;
    if (hasChannel) {
        bool ok = false;
        channel = args.first().toInt(&ok, 10);
        // Bounded by the threshold records that exist, since the number is later used to pick one
        // of them.
        if (!ok || channel < 0 || channel >= s.tables.thresholds.size()) {
            log({ QStringLiteral("Wrong channel value "), args.first() });
            trace({ QStringLiteral("parseSetCmd thr Wrong channel, return 2") });
            lines << QStringLiteral("Wrong channel value!");
        }
    }
    const int mType = stringToMeasType(typeWord);
    if (mType < 0 || mType > 2) {
        log({ QStringLiteral("Wrong measType value "), typeWord });
        trace({ QStringLiteral("parseSetCmd thr Wrong measType, return 2") });
        lines << QStringLiteral("Wrong measType value!");
    }
    bool ok = false;
    const int mST = intervalWord.toInt(&ok, 10);
    if (!ok || mST < 0 || mST > 4) {
        log({ QStringLiteral("Wrong measTimeNum value "), intervalWord });
        trace({ QStringLiteral("parseSetCmd thr Wrong measTimeNum, return 2") });
        lines << QStringLiteral("Wrong measTimeNum value!");
    }
    int thr = thrWord.toInt(&ok, 10);
    // The smallest int has no absolute value.
    if (!ok || thr == std::numeric_limits<int>::min()) {
        log({ QStringLiteral("Wrong Thr value "), thrWord });
        trace({ QStringLiteral("parseSetCmd thr Wrong Thr value, return 2") });
        lines << QStringLiteral("Wrong Thr value!");
    }
    if (!lines.isEmpty()) {
        answer(lines);
        return out;
    }

    // The sign is dropped: "-50" and "50" both store and send 50. This has to follow the check
    // above, which keeps out the one int that qAbs cannot handle.
    thr = qAbs(thr);
    log({ QStringLiteral("ichan"), QString::number(channel), QStringLiteral("measType"), QString::number(mType),
          QStringLiteral("mST"), QString::number(mST), QStringLiteral("newThr"), QString::number(thr) });
    QVector<ThresholdRecord>& records = s.tables.thresholds;
    // The management block's address stands for the shelf: the frames are worked out from all the
    // cards. An output card's own slot yields frames for that slot alone.
    if (slot == BMSlot) {
        trace({ QStringLiteral("PortProcess onThrChanged begin") });
        prithr::storeThreshold(records, true, channel, mType, mST, thr);
        trace({ QStringLiteral("onThrChanged end") });
        trace({ QStringLiteral("onSetThrs begin") });
        for (const QByteArray& f : prithr::thresholdFrames(s.cards, channel, mType, mST, thr)) {
            log({ QStringLiteral("baMsg "), QString::fromLatin1(f.toHex(' ').toUpper()) });
            // Already logged as "baMsg" just above, so the frame is queued without its usual debug
            // line.
            frame(f, false);
        }
        trace({ QStringLiteral("onSetThrs end") });
    } else if (s.cards.at(slot).getType() == CardOutput) {
        prithr::storeThreshold(records, true, channel, mType, mST, thr);
        if (channel >= 0) {
            frame(frames::threshold(slot, channel, mType, mST, thr), s.trace);
            lines << CommandComplete;
        } else {
            // One frame per channel, from 0 to ThresholdChannels - 1, queued without debug lines
            // even when tracing.
            for (int ch = 0; ch < EventTables::ThresholdChannels; ++ch)
                frame(frames::threshold(slot, ch, mType, mST, thr), false);
        }
    } else {
        lines << QStringLiteral("Threshold can be set only for Cards type OutputH!");
    }

    // On the controller's address the event is the management block's own.
    const bool onBlock = slot == BMSlot;
    QList<QVariantList> rowList;
    QStringList lineList;
    event(slot, EventThreshold, channel, onBlock ? BMSlot : -1, onBlock ? int(CardBM) : 0,
          QString::number(mType) + Sep + QString::number(mST) + Sep + QString::number(thr), rowList, lineList);
    // Only the row and the alarm line are held back during the quiet start. The trace line made
    // inside event is already among the steps, and the frames go out as usual.
    if (!s.startupPending) {
        rows(rowList);
        alarmLines(lineList);
    }
    answer(lines);
    return out;
}

// The frames name only a channel, not values. copyThresholds updates the records kept here, and
// the frame goes to one output card or, from the management block, to those allThrsChanFrames
// picks.
Outcome Run::allThresholds()
{
    const QString refused = QStringLiteral("Wrong set allchanthrs channel!");
    if (args.size() != 1) {
        log({ QStringLiteral("PortProcess: Error cmdSetAllThrs, lArgs.size != 1") });
        answer({ refused });
        return out;
    }
    const int kind = s.cards.at(slot).getType();
    if (kind != CardOutput && kind != CardBM) {
        // Other kinds of card get an answer without lines, so the operator's request is still
        // closed.
        answer({});
        return out;
    }
    bool ok = false;
    // Two limits work together: "70000" does not fit the 16-bit conversion and "300" does but
    // exceeds 0xFF, so both are refused. A negative number fails the conversion too.
    const uint channel = args.first().toUShort(&ok, 10);
    // A channel travels in one byte.
    if (!ok || channel > 0xFF) {
        log({ QStringLiteral("Wrong set allchanthrs channel "), args.first() });
        answer({ refused });
        return out;
    }
    if (!prithr::copyThresholds(s.tables.thresholds, int(channel)))
        log({ QStringLiteral("setAllThrs error!! Wrong chan number "), QString::number(channel) });
    if (kind == CardOutput) {
        frame(frames::allThrsChan(slot, int(channel)), s.trace);
    } else {
        trace({ QStringLiteral("onAllThrsChan begin") });
        for (const QByteArray& f : prithr::allThrsChanFrames(s.cards, int(channel)))
            frame(f, false);
        trace({ QStringLiteral("onAllThrsChan end") });
    }
    answer({ CommandComplete });
    return out;
}

// Just records that the configuration was set: no frame is built and the words are not looked at.
// The event is built on the management block whatever slot was given.
Outcome Run::cardsConfig()
{
    QList<QVariantList> rowList;
    QStringList lineList;
    event(BMSlot, EventCardsConfig, -1, BMSlot, CardBM, QString(), rowList, lineList);
    alarmLines(lineList);
    rows(rowList);
    answer({});
    return out;
}

// Changes one sensitivity of one input channel. The card takes the whole 16-bit word, so the
// channel's present word is fetched, the named field altered and the result sent.
Outcome Run::e1()
{
    const QString refused = QStringLiteral("Wrong sensibility value!");
    if (args.size() != 2) {
        log({ QStringLiteral("PortProcess: Error cmdSetE1, lArgs.size != 2") });
        answer({ refused });
        return out;
    }
    const QVector<InputChannel> channels = s.cards.at(slot).inputPart.getChannels();
    // Channels count from 1. The second limit is needed because the card's list can be shorter
    // than InputCard::Channels, and the word is read from it further down.
    if (chan < 1 || chan > InputCard::Channels || chan > channels.size()) {
        log({ QStringLiteral("!cmdSetE1 Error, wrong chan "), QString::number(chan) });
        answer({ QStringLiteral("Error") });
        return out;
    }
    const QString& name = args.first();
    const QString& valueWord = args.last();
    const bool off = valueWord.contains(QLatin1String("OFF"), Qt::CaseInsensitive);
    int value = 0;
    if (!off) {
        bool ok = false;
        value = valueWord.toShort(&ok, 10);
        // Two bits hold 0 to 3; a larger number would run into the on bit.
        if (!ok || value < 0 || value > 3) {
            log({ QStringLiteral("Wrong sensibility value"), valueWord });
            answer({ refused });
            return out;
        }
    }
    const Sensitivity* field = nullptr;
    for (const Sensitivity& sb : Sensitivities) {
        // The name must match exactly, including case, while "OFF" above is found in any case and
        // anywhere in the word.
        if (name == QLatin1String(sb.name))
            field = &sb;
    }
    if (!field) {
        answer({ QStringLiteral("Error") });
        return out;
    }
    // With sbECRC and a present word of 0x0028, the value 2 clears 0x0018 and sets 0x0010, giving
    // 0x0030. OFF on that word clears 0x0020 and leaves 0x0010, so the value bits survive. The
    // card's own copy of the word is not changed here.
    quint16 word = channels.at(chan - 1).Elsb;
    if (off)
        word = quint16(word & ~field->onBit);
    else
        word = quint16((word & ~(0x3u << field->shift)) | (uint(value) << field->shift));
    frame(frames::e1Sensitivity(slot, chan, word), s.trace);
    answer({ CommandComplete });
    return out;
}

// Takes the complete word from the operator, so the present one is not needed and the card's
// channel list is not consulted. Any number from 0 to 65535 is accepted.
Outcome Run::allE1()
{
    if (args.size() != 1) {
        log({ QStringLiteral("PortProcess: Error cmdSetE1, lArgs.size != 1") });
        answer({ QStringLiteral("Wrong sensibility value!") });
        return out;
    }
    if (chan < 1 || chan > InputCard::Channels) {
        log({ QStringLiteral("!cmdSetAllE1 Error, wrong chan "), QString::number(chan) });
        answer({ QStringLiteral("Error") });
        return out;
    }
    bool ok = false;
    const quint16 value = args.first().toUShort(&ok, 10);
    if (!ok) {
        log({ QStringLiteral("!cmdSetAllE1 Error, wrong bytes val "), args.first() });
        answer({ QStringLiteral("Wrong sensibility value!") });
        return out;
    }
    trace({ QStringLiteral("PortProcess Elsb command! "), args.first() });
    trace({ QStringLiteral("pairB "), QString::number(value) });
    frame(frames::e1Sensitivity(slot, chan, value), s.trace);
    answer({ CommandComplete });
    return out;
}

// The slot of the command is not used: the frame goes to the first active output slot.
// thrRequestCleared then makes the worker fetch the thresholds again, so the records can follow
// the reset.
Outcome Run::resetThresholds()
{
    const QVector<int> active = prithr::activeOutputSlots(s.cards);
    if (active.isEmpty()) {
        answer({ QStringLiteral("Error, no active CardOutput!") });
        return out;
    }
    frame(frames::thresholdReset(active.first()), true);
    out.thrRequestCleared = true;
    answer({ CommandComplete });
    return out;
}

Outcome Run::resetAlarms()
{
    const QByteArray reset = frames::alarmReset();
    for (int i = 0; i < s.cards.size(); ++i) {
        Card& card = s.cards[i];
        // Empty slots and slots outside the plan keep their alarms as they are.
        if (!card.present || !s.store.isConfigured(i))
            continue;
        // Confirming goes first, so that the removal works on the confirmed state; the rows it
        // fills in are queued card by card, ahead of the reset frame.
        card.confirmAlarms(s.tables);
        QList<QVariantList> ended;
        card.removeEndedAlarms(ended, s.tables, false);
        rows(ended);
    }
    // Confirmed alarms change the counts behind the indicators, rows or not.
    out.recountAlarms = true;
    frame(reset, s.trace);
    answer({ CommandComplete });
    return out;
}

Outcome Run::confirmAlarms()
{
    // Non-const access, because the alarm list inside the shelf's card is changed in place.
    Card& card = s.cards[slot];
    if (card.present) {
        card.confirmAlarms(s.tables);
        QList<QVariantList> ended;
        card.removeEndedAlarms(ended, s.tables, false);
        rows(ended);
        out.recountAlarms = true;
    }
    // An empty slot is answered as complete too; there is just nothing to confirm.
    answer({ CommandComplete });
    return out;
}

// Builds the event text from the words and raises it on the card of the slot. No path sets an
// answer, so the operator's session gets none from this code.
Outcome Run::tags()
{
    if (args.size() < 2)
        return out;
    const bool three = args.size() == 3;
    QString text;
    switch (chan) {
    case 0:
        text = QStringLiteral("channelTags");
        break;
    case 1:
        text = QStringLiteral("OutTags");
        break;
    case 2:
        // The third word appears twice: with the words "a", "b" and "3" the text is "TagsDistr3,
        // a, b, 3".
        text = QStringLiteral("TagsDistr") + (three ? args.at(2) : QString());
        break;
    default:
        break;
    }
    text += Sep + args.at(0) + Sep + args.at(1);
    if (three)
        text += Sep + args.at(2);
    QList<QVariantList> rowList;
    QStringList lineList;
    event(slot, EventTags, chan, BMSlot, CardBM, text, rowList, lineList);
    rows(rowList);
    alarmLines(lineList);
    return out;
}

} // namespace

Outcome write(Shelf& shelf, int command, int slot, int chan, const QStringList& lArgs)
{
    // Every method may index the cards with this slot unchecked because of this test.
    if (slot < 0 || slot >= shelf.cards.size())
        return Outcome();
    Run run(shelf, slot, chan, lArgs);
    switch (command) {
    case cmdSetPriT:
        return run.priorities(PriT);
    case cmdSetPriS:
        return run.priorities(PriS);
    case cmdSetSsmMode:
        return run.ssmMode();
    case cmdSetThreshold:
        return run.threshold();
    case cmdSetAllThrs:
        return run.allThresholds();
    case cmdSetCardsConfig:
        return run.cardsConfig();
    case cmdSetE1:
        return run.e1();
    case cmdSetAllE1:
        return run.allE1();
    case cmdResThr:
        return run.resetThresholds();
    case cmdResetAlarm:
        return run.resetAlarms();
    case cmdConfirmAlarms:
        return run.confirmAlarms();
    case cmdSetTags:
        return run.tags();
    default:
        return Outcome();
    }
}

} // namespace writecodes

// Limited to the codes whose frame needs no card state. The two-word priority form and the single
// sensitivity are left out because they start from a list or word the card holds.
int makeSetCommand(QByteArray& frame, int command, int slot, int chan, QStringList args)
{
    enum { Built = 0, OtherCode = 1, Refused = 2 };
    if (command != cmdSetPriT && command != cmdSetPriS && command != cmdSetSsmMode && command != cmdSetAllE1)
        return OtherCode;
    if (slot < 0 || slot >= SlotCount || args.size() != 1)
        return Refused;
    const QString& word = args.first();
    switch (command) {
    case cmdSetPriT:
    case cmdSetPriS: {
        QVector<int> values;
        QString bad;
        // Only 1 is a complete list; both 0 and -1 are refused. `frame` is assigned after the
        // checks have passed, so a refusal leaves the caller's bytes alone.
        if (writecodes::priorityList(word, values, bad) != 1)
            return Refused;
        frame = frames::priorities(slot, prithr::packPriorities(values));
        return Built;
    }
    case cmdSetSsmMode: {
        const int code = writecodes::ssmCode(word);
        if (code < 0)
            return Refused;
        frame = frames::ssmMode(slot, code);
        return Built;
    }
    // The test at the top lets through just one more code, cmdSetAllE1, so this branch is that
    // code; a code added there needs its own case here.
    default: {
        bool ok = false;
        const quint16 value = word.toUShort(&ok, 10);
        if (!ok || chan < 1 || chan > InputCard::Channels)
            return Refused;
        frame = frames::e1Sensitivity(slot, chan, value);
        return Built;
    }
    }
}
