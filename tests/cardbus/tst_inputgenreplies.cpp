// The state replies of input and generator cards without a worker: a frame
// goes in; the result, the "EventLog" rows and alarm lines that would leave
// the worker, the recount flag, the answered card, its alarm list and the
// listings stored for the slot come out.

#include "rowtext.h"
#include "card.h"
#include "inputgenreplies.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// The three times lie 300 seconds apart, so the start and end columns of a row show which of them
// was used: T0 and Now for an alarm the reply ended, T0 and T1 for one that had ended before it,
// Now twice for an event of the reply itself.
const qint64 T0 = 1700000000; // when a preset alarm started
const qint64 T1 = 1700000300; // when a preset alarm ended
const qint64 Now = 1700000600; // the reply

// Levels are keyed by code and card type. Level 3 appears in a line as NOT_ALARM, level 1 as
// MAJOR. Code 433 has a level but no text and 401 has neither, which lets the combiner rows tell a
// masked alarm from one that the switch-off leaves alone.
EventTables tables()
{
    EventTables t;
    t.eventTexts = { { 105, "Signal present" }, { 106, "Signal alarm" }, { 107, "SSM" }, { 108, "Type" },
                     { 113, "WTR" }, { 114, "Meas" }, { 115, "ATE" }, { 116, "CRC" }, { 117, "EMC" },
                     { 118, "ECS" }, { 119, "HDB3" }, { 120, "Elsb" }, { 121, "Sa bit" }, { 411, "Mode" },
                     { 413, "Priority" }, { 414, "SSM on" }, { 430, "Combiner state" }, { 432, "Combiner input" } };
    for (int code : { 105, 107, 108, 113, 114, 115, 116, 117, 118, 119, 120, 121 })
        t.eventLevels.insert({ code, CardInput }, { 3, 0 });
    t.eventLevels.insert({ 106, CardInput }, { 1, 0 });
    for (int code : { 411, 413, 414 })
        t.eventLevels.insert({ code, CardClock }, { 3, 0 });
    t.eventLevels.insert({ 430, CardClock }, { 1, 0 });
    t.eventLevels.insert({ 432, CardClock }, { 1, 0 });
    t.eventLevels.insert({ 433, CardClock }, { 1, 1 }); // masked
    return t;
}

// An event row and line of the input card in slot 2 or the generator in 6.
QString inRow(int code, int chan, const QString& text)
{
    // The columns are start, end, slot, card type, code, channel and text. An event has no
    // duration, so Now fills both times: inRow(105, 0, "E1") gives
    // "1700000600|1700000600|2|1|105|0|E1".
    return QString("%1|%1|2|1|%2|%3|%4").arg(Now).arg(code).arg(chan).arg(text);
}
QString inLine(const QString& name, int code, int chan, const QString& text = QString())
{
    // Has to agree with the levels in tables(): a level changed there needs the same change here,
    // or the expected lines no longer match.
    const QString level = code == 106 ? "MAJOR" : "NOT_ALARM";
    QString line = QString("TRAP, A02, CardInput, %1, %2, %3, chan %4").arg(name).arg(code).arg(level).arg(chan);
    // Without a text the line stops at the channel, with no trailing comma. A starting 106 has
    // this form.
    return text.isEmpty() ? line : line + ", " + text;
}
QString genRow(int code, int chan, const QString& text)
{
    return QString("%1|%1|6|4|%2|%3|%4").arg(Now).arg(code).arg(chan).arg(text);
}
QString genLine(const QString& name, int code, int chan, const QString& text)
{
    // Channel -1 drops the "chan" part from the line, while genRow still writes -1 in its column.
    // Mode 411 with "MANUAL-3" thus ends in "NOT_ALARM, MANUAL-3", and priority 413 on channel 0
    // in "NOT_ALARM, chan 0, 1".
    const QString channel = chan == -1 ? QString() : QString("chan %1, ").arg(chan);
    return QString("TRAP, A06, CardClock, %1, %2, NOT_ALARM, %3%4").arg(name).arg(code).arg(channel, text);
}

