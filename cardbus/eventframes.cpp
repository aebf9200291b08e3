/*
 * Decodes one event frame of a card into lists of alarms, ended alarms and events, plus flags and
 * log lines, and then carries those lists into the card's alarm list. Byte 4 selects the card
 * class, byte 5 the type within it, and the bytes from 6 on hold the values. Reported machine
 * states go through stateReport(), which compares them with the last state kept in the card to
 * find the condition that ended. Decoding already writes some values into the card, while its
 * alarm list changes later, in applyEventLists() or clearAfterReset().
 */
#include "eventframes.h"

#include "card.h"
#include "cardtypes.h"
#include "eventtables.h"

#include <QString>

namespace cardevents {

namespace {

constexpr int MinSize = 5; // a frame of this size or less has no event type
constexpr int TypeReset = 0;

// Numbers put into Alarm::code. The codes of the generator, combiner and GNSS states are kept
// apart, in tableOf().
enum Code : int {
    CodePassive = 2,
    CodeActive = 3,
    CodeActiveInput = 4,
    CodeStatusDisq = 101,
    CodeFreqDisq = 102,
    CodeCycleSync = 103,
    CodeMulticycleSync = 104,
    CodeFarEnd = 109,
    CodeCrc = 110,
    CodeHdb3 = 111,
    CodeFreqCapture = 112,
    CodeBackupSignal = 200,
    CodeAfc1 = 201,
    CodeAfc2 = 202,
    CodeUssDisq = 203,
    CodeSyncAfc1 = 204,
    CodeSyncAfc2 = 205,
    CodeOutput500Hz = 206,
    CodeNoMeas = 212,
    CodeThreshold1 = 300,
    CodeThreshold0 = 301,
    CodeThreshold2 = 302,
    CodeGenFailure = 406,
    CodeDdsFailure = 407,
    CodeMeasFailure = 408,
    CodeLoopFailure = 409,
    CodeCombInput = 436,
    CodeCombGnssSlot = 437,
    CodeDistrib500Hz = 600,
    CodeGnssInputDisq = 710,
    CodeGnssConfError = 712,
    CodeGnssReference = 713,
    CodeGnssNoise = 725,
};

// A byte past the end reads as 0, so a handler for which a real 0 means something must check the
// size first. The cast keeps values from 128 up positive where char is signed; without it the
// tests against 255 would fail.
quint8 at(const QByteArray& frame, int index)
{
    return index < frame.size() ? static_cast<quint8>(frame.at(index)) : 0;
}

// Channel rules of byte 6.
int oneBased(quint8 byte)
{
    // 1 becomes 0 and 254 becomes 253, while 0 and 255 pass through unchanged.
    return (byte >= 1 && byte <= 254) ? byte - 1 : byte;
}

int signalNumber(quint8 byte)
{
    // 20 becomes 18 and 21 becomes 19; numbers below 20 stay as they are.
    return byte >= 20 ? byte - 2 : byte;
}

QString num(qint64 value)
{
    return QString::number(value);
}

// Lives for one decodeEventFrame() call and keeps references to that call's arguments, so it must
// not outlive them. Each handler returns 1 for a frame that was taken, even if it yielded nothing,
// and 0 for one refused.
class Decoder {
public:
    Decoder(const QByteArray& frame, Card& card, const Shelf& shelf, bool isAlarmStart, qint64 now, Decoded& out)
        : f(frame)
        , card(card)
        , shelf(shelf)
        , isStart(isAlarmStart)
        , now(now)
        , out(out)
    {
    }

    int run();

private:
    int input(int type);
    int gnss(int type);
    int generator(int type);
    int output(int type);
    int distrib(int type);
    int management(int type);
    int reset();
    int moduleActive();

    // Every record of a frame carries the same start time, the one handed to the decoder. Fields
    // not set here keep the defaults of Alarm.
    Alarm record(int code, int channel = -1, const QString& text = QString()) const
    {
        Alarm a;
        a.start = now;
        a.code = code;
        a.channel = channel;
        a.text = text;
        return a;
    }
    // `bound` is the largest size that is still too short: a frame of 6 bytes checked with 6 logs
    // "6 <= 6". The 0 lets a handler refuse and return in one statement.
    int refuseShort(int bound)
    {
        out.log << QStringList { QStringLiteral("6"), QStringLiteral("Parse error, short message!") };
        out.log << QStringList { num(f.size()), QStringLiteral(" <= "), num(bound) };
        return 0;
    }
    // Logs and nothing more; the callers still return 1, so an unknown type does not refuse the
    // frame.
    void unknownType(int type)
    {
        out.log << QStringList { QStringLiteral("Error! Unknown fault type! "), num(type) };
    }
    int size() const { return f.size(); }
    quint8 b6() const { return at(f, 6); }

