// The cards' own alarm and event frames without a worker: the decoder from
// frames to its three lists, debug lines and effects; the three state
// machines over sequences of reports; the application of the lists to a
// card's alarm list; and the list a reset empties.

#include "rowtext.h"
#include "card.h"
#include "eventframes.h"

#include <QTest>
#include <QSignalSpy>

using namespace cardevents;

namespace {

const qint64 Now = 1700000600;
const qint64 T0 = 1700000000;

// fromHex() skips characters that aren't hex digits, so blanks in a frame text do no harm.
QByteArray hex(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1());
}

// "code@channel", with ":text" when the record has a text.
QString records(const QList<Alarm>& list)
{
    QStringList out;
    for (const Alarm& a : list) {
        QString item = QString("%1@%2").arg(a.code).arg(a.channel);
        if (!a.text.isEmpty())
            item += ":" + a.text;
        out << item;
        // A decoded record must still have the defaults for slot, card type and end, since the
        // decoder sets only the start, code, channel and text. Any other value adds a marker that
        // makes the comparison fail.
        if (a.start != Now || a.end != -1 || a.slot != -1 || a.cardType != 0 || !a.changed || !a.notConfirmed
            || a.ended)
            out << "(not from the template)";
    }
    return out.join(' ');
}

// The debug lines as the debug stream writes them, one blank between items.
QStringList logLines(const QList<QStringList>& log)
{
    QStringList out;
    for (const QStringList& items : log)
        out << items.join(' ');
    return out;
}

// Names the effects in a fixed order, whatever order the decoder set them in, so that one string
// can be compared.
QString effects(const Decoded& d)
{
    QStringList out;
    if (d.cardReset)
        out << "reset";
    if (d.clearList)
        out << "clear";
    if (d.thrRequestAgain)
        out << "thresholds";
    if (d.gnssReadBack)
        out << "readback";
    if (d.managementReset)
        out << "block";
    return out.join(' ');
}

// Levels are kept per code and card type, and the second number masks the alarm. In the expected
// lines level 1 reads MAJOR and 3 NOT_ALARM. Codes 204 and 205 have a text but no level and come
// out as CRITICAL.
EventTables tables()
{
    EventTables t;
    for (int code : { 101, 102, 201, 202, 204, 205, 402, 403 })
        t.eventTexts.insert(code, QString("E%1").arg(code));
    t.eventLevels.insert({ 101, CardInput }, { 2, 0 });
    t.eventLevels.insert({ 102, CardInput }, { 2, 1 }); // masked
    t.eventLevels.insert({ 201, CardOutput }, { 1, 0 });
    t.eventLevels.insert({ 202, CardOutput }, { 1, 0 });
    t.eventLevels.insert({ 402, CardClock }, { 3, 0 });
    return t;
}

// The address is derived from the slot. The list starts empty, and the caller fills it where a
// case needs earlier alarms.
Card card(int kind, int slot, bool configured = true)
{
    Card c;
    c.present = true;
    c.type = kind;
    c.slot = slot;
    c.address = Card::slotToAddress(slot);
    c.configured = configured;
    return c;
}

// Leaves slot and card type at their defaults, as the decoder does. Channel -1 stands for an alarm
// without a channel.
Alarm alarm(int code, int channel = -1, qint64 start = Now)
{
    Alarm a;
    a.start = start;
    a.code = code;
    a.channel = channel;
    return a;
}

// "code@channel" of every record of the list, " ended" and " confirmed"
// where they apply.
QString listText(const Card& c)
{
    QStringList out;
    for (const Alarm& a : c.alarms)
        out << QString("%1@%2%3%4").arg(a.code).arg(a.channel).arg(a.ended ? " ended" : "")
                   .arg(a.notConfirmed ? "" : " confirmed");
    return out.join(", ");
}

// A list given as "code@channel" items, "!" for an ended and confirmed one.
QList<Alarm> parseList(const QString& text)
{
    QList<Alarm> out;
    for (QString item : text.split(' ', Qt::SkipEmptyParts)) {
        const bool done = item.endsWith('!');
        if (done)
            item.chop(1);
        const QStringList parts = item.split('@');
        // An item without "@" gets channel -1. All records start at T0, so callers that need newer
        // ones must set the start again.
        Alarm a = alarm(parts.at(0).toInt(), parts.value(1, "-1").toInt(), T0);
        if (done) {
            // The three fields belong together: a finished alarm has its end time, here T0 + 60,
            // and waits for no confirmation.
            a.ended = true;
            a.end = T0 + 60;
            a.notConfirmed = false;
        }
        out << a;
    }
    return out;
}

} // namespace

// Follows a frame through two steps. decodeEventFrame() turns it into alarms, events, ended
// alarms, debug lines and effects and updates the card's part, but leaves the card's alarm list
// alone; applyEventLists() then brings the three lists into that list and returns rows and lines.
// The state machines that the decoder uses for state reports are also run alone through
// stateReport(), because each result depends on the value stored by the report before. A reset
// takes its own way through clearAfterReset().
class TestCardEvents : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void effectsBeforeRefusal();
    void classCardKind_data();
    void classCardKind();
    void stateMachines_data();
    void stateMachines();
    void apply_data();
    void apply();
    void resetEmptiesList_data();
    void resetEmptiesList();
};