// Chooses the parser from the message type in byte 2. Whatever is not 44h goes to the second
// parser, and whatever is not an input card to the generator, so a row must supply a frame of at
// least three bytes with a type that fits its kind.
inputgen::Outcome take(const inputgen::Target& t, int kind, const QByteArray& frame)
{
    const bool first = quint8(frame.at(2)) == 0x44;
    if (kind == CardInput)
        return first ? inputgen::inputStat1(t, frame) : inputgen::inputStat2(t, frame);
    return first ? inputgen::generatorStat1(t, frame) : inputgen::generatorStat2(t, frame);
}

} // namespace

class TestInputGenReplies : public QObject {
    Q_OBJECT
private slots:
    void reply_data();
    void reply();
};

// The values streamed into a row must follow the column order below. Hex frames are split into
// adjacent literals, which the compiler joins. Byte 1 of the full frames counts the bytes after
// itself: zero44 has 13 bytes and carries 0Bh, 11.
void TestInputGenReplies::reply_data()
{
    QTest::addColumn<int>("kind"); // 1 input in slot 2, 4 generator in slot 6
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("quiet");
    // Taken first, in order: frames (hex), "confirm" (the card confirms its
    // alarms), or an alarm "code channel running|ended|endedConfirmed"
    // started at T0 (and ended at T1).
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("frame");
    // 1 for a frame that was taken, 0 for one that was refused.
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("recount");
    // Compared with the growth during the tested frame, not with the card's total, so frames
    // listed in "before" do not disturb it.
    QTest::addColumn<int>("replies"); // the card counts as answered when above 0
    QTest::addColumn<bool>("stored"); // inventory and listings stored for the slot
    QTest::addColumn<QStringList>("listed"); // the card's alarms, "code@channel", " ended" when ended

    const QStringList none;
    const QString first44 = "770C44022811254040151617220A";
    // Same frame as yellow2 but for byte 11, 00 here and 30h there. Sent after yellow2 it
    // therefore ends alarm 106 on input 2 and changes nothing else.
    const QString zero44 = "770B4402000000000000000000";
    const QString yellow2 = "770B4402000000000000003000"; // input 2's LED steady yellow

    // Input cards, 44h.
    QTest::newRow("first 44h of a new input card")
        << 1 << true << false << none << first44 << 1
        << QStringList { inRow(105, 0, "E1"), inRow(107, 0, "SSU_L"), inRow(108, 0, "E1"), inRow(105, 1, "2048Khz"),
                         inRow(107, 1, "PRC"), inRow(108, 1, "2048Khz"), inRow(105, 3, "10Mhz"),
                         inRow(108, 3, "10Mhz") }
        << QStringList { inLine("Signal present", 105, 0, "E1"), inLine("SSM", 107, 0, "SSU_L"),
                         inLine("Type", 108, 0, "E1"), inLine("Signal alarm", 106, 0),
                         inLine("Signal present", 105, 1, "2048Khz"), inLine("SSM", 107, 1, "PRC"),
                         inLine("Type", 108, 1, "2048Khz"), inLine("Signal present", 105, 3, "10Mhz"),
                         inLine("Type", 108, 3, "10Mhz") }
        << true << 0 << false << QStringList { "106@0" };
    // Byte 6 is 02 here and reads as 2048Khz on channel 0; the rows below use 04 for 10Mhz, 05 for
    // E1 and 06 for AUTO in the same place. The channels left at zero report nothing.
    QTest::newRow("first channel 2048Khz with its signal: 105 then 108")
        << 1 << true << false << none << "770B4402000002000000000000" << 1
        << QStringList { inRow(105, 0, "2048Khz"), inRow(108, 0, "2048Khz") }
        << QStringList { inLine("Signal present", 105, 0, "2048Khz"), inLine("Type", 108, 0, "2048Khz") } << false
        << 0 << false << none;
    // The 45h frame taken first marks the signal as lost. The type is still compared and reported,
    // but 105 must not come with it.
    QTest::newRow("type 0 to AUTO while the signal is lost: 108 alone")
        << 1 << true << false << QStringList { "770B450201" "02000000000000" "00" } << "770B4402000006000000000000"
        << 1 << QStringList { inRow(108, 0, "AUTO") } << QStringList { inLine("Type", 108, 0, "AUTO") } << false << 0
        << false << none;
    // The signal was already present under the old type, so a new type alone does not repeat 105.
    // What the preparing frame emitted is dropped and does not show up in the expected rows.
    QTest::newRow("type 10Mhz to E1: 108 alone")
        << 1 << true << false << QStringList { "770B4402000004000000000000" } << "770B4402000005000000000000" << 1
        << QStringList { inRow(108, 0, "E1") } << QStringList { inLine("Type", 108, 0, "E1") } << false << 0 << false
        << none;
    // A starting alarm sends a line at once but no row. Its row needs an end time and follows when
    // the alarm leaves the list.
    QTest::newRow("input 2 steady yellow starts 106")
        << 1 << true << false << none << yellow2 << 1 << none << QStringList { inLine("Signal alarm", 106, 2) } << true
        << 0 << false << QStringList { "106@2" };
    // Confirmed and ended, the alarm leaves the list, and that is when its row is written. Start
    // and end are both Now because yellow2 was taken under the same fixed clock.
    QTest::newRow("106 ends confirmed: its row")
        << 1 << true << false << QStringList { yellow2, "confirm" } << zero44 << 1
        << QStringList { QString("%1|%1|2|1|106|2|").arg(Now) }
        << QStringList { "TRAP, A02, CardInput, END Signal alarm, 106, MAJOR, chan 2" } << true << 0 << false << none;
    // The end is announced by a line just as for a confirmed alarm, but without confirmation the
    // alarm stays in the list, marked as ended, and no row is written yet.
    QTest::newRow("106 ends unconfirmed: stays listed")
        << 1 << true << false << QStringList { yellow2 } << zero44 << 1 << none
        << QStringList { "TRAP, A02, CardInput, END Signal alarm, 106, MAJOR, chan 2" } << true << 0 << false
        << QStringList { "106@2 ended" };
    QTest::newRow("measurement mode on: 114")
        << 1 << true << false << none << "770B4402000008000000000000" << 1 << QStringList { inRow(114, 0, "1") }
        << QStringList { inLine("Meas", 114, 0, "1") } << false << 0 << false << none;
    // Cut to 24 hex digits the frame has 12 bytes, one fewer than zero44, which is taken. The
    // empty alarm list shows that nothing was applied before the refusal.
    QTest::newRow("44h refused: the card keeps its values")
        << 1 << true << false << none << first44.left(24) << 0 << none << none << false << 0 << false << none;
    // Being outside the configuration silences the output only: the card still takes the values,
    // raises 106 and asks for a recount.
    QTest::newRow("card outside the configuration: no rows, no lines")
        << 1 << false << false << none << first44 << 1 << none << none << true << 0 << false << QStringList { "106@0" };
    QTest::newRow("quiet start: the changes without rows and lines")
        << 1 << true << true << none << first44 << 1 << none << none << true << 0 << false << QStringList { "106@0" };
    // Separates the quiet start from a card outside the configuration. The END line is suppressed,
    // but the row is handed out, since the alarm is no longer in the list and its record would
    // otherwise be lost.
    QTest::newRow("quiet start: the row of an alarm that left the list is kept")
        << 1 << true << true << QStringList { yellow2, "confirm" } << zero44 << 1
        << QStringList { QString("%1|%1|2|1|106|2|").arg(Now) } << none << true << 0 << false << none;

    // Input cards, 45h.
    QTest::newRow("part 3 completes the cycle: 121 on input 2, then input 3")
        << 1 << true << false << none << "770C450203010100010100001326" << 1
        << QStringList { inRow(121, 2, "1"), inRow(115, 3, "255"), inRow(116, 3, "255"), inRow(118, 3, "255"),
                         inRow(120, 3, "257") }
        << QStringList { inLine("Sa bit", 121, 2, "1"), inLine("ATE", 115, 3, "255"), inLine("CRC", 116, 3, "255"),
                         inLine("ECS", 118, 3, "255"), inLine("Elsb", 120, 3, "257") }
        << false << 1 << true << none;
    // Each of the four bytes is a count of fives: 0Ch is 12, so input 0 gets 60, and 01 gives 5.
    // Input 1 reports 0 as a change, which means that a new card does not start from 0.
    QTest::newRow("part 0: wait-to-restore times, 113 per input")
        << 1 << true << false << none << "7709450200" "0C000101" "0000" << 1
        << QStringList { inRow(113, 0, "60"), inRow(113, 1, "0"), inRow(113, 2, "5"), inRow(113, 3, "5") }
        << QStringList { inLine("WTR", 113, 0, "60"), inLine("WTR", 113, 1, "0"), inLine("WTR", 113, 2, "5"),
                         inLine("WTR", 113, 3, "5") }
        << false << 0 << true << none;
    // The same part comes twice, so the second finds no difference. Storing must not depend on a
    // change, or the slot's listings would stay empty here.
    QTest::newRow("a part that changes nothing still stores the listings")
        << 1 << true << false << QStringList { "7709450200" "0C000101" "0000" } << "7709450200" "0C000101" "0000" << 1
        << none << none << false << 0 << true << none;
    // The 120 values are little-endian pairs: FF3F is 3FFFh, 16383, for input 0, and 0100 is 1 for
    // input 1. Input 2 receives 0, equal to what it had, so it has no 120 row. Input 3 is absent
    // because its values arrive with part 3.
    QTest::newRow("part 2: sensibilities in code order, input by input")
        << 1 << true << false << none << "770B450202" "00" "FF3F" "0100" "0000" "00" << 1
        << QStringList { inRow(115, 0, "3"), inRow(116, 0, "3"), inRow(117, 0, "3"), inRow(118, 0, "3"),
                         inRow(119, 0, "3"), inRow(120, 0, "16383"), inRow(115, 1, "255"), inRow(116, 1, "255"),
                         inRow(117, 1, "255"), inRow(118, 1, "255"), inRow(120, 1, "1"), inRow(115, 2, "255"),
                         inRow(116, 2, "255"), inRow(117, 2, "255"), inRow(118, 2, "255") }
        << QStringList { inLine("ATE", 115, 0, "3"), inLine("CRC", 116, 0, "3"), inLine("EMC", 117, 0, "3"),
                         inLine("ECS", 118, 0, "3"), inLine("HDB3", 119, 0, "3"), inLine("Elsb", 120, 0, "16383"),
                         inLine("ATE", 115, 1, "255"), inLine("CRC", 116, 1, "255"), inLine("EMC", 117, 1, "255"),
                         inLine("ECS", 118, 1, "255"), inLine("Elsb", 120, 1, "1"), inLine("ATE", 115, 2, "255"),
                         inLine("CRC", 116, 2, "255"), inLine("EMC", 117, 2, "255"), inLine("ECS", 118, 2, "255") }
        << false << 0 << true << none;
    // Twelve bytes, one fewer than the part 1 frame taken in the AUTO row above.
    QTest::newRow("45h refused: nothing stored")
        << 1 << true << false << none << "770A45020102008001000000" << 0 << none << none << false << 0 << false << none;

    // Generator cards.
    QTest::newRow("generator 44h: nothing compared or stored")
        << 4 << true << false << none << "770C4406280203400215161722CE" << 1 << none << none << false << 0 << false
        << none;
    QTest::newRow("generator 44h refused")
        << 4 << true << false << none << "7709440600000000000000" << 0 << none << none << false << 0 << false << none;
    // The literals meet in the middle of a byte; joined, byte 8 is 19h, which is 3 << 3 | 1, and
    // gives MANUAL with channel 3. The channel goes into the text, while the event's own channel
    // is -1.
    QTest::newRow("part 0: mode MANUAL on channel 3")
        << 4 << true << false << none << "770A45060000000019000" "07D" << 1 << QStringList { genRow(411, -1, "MANUAL-3") }
        << QStringList { genLine("Mode", 411, -1, "MANUAL-3") } << false << 0 << true << none;
    QTest::newRow("part 0: SSM switched on")
        << 4 << true << false << none << "770A450600000000000100" "00" << 1 << QStringList { genRow(414, -1, "1") }
        << QStringList { genLine("SSM on", 414, -1, "1") } << false << 0 << true << none;
    // Bytes 8 and 9 both differ from the new card's values. The order of the two events is part of
    // the expectation, since rows and lines are compared as lists.
    QTest::newRow("part 0: mode and SSM, in this order")
        << 4 << true << false << none << "770A450600000000020100" "00" << 1
        << QStringList { genRow(411, -1, "FORCE_HOLDOVER"), genRow(414, -1, "1") }
        << QStringList { genLine("Mode", 411, -1, "FORCE_HOLDOVER"), genLine("SSM on", 414, -1, "1") } << false << 0
        << true << none;
    // Two channels share a byte, the low half first: 21h gives 1 to channel 0 and 2 to channel 1.
    // Seven bytes hold 14 channels, so the closing F0h leaves channel 12 at 0 and sets channel 13
    // to 15. Channels that stay at 0 report nothing.
    QTest::newRow("part 1: 413 per changed channel")
        << 4 << true << false << none << "770B450601" "210000000000F0" "00" << 1
        << QStringList { genRow(413, 0, "1"), genRow(413, 1, "2"), genRow(413, 13, "15") }
        << QStringList { genLine("Priority", 413, 0, "1"), genLine("Priority", 413, 1, "2"),
                         genLine("Priority", 413, 13, "15") }
        << false << 0 << true << none;
    // The generator counts as answered on part 6, the input card on part 3. Part 7, used by the
    // combiner rows, does not add to the count.
    QTest::newRow("part 6 completes the cycle")
        << 4 << true << false << none << "770C450606040100010100001344" << 1 << none << none << false << 1 << true
        << none;
    QTest::newRow("part 5: nothing watched changes, listings stored")
        << 4 << true << false << none << "7708450605010203FC00" << 1 << none << none << false << 0 << true << none;
    QTest::newRow("45h refused: nothing stored")
        << 4 << true << false << none << "77084506068000FF0100" << 0 << none << none << false << 0 << false << none;

    // Combiner switched off: its alarms end now and leave with their rows;
    // masked ones leave without; other alarms stay; no line.
    const QStringList combinerOn { "770B450607" "00" "01" "00" "00000000" "00", "432 -1 running", "430 1 ended",
                                   "433 -1 running", "401 -1 running" };
    // Differs from the first frame of combinerOn in byte 6 alone, 00 for 01, so whatever leaves
    // the list is due to the switch.
    const QString combinerOff = "770B450607" "00" "00" "00" "00000000" "00";
    // The running 432 ends with the reply and gets Now, whereas 430 had ended earlier and must
    // keep T1. Neither had to be confirmed to leave.
    const QStringList combinerRows { QString("%1|%2|6|4|432|-1|").arg(T0).arg(Now),
                                     QString("%1|%2|6|4|430|1|").arg(T0).arg(T1) };
    QTest::newRow("combiner switched off")
        << 4 << true << false << combinerOn << combinerOff << 1 << combinerRows << none << true << 0 << true
        << QStringList { "401@-1" };
    QTest::newRow("combiner switched off in the quiet start")
        << 4 << true << true << combinerOn << combinerOff << 1 << combinerRows << none << true << 0 << true
        << QStringList { "401@-1" };
    // The rows are dropped here, unlike in the quiet start, yet the alarms are still removed, the
    // recount is requested and the listings are stored.
    QTest::newRow("combiner switched off, card outside the configuration")
        << 4 << false << false << combinerOn << combinerOff << 1 << none << none << true << 0 << true
        << QStringList { "401@-1" };
    // The four data bytes change from 00000000 to C8000000 while byte 6 stays 01. A change inside
    // the part must not be mistaken for the switch-off.
    QTest::newRow("combiner staying on removes nothing")
        << 4 << true << false << combinerOn << "770B450607" "00" "01" "00" "C8000000" "00" << 1 << none << none << false
        << 0 << true << QStringList { "432@-1", "430@1 ended", "433@-1", "401@-1" };
    // The removal belongs to the change from on to off. In the opposite direction an alarm 432
    // that is already listed has to survive.
    QTest::newRow("combiner switched on removes nothing")
        << 4 << true << false << QStringList { "432 -1 running" } << "770B450607" "00" "01" "00" "00000000" "00" << 1
        << none << none << false << 0 << true << QStringList { "432@-1" };
}

