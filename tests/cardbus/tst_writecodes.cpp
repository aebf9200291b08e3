// The write codes without a worker: words in; the debug lines, frames, rows
// and alarm lines in the order the worker is to hand them on, the answer,
// the threshold records and the alarm lists out. Also the frame of a write
// command alone (makeSetCommand).

#include "card.h"
#include "rowtext.h"
#include "slotsmodel.h"
#include "writecodes.h"

#include <QTest>
#include <QSignalSpy>
#include <QRegularExpression>

namespace {

// The time given to the write codes as the present. The alarms of the fixture start 600 seconds
// before it and end 300 seconds before it, so a row that keeps an alarm's own times can be told
// from one stamped now.
const qint64 Now = 1700000600;
const qint64 T0 = 1700000000;
const qint64 T1 = 1700000300;
// The beginning of a row for an event that has no duration: start and end are both Now. After it
// come slot, card type, event code, channel and text, as in "10|3|514|5|0, 3, 1000".
const QString R = "rows 1700000600|1700000600|";

// The tables hold just the events these tests raise. Levels are filed under event and card kind
// together, so 510 is known for the controller alone and 106 for input cards alone. The thresholds
// are not filled in; thresholdRecords() relies on 18 records of zeros being there from the start.
EventTables tables()
{
    EventTables t;
    t.eventTexts = { { 106, "Input signal alarm" }, { 510, "Cards configuration changed" }, { 512, "Tags changed" },
                     { 514, "Threshold changed" } };
    t.eventLevels.insert({ 106, CardInput }, { 1, 0 });
    t.eventLevels.insert({ 510, CardBM }, { 3, 0 });
    for (int kind : { CardInput, CardOutput, CardClock, CardBM }) {
        t.eventLevels.insert({ 512, kind }, { 3, 0 });
        t.eventLevels.insert({ 514, kind }, { 3, 0 });
    }
    return t;
}

// An alarm that nobody has confirmed yet: the flag is left at its default, which alarmLists()
// shows as "not confirmed". The channel counts from 0. The slot is 2 for each alarm made here,
// including the one the fixture puts in the list of slot 3.
Alarm inputAlarm(int channel, bool ended)
{
    Alarm a;
    a.start = T0;
    a.code = 106;
    a.channel = channel;
    a.slot = 2;
    a.cardType = CardInput;
    if (ended) {
        a.end = T1;
        a.ended = true;
    }
    return a;
}

// The management block in 18; input cards in 2 (planned) and 3 (not
// planned); a generator in 7 with the priorities 1..10; output cards in 10
// (active, bypass priorities 0) and 11 (passive, bypass priorities 1..10).
// Input 1 of slot 2 has the sensitivity word 0024h, input 2 3FFFh; slot 2
// has a running and an ended alarm, neither confirmed.
struct Fixture {
    QVector<Card> cards = QVector<Card>(SlotCount);
    EventTables t = tables();
    SlotsModel store;

    Fixture()
    {
        // A card has to be entered in two places: the shelf's own list and the store. Both are set
        // from the same arguments so that they agree on presence, plan and type.
        const auto plug = [this](int slot, int type, bool planned) {
            Card& c = cards[slot];
            c.present = true;
            c.type = type;
            c.slot = slot;
            c.address = Card::slotToAddress(slot);
            c.configured = planned;
            store.setPresent(slot, true);
            store.setConfCard(slot, planned, type);
        };
        plug(BMSlot, CardBM, true);
        plug(2, CardInput, true);
        plug(3, CardInput, false);
        plug(7, CardClock, true);
        plug(10, CardOutput, true);
        plug(11, CardOutput, true);
        cards[7].generatorPart.priT = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        // The two words are chosen so that commands 106 show which bits change: the first has few
        // bits set, so new ones stand out, and the second is full up to bit 13, so cleared ones
        // do.
        cards[2].inputPart.channels[0].Elsb = 0x0024;
        cards[2].inputPart.channels[1].Elsb = 0x3FFF;
        // One alarm that is still running and one that has ended, because confirming treats them
        // differently: the first stays in the list, the second leaves it and becomes a row.
        cards[2].alarms << inputAlarm(0, false) << inputAlarm(1, true);
        cards[3].alarms << inputAlarm(1, true);
        // Slot 11 passive (address byte without bit 7) with its priorities.
        OutputCard& out11 = cards[11].outputPart;
        // QVERIFY returns from the constructor when it fails. The failure is recorded, but the
        // test that builds the fixture goes on, so later mismatches in the same run may just
        // follow from this one. The two messages together bring the state and the priorities of
        // slot 11.
        QVERIFY(out11.parseStat2(QByteArray::fromHex("770B450B0021430000658700 00")) == 1);
        QVERIFY(out11.parseStat2(QByteArray::fromHex("7706450B0100A9 00")) == 3);
    }
};

// Gives a step one line of text whose first word names its kind. write() can then compare frames,
// rows and alarm lines as one ordered list.
QString stepText(const writecodes::Step& s)
{
    switch (s.kind) {
    case writecodes::Step::Log:
        return "log " + s.items.join(' ');
    case writecodes::Step::Frame:
        return "frame " + QString::fromLatin1(s.frame.toHex(' ').toUpper());
    case writecodes::Step::Rows:
        return "rows " + rowsText(s.rows);
    case writecodes::Step::AlarmLines:
        // An empty list still gives "lines " with its space, which is how a row can expect a step
        // that carries no alarm lines.
        return "lines " + s.items.join(" / ");
    }
    return QString();
}

// 18 threshold frames of slot 10, channels 0..17: the type bits of byte 5
// (channel 0), then the interval and the four value bytes.
QStringList eighteen(int typeBits, const QString& rest)
{
    QStringList out;
    // The channel is added to the type bits: with 20h for MTIE, channel 17 gives 31h. The number
    // is not padded, so the type bits must be at least 10h; with 0, channel 5 would come out as
    // "5" and not as "05".
    for (int ch = 0; ch < 18; ++ch)
        out << QString("frame 77 0A 08 0A 06 %1 %2 00").arg(QString::number(typeBits + ch, 16).toUpper(), rest);
    return out;
}

} // namespace