// Byte 2 of a frame is 06h or 07h, byte 3 gives the card class, byte 5 the fault type, and the
// bytes from 6 on depend on both. Result 1 means taken and 0 refused; a frame can be taken and
// still yield nothing.
void TestCardEvents::decode_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("start"); // 06h (true) or 07h
    // The three bits are independent, and 0 means that signals 18 and 19 are watched while neither
    // slot is configured.
    QTest::addColumn<int>("shelf"); // 1 slot 6 configured, 2 slot 8 configured, 4 signals 18/19 not watched
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("alarms");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("endAlarms");
    QTest::addColumn<QString>("effects");
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    // The bound is the index of the first byte that is missing: with 6 bytes the last index is 5,
    // so a frame that needs byte 6 reports "6  <=  6".
    const auto shortLines = [](int size, int bound) {
        return QStringList { "6 Parse error, short message!", QString("%1  <=  %2").arg(size).arg(bound) };
    };

    QTest::newRow("5 bytes") << "7703070AB0" << false << 0 << 0 << "" << "" << "" << "" << shortLines(5, 5);
    // A class without a decoder is no error: the frame counts as taken and leaves no debug line.
    QTest::newRow("other class taken") << "770606030301 0100" << true << 0 << 1 << "" << "" << "" << "" << none;
    QTest::newRow("class 15 taken") << "7706060F0F00 0000" << true << 0 << 1 << "" << "" << "" << "" << none;

    // Input cards.
    QTest::newRow("input 2 frequency disqualification")
        << "77070602000102 02 00" << true << 0 << 1 << "102@1" << "" << "" << "" << none;
    // Byte 6 counts inputs from 1 and the record from 0, so 04 becomes channel 3. Byte 7 is 03,
    // and its two low bits give 101 and 102.
    QTest::newRow("input 4 status and frequency")
        << "77070602000104 03 00" << true << 0 << 1 << "101@3 102@3" << "" << "" << "" << none;
    // Channel 0 would become -1, the value for "no channel", so it is refused before the
    // subtraction.
    QTest::newRow("input channel 0") << "77070602000100 02 00" << true << 0 << 0 << "" << "" << "" << ""
                                     << QStringList { "Channel == 0, must be > 0!!" };
    // The line shows the channel after the subtraction: 5 - 1 = 4, one past the last valid index
    // 3.
    QTest::newRow("input channel 5") << "77070602000105 02 00" << true << 0 << 0 << "" << "" << "" << ""
                                     << QStringList { "Parse error, wrong channel  4" };
    QTest::newRow("input 6 bytes") << "770406020001" << true << 0 << 0 << "" << "" << "" << "" << shortLines(6, 6);
    QTest::newRow("input 7 bytes") << "77050602000102" << true << 0 << 0 << "" << "" << "" << ""
                                   << shortLines(7, 7);
    // The channel is judged before the length is checked for byte 7. This frame is too short as
    // well, but only the channel is reported.
    QTest::newRow("input 7 bytes, channel 0 first") << "77050602000100" << true << 0 << 0 << "" << "" << "" << ""
                                                    << QStringList { "Channel == 0, must be > 0!!" };
    // Bit 2 of byte 7 (04) announces further conditions in byte 8, so a frame with this bit must
    // be longer than the others.
    QTest::newRow("input errors, 8 bytes") << "7706060200010204" << true << 0 << 0 << "" << "" << "" << ""
                                           << shortLines(8, 8);
    // The records of byte 8 are made before the refusal; the caller drops them.
    QTest::newRow("input errors, 9 bytes") << "7707060200010204 21" << true << 0 << 0 << "109@1 112@1" << "" << ""
                                           << "" << shortLines(9, 9);
    // Byte 8 is 21h, bits 0 and 5, which gives the two records 109 and 112, both for channel 2 - 1
    // = 1. One more byte after byte 8 is needed for the frame to be taken.
    QTest::newRow("input errors, 10 bytes")
        << "7708060200010204 21 00" << true << 0 << 1 << "109@1 112@1" << "" << "" << "" << none;
    // With 07 in byte 7 and 3F in byte 8 there are two records from the low bits and six from byte
    // 8. The order is the decoder's own and isn't sorted by code.
    QTest::newRow("input every condition")
        << "7708060200010107 3F 00" << true << 0 << 1 << "101@0 102@0 109@0 110@0 104@0 103@0 111@0 112@0" << ""
        << "" << "" << none;
    // In a 07h frame the conditions that end are still delivered in the alarms list. The start
    // flag given to applyEventLists() later makes endings of them.
    QTest::newRow("input end") << "7707070200010301 00" << false << 0 << 1 << "101@2" << "" << "" << "" << none;
    QTest::newRow("input buttons") << "770606020002 0F00" << true << 0 << 1 << "" << "" << "" << "" << none;
    // An unknown type leaves a debug line, but the frame still counts as taken.
    QTest::newRow("input unknown type") << "770606020009 0000" << true << 0 << 1 << "" << "" << "" << ""
                                        << QStringList { "Error! Unknown fault type!  9" };
    QTest::newRow("input reset, list cleared")
        << "770606020000 0000" << true << 0 << 1 << "" << "" << "" << "reset clear" << none;
    // Byte 6 decides about the list: 00 clears it, as in the case before, and 01 keeps it. The
    // card reset is reported both times.
    QTest::newRow("input reset, list kept")
        << "770606020000 0100" << true << 0 << 1 << "" << "" << "" << "reset" << none;

    // GNSS cards.
    QTest::newRow("GNSS reset") << "770606040100 0000" << true << 0 << 1 << "" << "" << "" << "reset clear readback"
                                << none;
    // Byte 6 counts from 1 here, so 03 becomes channel 2.
    QTest::newRow("GNSS input disqualification")
        << "770606040101 0300" << true << 0 << 1 << "710@2" << "" << "" << "" << none;
    // The value 255 is exempt from the subtraction and is passed on unchanged, not as 254.
    QTest::newRow("GNSS input 255 kept") << "770606040101 FF00" << true << 0 << 1 << "710@255" << "" << "" << ""
                                         << none;
    QTest::newRow("GNSS mode") << "770606040102 0100" << true << 0 << 1 << "" << "" << "" << "" << none;
    QTest::newRow("GNSS active input") << "770606040103 0200" << true << 0 << 1 << "" << "4@1" << "" << "" << none;
    QTest::newRow("GNSS configuration error")
        << "770606040105 0100" << true << 0 << 1 << "" << "712@0" << "" << "" << none;
    // The reference goes into the text and not into the channel, again one lower: byte 6 is 03 and
    // the text is "2".
    QTest::newRow("GNSS reference") << "7706060401060 3DD" << true << 0 << 1 << "" << "713@-1:2" << "" << ""
                                    << none;
    // The missing byte gives the text "0" and not "-1", and the frame is still taken.
    QTest::newRow("GNSS reference, byte 6 missing")
        << "770406040106" << true << 0 << 1 << "" << "713@-1:0" << "" << "" << none;
    // For this type byte 6 is used as the channel without subtraction, and it also picks the text:
    // 0 and 1 have a name, any other value leaves it empty.
    QTest::newRow("GNSS noise, GPS") << "770606040107 0000" << true << 0 << 1 << "725@0:GPS_Bei_Gal" << "" << ""
                                     << "" << none;
    QTest::newRow("GNSS noise, Glonass") << "770606040107 0100" << true << 0 << 1 << "725@1:Glonass" << "" << ""
                                         << "" << none;
    QTest::newRow("GNSS noise, other") << "770606040107 0500" << true << 0 << 1 << "725@5" << "" << "" << ""
                                       << none;
    QTest::newRow("GNSS type 8") << "770606040108 0100" << true << 0 << 1 << "" << "" << "" << "" << none;

    // Generator cards.
    QTest::newRow("generator reset") << "770606060200 0000" << true << 0 << 1 << "" << "" << "" << "reset clear"
                                     << none;
    // The four low bits of byte 6 give 406 to 409, so 0F reports all of them. They carry no
    // channel.
    QTest::newRow("generator failures")
        << "770606060201 0F00" << true << 0 << 1 << "406@-1 407@-1 408@-1 409@-1" << "" << "" << "" << none;
    // A 07h frame runs the state machine as a 06h does (its endings and
    // events are then dropped by the application).
    QTest::newRow("generator state in an end frame")
        << "770607060203 0200" << false << 0 << 1 << "" << "402@-1" << "" << "" << none;
    QTest::newRow("generator failures, 6 bytes") << "770406060201" << true << 0 << 0 << "" << "" << "" << ""
                                                 << shortLines(6, 6);
    // The generator's active input is passed on without subtraction, unlike the GNSS card's: 05
    // stays channel 5.
    QTest::newRow("generator active input") << "770606060202 0500" << true << 0 << 1 << "" << "4@5" << "" << ""
                                            << none;
    // FFh is accepted as "no input", although it lies far above the range that the next case
    // checks.
    QTest::newRow("generator active input none") << "770606060202 FF00" << true << 0 << 1 << "" << "4@255" << ""
                                                 << "" << none;
    // 12h is 18, which is already out of range. The frame is refused and gives no event.
    QTest::newRow("generator active input 18") << "770606060202 1200" << true << 0 << 0 << "" << "" << "" << ""
                                               << QStringList { "Parse error, wrong channel  18" };
    // The types 4, 5 and 9 read nothing after byte 5, so 6 bytes are enough for them.
    QTest::newRow("generator signal failure, 6 bytes")
        << "770406060204" << true << 0 << 1 << "" << "" << "" << "" << none;
    QTest::newRow("generator type 5") << "770406060205" << true << 0 << 1 << "" << "" << "" << "" << none;
    QTest::newRow("generator type 9") << "770406060209" << true << 0 << 1 << "" << "" << "" << "" << none;
    // Besides the event, this frame and the next one store their byte 6 in the generator part,
    // which effectsBeforeRefusal() checks.
    QTest::newRow("combiner input") << "770606060207 0300" << true << 0 << 1 << "" << "436@3" << "" << "" << none;
    QTest::newRow("combiner GNSS slot") << "770606060208 0400" << true << 0 << 1 << "" << "437@4" << "" << ""
                                        << none;

    // Output cards.
    QTest::newRow("output reset") << "7706060A0400 0000" << true << 0 << 1 << "" << "" << ""
                                  << "reset clear thresholds" << none;
    // Value 1 is fault 202 and value 2 fault 201. Each of them ends the other, so that at most one
    // stays running after a single fault.
    QTest::newRow("AFC fault 1") << "7706060A0401 01BC" << true << 0 << 1 << "202@-1" << "" << "201@-1" << ""
                                 << none;
    QTest::newRow("AFC fault 2") << "7706060A0401 0200" << true << 0 << 1 << "201@-1" << "" << "202@-1" << ""
                                 << none;
    // Value 4 reports both faults together, so nothing is ended.
    QTest::newRow("AFC fault both") << "7706060A0401 0400" << true << 0 << 1 << "202@-1 201@-1" << "" << "" << ""
                                    << none;
    // The value is unknown and not the length wrong, so the frame counts as taken and only the
    // debug line tells of it.
    QTest::newRow("AFC fault unknown") << "7706060A0401 0800" << true << 0 << 1 << "" << "" << "" << ""
                                       << QStringList { "Error: Unknown AFC fault!" };
    QTest::newRow("AFC fault, 6 bytes") << "7704060A0401" << true << 0 << 0 << "" << "" << "" << ""
                                        << shortLines(6, 6);
    // The decoder fills the lists of a 07h frame just as for 06h. It is applyEventLists() that
    // ignores the endAlarms of such a frame.
    QTest::newRow("AFC end") << "7706070A0401 01DE" << false << 0 << 1 << "202@-1" << "" << "201@-1" << ""
                             << none;
    // The top bit of byte 3 carries the mode: 8A is class 0A with the bit set and gives event 3
    // for active, plain 0A gives event 2 for passive. The class must be read without this bit.
    QTest::newRow("module active") << "7706068A0402 0000" << true << 0 << 1 << "" << "3@-1" << "" << "" << none;
    QTest::newRow("module passive") << "7706060A0402 0000" << true << 0 << 1 << "" << "2@-1" << "" << "" << none;
    // The event is made from byte 3 before the length is checked, so it is in the list although
    // the frame is refused.
    QTest::newRow("module active, 6 bytes") << "7704068A0402" << true << 0 << 0 << "" << "3@-1" << "" << ""
                                            << shortLines(6, 6);
    // Small signal numbers are passed on as they are: 05 stays channel 5.
    QTest::newRow("USS signal 5") << "7706060A0403 0500" << true << 0 << 1 << "203@5" << "" << "" << "" << none;
    // Byte 6 is 14h = 20 and becomes channel 18, and 15h = 21 becomes 19. Signal 18 depends on
    // slot 6 and signal 19 on slot 8.
    QTest::newRow("USS signal 18, slot 6 configured")
        << "7706060A0403 14FD" << true << 1 << 1 << "203@18" << "" << "" << "" << none;
    // Only slot 8 is configured, which doesn't help signal 18: the alarm is dropped silently and
    // the frame counts as taken.
    QTest::newRow("USS signal 18, slot 6 not configured")
        << "7706060A0403 14FD" << true << 2 << 1 << "" << "" << "" << "" << none;
    QTest::newRow("USS signal 19, slot 8 not configured")
        << "7706060A0403 15FA" << true << 1 << 1 << "" << "" << "" << "" << none;
    QTest::newRow("USS signal 19, slot 8 configured")
        << "7706060A0403 1500" << true << 2 << 1 << "203@19" << "" << "" << "" << none;
    // With the watch off, the configuration of the slots isn't asked, so the alarm comes although
    // neither slot is configured.
    QTest::newRow("USS signal 19, not watched") << "7706060A0403 1500" << true << 4 << 1 << "203@19" << "" << ""
                                                << "" << none;
    QTest::newRow("USS, 6 bytes") << "7704060A0403" << true << 1 << 0 << "" << "" << "" << "" << shortLines(6, 6);
    // As with the AFC faults, each value starts one alarm and ends the other: 1 starts 204, 2
    // starts 205. Other values do nothing and, unlike there, leave no debug line.
    QTest::newRow("sync AFC 1") << "7706060A0404 0100" << true << 0 << 1 << "204@-1" << "" << "205@-1" << ""
                                << none;
    QTest::newRow("sync AFC 2") << "7706060A0404 0200" << true << 0 << 1 << "205@-1" << "" << "204@-1" << ""
                                << none;
    QTest::newRow("sync AFC other") << "7706060A0404 0300" << true << 0 << 1 << "" << "" << "" << "" << none;
    QTest::newRow("sync AFC, 6 bytes") << "7704060A0404" << true << 0 << 0 << "" << "" << "" << ""
                                       << shortLines(6, 6);
    // An end frame needs no byte 6: it ends both 204 and 205, whichever of them is running. The
    // same length with 06h is refused.
    QTest::newRow("sync AFC end, 6 bytes") << "7704070A0404" << false << 0 << 1 << "204@-1 205@-1" << "" << ""
                                           << "" << none;
    QTest::newRow("500 Hz") << "7704060A0405" << true << 0 << 1 << "206@-1" << "" << "" << "" << none;
    // Byte 6 is the signal and byte 7 the kind of threshold: 1 gives 300, 0 gives 301 and 2 gives
    // 302. Signal 16h = 22 becomes channel 20, while 03 stays 3.
    QTest::newRow("threshold 1") << "7707060A0406 1601 00" << true << 0 << 1 << "300@20" << "" << "" << ""
                                 << none;
    QTest::newRow("threshold 0") << "7707060A0406 0300 00" << true << 0 << 1 << "301@3" << "" << "" << "" << none;
    QTest::newRow("threshold 2") << "7707060A0406 0302 00" << true << 0 << 1 << "302@3" << "" << "" << "" << none;
    QTest::newRow("threshold other") << "7707060A0406 0303 00" << true << 0 << 1 << "" << "" << "" << "" << none;
    // Byte 6 is there but byte 7 isn't, so the second length check refuses the frame. With 6 bytes
    // the first check does.
    QTest::newRow("threshold, 7 bytes") << "7705060A0406 03" << true << 0 << 0 << "" << "" << "" << ""
                                        << shortLines(7, 7);
    QTest::newRow("threshold, 6 bytes") << "7704060A0406" << true << 0 << 0 << "" << "" << "" << ""
                                        << shortLines(6, 6);
    QTest::newRow("active signal") << "7706060A0407 1400" << true << 0 << 1 << "" << "4@18" << "" << "" << none;
    // The event is made with 0 for the missing byte before the frame is refused. A caller has to
    // look at the result before using the lists.
    QTest::newRow("active signal, 6 bytes") << "7704060A0407" << true << 0 << 0 << "" << "4@0" << "" << ""
                                            << shortLines(6, 6);
    // 13h is 19 and stays 19; the shift by 2 is seen from 14h on, as in the case before.
    QTest::newRow("backup signal") << "7706060A0408 1300" << true << 0 << 1 << "" << "200@19" << "" << "" << none;
    QTest::newRow("no measurements") << "7704060A0409" << true << 0 << 1 << "" << "212@-1" << "" << "" << none;
    QTest::newRow("output unknown type") << "7706060A040A 0000" << true << 0 << 1 << "" << "" << "" << ""
                                         << QStringList { "Error! Unknown fault type!  10" };

    // Distribution cards.
    QTest::newRow("distribution reset") << "7706060C0500 0100" << true << 0 << 1 << "" << "" << "" << "reset"
                                        << none;
    // The mode bit works as for the output cards: 8C is class 0C with the top bit set.
    QTest::newRow("distribution active") << "7706068C0502 0000" << true << 0 << 1 << "" << "3@-1" << "" << ""
                                         << none;
    // The same type 5 gives 206 for an output card and 600 here, so the code depends on the class
    // as well.
    QTest::newRow("distribution 500 Hz") << "7704060C0505" << true << 0 << 1 << "600@-1" << "" << "" << "" << none;
    // Type 1 is known for output cards but not for distribution cards. Each class has its own set
    // of types.
    QTest::newRow("distribution unknown type") << "7706060C0501 0000" << true << 0 << 1 << "" << "" << "" << ""
                                               << QStringList { "Error! Unknown fault type!  1" };

    // Management block.
    QTest::newRow("block reset") << "770506120E0037" << true << 0 << 1 << "" << "" << "" << "block"
                                 << QStringList { "!!! Monitoring ResetOrPowerOff !!!" };
    // Only type 0 means a reset of the block; type 1 is taken without any effect or line.
    QTest::newRow("block other type") << "770506120E0137" << true << 0 << 1 << "" << "" << "" << "" << none;
}

