// The state replies of output and distribution cards without a worker: a frame goes to the
// handler of a kind; the result, the rows and lines that leave, the card's kind, reply count
// and answered flag, the management block's threshold ban, the recount flag, the alarm list
// and what the store keeps for the slot come out.

#include "busclock.h"
#include "card.h"
#include "outputstate.h"
#include "rowtext.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// Seconds since 1970. The clock in replies() gets this in milliseconds plus 999, so the expected
// rows also show that milliseconds are cut off: 1700000600999 gives 1700000600, where rounding
// would give 1700000601.
const qint64 Now = 1700000600;
// Start of an expected row: two time fields, equal here. After it come slot, card kind, event,
// channel and value, with -1 for an event that names no channel.
const QString R = "1700000600|1700000600|";

// Levels are keyed by event and card kind together, so a code can have a level for one kind and
// none for another: 218 has one for CardOutput but not for CardDistrib. The expected lines show
// level 1 as MAJOR and level 3 as NOT_ALARM.
EventTables tables()
{
    EventTables t;
    t.eventTexts = { { 207, "Output alarm" }, { 211, "Output signal type" }, { 213, "Output card status" },
                     { 214, "Output on at holdover" }, { 215, "SSM auto" }, { 216, "SSM RAI" },
                     { 217, "Bypass mode" }, { 218, "SSM" }, { 219, "SSM table" }, { 220, "Bypass priority" },
                     { 513, "Threshold alarms" } };
    for (int code : { 211, 214, 215, 216, 217, 218, 219, 220 })
        t.eventLevels.insert({ code, CardOutput }, { 3, 0 });
    for (int code : { 207, 213 })
        t.eventLevels.insert({ code, CardOutput }, { 1, 0 });
    for (int code : { 211, 214 })
        t.eventLevels.insert({ code, CardDistrib }, { 3, 0 });
    // The threshold event is recorded for the management block, hence CardBM here, although an
    // output card's reply brings it about.
    t.eventLevels.insert({ 513, CardBM }, { 3, 0 });
    return t;
}

// A 44h or 45h frame of `slot` with `data` from byte 5, zeros up to the part's size.
QByteArray frame(int id, int slot, int part, const QString& data = QString())
{
    // Whole frame lengths of the 44h parts, first and last byte included. The part is the index,
    // so a 44h case has to stay within 0 to 8.
    static const int stat1[9] = { 13, 12, 9, 13, 13, 12, 11, 9, 9 };
    const int size = id == 0x44 ? stat1[part] : part == 1 ? 8 : 13;
    QByteArray f(size, '\0');
    f[0] = char(0x77);
    // The length byte counts what comes after it: a frame of 9 bytes carries 7.
    f[1] = char(size - 2);
    f[2] = char(id);
    f[3] = char(slot);
    f[4] = char(part);
    const QByteArray bytes = QByteArray::fromHex(data.toLatin1());
    // Data that is too long is cut at the frame's end. The cases leave the last byte free, so it
    // stays 0 and no check value is worked out for it.
    for (int i = 0; i < bytes.size() && 5 + i < size; ++i)
        f[5 + i] = bytes.at(i);
    return f;
}

// A frame as the table gives it: "44 10 2 000004" (id, slot, part, data).
QByteArray frameOf(const QString& text)
{
    // The id is read as hex, slot and part as decimal: "44 10 2 000004" becomes 77 07 44 0A 02 00
    // 00 04 00. With three words the data is empty and the payload all zeros.
    const QStringList w = text.split(' ');
    return frame(w.at(0).toInt(nullptr, 16), w.at(1).toInt(), w.at(2).toInt(), w.value(3));
}

} // namespace

class TestOutputState : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void typeTexts();
};