// Four groups of tests that build a new Fixture wherever cards are needed, since a write code may
// change cards, tables and alarm lists. write() checks what a command hands on, thresholdRecords()
// and alarmLists() check what it leaves behind, and makeSetCommand() checks the frame builder,
// which knows nothing of the shelf.
class TestWriteCodes : public QObject {
    Q_OBJECT
private slots:
    void write_data();
    void write();
    void thresholdRecords_data();
    void thresholdRecords();
    void alarmLists();
    void makeSetCommand_data();
    void makeSetCommand();
};

void TestWriteCodes::write_data()
{
    // A row leaves the debug lines out of the steps and lists the ones it cares about in the last
    // column. An empty list there means that the lines are not examined, not that there are none.
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("chan");
    QTest::addColumn<QStringList>("lArgs");
    QTest::addColumn<QString>("variant"); // "quiet": the quiet start; "passive": no active output card
    QTest::addColumn<QStringList>("steps"); // without the debug lines
    QTest::addColumn<QString>("answer"); // lines joined by " | "; "none" for no answer
    QTest::addColumn<QStringList>("log"); // debug lines that must be among them, in order

    const QStringList none;
    const QString complete = "Command complete";

    // 100 and 101: the whole list in one word.
    const QString list = "1,2,3,4,5,6,7,8,9,10";
    // Two priorities share a byte, the earlier one in the low half: 1 and 2 give 21h, 9 and 10
    // give A9h. The byte 07 before them is the slot.
    QTest::newRow("100 list") << 100 << 7 << 0 << QStringList { list } << ""
                              << QStringList { "frame 77 08 09 07 21 43 65 87 A9 00" } << complete << none;
    // A value has to fit in half a byte, so 17 is refused like a word that is no number. One bad
    // value refuses the whole list: no frame goes out, and the answer has two lines, one for the
    // value and one for the list.
    for (const char* last : { "17", "x", "-1", "" })
        QTest::addRow("100 list ending %s", last)
            << 100 << 7 << 0 << QStringList { "1,2,3,4,5,6,7,8,9," + QString(last) } << "" << none
            << "Wrong priT val! | Error priT setNewPrior!"
            << QStringList { "log Generator Error priT priority val  " + QString(last),
                             "log Generator Error priT setNewPrior" };
    // The parts are counted before their values are looked at. A wrong count has an answer of its
    // own and no second line.
    QTest::newRow("100 nine parts") << 100 << 7 << 0 << QStringList { "1,2,3,4,5,6,7,8,9" } << "" << none
                                    << "Wrong priT params!" << QStringList { "log Wrong priT params  1,2,3,4,5,6,7,8,9" };
    // 16 is the first value that does not fit; 15 is still accepted, as the rows of makeSetCommand
    // show.
    QTest::newRow("101 list ending 16") << 101 << 10 << 0 << QStringList { "1,2,3,4,5,6,7,8,9,16" } << "" << none
                                        << "Wrong priS val! | Error priS setNewPrior!"
                                        << QStringList { "log OutputCard Error priS priority val  16",
                                                         "log OutputCard Error priS setNewPrior" };
    // Wrong counts and words are answered.
    for (int count : { 0, 3 })
        QTest::addRow("100, %d words", count) << 100 << 7 << 0 << QStringList(QVector<QString>(count, "1").toList()) << "" << none
                                              << "Wrong priT params!"
                                              << QStringList { "log PortProcess: Error cmdSetPriT, lArgs.size != 1 or 2" };
    // One word is a complete list and two are an entry with its new priority. No other count has a
    // meaning, so the command is refused before a word is read.
    QTest::newRow("101, 3 words") << 101 << 10 << 0 << QStringList { "1", "2", "3" } << "" << none
                                  << "Wrong priS params!"
                                  << QStringList { "log PortProcess: Error cmdSetPriS, lArgs.size != 1 or 2" };
    // The answer is the same for either bad word; the debug line tells index from priority.
    QTest::newRow("100 x 3") << 100 << 7 << 0 << QStringList { "x", "3" } << "" << none << "Wrong priT val!"
                             << QStringList { "log Wrong priT index  x" };
    QTest::newRow("100 3 y") << 100 << 7 << 0 << QStringList { "3", "y" } << "" << none << "Wrong priT val!"
                             << QStringList { "log Wrong priT priority  y" };
    QTest::newRow("101 x 3") << 101 << 11 << 0 << QStringList { "x", "3" } << "" << none << "Wrong priS val!"
                             << QStringList { "log Wrong priS index  x" };

    // 100 and 101: one entry to a new priority, on the generator's 1..10.
    QTest::newRow("100 5 3: index 1") << 100 << 7 << 0 << QStringList { "5", "3" } << ""
                                      << QStringList { "frame 77 08 09 07 31 42 65 87 A9 00" } << complete
                                      << QStringList { "log uartCmd  77 08 09 07 31 42 65 87 A9 00" };
    // Both entries lead to index 8, which holds 9. It takes the 1, and the entry that had the 1
    // takes the 9 in exchange, so the list stays a permutation: the first byte goes from 21h to
    // 29h and the last from A9h to A1h.
    for (const char* entry : { "12", "16" })
        QTest::addRow("100 %s 1: index 8", entry) << 100 << 7 << 0 << QStringList { entry, "1" } << ""
                                                  << QStringList { "frame 77 08 09 07 29 43 65 87 A1 00" } << complete
                                                  << none;
    // The same exchange at the last index: it gives up 10 and takes 1, so the first byte becomes
    // 2Ah and the last 19h.
    QTest::newRow("100 17 1: index 9") << 100 << 7 << 0 << QStringList { "17", "1" } << ""
                                       << QStringList { "frame 77 08 09 07 2A 43 65 87 19 00" } << complete << none;
    // Index 6 holds 7. After the exchange the first byte is 27h and the fourth, with 1 and 8 in
    // it, is 81h.
    QTest::newRow("100 14 1: index 6") << 100 << 7 << 0 << QStringList { "14", "1" } << ""
                                       << QStringList { "frame 77 08 09 07 27 43 65 81 A9 00" } << complete << none;
    QTest::newRow("100 25 1: refused") << 100 << 7 << 0 << QStringList { "25", "1" } << "" << none
                                       << "Error priT setNewPrior!"
                                       << QStringList { "log setNewPrior index error  25", "log Error priT setNewPrior" };
    // The entry has this priority already. Nothing would change, so no frame is sent and the
    // answer is the error, not "Command complete".
    QTest::newRow("100 0 1: already") << 100 << 7 << 0 << QStringList { "0", "1" } << "" << none
                                      << "Error priT setNewPrior!" << none;
    // A new priority is taken over from the entry that has it. In a list of 1 to 10 nobody has 12,
    // so there is no partner for the exchange.
    QTest::newRow("100 2 12: nobody") << 100 << 7 << 0 << QStringList { "2", "12" } << "" << none
                                      << "Error priT setNewPrior!" << none;
    // The fixture puts no card in slot 5, so there is no list to change.
    QTest::newRow("100 on an empty slot") << 100 << 5 << 0 << QStringList { "2", "1" } << "" << none
                                          << "Error priT setNewPrior!" << none;
    // 101 reads the output card's bypass list: entry 17 is index 8.
    QTest::newRow("101 17 1: index 8") << 101 << 11 << 0 << QStringList { "17", "1" } << ""
                                       << QStringList { "frame 77 08 09 0B 29 43 65 87 A1 00" } << complete << none;
    QTest::newRow("101 3 12 on 1..10") << 101 << 11 << 0 << QStringList { "3", "12" } << "" << none
                                      << "Error priS setNewPrior!" << QStringList { "log OutputCard Error priS setNewPrior" };

    // 102.
    const QStringList ssm { "ssu_l", "PRCDNU", "xDNU", "none" };
    // Matches the words above by position, so the two lists have to be changed together. The word
    // is searched for a known name in either case: "PRCDNU" gives the code of PRC, and "xDNU"
    // still gives the 0Fh of DNU.
    const QStringList ssmCode { "08", "02", "0F", "00" };
    for (int i = 0; i < ssm.size(); ++i)
        QTest::addRow("102 %s", qPrintable(ssm.at(i)))
            << 102 << 10 << 0 << QStringList { ssm.at(i) } << ""
            << QStringList { "frame 77 05 08 0A 08 " + ssmCode.at(i) + " 00" } << complete
            << QStringList { "log uartCmd  77 05 08 0A 08 " + ssmCode.at(i) + " 00" };
    QTest::newRow("102 abc") << 102 << 10 << 0 << QStringList { "abc" } << "" << none << "Wrong ssm value!"
                             << QStringList { "log Wrong ssm value:  abc" };
    // A wrong count gets the same answer as an unknown word, although both words here are valid.
    // The debug line tells the two cases apart.
    QTest::newRow("102, 2 words") << 102 << 10 << 0 << QStringList { "PRC", "PRC" } << "" << none << "Wrong ssm value!"
                                  << QStringList { "log PortProcess: Error cmdSetSsmMode, lArgs.size != 1" };

    // 103.
    const QString thr10 = "lines TRAP, A10, CardOutput, Threshold changed, 514, NOT_ALARM, ";
    // 1000 is 3E8h and goes out with the low byte first, as E8 03 00 00. The byte before the
    // interval is 05: channel 5 with no type bits, which stands for TDEV. The frame comes first,
    // then the row, then the alarm line.
    QTest::newRow("103 one channel of an output card")
        << 103 << 10 << 0 << QStringList { "5", "TDEV", "3", "1000" } << ""
        << QStringList { "frame 77 0A 08 0A 06 05 03 E8 03 00 00 00", R + "10|3|514|5|0, 3, 1000",
                         thr10 + "chan 5, 0, 3, 1000" }
        << complete << QStringList { "log ichan 5 measType 0 mST 3 newThr 1000" };
    // Without a channel word the command covers all 18 channels with a frame for each. The row and
    // the line are not repeated: there is one of either, with -1 as the channel in the row and no
    // "chan" in the line. The sign of the value is dropped, and the answer is empty, not "Command
    // complete".
    QTest::newRow("103 every channel of an output card")
        << 103 << 10 << 0 << QStringList { "MTIE", "2", "-500" } << ""
        << eighteen(0x20, "02 F4 01 00 00") + QStringList { R + "10|3|514|-1|1, 2, 500", thr10 + "1, 2, 500" } << ""
        << QStringList { "log ichan -1 measType 1 mST 2 newThr 500" };
    // An empty fourth word does not count, so the words are type, interval and value for every
    // channel, not channel, type, interval and value.
    QTest::newRow("103 four words, the last empty")
        << 103 << 10 << 0 << QStringList { "df_F", "4", "7", "" } << ""
        << eighteen(0x40, "04 07 00 00 00") + QStringList { R + "10|3|514|-1|2, 4, 7", thr10 + "2, 4, 7" } << "" << none;
    // The checks do not stop at the first failure. The user gets a line for each bad word, in the
    // order of the words, and no step is taken.
    QTest::newRow("103 every check fails")
        << 103 << 10 << 0 << QStringList { "x", "abc", "7", "y" } << "" << none
        << "Wrong channel value! | Wrong measType value! | Wrong measTimeNum value! | Wrong Thr value!"
        << QStringList { "log Wrong channel value  x", "log Wrong measType value  abc",
                         "log Wrong measTimeNum value  7", "log Wrong Thr value  y" };
    // Channels run from 0 to 17, so 18 is the first one refused.
    QTest::newRow("103 channel 18") << 103 << 10 << 0 << QStringList { "18", "TDEV", "0", "1" } << "" << none
                                    << "Wrong channel value!" << none;
    // Dropping the sign would give 2147483648, one more than an int can hold, so this value is
    // refused as a word that is no number would be.
    QTest::newRow("103 smallest int") << 103 << 10 << 0 << QStringList { "TDEV", "0", "-2147483648" } << "" << none
                                      << "Wrong Thr value!" << QStringList { "log Wrong Thr value  -2147483648" };
    // The greatest size that still fits: without its sign it is 7FFFFFFFh, sent as FF FF FF 7F.
    QTest::newRow("103 largest int") << 103 << 10 << 0 << QStringList { "1", "TDEV", "0", "-2147483647" } << ""
                                     << QStringList { "frame 77 0A 08 0A 06 01 00 FF FF FF 7F 00",
                                                      R + "10|3|514|1|0, 0, 2147483647",
                                                      thr10 + "chan 1, 0, 0, 2147483647" }
                                     << complete << none;
    // No frame goes to an input card, yet the row and the alarm line are expected before the
    // refusal. The threshold records stay at 0, which thresholdRecords() checks.
    QTest::newRow("103 on an input card") << 103 << 2 << 0 << QStringList { "5", "TDEV", "3", "1000" } << ""
        << QStringList { R + "2|1|514|5|0, 3, 1000",
                         "lines TRAP, A02, CardInput, Threshold changed, 514, NOT_ALARM, chan 5, 0, 3, 1000" }
        << "Threshold can be set only for Cards type OutputH!" << none;
    // Slot 3 holds a card that is not in the plan. That removes the row, and the step for the
    // alarm lines comes without a line in it.
    QTest::newRow("103 on a card outside the plan") << 103 << 3 << 0 << QStringList { "5", "TDEV", "3", "1000" } << ""
                                                    << QStringList { "lines " }
                                                    << "Threshold can be set only for Cards type OutputH!" << none;
    // The controller has no outputs of its own, so the frame is addressed to the active output
    // card in slot 10 (0Ah). The row and the line keep the slot of the command, 18. The type byte
    // is 40h: df_F with channel 0.
    QTest::newRow("103 on the controller") << 103 << 18 << 0 << QStringList { "0", "df_F", "4", "100" } << ""
        << QStringList { "frame 77 0A 08 0A 06 40 04 64 00 00 00 00", R + "18|5|514|0|2, 4, 100",
                         "lines TRAP, A18, CardBM, Threshold changed, 514, NOT_ALARM, chan 0, 2, 4, 100" }
        << "" << QStringList { "log baMsg  77 0A 08 0A 06 40 04 64 00 00 00 00" };
    // With no active output card there is nobody to send the frame to. The event is recorded all
    // the same, and the answer stays empty.
    QTest::newRow("103 on the controller, no active output card")
        << 103 << 18 << 0 << QStringList { "0", "df_F", "4", "100" } << "passive"
        << QStringList { R + "18|5|514|0|2, 4, 100",
                         "lines TRAP, A18, CardBM, Threshold changed, 514, NOT_ALARM, chan 0, 2, 4, 100" }
        << "" << none;
    // The quiet start holds back the row and the alarm line. The frame and the answer are the same
    // as without it.
    QTest::newRow("103 in the quiet start") << 103 << 10 << 0 << QStringList { "5", "TDEV", "3", "1000" } << "quiet"
                                            << QStringList { "frame 77 0A 08 0A 06 05 03 E8 03 00 00 00" } << complete
                                            << none;
    QTest::newRow("103, 2 words") << 103 << 10 << 0 << QStringList { "TDEV", "3" } << "" << none << "Error"
                                  << QStringList { "log PortProcess: Error cmdSetThreshold, lArgs.size != 3 || 4" };

    // 104.
    QTest::newRow("104 output card") << 104 << 10 << 0 << QStringList { "17" } << ""
                                     << QStringList { "frame 77 05 08 0A 0C 11 00" } << complete << none;
    // 44 is above the last output channel, and a debug line says so, but the frame still goes out
    // with 2Ch.
    QTest::newRow("104 channel 44") << 104 << 10 << 0 << QStringList { "44" } << ""
                                    << QStringList { "frame 77 05 08 0A 0C 2C 00" } << complete
                                    << QStringList { "log setAllThrs error!! Wrong chan number  44" };
    // The channel travels in one byte, so 300 does not fit. It is refused with the same answer as
    // a word that is no number.
    for (const char* word : { "300", "x", "-1" })
        QTest::addRow("104 %s", word) << 104 << 10 << 0 << QStringList { word } << "" << none
                                      << "Wrong set allchanthrs channel!"
                                      << QStringList { "log Wrong set allchanthrs channel  " + QString(word) };
    // As with 103, a command to the controller is passed on to the active output card, so the
    // frame carries 0Ah and not 12h.
    QTest::newRow("104 controller") << 104 << 18 << 0 << QStringList { "3" } << ""
                                    << QStringList { "frame 77 05 08 0A 0C 03 00" } << complete << none;
    // The empty text is an answer without lines. That differs from "none", where the caller gets
    // no answer at all.
    QTest::newRow("104 generator") << 104 << 7 << 0 << QStringList { "3" } << "" << none << "" << none;
    QTest::newRow("104, no word") << 104 << 10 << 0 << none << "" << none << "Wrong set allchanthrs channel!"
                                  << QStringList { "log PortProcess: Error cmdSetAllThrs, lArgs.size != 1" };

    // 105: line, row, empty answer; the quiet start plays no part.
    for (const char* variant : { "", "quiet" })
        QTest::addRow("105 %s", variant) << 105 << 18 << 0 << none << variant
            << QStringList { "lines TRAP, A18, CardBM, Cards configuration changed, 510, NOT_ALARM", R + "18|5|510|-1|" }
            << "" << none;

    // 106 on the words 0024h (input 1) and 3FFFh (input 2).
    const auto e1 = [](int chan, const QString& low, const QString& high) {
        // The channel counts from 1 here. The word follows with its low byte first, so 0024h is
        // written as "24", "00".
        return QStringList { QString("frame 77 07 08 02 08 0%1 %2 %3 00").arg(chan).arg(low, high) };
    };
    // The 2 goes into bits 3 and 4 of the word: 0024h becomes 0034h. The other bits keep their
    // values, which is why the command needs the word the card has now.
    QTest::newRow("106 sbECRC 2") << 106 << 2 << 1 << QStringList { "sbECRC", "2" } << "" << e1(1, "34", "00")
                                  << complete << none;
    // The 1 replaces bits 0 and 1, so 3FFFh becomes 3FFDh. The old bits are cleared first; merely
    // setting bits would have left the word as it was.
    QTest::newRow("106 sbATE 1") << 106 << 2 << 2 << QStringList { "sbATE", "1" } << "" << e1(2, "FD", "3F")
                                 << complete << none;
    // OFF clears a single bit, here bit 8: 3FFFh becomes 3EFFh. The number belonging to this name
    // is left as it was.
    QTest::newRow("106 sbEMC OFF") << 106 << 2 << 2 << QStringList { "sbEMC", "OFF" } << "" << e1(2, "FF", "3E")
                                   << complete << none;
    // 0 is a value and not the same as off: it clears bits 9 and 10 and gives 39FFh, where off in
    // the next row clears bit 11 and gives 37FFh.
    QTest::newRow("106 sbECS 0") << 106 << 2 << 2 << QStringList { "sbECS", "0" } << "" << e1(2, "FF", "39")
                                 << complete << none;
    QTest::newRow("106 sbECS off") << 106 << 2 << 2 << QStringList { "sbECS", "off" } << "" << e1(2, "FF", "37")
                                   << complete << none;
    // "off" is found inside the word and in either case. The word comes out unchanged at 3FFFh,
    // and the frame is sent nevertheless.
    QTest::newRow("106 sbEHDB off") << 106 << 2 << 2 << QStringList { "sbEHDB", "xOffx" } << "" << e1(2, "FF", "3F")
                                    << complete << none;
    // The 1 goes into bits 12 and 13, so 0024h becomes 1024h. No other bit is set along with it:
    // giving a number does not undo an earlier off.
    QTest::newRow("106 sbEHDB 1") << 106 << 2 << 1 << QStringList { "sbEHDB", "1" } << "" << e1(1, "24", "10")
                                  << complete << none;
    // OFF has a meaning but ON has none. Numbers that are out of range and an empty word get the
    // same answer, and the debug line quotes the word as it came.
    for (const char* value : { "ON", "7", "-1", "" })
        QTest::addRow("106 value %s", value) << 106 << 2 << 1 << QStringList { "sbECRC", value } << "" << none
                                             << "Wrong sensibility value!"
                                             << QStringList { "log Wrong sensibility value " + QString(value) };
    // The channels of an input card are 1 to 4 in this command; these are the values just outside.
    // The answer is a bare "Error", unlike that for a wrong value.
    for (int chan : { 0, 5 })
        QTest::addRow("106 chan %d", chan) << 106 << 2 << chan << QStringList { "sbECRC", "2" } << "" << none << "Error"
                                           << QStringList { QString("log !cmdSetE1 Error, wrong chan  %1").arg(chan) };
    // The names have to match in upper and lower case, although the value "off" does not.
    QTest::newRow("106 sbecrc") << 106 << 2 << 1 << QStringList { "sbecrc", "2" } << "" << none << "Error" << none;
    QTest::newRow("106, 1 word") << 106 << 2 << 1 << QStringList { "sbECRC" } << "" << none
                                 << "Wrong sensibility value!"
                                 << QStringList { "log PortProcess: Error cmdSetE1, lArgs.size != 2" };

    // 107.
    QTest::newRow("107 4660") << 107 << 2 << 2 << QStringList { "4660" } << "" << e1(2, "34", "12") << complete << none;
    // The largest word on the last channel. The whole word is replaced, so what the card has now
    // does not matter, unlike with 106.
    QTest::newRow("107 65535") << 107 << 2 << 4 << QStringList { "65535" } << "" << e1(4, "FF", "FF") << complete << none;
    // 65536 needs a seventeenth bit and -1 has no unsigned form. Both are refused and not cut down
    // to 16 bits.
    for (const char* word : { "abc", "65536", "-1" })
        QTest::addRow("107 %s", word) << 107 << 2 << 2 << QStringList { word } << "" << none
                                      << "Wrong sensibility value!"
                                      << QStringList { "log !cmdSetAllE1 Error, wrong bytes val  " + QString(word) };
    QTest::newRow("107 chan 5") << 107 << 2 << 5 << QStringList { "1" } << "" << none << "Error"
                                << QStringList { "log !cmdSetAllE1 Error, wrong chan  5" };
    QTest::newRow("107, 2 words") << 107 << 2 << 2 << QStringList { "1", "2" } << "" << none
                                  << "Wrong sensibility value!"
                                  << QStringList { "log PortProcess: Error cmdSetE1, lArgs.size != 1" };

    // 108: the first active output card.
    QTest::newRow("108") << 108 << 2 << 0 << none << "" << QStringList { "frame 77 06 08 0A 05 00 00 00" } << complete
                         << QStringList { "log uartCmd  77 06 08 0A 05 00 00 00" };
    // The slot of the command is that of an input card; the receiver is looked up among the output
    // cards. With slot 10 made passive and slot 11 passive from the start, the search finds none.
    QTest::newRow("108, none active") << 108 << 2 << 0 << none << "passive" << none << "Error, no active CardOutput!"
                                      << none;

    // 114: every present planned card; 115: the addressed one.
    const QString ended = "rows 1700000000|1700000300|2|1|106|1|";
    // The empty slot 5 in the command plays no part. The ended alarm of slot 2 becomes a row with
    // its own start and end; the running one gives no row, and slot 3 is passed over because it is
    // not in the plan. The frame after the row is addressed to slot 18 (12h).
    QTest::newRow("114") << 114 << 5 << 0 << none << "" << QStringList { ended, "frame 77 04 08 12 02 00" } << complete
                         << none;
    // The same row as for 114, but without the frame to slot 18.
    QTest::newRow("115 on 2") << 115 << 2 << 0 << none << "" << QStringList { ended } << complete << none;
    // The ended alarm of slot 3 gives no row, since the plan decides here too. The command still
    // counts as complete, as it does for the empty slot in the next row.
    QTest::newRow("115 on 3, outside the plan") << 115 << 3 << 0 << none << "" << none << complete << none;
    QTest::newRow("115 on an empty slot") << 115 << 5 << 0 << none << "" << none << complete << none;

    // 116: row and line, never an answer.
    const QString tags = "lines TRAP, A18, CardBM, Tags changed, 512, NOT_ALARM, chan %1, %2";
    // The channel argument selects the tag table, here 2 for "TagsDistr2", and also appears as the
    // channel of the row. The words follow the table name unchanged.
    QTest::newRow("116 distribution tags") << 116 << 18 << 2 << QStringList { "5", "Main", "2" } << ""
        << QStringList { R + "18|5|512|2|TagsDistr2, 5, Main, 2", tags.arg(2).arg("TagsDistr2, 5, Main, 2") } << "none"
        << none;
    // The quiet start does not hold back tag changes, while it does hold back the row and the line
    // of a 103.
    QTest::newRow("116 channel tags") << 116 << 18 << 0 << QStringList { "3", "in3" } << "quiet"
        << QStringList { R + "18|5|512|0|channelTags, 3, in3", tags.arg(0).arg("channelTags, 3, in3") } << "none" << none;
    QTest::newRow("116 output tags") << 116 << 18 << 1 << QStringList { "4", "out" } << ""
        << QStringList { R + "18|5|512|1|OutTags, 4, out", tags.arg(1).arg("OutTags, 4, out") } << "none" << none;
    // A number without a table has an empty name, so the text begins with a comma. The event is
    // recorded even so.
    QTest::newRow("116 other table") << 116 << 18 << 7 << QStringList { "a", "b" } << ""
        << QStringList { R + "18|5|512|7|, a, b", tags.arg(7).arg(", a, b") } << "none" << none;
    // Slot and card kind of the row and the line come from the addressed card and are not fixed to
    // the controller.
    QTest::newRow("116 on an output card") << 116 << 10 << 1 << QStringList { "4", "out" } << ""
        << QStringList { R + "10|3|512|1|OutTags, 4, out",
                         "lines TRAP, A10, CardOutput, Tags changed, 512, NOT_ALARM, chan 1, OutTags, 4, out" }
        << "none" << none;
    QTest::newRow("116, 1 word") << 116 << 18 << 2 << QStringList { "5" } << "" << none << "none" << none;

    // Codes that are not these write codes, and a slot outside.
    for (int command : { 7, 109, 111, 117 })
        QTest::addRow("code %d", command) << command << 18 << 0 << QStringList { "1" } << "" << none << "none" << none;
    // The slots end at 18. A command past the end is dropped without an answer, although 114 makes
    // no use of the slot.
    QTest::newRow("slot 19") << 114 << 19 << 0 << none << "" << none << "none" << none;
}