void TestCardEvents::decode()
{
    QFETCH(QString, frame);
    QFETCH(bool, start);
    QFETCH(int, shelf);
    QFETCH(int, result);
    QFETCH(QString, alarms);
    QFETCH(QString, events);
    QFETCH(QString, endAlarms);
    QFETCH(QString, effects);
    QFETCH(QStringList, log);

    // Order of the fields: signals 18 and 19 watched, slot 6 configured, slot 8 configured. Bit 4
    // is inverted, because it switches the watch off.
    const Shelf s { (shelf & 4) == 0, (shelf & 1) != 0, (shelf & 2) != 0 };
    Card c;
    const Decoded d = decodeEventFrame(hex(frame.remove(' ')), c, s, start, Now);
    QCOMPARE(d.result, result);
    QCOMPARE(records(d.alarms), alarms);
    QCOMPARE(records(d.events), events);
    QCOMPARE(records(d.endAlarms), endAlarms);
    // The fetched string hides the function of the same name, so the global scope has to be named.
    QCOMPARE(::effects(d), effects);
    QCOMPARE(logLines(d.log), log);
    // Decoding must not touch the card's list, whatever the frame says. Even a reset with "clear"
    // only sets a flag.
    QVERIFY(c.alarms.isEmpty());
}

// The card part's values that a frame carries stand, taken or refused.
void TestCardEvents::effectsBeforeRefusal()
{
    const Shelf shelf;
    Card out;
    // Too short by one byte, but the mode bit in byte 3 is stored before the length is checked.
    QCOMPARE(decodeEventFrame(hex("7704068A0402"), out, shelf, true, Now).result, 0);
    QCOMPARE(out.outputPart.getMode(), true);
    QCOMPARE(decodeEventFrame(hex("7706060A0402 0000"), out, shelf, true, Now).result, 1);
    QCOMPARE(out.outputPart.getMode(), false);

    Card gen;
    QCOMPARE(decodeEventFrame(hex("770606060202 0700"), gen, shelf, true, Now).result, 1);
    QCOMPARE(gen.generatorPart.getActC(), 7);
    // 13h is 19 and out of range. The range is checked before the value is stored, so the 7 from
    // the frame before remains.
    QCOMPARE(decodeEventFrame(hex("770606060202 1300"), gen, shelf, true, Now).result, 0);
    QCOMPARE(gen.generatorPart.getActC(), 7);
    QCOMPARE(decodeEventFrame(hex("770606060207 0900"), gen, shelf, true, Now).result, 1);
    QCOMPARE(gen.generatorPart.actChanComb, 9);
    QCOMPARE(decodeEventFrame(hex("770606060208 0800"), gen, shelf, true, Now).result, 1);
    QCOMPARE(gen.generatorPart.gnssSlotComb, 8);
}