// Rows and lines are compared in full and in order, so an extra record fails a case just as a
// missing one does.
void TestOutputState::replies_data()
{
    QTest::addColumn<bool>("blockConfigured");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("kind"); // the handler: 3 output, 8 distribution
    QTest::addColumn<QStringList>("before"); // frames through the same handler, their output not looked at
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("after"); // see replies()

    const QStringList none;
    const QString thrsOn = "TRAP, A18, CardBM, Threshold alarms, 513, NOT_ALARM, 1";
    // The ban of 1 is not the starting value: a block that was told nothing has 0, as the refused
    // cases show. Here 1 means that the handler passed the card's setting on to the block.
    const QString fresh = "type 3 replies 0 answered 0 ban 1 recount 0 alarms 0 prm 0";

    // Output card, 44h.
    QTest::newRow("threshold alarms on: the ban off, event 513 on the block")
        << true << 10 << 3 << none << "44 10 2 000004" << false << 1 << QStringList { R + "18|5|513|-1|1" }
        << QStringList { thrsOn } << "type 3 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 0";
    // The earlier frame switches the threshold alarms on, so this one is a change and gives the
    // event with 0. Without it the card's flag would be off already and no event would follow.
    QTest::newRow("threshold alarms off: the ban on, 513 with 0")
        << true << 10 << 3 << QStringList { "44 10 2 000004" } << "44 10 2 000000" << false << 1
        << QStringList { R + "18|5|513|-1|0" }
        << QStringList { "TRAP, A18, CardBM, Threshold alarms, 513, NOT_ALARM, 0" } << fresh;
    // The ban moves from 0 to 1 without an event 513. The event follows a change of the card's own
    // flag, while the ban is handed over even if that flag stays as it was.
    QTest::newRow("a reply that changes nothing passes the ban all the same")
        << true << 10 << 3 << none << "44 10 0 11034040151617" << false << 1 << none << none << fresh;
    // The event is recorded for slot 18, so the block's place in the configuration decides, not
    // that of the reporting card.
    QTest::newRow("from a card outside the configuration, 513 still on the block")
        << true << 11 << 3 << none << "44 11 2 000004" << false << 1 << QStringList { R + "18|5|513|-1|1" }
        << QStringList { thrsOn } << "type 3 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 0";
    QTest::newRow("block outside the configuration: no row, no line for 513")
        << false << 10 << 3 << none << "44 10 2 000004" << false << 1 << none << none
        << "type 3 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 0";
    // The fourth data byte goes from 02 to 04, the SSM value, and the seventh gets 80h, the red
    // LED. The alarm gives a line but no row, and its line precedes the event's.
    QTest::newRow("red LED 2 lights and ssm 2 to 4: alarm 207, then event 218")
        << true << 10 << 3 << QStringList { "44 10 0 01000002000000" } << "44 10 0 01000004000080" << false << 1
        << QStringList { R + "10|3|218|-1|4" }
        << QStringList { "TRAP, A10, CardOutput, Output alarm, 207, MAJOR", "TRAP, A10, CardOutput, SSM, 218, NOT_ALARM, 4" }
        << "type 3 replies 0 answered 0 ban 1 recount 1 alarms 1 prm 0";
    // The short data leaves the LED byte at 0, which ends the alarm. The recount flag is set
    // although the number of listed alarms stays 1, because the state of the entry changed.
    QTest::newRow("red LED 2 goes out: the alarm ends, unconfirmed it stays listed")
        << true << 10 << 3 << QStringList { "44 10 0 01000000000080" } << "44 10 0 01" << false << 1 << none
        << QStringList { "TRAP, A10, CardOutput, END Output alarm, 207, MAJOR" }
        << "type 3 replies 0 answered 0 ban 1 recount 1 alarms 1 prm 0";
    // 33h leaves the threshold bit 04h clear, so there is no 513 and the ban is 1. Like 207, alarm
    // 213 has a line and no row.
    QTest::newRow("part 2: status flag 5 alarm, then 215, 217 and 219")
        << true << 10 << 3 << none << "44 10 2 000033" << false << 1
        << QStringList { R + "10|3|215|-1|1", R + "10|3|217|-1|1", R + "10|3|219|-1|1" }
        << QStringList { "TRAP, A10, CardOutput, Output card status, 213, MAJOR",
                         "TRAP, A10, CardOutput, SSM auto, 215, NOT_ALARM, 1",
                         "TRAP, A10, CardOutput, Bypass mode, 217, NOT_ALARM, 1",
                         "TRAP, A10, CardOutput, SSM table, 219, NOT_ALARM, 1" }
        << "type 3 replies 0 answered 0 ban 1 recount 1 alarms 1 prm 0";
    // 05h is 04h, the threshold alarms, plus 01h, SSM auto. The set threshold bit also explains
    // the ban of 0.
    QTest::newRow("513 comes before the card's own records")
        << true << 10 << 3 << none << "44 10 2 000005" << false << 1
        << QStringList { R + "18|5|513|-1|1", R + "10|3|215|-1|1" }
        << QStringList { thrsOn, "TRAP, A10, CardOutput, SSM auto, 215, NOT_ALARM, 1" }
        << "type 3 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 0";
    QTest::newRow("part 0: RAI bit, event 216")
        << true << 10 << 3 << none << "44 10 0 01000010" << false << 1 << QStringList { R + "10|3|216|-1|1" }
        << QStringList { "TRAP, A10, CardOutput, SSM RAI, 216, NOT_ALARM, 1" } << fresh;
    // A channel takes two bits, lowest first. 34h is 00 11 01 00: channel 0 has 0, channel 1 has
    // 1, channel 2 has 3. The earlier 20h gave channel 2 the value 2 and the others 0, so channel
    // 0 did not change and is not reported. Without a text for 3, the line stops after the
    // channel.
    QTest::newRow("channel types: 211 per channel, an empty text for 3")
        << true << 10 << 3 << QStringList { "44 10 6 20" } << "44 10 6 34" << false << 1
        << QStringList { R + "10|3|211|1|2048Khz", R + "10|3|211|2|" }
        << QStringList { "TRAP, A10, CardOutput, Output signal type, 211, NOT_ALARM, chan 1, 2048Khz",
                         "TRAP, A10, CardOutput, Output signal type, 211, NOT_ALARM, chan 2" }
        << fresh;
    // One bit per channel, lowest first: 01h in the first byte is channel 0, and 08h in the third
    // is 16 + 3 = 19.
    QTest::newRow("holdover flags: 214 per channel")
        << true << 10 << 3 << none << "44 10 7 010008" << false << 1
        << QStringList { R + "10|3|214|0|1", R + "10|3|214|19|1" }
        << QStringList { "TRAP, A10, CardOutput, Output on at holdover, 214, NOT_ALARM, chan 0, 1",
                         "TRAP, A10, CardOutput, Output on at holdover, 214, NOT_ALARM, chan 19, 1" }
        << fresh;
    // This part counts a reply for an announced distribution card. From an output card it is
    // accepted with result 1, and the ban is still passed on.
    QTest::newRow("part 8 of an output card counts nothing and stores nothing")
        << true << 10 << 3 << none << "44 10 8 FFFF0F" << false << 1 << none << none << fresh;
    // The call was made for kind 3 and finishes as such: the ban is passed and no listings are
    // stored, although the card's type is already 8.
    QTest::newRow("part 0 announcing a distribution card changes the kind at once")
        << true << 10 << 3 << none << "44 10 0 0100000005" << false << 1 << none << none
        << "type 8 replies 0 answered 0 ban 1 recount 0 alarms 0 prm 0";
    // The alarm is listed and the recount flag set as in the loud case, so the caller can still
    // tell that the alarms changed.
    QTest::newRow("quiet start: the model changes, nothing leaves")
        << true << 10 << 3 << none << "44 10 0 01000004000080" << true << 1 << none << none
        << "type 3 replies 0 answered 0 ban 1 recount 1 alarms 1 prm 0";
    // The length byte 0Ah agrees with the 12 bytes, but that is one fewer than frame() gives part
    // 0. The ban keeps its starting 0, where an accepted part 0 would have made it 1.
    QTest::newRow("refused part: nothing changes, not even the ban")
        << true << 10 << 3 << none << "770A440A0000000000000000" << false << 0 << none << none
        << "type 3 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 0";

    // Distribution card, 44h.
    QTest::newRow("distribution part 8 after its announcement: one reply, answered, listings")
        << true << 14 << 8 << QStringList { "44 14 0 0100000005" } << "44 14 8 050340" << false << 1 << none << none
        << "type 8 replies 1 answered 1 ban 0 recount 0 alarms 0 prm 29 inv A14, CardDistrib, SN 0, SW , HW ";
    // The listing has 43 values instead of the 29 above. Its size follows what part 0 reported,
    // not the type in the card table, which is 8 in both cases.
    QTest::newRow("distribution part 8 never announced: no reply counted")
        << true << 14 << 8 << none << "44 14 8 050340" << false << 1 << none << none
        << "type 8 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 43 inv A14, CardDistrib, SN 0, SW , HW ";
    // From an output card, 37h would bring 213, 215, 217, 219 and 513. The earlier part 0 did not
    // set the ban either, as it would have done for kind 3.
    QTest::newRow("distribution: 211 and 214, no card value and no ban")
        << true << 14 << 8 << QStringList { "44 14 0 0100000005" } << "44 14 2 000037" << false << 1 << none << none
        << "type 8 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 29 inv A14, CardDistrib, SN 0, SW , HW ";
    // Bit 0 of the second byte is channel 8. Listings are stored for this part too, not just for
    // part 8.
    QTest::newRow("distribution holdover flag")
        << true << 14 << 8 << none << "44 14 7 0001" << false << 1 << QStringList { R + "14|8|214|8|1" }
        << QStringList { "TRAP, A14, CardDistrib, Output on at holdover, 214, NOT_ALARM, chan 8, 1" }
        << "type 8 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 43 inv A14, CardDistrib, SN 0, SW , HW ";
    // The inventory already names the new type, so the type changes before the listings are
    // stored. The ban stays 0 because the call was made for kind 8.
    QTest::newRow("distribution announced as an output card: the inventory says so")
        << true << 14 << 8 << none << "44 14 0 0500000004" << false << 1 << none << none
        << "type 3 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 43 inv A14, CardOutput, SN 0, SW , HW ";

    // Output card, 45h.
    QTest::newRow("45h part 1: one reply, answered, listings and priorities; 220 per signal")
        << true << 10 << 3 << none << "45 10 1 0421" << false << 1
        << QStringList { R + "10|3|220|14|4", R + "10|3|220|16|1", R + "10|3|220|17|2" }
        << QStringList { "TRAP, A10, CardOutput, Bypass priority, 220, NOT_ALARM, chan 14, 4",
                         "TRAP, A10, CardOutput, Bypass priority, 220, NOT_ALARM, chan 16, 1",
                         "TRAP, A10, CardOutput, Bypass priority, 220, NOT_ALARM, chan 17, 2" }
        << "type 3 replies 1 answered 1 ban 0 recount 0 alarms 0 prm 43 inv A10, CardOutput, SN 0, SW , HW "
           " pri 0 0 0 0 0 0 0 0 1 2";
    // Two priorities share a byte, lower half first: 10h gives signal 0 the value 0 and signal 1
    // the value 1. Part 1 continues at signal 14, so 04h 21h above means 4, 0, 1 and 2 for signals
    // 14 to 17. The stored list has ten places, the last two for signals 16 and 17; signal 14 gets
    // an event but no place.
    QTest::newRow("45h part 0: listings stored, no reply counted")
        << true << 10 << 3 << none << "45 10 0 10" << false << 1 << QStringList { R + "10|3|220|1|1" }
        << QStringList { "TRAP, A10, CardOutput, Bypass priority, 220, NOT_ALARM, chan 1, 1" }
        << "type 3 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 43 inv A10, CardOutput, SN 0, SW , HW "
           " pri 0 1 0 0 0 0 0 0 0 0";
    // Seven bytes, one fewer than frame() gives part 1.
    QTest::newRow("45h refused: nothing stored")
        << true << 10 << 3 << none << "7705450A01AA00" << false << 0 << none << none
        << "type 3 replies 0 answered 0 ban 0 recount 0 alarms 0 prm 0";
}