    const QByteArray& f;
    Card& card;
    const Shelf& shelf;
    // While decoding, only type 4 of the output card looks at this. For the other types the lists
    // come out the same, and applyEventLists() decides whether the alarms start or end.
    const bool isStart;
    const qint64 now;
    Decoded& out;
};

int Decoder::run()
{
    // From here on bytes 4 and 5 exist, but byte 6 may not, since a frame of six bytes passes.
    if (size() <= MinSize)
        return refuseShort(MinSize);
    const int type = at(f, 5);
    switch (at(f, 4)) {
    case ClassInput:
        return input(type);
    case ClassGnss:
        return gnss(type);
    case ClassGenerator:
        return generator(type);
    case ClassOutput:
        return output(type);
    case ClassDistrib:
        return distrib(type);
    case ClassManagement:
        return management(type);
    default:
        return 1; // other classes are taken and ignored
    }
}

// A reset or power-off of the card. A byte 6 of 0 also empties its list.
int Decoder::reset()
{
    out.cardReset = true;
    // In a frame of six bytes the missing byte 6 reads as 0, so the list is emptied then as well.
    out.clearList = b6() == 0;
    return 1;
}

int Decoder::input(int type)
{
    switch (type) {
    case TypeReset:
        return reset();
    case 1: {
        // The checks go byte by byte: byte 6 must exist before the channel is judged, and the
        // channel must be valid before byte 7 is asked for. Each failure thus logs its own cause.
        if (size() <= 6)
            return refuseShort(6);
        const quint8 input = b6();
        if (input == 0) {
            out.log << QStringList { QStringLiteral("Channel == 0, must be > 0!!") };
            return 0;
        }
        // Four inputs, sent as 1 to 4. The log shows the number counted from 0, so a byte of 5 is
        // reported as channel 4.
        if (input > 4) {
            out.log << QStringList { QStringLiteral("Parse error, wrong channel "), num(input - 1) };
            return 0;
        }
        if (size() == 7)
            return refuseShort(7);
        const int channel = input - 1;
        const quint8 state = at(f, 7);
        // The bits are independent, and one frame may raise several alarms for the channel. With
        // byte 6 = 2 and byte 7 = 3, codes 101 and 102 are both recorded for channel 1.
        if (state & 0x01)
            out.alarms << record(CodeStatusDisq, channel);
        if (state & 0x02)
            out.alarms << record(CodeFreqDisq, channel);
        if (state & 0x04) {
            if (size() < 9)
                return refuseShort(8);
            const quint8 errors = at(f, 8);
            // The position in the array is the bit number, so the order matters. An error byte of
            // 0x12 has bits 1 and 4 set and gives codes 110 and 111; bits 6 and 7 are ignored.
            static const int errorCodes[] = { CodeFarEnd,      CodeCrc,  CodeMulticycleSync,
                                              CodeCycleSync,   CodeHdb3, CodeFreqCapture };
            for (int bit = 0; bit < 6; ++bit) {
                if (errors & (1 << bit))
                    out.alarms << record(errorCodes[bit], channel);
            }
            // Byte 9 has to be there although its value is not read. The alarms recorded above
            // stay in the lists beside the result 0, so the caller has to look at the result
            // before using them.
            if (size() == 9)
                return refuseShort(9);
        }
        return 1;
    }
    case 2:
        return 1; // buttons
    default:
        unknownType(type);
        return 1;
    }
}

int Decoder::gnss(int type)
{
    switch (type) {
    case TypeReset:
        // Set on top of the usual reset flags, and for this class alone.
        out.gnssReadBack = true;
        return reset();
    case 1:
        out.alarms << record(CodeGnssInputDisq, oneBased(b6()));
        return 1;
    case 3:
        out.events << record(CodeActiveInput, oneBased(b6()));
        return 1;
    case 4:
        stateReport(Machine::Gnss, b6(), card, now, out);
        return 1;
    case 5:
        out.events << record(CodeGnssConfError, oneBased(b6()));
        return 1;
    case 6:
        // The reference goes into the text and the channel stays -1, unlike in types 1, 3 and 5.
        out.events << record(CodeGnssReference, -1, num(oneBased(b6())));
        return 1;
    case 7: {
        // Any byte other than 0 and 1 leaves the text empty and the alarm is still recorded. Its
        // channel is the raw byte, not shifted by oneBased().
        QString system;
        if (b6() == 0)
            system = QStringLiteral("GPS_Bei_Gal");
        else if (b6() == 1)
            system = QStringLiteral("Glonass");
        out.alarms << record(CodeGnssNoise, b6(), system);
        return 1;
    }
    default:
        return 1; // 2 the mode, and the types above 7
    }
}

int Decoder::generator(int type)
{
    if (type == TypeReset)
        return reset();
    // These types are taken before the size check, so a frame without byte 6 is not refused for
    // them.
    if (type == 4 || type == 5 || type > 8)
        return 1;
    if (size() < 7)
        return refuseShort(6);
    const quint8 value = b6();
    GeneratorCard& gen = card.generatorPart;
    switch (type) {
    case 1: {
        // One code for each of bits 0 to 3: a value of 0x05 gives 406 and 408.
        static const int failureCodes[] = { CodeGenFailure, CodeDdsFailure, CodeMeasFailure, CodeLoopFailure };
        for (int bit = 0; bit < 4; ++bit) {
            if (value & (1 << bit))
                out.alarms << record(failureCodes[bit]);
        }
        return 1;
    }
    case 2:
        // 0 to 17 and 255 are let through. The test stands before setActC(), so a refused value
        // never reaches the card.
        if (value > 17 && value != 255) {
            out.log << QStringList { QStringLiteral("Parse error, wrong channel "), num(value) };
            return 0;
        }
        gen.setActC(value);
        out.events << record(CodeActiveInput, value);
        return 1;
    case 3:
        stateReport(Machine::Generator, value, card, now, out);
        return 1;
    case 6:
        // The combiner is part of the generator card but has its own code table and its own last
        // state.
        stateReport(Machine::Combiner, value, card, now, out);
        return 1;
    case 7:
        gen.setActChanComb(value);
        out.events << record(CodeCombInput, value);
        return 1;
    case 8:
        gen.setGnssSlotComb(value);
        out.events << record(CodeCombGnssSlot, value);
        return 1;
    default:
        return 1;
    }
}

// Type 2 of output and distribution cards: the module's active flag is bit 7
// of the address byte. Its values stand even when the frame is then refused.
int Decoder::moduleActive()
{
    const bool active = (at(f, 3) & 0x80) != 0;
    out.events << record(active ? CodeActive : CodePassive);
    // Distribution cards come through here too and keep their flag in outputPart as well.
    card.outputPart.setMode(active);
    if (size() < 7)
        return refuseShort(6);
    return 1;
}

int Decoder::output(int type)
{
    if (type > 9) {
        unknownType(type);
        return 1;
    }
    switch (type) {
    case TypeReset:
        out.thrRequestAgain = true;
        return reset();
    case 2:
        return moduleActive();
    case 5:
        out.alarms << record(CodeOutput500Hz);
        return 1;
    case 9:
        out.events << record(CodeNoMeas);
        return 1;
    case 7:
    case 8: {
        // The record is made before the size is checked; a refusal drops it.
        out.events << record(type == 7 ? CodeActiveInput : CodeBackupSignal, signalNumber(b6()));
        return size() < 7 ? refuseShort(6) : 1;
    }
    default:
        break;
    }

    // Types 1, 3, 4 and 6 check their size first.
    const bool needsByte6 = type != 4 || isStart;
    if (needsByte6 && size() < 7)
        return refuseShort(6);
    if (type == 6 && size() < 8)
        return refuseShort(7);
    const quint8 value = b6();
    switch (type) {
    case 1:
        // A fault of one kind also ends the other: 0x01 raises 202 and ends 201, 0x02 does the
        // reverse, and 0x04 raises both and ends neither. The endAlarms entries count only when
        // the frame reports a start, because applyEventLists() does not look at them otherwise.
        if (value & 0x01) {
            out.alarms << record(CodeAfc2);
            out.endAlarms << record(CodeAfc1);
        }
        if (value & 0x02) {
            out.alarms << record(CodeAfc1);
            out.endAlarms << record(CodeAfc2);
        }
        if (value & 0x04) {
            out.alarms << record(CodeAfc2);
            out.alarms << record(CodeAfc1);
        }
        if (value & 0x08)
            out.log << QStringList { QStringLiteral("Error: Unknown AFC fault!") };
        return 1;
    case 3: {
        // The shelf test works on the converted number: a byte of 20 becomes signal 18 and, with
        // powerSlots set and slot 6 not configured, is taken without an alarm.
        const int channel = signalNumber(value);
        // Signals 18 and 19 come from the generators of slots 6 and 8.
        if (shelf.powerSlots
            && ((channel == 18 && !shelf.slot6Configured) || (channel == 19 && !shelf.slot8Configured)))
            return 1;
        out.alarms << record(CodeUssDisq, channel);
        return 1;
    }
    case 4:
        // An end names both codes, whereas a start names the one in byte 6 and ends the other. A
        // start with a value other than 1 or 2 is taken and records nothing.
        if (!isStart) {
            out.alarms << record(CodeSyncAfc1);
            out.alarms << record(CodeSyncAfc2);
        } else if (value == 1) {
            out.alarms << record(CodeSyncAfc1);
            out.endAlarms << record(CodeSyncAfc2);
        } else if (value == 2) {
            out.alarms << record(CodeSyncAfc2);
            out.endAlarms << record(CodeSyncAfc1);
        }
        return 1;
    case 6: {
        const int channel = signalNumber(value);
        // The codes do not follow the order of the values: 0 gives 301, 1 gives 300 and 2 gives
        // 302. Other values record nothing, yet the frame is taken.
        switch (at(f, 7)) {
        case 1:
            out.alarms << record(CodeThreshold1, channel);
            break;
        case 0:
            out.alarms << record(CodeThreshold0, channel);
            break;
        case 2:
            out.alarms << record(CodeThreshold2, channel);
            break;
        default:
            break;
        }
        return 1;
    }
    default:
        return 1;
    }
}

int Decoder::distrib(int type)
{
    switch (type) {
    case TypeReset:
        return reset();
    case 2:
        return moduleActive();
    case 5:
        out.alarms << record(CodeDistrib500Hz);
        return 1;
    default:
        unknownType(type);
        return 1;
    }
}

int Decoder::management(int type)
{
    // Sets a flag of its own instead of calling reset(), so neither cardReset nor clearList is
    // touched. Every other type is taken silently.
    if (type == TypeReset) {
        out.log << QStringList { QStringLiteral("!!! Monitoring ResetOrPowerOff !!!") };
        out.managementReset = true;
    }
    return 1;
}

// Codes of the reported states 0, 1, 2, 3, 6 and 255 per machine; 2
// (tracking) is an event, the others are conditions.
struct MachineTable {
    // The initialisers in tableOf() are positional and follow this order, which is why the
    // generator row has 410 for adjustment before 404 for error.
    int warmup, freerun, tracking, holdover, adjustment, error;
    // Start of the log line for a newly reported state without a code; storedText serves the same
    // purpose for the previous state.
    const char* reportedText;
    const char* storedText;
};

const MachineTable& tableOf(Machine machine)
{
    static const MachineTable generator { 400, 401, 402, 403, 410, 404, "Generator: wrong reg state 01h ",
                                          "Generator: wrong reg state 01h " };
    static const MachineTable combiner { 430, 431, 432, 433, 434, 435, "Combiner: wrong reg state 02h ",
                                         "Combiner: wrong reg state 02h " };
    static const MachineTable gnss { 700, 701, 702, 703, 704, 705, "GNSS: wrong reg state 02h ",
                                     "GNSS: wrong reg state 01h " };
    switch (machine) {
    case Machine::Generator:
        return generator;
    case Machine::Combiner:
        return combiner;
    case Machine::Gnss:
        break;
    }
    return gnss;
}

// 0 for a state outside the table.
int codeOf(const MachineTable& t, int state)
{
    switch (state) {
    case 0:
        return t.warmup;
    case 1:
        return t.freerun;
    case 2:
        return t.tracking;
    case 3:
        return t.holdover;
    case 6:
        return t.adjustment;
    case 255:
        return t.error;
    default:
        return 0;
    }
}

} // namespace

// Shares the size limit of the decoder, so a frame too short to be decoded has no card kind
// either. The management class has no kind of its own and gives CardNone, like an unknown class.
int classCardKind(const QByteArray& frame)
{
    if (frame.size() <= MinSize)
        return CardNone;
    switch (at(frame, 4)) {
    case ClassInput:
        return CardInput;
    case ClassGnss:
        return CardGNSS;
    case ClassGenerator:
        return CardClock;
    case ClassOutput:
        return CardOutput;
    case ClassDistrib:
        return CardDistrib;
    default:
        return CardNone;
    }
}

// The decoder fills `out` through a reference while it runs. Card values set on the way are not
// taken back when the result is 0.
Decoded decodeEventFrame(const QByteArray& frame, Card& card, const Shelf& shelf, bool isAlarmStart, qint64 now)
{
    Decoded out;
    Decoder decoder(frame, card, shelf, isAlarmStart, now, out);
    out.result = decoder.run();
    return out;
}

// Turns a state into the end of the previous condition and the start of the new one. Example for
// the generator: after state 1, a report of 3 ends 401, raises 403 and stores 3. After state 2
// nothing is ended, because tracking was a one-time event and never entered the alarm list.
void stateReport(Machine machine, int v, Card& card, qint64 now, Decoded& out)
{
    const MachineTable& t = tableOf(machine);
    // A reference, so the assignment further down writes back into the card. Each machine has its
    // own field, otherwise a combiner report would seem to end a generator state.
    int& last = machine == Machine::Gnss ? card.gnssPart.lastEventState
        : machine == Machine::Generator  ? card.generatorPart.lastEventState
                                         : card.generatorPart.lastEventCombState;
    const auto record = [now](int code) {
        Alarm a;
        a.start = now;
        a.code = code;
        return a;
    };

    const int newCode = codeOf(t, v);
    if (newCode == 0)
        out.log << QStringList { QString::fromLatin1(t.reportedText), num(v) };
    // -1 means no state has been reported yet, so there is nothing to end. A repeated state ends
    // nothing either, but its record is made again below.
    if (last != v && last != -1) {
        const int endCode = codeOf(t, last);
        if (endCode == 0)
            out.log << QStringList { QString::fromLatin1(t.storedText), num(v) };
        else if (endCode != t.tracking)
            out.endAlarms << record(endCode);
    }
    if (newCode == t.tracking)
        out.events << record(newCode);
    else if (newCode != 0)
        out.alarms << record(newCode);

    // Must follow the comparison above. A state outside the table is stored too: from 1 to 9 the
    // condition 401 ends and nothing starts, and the next different report then finds no code to
    // end.
    last = v;
    switch (machine) {
    case Machine::Generator:
        card.generatorPart.setState(v);
        break;
    case Machine::Combiner:
        card.generatorPart.setCombState(static_cast<quint8>(v));
        break;
    case Machine::Gnss:
        card.gnssPart.setState(v);
        break;
    }
}

// Works through the lists in order and gathers the database rows and operator lines they cause.
// The card's list is changed in place; storing the rows and sending the lines is left to the
// caller.
Applied applyEventLists(Card& card, const EventTables& tables, const QList<Alarm>& alarms,
                        const QList<Alarm>& events, const QList<Alarm>& endAlarms, bool isAlarmStart)
{
    Applied out;
    // In an end frame the alarms list names what has ended. The events and endAlarms lists are not
    // looked at here.
    if (!isAlarmStart) {
        for (const Alarm& a : alarms) {
            card.appendAlarm(false, a);
            card.removeEndedAlarms(out.rows, tables, false);
            out.lines << card.getAlarmMessage(a, tables, true, true);
        }
        out.listChanged = true;
        return out;
    }
    // A line goes out whatever the list said: a repeated start repeats its
    // line, the end of an alarm that was not running still announces it.
    for (const Alarm& a : alarms) {
        card.appendAlarm(true, a);
        out.lines << card.getAlarmMessage(a, tables, false, true);
    }
    // Ends come after the starts, so a code present in both lists is started first and then ended.
    for (const Alarm& a : endAlarms) {
        card.appendAlarm(false, a);
        // Called after each single end, so the rows follow the order of the ends and not the order
        // of the card's list.
        card.removeEndedAlarms(out.rows, tables, false);
        out.lines << card.getAlarmMessage(a, tables, true, true);
    }
    for (const Alarm& e : events) {
        // A one-time event has no duration, so its time serves as both start and end. An empty row
        // is left out, but the line is still added.
        const QVariantList row = card.getEventLogRow(e, e.start, e.start);
        if (!row.isEmpty())
            out.rows << row;
        out.lines << card.getAlarmMessage(e, tables, false, true);
    }
    // Events leave the alarm list as it was, so a frame with nothing but events reports no change.
    out.listChanged = !alarms.isEmpty() || !endAlarms.isEmpty();
    return out;
}

// Empties the card's alarm list and returns the rows of what was removed, using the reset time. It
// does not test Decoded::clearList; that decision belongs to the caller, who must also store the
// rows or they are lost.
QList<QVariantList> clearAfterReset(Card& card, const EventTables& tables, qint64 resetTime)
{
    QList<QVariantList> rows;
    card.removeAllAlarms(rows, tables, resetTime);
    return rows;
}

} // namespace cardevents