// Only the classes of the five card kinds map to a kind. The management block's class gives
// CardNone although its frames are decoded, and so does a frame of 5 bytes, even when its class
// byte is valid.
void TestCardEvents::classCardKind_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("kind");
    QTest::newRow("input") << "770406020001" << int(CardInput);
    QTest::newRow("GNSS") << "770406040101" << int(CardGNSS);
    QTest::newRow("generator") << "770406060201" << int(CardClock);
    QTest::newRow("output") << "7704060A0401" << int(CardOutput);
    QTest::newRow("distribution") << "7704060C0501" << int(CardDistrib);
    QTest::newRow("management block") << "770406120E00" << int(CardNone);
    QTest::newRow("class 3") << "770406030300" << int(CardNone);
    QTest::newRow("5 bytes") << "7703060200" << int(CardNone);
}

void TestCardEvents::classCardKind()
{
    QFETCH(QString, frame);
    QFETCH(int, kind);
    QCOMPARE(cardevents::classCardKind(hex(frame)), kind);
}

// A report ends the alarm of the stored value and starts that of the new one. Value 2, tracking,
// is an event and no alarm, so it is sent again with each report and is never ended.
void TestCardEvents::stateMachines_data()
{
    QTest::addColumn<int>("machine");
    QTest::addColumn<int>("last"); // the stored value before the first report
    QTest::addColumn<QList<int>>("reports");
    // Per report: "alarms | events | endAlarms", then the debug lines.
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<int>("state"); // the part's state after the last report

    const int gen = int(Machine::Generator);
    const int comb = int(Machine::Combiner);
    const int gnss = int(Machine::Gnss);
    QTest::newRow("GNSS free run, tracking, tracking")
        << gnss << -1 << QList<int> { 1, 2, 2 }
        << QStringList { "701@-1 |  | ", " | 702@-1 | 701@-1", " | 702@-1 | " } << 2;
    // Each step ends the alarm of the step before: the values 0, 3, 6 and 255 stand for 700, 703,
    // 704 and 705. The first has nothing to end, since -1 means no earlier report.
    QTest::newRow("GNSS warm-up to holdover to adjustment to error")
        << gnss << -1 << QList<int> { 0, 3, 6, 255 }
        << QStringList { "700@-1 |  | ", "703@-1 |  | 700@-1", "704@-1 |  | 703@-1", "705@-1 |  | 704@-1" } << 255;
    // An unknown value is stored like a known one, so it is complained about twice: when it
    // arrives, and when the next report looks for the alarm to end. The second line shows the new
    // value, 1, and not the 7.
    QTest::newRow("GNSS value outside the table, reported and then stored")
        << gnss << -1 << QList<int> { 7, 1 }
        << QStringList { " |  |  / GNSS: wrong reg state 02h  7", "701@-1 |  |  / GNSS: wrong reg state 01h  1" }
        << 1;
    // Going from 3 to 4 ends 403 and starts nothing. Going back starts 403 again, with a debug
    // line because the stored 4 has no alarm to end.
    QTest::newRow("generator 4 after 3: holdover ends, nothing starts")
        << gen << -1 << QList<int> { 3, 4, 3 }
        << QStringList { "403@-1 |  | ", " |  | 403@-1 / Generator: wrong reg state 01h  4",
                         "403@-1 |  |  / Generator: wrong reg state 01h  3" }
        << 3;
    // A repeated value starts its alarm once more but doesn't end it, as old and new alarm are the
    // same.
    QTest::newRow("generator same value again starts again")
        << gen << -1 << QList<int> { 1, 1 } << QStringList { "401@-1 |  | ", "401@-1 |  | " } << 1;
    QTest::newRow("generator tracking is not ended") << gen << 2 << QList<int> { 3 }
                                                     << QStringList { "403@-1 |  | " } << 3;
    QTest::newRow("generator adjustment and error")
        << gen << -1 << QList<int> { 6, 255 } << QStringList { "410@-1 |  | ", "404@-1 |  | 410@-1" } << 255;
    // Value 2 ends 430 and gives the event 432; the step from 2 to 1 ends nothing. The unknown
    // value 5 still ends 431.
    QTest::newRow("combiner") << comb << -1 << QList<int> { 0, 2, 1, 5 }
                              << QStringList { "430@-1 |  | ", " | 432@-1 | 430@-1", "431@-1 |  | ",
                                               " |  | 431@-1 / Combiner: wrong reg state 02h  5" }
                              << 5;
}