void TestWriteCodes::write()
{
    QFETCH(int, command);
    QFETCH(int, slot);
    QFETCH(int, chan);
    QFETCH(QStringList, lArgs);
    QFETCH(QString, variant);
    QFETCH(QStringList, steps);
    QFETCH(QString, answer);
    QFETCH(QStringList, log);

    Fixture f;
    // Slot 11 is passive in the fixture already, so after this the shelf has no active output
    // card.
    if (variant == "passive")
        f.cards[10].outputPart.setMode(false);
    // The shelf works on the fixture's own cards, tables and store, so changes made by a command
    // can be read from the fixture afterwards. The last value is the trace flag, off here.
    writecodes::Shelf shelf { f.cards, f.t, f.store, variant == "quiet", Now, false };
    const writecodes::Outcome out = writecodes::write(shelf, command, slot, chan, lArgs);

    QStringList got;
    QStringList logs;
    // Debug lines and the other steps go to separate lists. Each list keeps its order, but where a
    // debug line stood between two frames is not checked.
    for (const writecodes::Step& s : out.steps)
        (s.kind == writecodes::Step::Log ? logs : got) << stepText(s);
    QCOMPARE(got, steps);
    // An answer without lines and no answer at all have to differ, so the flag is looked at before
    // the lines: the first gives an empty text, the second "none".
    QCOMPARE(out.answer ? out.lines.join(" | ") : QString("none"), answer);
    int from = 0;
    for (const QString& line : log) {
        // The search starts behind the previous match, so the expected lines must come in this
        // order while others may stand between them.
        const int at = logs.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(line + "\nin\n" + logs.join('\n')));
        from = at + 1;
    }
    // Only the two frames that are always traced are logged without the
    // trace flag (the controller's thresholds go out with "baMsg ").
    const int traced = logs.filter(QRegularExpression("^log uartCmd ")).size();
    // The number of words matters for 100: changing one entry is traced, sending a complete list
    // is not. In the traced cases there must be a debug line for each frame, in the others none.
    const bool alwaysTraced = command == 102 || command == 108 || (command == 100 && lArgs.size() == 2);
    QCOMPARE(traced, alwaysTraced ? int(got.filter(QRegularExpression("^frame ")).size()) : 0);
    // Only a 108 that really sent its frame may clear the request. With no active output card the
    // flag has to stay off.
    QCOMPARE(out.thrRequestCleared, command == 108 && !got.isEmpty());
}