void TestOutputState::replies()
{
    QFETCH(bool, blockConfigured);
    QFETCH(int, slot);
    QFETCH(int, kind);
    QFETCH(QStringList, before);
    QFETCH(QString, frame);
    QFETCH(bool, quiet);
    QFETCH(int, result);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lines);
    QFETCH(QString, after);

    // The block in slot 18 and the card of the slot, appended as the worker does; slot 11 is
    // not in the configuration.
    QVector<Card> cards(SlotCount);
    // The block is always set up beside the tested card, because the ban and event 513 go to it.
    for (int s : { slot, BMSlot }) {
        Card& c = cards[s];
        c.present = true;
        c.type = s == BMSlot ? CardBM : kind;
        c.slot = s;
        c.address = Card::slotToAddress(s);
        c.configured = s == BMSlot ? blockConfigured : s != 11;
    }
    SlotsModel store;
    const EventTables t = tables();
    BusClock clock;
    clock.setSource([] { return Now * 1000 + 999; });
    bool recount = false;
    // The handlers work on these locals through the shelf, so the test can read cards, store and
    // recount after a call.
    const outputstate::Shelf shelf { cards, store, t, clock, recount };

    // The id byte picks the handler. Only stat1 is told the kind. The quiet flag applies to the
    // earlier frames as well.
    const auto run = [&](const QByteArray& f) {
        return f.at(2) == 0x44 ? outputstate::stat1(shelf, slot, kind, f, quiet)
                               : outputstate::stat2(shelf, slot, f, quiet);
    };
    for (const QString& f : before)
        run(frameOf(f));
    // The earlier frames may have set the flag; cleared here, it speaks for the tested frame
    // alone.
    recount = false;
    // The refused cases are written as raw frames starting with 77, since frame() sets the length
    // by the part and cannot build a wrong one.
    const QByteArray input = frame.startsWith("77") ? QByteArray::fromHex(frame.toLatin1()) : frameOf(frame);
    const outputstate::Result r = run(input);

    QCOMPARE(r.result, result);
    QCOMPARE(rowTexts(r.out.rows), rows);
    QCOMPARE(r.out.lines, lines);
    const Card& card = cards.at(slot);
    QString state = QString("type %1 replies %2 answered %3 ban %4 recount %5 alarms %6 prm %7")
                        .arg(card.type)
                        .arg(card.getReplyCount())
                        .arg(int(card.isAnswered()))
                        .arg(int(cards.at(BMSlot).bmPart.getBanThrs()))
                        .arg(int(recount))
                        .arg(card.alarms.size())
                        .arg(store.vectPrm.at(slot).size());
    if (!store.getInventory(slot).isEmpty())
        state += " inv " + store.getInventory(slot);
    const QVector<int> pri = store.vectPriS.at(slot);
    // A slot that was never written holds twenty zeros. A stored list has ten places and so
    // differs even when all of them are 0.
    if (pri != QVector<int>(20, 0)) {
        state += " pri";
        for (int p : pri)
            state += " " + QString::number(p);
    }
    QCOMPARE(state, after);
    // Without a store the slot's list is empty while the card could still give one, so they are
    // compared only after a store. Both listings must then match the card's state after the frame.
    if (store.vectPrm.at(slot).size() > 0) {
        QCOMPARE(store.vectPrm.at(slot), card.outputPart.getParams(false));
        QCOMPARE(store.vectPar.at(slot), card.outputPart.getParams(true));
    }
    // A change of an alarm refreshes the card's lines in the store.
    if (recount)
        QCOMPARE(store.vectAlarmLines.at(slot), card.getAlarmMessages(t));
}

void TestOutputState::typeTexts()
{
    QCOMPARE(outputstate::typEventText(0), QString("OFF"));
    QCOMPARE(outputstate::typEventText(1), QString("2048Khz"));
    QCOMPARE(outputstate::typEventText(2), QString("E1"));
    // Two bits per channel can also hold 3, which has no name. The empty text is what the row for
    // channel 2 above relies on.
    QCOMPARE(outputstate::typEventText(3), QString());
}

QTEST_GUILESS_MAIN(TestOutputState)
#include "tst_outputstate.moc"