void TestCardEvents::stateMachines()
{
    QFETCH(int, machine);
    QFETCH(int, last);
    QFETCH(QList<int>, reports);
    QFETCH(QStringList, results);
    QFETCH(int, state);

    const Machine m = Machine(machine);
    Card c;
    // Each machine keeps its last value in a field of its own, the combiner's beside the
    // generator's in the same part. The reference lets one loop serve all of them.
    int& stored = m == Machine::Gnss ? c.gnssPart.lastEventState
        : m == Machine::Generator    ? c.generatorPart.lastEventState
                                     : c.generatorPart.lastEventCombState;
    stored = last;
    QStringList got;
    for (int v : reports) {
        // A new object for each report, because the lists would otherwise collect the results of
        // all reports.
        Decoded d;
        stateReport(m, v, c, Now, d);
        QStringList line { records(d.alarms) + " | " + records(d.events) + " | " + records(d.endAlarms) };
        line += logLines(d.log);
        got << line.join(" / ");
        // Checked after each report, since the next one works from this value. It holds for values
        // outside the table too.
        QCOMPARE(stored, v);
    }
    QCOMPARE(got, results);
    // The part's visible state is a field apart from the stored event value, so it is checked
    // separately. It too takes values outside the table, such as the combiner's 5.
    const int partState = m == Machine::Gnss ? c.gnssPart.state
        : m == Machine::Generator            ? c.generatorPart.getState()
                                             : int(c.generatorPart.combState);
    QCOMPARE(partState, state);
}