// What the threshold codes leave in the records (all 0 before).
void TestWriteCodes::thresholdRecords_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("lArgs");
    QTest::addColumn<QStringList>("changed"); // "record: TDEV | MTIE | df_F" of the records that are not 0

    // Writes an expected record in the same form as the loop of thresholdRecords(), with the types
    // in the order TDEV, MTIE, df_F. The two formats have to be changed together.
    const auto rec = [](const QString& r, const QString& tdev, const QString& mtie, const QString& dff) {
        return QString("%1: %2 | %3 | %4").arg(r, tdev, mtie, dff);
    };
    const QString z = "0 0 0 0 0";
    QStringList allMtie;
    // Interval 2 is the third of the five values, and -500 is stored without its sign. The same
    // values are expected in all 18 records.
    for (int r = 0; r < 18; ++r)
        allMtie << rec(QString::number(r), z, "0 0 500 0 0", z);
    QTest::newRow("one channel") << 103 << 10 << QStringList { "5", "TDEV", "3", "1000" }
                                 << QStringList { rec("5", "0 0 0 1000 0", z, z) };
    QTest::newRow("every channel") << 103 << 10 << QStringList { "MTIE", "2", "-500" } << allMtie;
    // A command to the controller changes the same records as one to an output card. The interval
    // 4 is the last of the five values.
    QTest::newRow("from the controller") << 103 << 18 << QStringList { "17", "df_F", "4", "-9" }
                                         << QStringList { rec("17", z, z, "0 0 0 0 9") };
    QTest::newRow("not an output card") << 103 << 2 << QStringList { "5", "TDEV", "3", "1000" } << QStringList();
    // Intervals run from 0 to 4, so 5 is the first one refused. A refused command must leave the
    // records alone.
    QTest::newRow("refused") << 103 << 10 << QStringList { "5", "TDEV", "5", "1000" } << QStringList();
}