// Builds a card, brings it into the state of "before", then sends one frame and compares
// everything that left or changed. The preparation and the tested frame use separate models and a
// cleared flag, so nothing from the first can satisfy a check on the second.
void TestInputGenReplies::reply()
{
    QFETCH(int, kind);
    QFETCH(bool, configured);
    QFETCH(bool, quiet);
    QFETCH(QStringList, before);
    QFETCH(QString, frame);
    QFETCH(int, result);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lines);
    QFETCH(bool, recount);
    QFETCH(int, replies);
    QFETCH(bool, stored);
    QFETCH(QStringList, listed);

    const EventTables t = tables();
    const int slot = kind == CardInput ? 2 : 6;
    Card card;
    card.present = true;
    card.type = kind;
    card.slot = slot;
    card.address = Card::slotToAddress(slot);
    card.configured = configured;
    BusClock clock;
    // The source delivers milliseconds. The extra 500 checks that times are cut to whole seconds:
    // the expected rows contain Now, not the second after it.
    clock.setSource([] { return Now * 1000 + 500; });
    bool recountFlag = false;

    {
        // Takes the listings that the preparing frames store and is then discarded. With a shared
        // model the checks for "nothing stored" would fail after an accepted 45h.
        SlotsModel scratch;
        const inputgen::Target first { card, scratch, t, clock, recountFlag, false, false };
        for (const QString& step : before) {
            const QStringList w = step.split(' ');
            // Has to come before the frame case: "confirm" is a single word like a hex frame and
            // would otherwise be parsed as one.
            if (step == "confirm") {
                card.confirmAlarms(t);
            } else if (w.size() == 3) {
                Alarm a;
                a.start = T0;
                a.code = w.at(0).toInt();
                a.channel = w.at(1).toInt();
                QCOMPARE(card.appendAlarm(true, a), 0);
                if (w.at(2) == "ended") {
                    // When an alarm is ended, the time in "start" is taken as its end, so the same
                    // object is reused with T1. Code and channel must stay the same to find the
                    // running entry; the return value 2 confirms the match, 0 having meant a new
                    // entry.
                    a.start = T1;
                    QCOMPARE(card.appendAlarm(false, a), 2);
                }
            } else {
                // A refused preparing frame would leave the card in a wrong state, so it stops the
                // row here.
                QVERIFY(take(first, kind, QByteArray::fromHex(step.toLatin1())).result != 0);
            }
        }
    }
    // Both are read after the preparation, because its frames may already have completed a cycle.
    const int repliesBefore = card.getReplyCount();
    const bool answeredBefore = card.isAnswered();
    // Preparing frames such as yellow2 raise the flag themselves.
    recountFlag = false;

    SlotsModel store;
    // An untouched model supplies the initial vectPriT entry, so the checks below need not assume
    // that it is empty.
    const SlotsModel fresh;
    const inputgen::Target target { card, store, t, clock, recountFlag, false, quiet };
    const inputgen::Outcome out = take(target, kind, QByteArray::fromHex(frame.toLatin1()));

    QCOMPARE(out.result, result);
    QCOMPARE(rowTexts(out.emitted.rows), rows);
    QCOMPARE(out.emitted.lines, lines);
    QCOMPARE(recountFlag, recount);
    QCOMPARE(card.getReplyCount() - repliesBefore, replies);
    // An answered card stays answered, even when the frame is refused or completes no cycle.
    QCOMPARE(card.isAnswered(), answeredBefore || replies > 0);
    QStringList alarms;
    for (const Alarm& a : card.alarms)
        alarms << QString("%1@%2%3").arg(a.code).arg(a.channel).arg(a.ended ? " ended" : "");
    QCOMPARE(alarms, listed);
    // The stored alarm lines are renewed exactly when a recount is requested; otherwise the new
    // model's entry has to remain empty.
    QCOMPARE(store.vectAlarmLines.at(slot), recount ? card.getAlarmMessages(t) : QStringList());

    if (stored) {
        QCOMPARE(store.vectInventory.at(slot), card.getInventory());
        const bool input = kind == CardInput;
        QCOMPARE(store.vectPrm.at(slot),
                 input ? card.inputPart.getParams(false) : card.generatorPart.getParams(false));
        QCOMPARE(store.vectPar.at(slot), input ? card.inputPart.getParams(true) : card.generatorPart.getParams(true));
        // The comparisons above would also pass if both sides were empty. The fixed sizes, 39 for
        // an input card and 17 for a generator, rule that out.
        QCOMPARE(store.vectPrm.at(slot).size(), input ? 39 : 17);
        // An input card has no such listing and must leave the slot's entry as it was.
        QCOMPARE(store.vectPriT.at(slot), input ? fresh.vectPriT.at(slot) : card.generatorPart.getPriT());
    } else {
        QVERIFY(store.vectInventory.at(slot).isEmpty());
        QVERIFY(store.vectPrm.at(slot).isEmpty());
        QVERIFY(store.vectPar.at(slot).isEmpty());
        QCOMPARE(store.vectPriT.at(slot), fresh.vectPriT.at(slot));
    }
}

QTEST_GUILESS_MAIN(TestInputGenReplies)
#include "tst_inputgenreplies.moc"