void TestCardEvents::apply_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("before"); // the card's list, "!" an ended and confirmed alarm
    QTest::addColumn<bool>("start");
    QTest::addColumn<QString>("alarms");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("endAlarms");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("changed");

    const int out = CardOutput;
    const QStringList none;
    const QString t0 = QString::number(T0);
    const QString now = QString::number(Now);

    // The new alarm's line comes before that of the ended one. 201 stays in the list as ended,
    // because it isn't confirmed, and so leaves no row yet.
    QTest::newRow("start and end, lines in list order")
        << out << true << "201" << true << "202" << "" << "201" << "201 ended, 202"
        << none
        << QStringList { "TRAP, A10, CardOutput, E202, 202, MAJOR", "TRAP, A10, CardOutput, END E201, 201, MAJOR" }
        << true;
    // The running 202 isn't added a second time, but its line is sent again and the list counts as
    // changed.
    QTest::newRow("start again repeats its line")
        << out << true << "202" << true << "202" << "" << "" << "202" << none
        << QStringList { "TRAP, A10, CardOutput, E202, 202, MAJOR" } << true;
    // There is nothing to end, so the list stays empty and no row is made. The line goes out all
    // the same, and the change is reported.
    QTest::newRow("end of an alarm not running still sends its line")
        << out << true << "" << true << "" << "" << "204" << "" << none
        << QStringList { "TRAP, A10, CardOutput, END E204, 204, CRITICAL" } << true;
    // 201 was finished and confirmed and leaves with a row that keeps its own end, T0 + 60. 202
    // has just ended and stays until it is confirmed.
    QTest::newRow("ending takes the confirmed ended alarms with it")
        << out << true << "201! 202" << true << "" << "" << "202" << "202 ended"
        << QStringList { t0 + "|" + QString::number(T0 + 60) + "|10|3|201|-1|" }
        << QStringList { "TRAP, A10, CardOutput, END E202, 202, MAJOR" } << true;
    // An event has no duration, so its row has the same start and end. Slot 6 and card type 4 are
    // filled in on the way, as the given records don't have them. Code 4 has neither text nor
    // level, which gives an empty text and CRITICAL.
    QTest::newRow("events: rows and lines, the list untouched")
        << int(CardClock) << true << "" << true << "" << "402 4@3" << "" << ""
        << QStringList { now + "|" + now + "|6|4|402|-1|", now + "|" + now + "|6|4|4|3|" }
        << QStringList { "TRAP, A06, CardClock, E402, 402, NOT_ALARM", "TRAP, A06, CardClock, , 4, CRITICAL, chan 3" }
        << false;
    QTest::newRow("nothing to apply") << out << true << "201" << true << "" << "" << "" << "201" << none << none
                                      << false;
    // One empty line stands for the alarm and one for the event, so the number of lines is the
    // same as for a configured card.
    QTest::newRow("unconfigured card: the list changes, empty lines, no rows")
        << int(CardInput) << false << "" << true << "101@0" << "2" << "" << "101@0" << none
        << QStringList { "", "" } << true;
    // With a 07h frame the alarms list holds what ends. The event 212 and the ending 201 leave no
    // trace in the list, the lines or the rows.
    QTest::newRow("07h ends the conditions and drops the rest")
        << out << true << "204 205" << false << "204 205" << "212" << "201" << "204 ended, 205 ended" << none
        << QStringList { "TRAP, A10, CardOutput, END E204, 204, CRITICAL",
                         "TRAP, A10, CardOutput, END E205, 205, CRITICAL" }
        << true;
    QTest::newRow("07h for an alarm not running")
        << out << true << "" << false << "202" << "" << "201" << "" << none
        << QStringList { "TRAP, A10, CardOutput, END E202, 202, MAJOR" } << true;
    QTest::newRow("07h takes the confirmed ended alarms with it")
        << out << true << "202!" << false << "204" << "" << "" << ""
        << QStringList { t0 + "|" + QString::number(T0 + 60) + "|10|3|202|-1|" }
        << QStringList { "TRAP, A10, CardOutput, END E204, 204, CRITICAL" } << true;
}