void TestWriteCodes::thresholdRecords()
{
    QFETCH(int, command);
    QFETCH(int, slot);
    QFETCH(QStringList, lArgs);
    QFETCH(QStringList, changed);
    Fixture f;
    writecodes::Shelf shelf { f.cards, f.t, f.store, false, Now, false };
    writecodes::write(shelf, command, slot, 0, lArgs);
    // One record per output channel. The size is checked after the command, so a write code that
    // made the list longer would be caught.
    QCOMPARE(f.t.thresholds.size(), 18);
    const auto join = [](const std::array<qint32, 5>& a) {
        QStringList s;
        for (qint32 v : a)
            s << QString::number(v);
        return s.join(' ');
    };
    QStringList got;
    for (int r = 0; r < f.t.thresholds.size(); ++r) {
        const ThresholdRecord& t = f.t.thresholds.at(r);
        // Printing the records that differ from a new one covers all 18 at once: a value stored
        // under the wrong channel shows up as an unexpected line.
        if (t != ThresholdRecord())
            got << QString("%1: %2 | %3 | %4").arg(r).arg(join(t.TDEV_thr), join(t.MTIE_thr), join(t.df_F_thr));
    }
    QCOMPARE(got, changed);
}

// 114 and 115 confirm and clear the lists of the cards they reach, and always
// ask for a recount when they reach a card.
void TestWriteCodes::alarmLists()
{
    // Shows the alarms of slots 2 and 3, the two that have some. Ended and not confirmed are
    // printed apart, since confirming changes the second and uses the first to decide what stays.
    const auto lists = [](const Fixture& f) {
        QStringList out;
        for (int slot : { 2, 3 }) {
            for (const Alarm& a : f.cards.at(slot).alarms)
                out << QString("%1: chan %2%3%4").arg(slot).arg(a.channel).arg(a.ended ? " ended" : "")
                           .arg(a.notConfirmed ? " not confirmed" : "");
        }
        return out;
    };
    Fixture f;
    writecodes::Shelf shelf { f.cards, f.t, f.store, false, Now, false };
    QVERIFY(writecodes::write(shelf, 114, 18, 0, {}).recountAlarms);
    // The running alarm stays, now confirmed; the ended one is gone. Slot 3 keeps its alarm
    // unconfirmed because its card is not in the plan.
    QCOMPARE(lists(f), (QStringList { "2: chan 0", "3: chan 1 ended not confirmed" }));

    Fixture g;
    writecodes::Shelf shelf2 { g.cards, g.t, g.store, false, Now, false };
    // No card is reached in slot 5, so no recount is asked for and both lists stay as they were.
    QVERIFY(!writecodes::write(shelf2, 115, 5, 0, {}).recountAlarms);
    QCOMPARE(lists(g), (QStringList { "2: chan 0 not confirmed", "2: chan 1 ended not confirmed",
                                      "3: chan 1 ended not confirmed" }));
    // A running alarm that is confirmed: the recount is asked for without rows.
    QVERIFY(writecodes::write(shelf2, 115, 2, 0, {}).recountAlarms);
    // The second 115 finds the running alarm confirmed and the ended one removed. It has no row to
    // write and no step to give, but it has reached a card, so the recount is still asked for.
    const writecodes::Outcome again = writecodes::write(shelf2, 115, 2, 0, {});
    QVERIFY(again.recountAlarms);
    QVERIFY(again.steps.isEmpty());
    QCOMPARE(lists(g), (QStringList { "2: chan 0", "3: chan 1 ended not confirmed" }));
}