void TestCardEvents::apply()
{
    QFETCH(int, kind);
    QFETCH(bool, configured);
    QFETCH(QString, before);
    QFETCH(bool, start);
    QFETCH(QString, alarms);
    QFETCH(QString, events);
    QFETCH(QString, endAlarms);
    QFETCH(QString, after);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lines);
    QFETCH(bool, changed);

    // Matches the expected texts: the slot appears as A06 or A10 in the lines and as the third
    // field of the rows.
    const int slot = kind == CardClock ? 6 : kind == CardInput ? 2 : 10;
    Card c = card(kind, slot, configured);
    for (const Alarm& a : parseList(before))
        c.alarms << Alarm(a);
    // parseList() leaves slot and card type at their defaults, but the row of an alarm that leaves
    // the list prints both.
    for (Alarm& a : c.alarms) {
        a.slot = slot;
        a.cardType = kind;
    }
    // Gives the records of the frame the time Now in place of the T0 from parseList(), so that the
    // rows tell new records from old ones.
    const auto fresh = [](const QString& text) {
        QList<Alarm> list = parseList(text);
        for (Alarm& a : list)
            a.start = Now;
        return list;
    };
    const Applied applied = applyEventLists(c, tables(), fresh(alarms), fresh(events), fresh(endAlarms), start);
    // Removes the channel where there is none, so "202@-1" is compared as "202", while "101@0"
    // keeps its channel.
    QCOMPARE(listText(c).remove("@-1"), after);
    QCOMPARE(rowTexts(applied.rows), rows);
    QCOMPARE(applied.lines, lines);
    QCOMPARE(applied.listChanged, changed);
}