void TestWriteCodes::makeSetCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("chan");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("frame"); // empty: refused

    // The single-word form of 100 gives the same frame here as through write(), since it needs
    // nothing but its arguments.
    QTest::newRow("100 list") << 100 << 7 << 0 << QStringList { "1,2,3,4,5,6,7,8,9,10" }
                              << QByteArray::fromHex("7708090721436587A900");
    // 0 and 15 are the ends of the range. Repeated values are accepted too: it is the size of each
    // value that is checked, not whether the list is a permutation.
    QTest::newRow("101 list") << 101 << 11 << 0 << QStringList { "0,0,0,0,0,0,0,0,15,15" }
                              << QByteArray::fromHex("7708090B00000000FF00");
    QTest::newRow("102") << 102 << 10 << 0 << QStringList { "PRCDNU" } << QByteArray::fromHex("7705080A080200");
    QTest::newRow("107") << 107 << 2 << 2 << QStringList { "4660" } << QByteArray::fromHex("770708020802341200");
    QTest::newRow("100 value 16") << 100 << 7 << 0 << QStringList { "1,2,3,4,5,6,7,8,9,16" } << QByteArray();
    // Changing one entry means exchanging it with another, which takes the card's present list.
    // This function gets only the command's words, so it refuses the form that write() accepts.
    QTest::newRow("100 two words") << 100 << 7 << 0 << QStringList { "5", "3" } << QByteArray();
    QTest::newRow("102 abc") << 102 << 10 << 0 << QStringList { "abc" } << QByteArray();
    QTest::newRow("107 chan 0") << 107 << 2 << 0 << QStringList { "1" } << QByteArray();
    QTest::newRow("107 abc") << 107 << 2 << 1 << QStringList { "abc" } << QByteArray();
    QTest::newRow("102 slot 19") << 102 << 19 << 0 << QStringList { "PRC" } << QByteArray();
    // 103 is refused although its words are valid: it may need 18 frames, and this function builds
    // one. 114 and 0 are refused as well.
    QTest::newRow("103") << 103 << 10 << 0 << QStringList { "5", "TDEV", "3", "1000" } << QByteArray();
    QTest::newRow("114") << 114 << 18 << 0 << QStringList() << QByteArray();
    QTest::newRow("0") << 0 << 18 << 0 << QStringList() << QByteArray();
}

void TestWriteCodes::makeSetCommand()
{
    QFETCH(int, command);
    QFETCH(int, slot);
    QFETCH(int, chan);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, frame);
    // Filled beforehand so that a refusal can be shown to leave the caller's buffer unchanged. An
    // empty buffer could not tell untouched from cleared.
    QByteArray built = "untouched";
    // The leading colons are needed: inside this class the plain name means the test method
    // itself, which takes no arguments.
    const int result = ::makeSetCommand(built, command, slot, chan, args);
    if (frame.isEmpty()) {
        // Any value other than 0 means refused. The rows do not fix which one, so different
        // reasons may have different codes.
        QVERIFY(result != 0);
        QCOMPARE(built, QByteArray("untouched"));
    } else {
        QCOMPARE(result, 0);
        // Compared as hexadecimal text so that a failure shows the bytes in the form used by the
        // rows.
        QCOMPARE(built.toHex(' '), frame.toHex(' '));
    }
}

QTEST_GUILESS_MAIN(TestWriteCodes)
#include "tst_writecodes.moc"