void TestCardEvents::resetEmptiesList_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QStringList>("rows");

    const QString t0 = QString::number(T0);
    const QString now = QString::number(Now);
    const QString ended = QString::number(T0 + 60);
    // Running (ends at the reset), ended and confirmed, ended and waiting for
    // confirmation: each leaves its row; the masked one leaves without.
    QTest::newRow("configured") << true
                                << QStringList { t0 + "|" + now + "|2|1|101|0|", t0 + "|" + ended + "|2|1|101|1|",
                                                 t0 + "|" + ended + "|2|1|101|2|" };
    QTest::newRow("not configured") << false << QStringList {};
}

// Builds a list with an alarm in each condition, empties it and compares the rows. The list must
// be empty even for a card outside the configuration, which gives no rows.
void TestCardEvents::resetEmptiesList()
{
    QFETCH(bool, configured);
    QFETCH(QStringList, rows);

    Card c = card(CardInput, 2, configured);
    c.appendAlarm(true, alarm(101, 0, T0));
    c.appendAlarm(true, alarm(101, 1, T0));
    c.appendAlarm(true, alarm(101, 2, T0));
    c.appendAlarm(true, alarm(102, 3, T0)); // masked
    // Channel 0 is left out and stays running. Channel 3 holds the masked alarm 102, so 1 is added
    // to the code there; with 101 the ending wouldn't match it.
    for (int channel : { 1, 2, 3 })
        c.appendAlarm(false, alarm(101 + (channel == 3), channel, T0 + 60));
    // Index 1 is channel 1, as the alarms were appended in channel order and ending them left them
    // in place.
    c.alarms[1].notConfirmed = false;

    QCOMPARE(rowTexts(clearAfterReset(c, tables(), Now)), rows);
    QVERIFY(c.alarms.isEmpty());
}

// Creates no application object at all: the tests call plain functions and need no event loop.
QTEST_APPLESS_MAIN(TestCardEvents)
#include "tst_cardevents.moc"
