// The alarm list of a Card: starting and ending alarms, renewal,
// confirmation, counts, removal with "EventLog" rows and the alarm lines.

#include "card.h"
#include "cardtestsupport.h"

#include <QTest>
#include <QSignalSpy>

namespace {

const qint64 T0 = 1700000000; // 14.11.2023 22:13:20 UTC
const qint64 T1 = 1700000100; // 14.11.2023 22:15:00 UTC
// 22:16:40 UTC on the same day. The three times lie 100 seconds apart, so a row or line that took
// the wrong one is seen at once. In the test's local zone T0 would read 03:43:20 on the next day.
const qint64 T2 = 1700000200;

// One call of Card::appendAlarm as table data: isStart selects start or end, and the other members
// are handed to makeAlarm. The rows fill it by position, so the order of the members matters.
struct Step {
    bool isStart;
    int code;
    int channel;
    int slot;
    int cardType;
    qint64 time;
};

// Leaves the end time and the flags as Alarm itself sets them. For an end, the start argument
// carries the time at which the alarm ended: a start with T0 followed by an end with T1 gives one
// alarm from T0 to T1. Channel -1 means that the alarm has no channel; 0 is a real one.
Alarm makeAlarm(int code, int channel = -1, int slot = -1, int cardType = 0, qint64 start = T0,
                const QString& text = QString())
{
    Alarm alarm;
    alarm.start = start;
    alarm.code = code;
    alarm.channel = channel;
    alarm.slot = slot;
    alarm.cardType = cardType;
    alarm.text = text;
    return alarm;
}

// The address is derived from the slot, so the two agree when a test begins. With configured false
// the card is present but outside the configuration, which many of the tests below use as their
// second case.
Card makeCard(int type, int slot, bool configured = true)
{
    Card card;
    card.present = true;
    card.type = type;
    card.slot = slot;
    card.address = Card::slotToAddress(slot);
    card.configured = configured;
    return card;
}

// "code channel slot kind start end" and the flags, one alarm.
QString summary(const Alarm& a)
{
    // Each arg() fills the lowest marker still open, so the calls must keep the order of the
    // numbers. A running alarm fresh from appendAlarm reads "101 -1 3 1 1700000000 -1 -NC": no
    // channel, slot 3, kind 1, end -1, not ended, not confirmed, changed.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7%8%9")
        .arg(a.code)
        .arg(a.channel)
        .arg(a.slot)
        .arg(a.cardType)
        .arg(a.start)
        .arg(a.end)
        .arg(a.ended ? "E" : "-")
        .arg(a.notConfirmed ? "N" : "-")
        .arg(a.changed ? "C" : "-");
}

QStringList summaries(const Card& card)
{
    // Keeps the order of the list, so comparing with an expected list also checks where each alarm
    // stands.
    QStringList lines;
    for (const Alarm& a : card.alarms)
        lines << summary(a);
    return lines;
}

// Texts and levels used throughout: 101 MAJOR on input cards, 102 masked on
// input cards, 205 level 1 on output and level 2 masked on distribution
// cards, 999 without text or level.
EventTables makeTables()
{
    // A level entry is found by code and card kind and holds the level and the mask. Levels are 0
    // CRITICAL, 1 MAJOR, 2 MINOR and 3 NOT_ALARM. Code 101 has one level for kind 1 and another
    // for kind 4, which shows whose kind a lookup used. A nonzero mask takes the alarm out of the
    // counts and the event log.
    EventTables tables;
    tables.eventTexts.insert(1, "Configured card lost");
    tables.eventTexts.insert(101, "Loss of signal");
    tables.eventTexts.insert(102, "Frequency out of range");
    tables.eventTexts.insert(400, "Generator fault");
    tables.eventTexts.insert(432, "Combiner input changed");
    tables.eventLevels.insert({ 1, 1 }, { 0, 0 });
    tables.eventLevels.insert({ 101, 1 }, { 1, 0 });
    tables.eventLevels.insert({ 101, 4 }, { 2, 0 });
    tables.eventLevels.insert({ 102, 1 }, { 2, 1 });
    return tables;
}

} // namespace

// The macro specializes a Qt template and so has to stand outside the unnamed namespace. It lets
// the steps travel through a QVariant as a column of a data table.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(QList<Step>)

class TestAlarmList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot before the tests, then runs the others in the order declared. A slot
    // ending in _data is not a test itself: it fills the table for its namesake, which then runs
    // once per row.
    void initTestCase();
    void appendAlarm_data();
    void appendAlarm();
    void renewAlarms_data();
    void renewAlarms();
    void flags_data();
    void flags();
    void countLevels_data();
    void countLevels();
    void removeEndedInListOrder();
    void removeEndedUnconfigured();
    void removeAllAlarms_data();
    void removeAllAlarms();
    void removeCombinerAlarms_data();
    void removeCombinerAlarms();
    void eventLogRow_data();
    void eventLogRow();
    void alarmMessage_data();
    void alarmMessage();
    void currAlarmMessage_data();
    void currAlarmMessage();
    void messageLists();
    void messageListsFollowChanges();
    void longListStartsAndEnds();
    void endsAfterAlarmsLeft_data();
    void endsAfterAlarmsLeft();
    void outsideChangesOfTheList();

private:
    // Filled once in initTestCase and shared by the tests that need just the standard entries. A
    // test that sets its own levels or masks builds local tables, so that its changes cannot reach
    // the tests after it.
    EventTables mTables;
};

void TestAlarmList::initTestCase()
{
    // Checks that the zone took effect; 19800 seconds are expected. With an offset of 0 the UTC
    // times in the expected lines would also match a card that wrongly formats local time, and the
    // tests could not tell the two apart.
    QVERIFY(useNonUtcLocalZone() != 0);
    mTables = makeTables();
}

// The results column lists what appendAlarm returns for each step: 0 for an alarm started, 1 for a
// start while the same alarm is running, 2 for an alarm ended and -1 for an end that finds no
// running alarm. The debug column is compared even when empty, so an unexpected message fails the
// row.
void TestAlarmList::appendAlarm_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("cardSlot");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("debug");

    // A start after an end does not reopen the old entry. The ended alarm keeps its times and a
    // second entry follows it.
    QTest::newRow("start, end, start again")
        << 1 << 3 << QList<Step> { { true, 101, -1, 3, 1, T0 }, { false, 101, -1, 3, 1, T1 }, { true, 101, -1, 3, 1, T2 } }
        << QList<int> { 0, 2, 0 }
        << QStringList { "101 -1 3 1 1700000000 1700000100 ENC", "101 -1 3 1 1700000200 -1 -NC" } << QStringList();
    QTest::newRow("end without a start")
        << 1 << 3 << QList<Step> { { false, 101, -1, 3, 1, T0 } } << QList<int> { -1 } << QStringList() << QStringList();
    // The refused start changes nothing: the time stays T0 although the second step came with T1.
    // It is also the one refusal that writes a debug line; an end without a running alarm is
    // silent.
    QTest::newRow("start twice")
        << 1 << 3 << QList<Step> { { true, 101, 2, 3, 1, T0 }, { true, 101, 2, 3, 1, T1 } } << QList<int> { 0, 1 }
        << QStringList { "101 2 3 1 1700000000 -1 -NC" }
        << QStringList { "Alarm append error! Alarm exists, id 101, channel 2" };
    // The second end must not move the end time from T1 to T2.
    QTest::newRow("end of an ended alarm")
        << 1 << 3 << QList<Step> { { true, 101, -1, 3, 1, T0 }, { false, 101, -1, 3, 1, T1 }, { false, 101, -1, 3, 1, T2 } }
        << QList<int> { 0, 2, -1 } << QStringList { "101 -1 3 1 1700000000 1700000100 ENC" } << QStringList();
    QTest::newRow("channels are separate alarms")
        << 1 << 3 << QList<Step> { { true, 101, 1, 3, 1, T0 }, { true, 101, 2, 3, 1, T0 }, { false, 101, 1, 3, 1, T1 } }
        << QList<int> { 0, 0, 2 }
        << QStringList { "101 1 3 1 1700000000 1700000100 ENC", "101 2 3 1 1700000000 -1 -NC" } << QStringList();
    // The start names slot 7 and kind 4, the end slot 9 and kind 8, and still they meet, because
    // the card puts 3 and 1 in place of both.
    QTest::newRow("a card puts its own slot and kind in")
        << 1 << 3 << QList<Step> { { true, 101, -1, 7, 4, T0 }, { false, 101, -1, 9, 8, T1 } } << QList<int> { 0, 2 }
        << QStringList { "101 -1 3 1 1700000000 1700000100 ENC" } << QStringList();
    // On kind 5 the slot belongs to the identity of an alarm and the kind does not. Slot 5 opens a
    // second alarm of code 1, while the third step, slot 3 with kind 4, is refused as already
    // running. The end with kind 8 also finds the slot 3 alarm, which keeps the kind 1 it started
    // with.
    QTest::newRow("management block keeps the raiser's slot and kind")
        << 5 << 18
        << QList<Step> { { true, 1, -1, 3, 1, T0 }, { true, 1, -1, 5, 7, T0 }, { true, 1, -1, 3, 4, T1 },
                         { false, 1, -1, 3, 8, T2 } }
        << QList<int> { 0, 0, 1, 2 }
        << QStringList { "1 -1 3 1 1700000000 1700000200 ENC", "1 -1 5 7 1700000000 -1 -NC" }
        << QStringList { "Alarm append error! Alarm exists, id 1, channel -1" };
}

void TestAlarmList::appendAlarm()
{
    QFETCH(int, cardType);
    QFETCH(int, cardSlot);
    QFETCH(QList<Step>, steps);
    QFETCH(QList<int>, results);
    QFETCH(QStringList, list);
    QFETCH(QStringList, debug);

    Card card = makeCard(cardType, cardSlot);
    QList<int> got;
    // Created after the card is set up, so just the messages of the steps are collected. It holds
    // Qt's message handler until the row is done.
    MessageCapture capture;
    for (const Step& s : steps)
        got << card.appendAlarm(s.isStart, makeAlarm(s.code, s.channel, s.slot, s.cardType, s.time));
    QCOMPARE(capture.messages(), debug);
    QCOMPARE(got, results);
    QCOMPARE(summaries(card), list);
}

// A new level of -1 stands for no change of level. Level 0 is a real value and does mark the
// alarms, as the second row shows, so a test for "greater than zero" would be wrong here.
void TestAlarmList::renewAlarms_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("newLevel");
    QTest::addColumn<int>("newMask");
    QTest::addColumn<QStringList>("list");

    // Before: 101 running, 101 ended, 102 running; all counted and confirmed.
    QTest::newRow("level change marks every alarm of the code")
        << true << 101 << 2 << -1
        << QStringList { "101 -1 3 1 1700000000 1700000100 ENC", "101 1 3 1 1700000000 -1 -NC",
                         "102 -1 3 1 1700000000 -1 ---" };
    // The same marks as on a configured card: renewal does not ask for the configuration, unlike
    // confirming, counting and the event log rows.
    QTest::newRow("unconfigured card too") << false << 101 << 0 << 1
                                           << QStringList { "101 -1 3 1 1700000000 1700000100 ENC",
                                                            "101 1 3 1 1700000000 -1 -NC",
                                                            "102 -1 3 1 1700000000 -1 ---" };
    QTest::newRow("mask change alone marks nothing") << true << 101 << -1 << 1
                                                     << QStringList { "101 -1 3 1 1700000000 1700000100 E--",
                                                                      "101 1 3 1 1700000000 -1 ---",
                                                                      "102 -1 3 1 1700000000 -1 ---" };
    QTest::newRow("other code") << true << 400 << 1 << 0
                                << QStringList { "101 -1 3 1 1700000000 1700000100 E--",
                                                 "101 1 3 1 1700000000 -1 ---", "102 -1 3 1 1700000000 -1 ---" };
}

void TestAlarmList::renewAlarms()
{
    QFETCH(bool, configured);
    QFETCH(int, code);
    QFETCH(int, newLevel);
    QFETCH(int, newMask);
    QFETCH(QStringList, list);

    Card card = makeCard(1, 3, configured);
    QCOMPARE(card.appendAlarm(true, makeAlarm(101)), 0);
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, -1, 3, 1, T1)), 2);
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 1)), 0);
    QCOMPARE(card.appendAlarm(true, makeAlarm(102)), 0);
    // Starting and ending leave both flags set. They are cleared by hand, since otherwise the
    // marks made by renewAlarms could not be told from those already there.
    for (Alarm& a : card.alarms) {
        a.changed = false;
        a.notConfirmed = false;
    }
    card.renewAlarms(code, newLevel, newMask);
    QCOMPARE(summaries(card), list);
}

// The table holds all 32 combinations of the five inputs. An alarm is counted when the card is
// configured and the alarm unmasked, and confirmAlarms confirms under the same condition. Without
// clearAll a running alarm stays, and an ended one stays just while it is counted and unconfirmed.
// With clearAll nothing stays. A row is written when the alarm is counted, ended and confirmed, so
// clearAll drops an ended but unconfirmed alarm without a row.
void TestAlarmList::flags_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("clearAll");
    QTest::addColumn<bool>("confirmedAfter"); // by confirmAlarms
    QTest::addColumn<bool>("counted"); // by countAlarms
    QTest::addColumn<bool>("stays"); // after removeEndedAlarms
    QTest::addColumn<int>("rows"); // of removeEndedAlarms

    // configured, masked, ended, confirmed, clearAll | confirmedAfter, counted, stays, rows
    const int table[32][9] = {
        { 0, 0, 0, 0, 0, 0, 0, 1, 0 }, { 0, 0, 0, 0, 1, 0, 0, 0, 0 },
        { 0, 0, 0, 1, 0, 1, 0, 1, 0 }, { 0, 0, 0, 1, 1, 1, 0, 0, 0 },
        { 0, 0, 1, 0, 0, 0, 0, 0, 0 }, { 0, 0, 1, 0, 1, 0, 0, 0, 0 },
        { 0, 0, 1, 1, 0, 1, 0, 0, 0 }, { 0, 0, 1, 1, 1, 1, 0, 0, 0 },
        { 0, 1, 0, 0, 0, 0, 0, 1, 0 }, { 0, 1, 0, 0, 1, 0, 0, 0, 0 },
        { 0, 1, 0, 1, 0, 1, 0, 1, 0 }, { 0, 1, 0, 1, 1, 1, 0, 0, 0 },
        { 0, 1, 1, 0, 0, 0, 0, 0, 0 }, { 0, 1, 1, 0, 1, 0, 0, 0, 0 },
        { 0, 1, 1, 1, 0, 1, 0, 0, 0 }, { 0, 1, 1, 1, 1, 1, 0, 0, 0 },
        { 1, 0, 0, 0, 0, 1, 1, 1, 0 }, { 1, 0, 0, 0, 1, 1, 1, 0, 0 },
        { 1, 0, 0, 1, 0, 1, 1, 1, 0 }, { 1, 0, 0, 1, 1, 1, 1, 0, 0 },
        { 1, 0, 1, 0, 0, 1, 1, 1, 0 }, { 1, 0, 1, 0, 1, 1, 1, 0, 0 },
        { 1, 0, 1, 1, 0, 1, 1, 0, 1 }, { 1, 0, 1, 1, 1, 1, 1, 0, 1 },
        { 1, 1, 0, 0, 0, 0, 0, 1, 0 }, { 1, 1, 0, 0, 1, 0, 0, 0, 0 },
        { 1, 1, 0, 1, 0, 1, 0, 1, 0 }, { 1, 1, 0, 1, 1, 1, 0, 0, 0 },
        { 1, 1, 1, 0, 0, 0, 0, 0, 0 }, { 1, 1, 1, 0, 1, 0, 0, 0, 0 },
        { 1, 1, 1, 1, 0, 1, 0, 0, 0 }, { 1, 1, 1, 1, 1, 1, 0, 0, 0 },
    };
    // The row name is built from the inputs, for example "configured masked ended unconfirmed
    // keep". Qt Test wants the exact type of each column, hence the casts to bool; the last value
    // is left as int because "rows" is an int column.
    for (const auto& r : table) {
        QTest::addRow("%s %s %s %s %s", r[0] ? "configured" : "unconfigured", r[1] ? "masked" : "unmasked",
                      r[2] ? "ended" : "running", r[3] ? "confirmed" : "unconfirmed", r[4] ? "clearAll" : "keep")
            << bool(r[0]) << bool(r[1]) << bool(r[2]) << bool(r[3]) << bool(r[4]) << bool(r[5]) << bool(r[6])
            << bool(r[7]) << r[8];
    }
}

void TestAlarmList::flags()
{
    QFETCH(bool, configured);
    QFETCH(bool, masked);
    QFETCH(bool, ended);
    QFETCH(bool, confirmed);
    QFETCH(bool, clearAll);
    QFETCH(bool, confirmedAfter);
    QFETCH(bool, counted);
    QFETCH(bool, stays);
    QFETCH(int, rows);

    // One MAJOR alarm (code 101 on an input card), masked or not.
    EventTables tables = makeTables();
    // insert replaces the entry made by makeTables, so the level stays MAJOR and the mask alone
    // varies.
    tables.eventLevels.insert({ 101, 1 }, { 1, masked ? 1 : 0 });
    // Each of the three parts below begins with a fresh card, because confirming and counting
    // change the flags that the next part depends on.
    const auto setUp = [&]() {
        Card card = makeCard(1, 2, configured);
        card.appendAlarm(true, makeAlarm(101));
        if (ended)
            card.appendAlarm(false, makeAlarm(101, -1, 2, 1, T1));
        // Set last, because starting and ending an alarm both leave it unconfirmed.
        card.alarms[0].notConfirmed = !confirmed;
        return card;
    };

    Card card = setUp();
    card.confirmAlarms(tables);
    QCOMPARE(!card.alarms.at(0).notConfirmed, confirmedAfter);

    card = setUp();
    QList<int> totals, changed, unconfirmed;
    card.countAlarms(tables, totals, changed, unconfirmed);
    // MAJOR is at index 1 in all three lists. They start empty here, so the sizes also show that a
    // card adds four totals but three entries to each of the other two.
    QCOMPARE(totals, (QList<int> { 0, counted ? 1 : 0, 0, 0 }));
    QCOMPARE(changed, (QList<int> { 0, counted ? 1 : 0, 0 }));
    QCOMPARE(unconfirmed, (QList<int> { 0, counted && !confirmed ? 1 : 0, 0 }));
    // Counting clears the changed flag. An alarm that was passed over, masked or on an
    // unconfigured card, keeps it.
    QCOMPARE(card.alarms.at(0).changed, !counted);

    card = setUp();
    // The row already present proves that rows are appended and the caller's list is not cleared.
    QList<QVariantList> rowList { { "earlier row" } };
    card.removeEndedAlarms(rowList, tables, clearAll);
    QCOMPARE(card.alarms.size(), stays ? 1 : 0);
    QCOMPARE(rowList.size(), 1 + rows);
    if (rows == 1)
        QCOMPARE(rowList.at(1), (QVariantList { T0, T1, 2, 1, 101, -1, QString() }));
}

// Each card appends its own block to the lists. The totals run MINOR, MAJOR, CRITICAL, NOT_ALARM,
// so levels 0 to 2 land at position 2 minus level: CRITICAL, level 0, gives 0, 0, 1, 0. The
// changed and unconfirmed lists have no place for NOT_ALARM.
void TestAlarmList::countLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QList<int>>("totals");
    QTest::addColumn<QList<int>>("changed");
    QTest::addColumn<QList<int>>("unconfirmed");
    QTest::addColumn<bool>("changedAfter");

    // The lists already hold another card's counts: 9s.
    QTest::newRow("CRITICAL") << 0 << 0 << QList<int> { 9, 9, 9, 9, 0, 0, 1, 0 } << QList<int> { 9, 9, 9, 0, 0, 1 }
                              << QList<int> { 9, 9, 9, 0, 0, 1 } << false;
    QTest::newRow("MAJOR") << 1 << 0 << QList<int> { 9, 9, 9, 9, 0, 1, 0, 0 } << QList<int> { 9, 9, 9, 0, 1, 0 }
                           << QList<int> { 9, 9, 9, 0, 1, 0 } << false;
    QTest::newRow("MINOR") << 2 << 0 << QList<int> { 9, 9, 9, 9, 1, 0, 0, 0 } << QList<int> { 9, 9, 9, 1, 0, 0 }
                           << QList<int> { 9, 9, 9, 1, 0, 0 } << false;
    QTest::newRow("NOT_ALARM: total only") << 3 << 0 << QList<int> { 9, 9, 9, 9, 0, 0, 0, 1 }
                                           << QList<int> { 9, 9, 9, 0, 0, 0 } << QList<int> { 9, 9, 9, 0, 0, 0 } << false;
    // A level outside 0 to 3 adds to no counter, yet the alarm counts as seen and its changed flag
    // is cleared.
    QTest::newRow("level 4: nowhere") << 4 << 0 << QList<int> { 9, 9, 9, 9, 0, 0, 0, 0 }
                                      << QList<int> { 9, 9, 9, 0, 0, 0 } << QList<int> { 9, 9, 9, 0, 0, 0 } << false;
    QTest::newRow("level -1: nowhere") << -1 << 0 << QList<int> { 9, 9, 9, 9, 0, 0, 0, 0 }
                                       << QList<int> { 9, 9, 9, 0, 0, 0 } << QList<int> { 9, 9, 9, 0, 0, 0 } << false;
    // The mask is 5, not 1, to show that any nonzero value masks. This is the one row in which the
    // changed flag survives.
    QTest::newRow("masked MAJOR") << 1 << 5 << QList<int> { 9, 9, 9, 9, 0, 0, 0, 0 }
                                  << QList<int> { 9, 9, 9, 0, 0, 0 } << QList<int> { 9, 9, 9, 0, 0, 0 } << true;
    // The level -99 is a marker of this test and tells the test body to insert no entry at all. An
    // alarm without an entry is treated as CRITICAL and unmasked.
    QTest::newRow("no entry: CRITICAL") << -99 << 0 << QList<int> { 9, 9, 9, 9, 0, 0, 1, 0 }
                                        << QList<int> { 9, 9, 9, 0, 0, 1 } << QList<int> { 9, 9, 9, 0, 0, 1 } << false;
}

void TestAlarmList::countLevels()
{
    QFETCH(int, level);
    QFETCH(int, mask);
    QFETCH(QList<int>, totals);
    QFETCH(QList<int>, changed);
    QFETCH(QList<int>, unconfirmed);
    QFETCH(bool, changedAfter);

    EventTables tables;
    if (level != -99)
        tables.eventLevels.insert({ 300, 3 }, { level, mask });
    // The kind must be 3, as in the key of the level entry; with another kind the lookup would
    // miss and every row would count as CRITICAL.
    Card card = makeCard(3, 10);
    QCOMPARE(card.appendAlarm(true, makeAlarm(300)), 0);

    QList<int> t { 9, 9, 9, 9 }, c { 9, 9, 9 }, u { 9, 9, 9 };
    card.countAlarms(tables, t, c, u);
    QCOMPARE(t, totals);
    QCOMPARE(c, changed);
    QCOMPARE(u, unconfirmed);
    QCOMPARE(card.alarms.at(0).changed, changedAfter);

    // A second count finds the alarm no longer changed.
    QList<int> t2, c2, u2;
    // The lists are empty this time, so the totals must equal the expected ones without the four
    // leading 9s, which mid(4) cuts off. A masked alarm is still marked as changed, but as it is
    // not counted the zeros hold for it too.
    card.countAlarms(tables, t2, c2, u2);
    QCOMPARE(t2, totals.mid(4));
    QCOMPARE(c2, QList<int>({ 0, 0, 0 }));
}

void TestAlarmList::removeEndedInListOrder()
{
    EventTables tables = makeTables();
    Card card = makeCard(1, 0);
    // 101/1 running; 101/2 ended confirmed; 101/3 ended unconfirmed;
    // 102 ended confirmed but masked; 101/4 ended confirmed.
    for (int ch = 1; ch <= 4; ++ch)
        QCOMPARE(card.appendAlarm(true, makeAlarm(101, ch, 0, 1, T0 + ch)), 0);
    QCOMPARE(card.appendAlarm(true, makeAlarm(102)), 0);
    for (int ch : { 2, 3, 4 })
        QCOMPARE(card.appendAlarm(false, makeAlarm(101, ch, 0, 1, T1 + ch)), 2);
    QCOMPARE(card.appendAlarm(false, makeAlarm(102, -1, 0, 1, T1)), 2);
    card.confirmAlarms(tables);
    // Index 2 is channel 3, as the channels were started in order from 1. It has to come after
    // confirmAlarms, which would confirm it again.
    card.alarms[2].notConfirmed = true;

    QList<QVariantList> rows;
    card.removeEndedAlarms(rows, tables, false);
    // Channels 2 and 4 leave with a row each, in list order. The 102 alarm leaves as well but is
    // masked and so writes none.
    QCOMPARE(rows, (QList<QVariantList> { { T0 + 2, T1 + 2, 0, 1, 101, 2, QString() },
                                          { T0 + 4, T1 + 4, 0, 1, 101, 4, QString() } }));
    // Channel 1 shows "--C": confirming took its N away, while the changed flag waits for a count,
    // which this test does not make.
    QCOMPARE(summaries(card), (QStringList { "101 1 0 1 1700000001 -1 --C", "101 3 0 1 1700000003 1700000103 ENC" }));

    // With clearAll the running channel 1 and the unconfirmed channel 3 go too. Neither writes a
    // row, so the list stays at the two from before.
    card.removeEndedAlarms(rows, tables, true);
    QCOMPARE(rows.size(), 2);
    QVERIFY(card.alarms.isEmpty());
}

void TestAlarmList::removeEndedUnconfigured()
{
    Card card = makeCard(1, 0, false);
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 1)), 0);
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 2)), 0);
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, 2, 0, 1, T1)), 2);
    // Set directly, because confirmAlarms leaves the alarms of an unconfigured card as they are.
    card.alarms[1].notConfirmed = false;

    QList<QVariantList> rows;
    card.removeEndedAlarms(rows, mTables, false);
    QVERIFY(rows.isEmpty());
    QCOMPARE(summaries(card), QStringList { "101 1 0 1 1700000000 -1 -NC" });
}

// Unlike removeEndedAlarms, this removal also writes rows for running and unconfirmed alarms,
// since the card itself is gone. The masked 102 still leaves no row.
void TestAlarmList::removeAllAlarms_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QList<QVariantList>>("rows");

    // 101/1 running unconfirmed; 101/2 ended confirmed; 101/3 ended
    // unconfirmed; 102 running and masked.
    QTest::newRow("every alarm leaves its row, running ones end at the loss")
        << true
        << QList<QVariantList> { { T0 + 1, T2, 0, 1, 101, 1, QString() },
                                 { T0 + 2, T1 + 2, 0, 1, 101, 2, QString() },
                                 { T0 + 3, T1 + 3, 0, 1, 101, 3, QString() } };
    QTest::newRow("outside the configuration, no row") << false << QList<QVariantList> {};
}

void TestAlarmList::removeAllAlarms()
{
    QFETCH(bool, configured);
    QFETCH(QList<QVariantList>, rows);

    Card card = makeCard(1, 0, configured);
    for (int ch = 1; ch <= 3; ++ch)
        QCOMPARE(card.appendAlarm(true, makeAlarm(101, ch, 0, 1, T0 + ch)), 0);
    QCOMPARE(card.appendAlarm(true, makeAlarm(102)), 0);
    for (int ch : { 2, 3 })
        QCOMPARE(card.appendAlarm(false, makeAlarm(101, ch, 0, 1, T1 + ch)), 2);
    card.alarms[1].notConfirmed = false;

    QList<QVariantList> got;
    // T2 becomes the end of the alarms still running: channel 1 is logged from T0 + 1 to T2.
    // Channels 2 and 3 had ended before and keep their own end, T1 + 2 and T1 + 3.
    card.removeAllAlarms(got, mTables, T2);
    QCOMPARE(got, rows);
    QVERIFY(card.alarms.isEmpty());
}

// The rows mark out the codes that belong to the combiner: 430 and 437 leave, while 429 and 438
// just outside stay. 400 stays although it is ended and confirmed, so this call does no general
// clean-up of ended alarms.
void TestAlarmList::removeCombinerAlarms_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<qint64>("rowEnd"); // the end in the alarm's row; 0 for no row

    // Every combiner alarm leaves with its row, confirmed or not; a running
    // one ends when the combiner is switched off (T2).
    QTest::newRow("running 432") << true << 432 << false << false << false << true << T2;
    QTest::newRow("running confirmed 432") << true << 432 << false << true << false << true << T2;
    QTest::newRow("ended unconfirmed 430") << true << 430 << true << false << false << true << T1;
    QTest::newRow("ended confirmed 430") << true << 430 << true << true << false << true << T1;
    QTest::newRow("ended confirmed 437") << true << 437 << true << true << false << true << T1;
    // A plain 0 would be an int and not fit the qint64 column.
    QTest::newRow("running masked 435") << true << 435 << false << false << true << true << qint64(0);
    QTest::newRow("ended confirmed masked 435") << true << 435 << true << true << true << true << qint64(0);
    QTest::newRow("running 435, unconfigured") << false << 435 << false << false << false << true << qint64(0);
    QTest::newRow("ended confirmed 435, unconfigured") << false << 435 << true << true << false << true << qint64(0);
    QTest::newRow("400 stays") << true << 400 << true << true << false << false << qint64(0);
    QTest::newRow("429 stays") << true << 429 << false << false << false << false << qint64(0);
    QTest::newRow("438 stays") << true << 438 << false << false << false << false << qint64(0);
}

void TestAlarmList::removeCombinerAlarms()
{
    QFETCH(bool, configured);
    QFETCH(int, code);
    QFETCH(bool, ended);
    QFETCH(bool, confirmed);
    QFETCH(bool, masked);
    QFETCH(bool, removed);
    QFETCH(qint64, rowEnd);

    EventTables tables;
    tables.eventLevels.insert({ code, 4 }, { 1, masked ? 1 : 0 });
    Card card = makeCard(4, 6, configured);
    // The alarms 999 and 998 enclose the one under test, so that a removal by a wrong index or a
    // disturbed order is noticed.
    QCOMPARE(card.appendAlarm(true, makeAlarm(999)), 0);
    QCOMPARE(card.appendAlarm(true, makeAlarm(code, 1)), 0);
    QCOMPARE(card.appendAlarm(true, makeAlarm(998)), 0);
    if (ended)
        QCOMPARE(card.appendAlarm(false, makeAlarm(code, 1, 6, 4, T1)), 2);
    // Index 1 is the alarm under test, between its two neighbours.
    card.alarms[1].notConfirmed = !confirmed;

    QList<QVariantList> rows;
    card.removeCombinerAlarms(rows, tables, T2);
    // The other alarms stay, in their order and running.
    QCOMPARE(card.alarms.size(), removed ? 2 : 3);
    QCOMPARE(card.alarms.first().code, 999);
    QCOMPARE(card.alarms.last().code, 998);
    QVERIFY(!card.alarms.first().ended && !card.alarms.last().ended);
    // The row takes the time the alarm ended, T1, or the time of the switch-off, T2, if it was
    // still running.
    if (rowEnd != 0)
        QCOMPARE(rows, (QList<QVariantList> { { T0, rowEnd, 6, 4, code, 1, QString() } }));
    else
        QVERIFY(rows.isEmpty());
}

// A row holds start, end, slot, kind, code, channel and text, in this order. A card puts in its
// own slot and kind, and the management block takes those of the alarm. An unconfigured card gives
// an empty list instead of a row.
void TestAlarmList::eventLogRow_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("cardSlot");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QVariantList>("row");

    QTest::newRow("card's own slot and kind") << 1 << 3 << true
                                              << QVariantList { T0, qint64(-1), 3, 1, 101, 2, QString("extra") };
    QTest::newRow("management block keeps the alarm's")
        << 5 << 18 << true << QVariantList { T0, qint64(-1), 7, 4, 101, 2, QString("extra") };
    QTest::newRow("unconfigured: empty") << 1 << 3 << false << QVariantList();
}

void TestAlarmList::eventLogRow()
{
    QFETCH(int, cardType);
    QFETCH(int, cardSlot);
    QFETCH(bool, configured);
    QFETCH(QVariantList, row);

    const Card card = makeCard(cardType, cardSlot, configured);
    // The alarm itself starts at T2, but T0 is passed as the start, so the expected rows show that
    // the times come from the arguments. The end of -1 is handed through unchanged.
    const QVariantList got = card.getEventLogRow(makeAlarm(101, 2, 7, 4, T2, "extra"), T0, -1);
    QCOMPARE(got, row);
    if (!got.isEmpty()) {
        // Comparing QVariants treats equal numbers of different integer types as equal, so the
        // comparison above would accept an int where a 64-bit time belongs. The types are
        // therefore checked one by one.
        const QList<int> types { QMetaType::LongLong, QMetaType::LongLong, QMetaType::Int, QMetaType::Int,
                                 QMetaType::Int, QMetaType::Int, QMetaType::QString };
        for (int i = 0; i < types.size(); ++i)
            QCOMPARE(got.at(i).userType(), types.at(i));
    }
}

// A line consists of the UTC time or "TRAP", the slot as "A" with two digits, the name of the card
// kind, the event text, the code and the level. The channel and the alarm's own text follow when
// there are any.
void TestAlarmList::alarmMessage_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("cardSlot");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isEnd");
    QTest::addColumn<bool>("isTrap");
    QTest::addColumn<QString>("line");

    QTest::newRow("time form") << 1 << 3 << true << 101 << -1 << "" << false << false
                               << "14.11.2023 22:13:20, A03, CardInput, Loss of signal, 101, MAJOR";
    QTest::newRow("trap form, level of the card's kind") << 1 << 3 << true << 101 << -1 << "" << false << true
                               << "TRAP, A03, CardInput, Loss of signal, 101, MAJOR";
    QTest::newRow("end, trap form") << 1 << 3 << true << 101 << -1 << "" << true << true
                                    << "TRAP, A03, CardInput, END Loss of signal, 101, MAJOR";
    QTest::newRow("end, time form") << 1 << 3 << true << 101 << -1 << "" << true << false
                                    << "14.11.2023 22:13:20, A03, CardInput, END Loss of signal, 101, MAJOR";
    QTest::newRow("channel before text") << 1 << 3 << true << 101 << 2 << "extra" << false << false
                                         << "14.11.2023 22:13:20, A03, CardInput, Loss of signal, 101, MAJOR, chan 2, extra";
    // Channel 0 is printed; just -1 suppresses the "chan" part.
    QTest::newRow("channel 0") << 1 << 3 << true << 101 << 0 << "" << false << true
                               << "TRAP, A03, CardInput, Loss of signal, 101, MAJOR, chan 0";
    QTest::newRow("text only") << 1 << 3 << true << 101 << -1 << "extra" << false << true
                               << "TRAP, A03, CardInput, Loss of signal, 101, MAJOR, extra";
    // An unknown code keeps its place in the line: the text field stays empty between its commas
    // and the level falls back to CRITICAL, as it does in the counts.
    QTest::newRow("code without text or level") << 1 << 3 << true << 999 << -1 << "" << false << true
                                                << "TRAP, A03, CardInput, , 999, CRITICAL";
    QTest::newRow("end of a code without text") << 1 << 3 << true << 999 << -1 << "" << true << true
                                                << "TRAP, A03, CardInput, END , 999, CRITICAL";
    // Code 101 is MINOR for kind 4 and MAJOR for kind 1, so this line proves that the level too is
    // looked up by the alarm's kind. The block's own slot 18 does not appear.
    QTest::newRow("management block: the alarm's slot and kind")
        << 5 << 18 << true << 101 << -1 << "" << false << true << "TRAP, A07, CardClock, Loss of signal, 101, MINOR";
    QTest::newRow("unconfigured: empty") << 1 << 3 << false << 101 << -1 << "" << false << false << "";
}

void TestAlarmList::alarmMessage()
{
    QFETCH(int, cardType);
    QFETCH(int, cardSlot);
    QFETCH(bool, configured);
    QFETCH(int, code);
    QFETCH(int, channel);
    QFETCH(QString, text);
    QFETCH(bool, isEnd);
    QFETCH(bool, isTrap);
    QFETCH(QString, line);

    // The alarm names slot 7 and the generator kind; only the management
    // block's list keeps them.
    const Card card = makeCard(cardType, cardSlot, configured);
    QCOMPARE(card.getAlarmMessage(makeAlarm(code, channel, 7, 4, T0, text), mTables, isEnd, isTrap), line);
}

// These lines add the end time, the confirmation and the mask to the fields of getAlarmMessage.
// The end is shown according to the isEnded argument and not the alarm's own flag: the third row
// has an ended alarm but leaves the place after "END" empty.
void TestAlarmList::currAlarmMessage_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("isEnded");
    QTest::addColumn<QString>("line");

    QTest::newRow("running") << true << 101 << false << false << false
                             << "14.11.2023 22:13:20, END , NOT_CONF, -, A03, CardInput, Loss of signal, 101, MAJOR";
    QTest::newRow("ended, confirmed")
        << true << 101 << true << true << true
        << "14.11.2023 22:13:20, END 14.11.2023 22:15:00, CONFIRM, -, A03, CardInput, Loss of signal, 101, MAJOR";
    QTest::newRow("ended, shown without its end")
        << true << 101 << true << false << false
        << "14.11.2023 22:13:20, END , NOT_CONF, -, A03, CardInput, Loss of signal, 101, MAJOR";
    QTest::newRow("masked") << true << 102 << false << false << false
                            << "14.11.2023 22:13:20, END , NOT_CONF, MASK, A03, CardInput, Frequency out of range, 102, MINOR";
    // Here the configuration plays no part, whereas getAlarmMessage gives an empty line for the
    // same card.
    QTest::newRow("unconfigured card renders too")
        << false << 101 << true << false << true
        << "14.11.2023 22:13:20, END 14.11.2023 22:15:00, NOT_CONF, -, A03, CardInput, Loss of signal, 101, MAJOR";
}

void TestAlarmList::currAlarmMessage()
{
    QFETCH(bool, configured);
    QFETCH(int, code);
    QFETCH(bool, ended);
    QFETCH(bool, confirmed);
    QFETCH(bool, isEnded);
    QFETCH(QString, line);

    Card card = makeCard(1, 3, configured);
    QCOMPARE(card.appendAlarm(true, makeAlarm(code)), 0);
    if (ended)
        QCOMPARE(card.appendAlarm(false, makeAlarm(code, -1, 3, 1, T1)), 2);
    // Must follow the end, which would set the alarm back to unconfirmed.
    card.alarms[0].notConfirmed = !confirmed;
    QCOMPARE(card.getCurrAlarmMessage(card.alarms.at(0), mTables, isEnded), line);
}

void TestAlarmList::messageLists()
{
    Card card = makeCard(1, 3);
    QVERIFY(card.getAlarmMessages(mTables).isEmpty());
    QVERIFY(card.getCurrAlarmMessages(mTables).isEmpty());

    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 1)), 0);
    QCOMPARE(card.appendAlarm(true, makeAlarm(102, -1, 3, 1, T1)), 0);
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, 1, 3, 1, T2)), 2);

    // These lines show the start of each alarm, even for the ended one on channel 1: no "END" and
    // the time T0. The end at T2 appears just in the second kind of list below.
    QCOMPARE(card.getAlarmMessages(mTables),
             (QStringList { "14.11.2023 22:13:20, A03, CardInput, Loss of signal, 101, MAJOR, chan 1",
                            "14.11.2023 22:15:00, A03, CardInput, Frequency out of range, 102, MINOR" }));
    QCOMPARE(card.getCurrAlarmMessages(mTables),
             (QStringList {
                 "14.11.2023 22:13:20, END 14.11.2023 22:16:40, NOT_CONF, -, A03, CardInput, Loss of signal, 101, MAJOR, chan 1",
                 "14.11.2023 22:15:00, END , NOT_CONF, MASK, A03, CardInput, Frequency out of range, 102, MINOR" }));

    // The list keeps one entry per alarm, but each is empty. A caller that matches lines to alarms
    // by index can still do so.
    card.configured = false;
    QCOMPARE(card.getAlarmMessages(mTables), (QStringList { QString(), QString() }));
    QCOMPARE(card.getCurrAlarmMessages(mTables).size(), 2);
    QVERIFY(!card.getCurrAlarmMessages(mTables).at(0).isEmpty());
}

// The lines of the list after each kind of change, asked for between them.
void TestAlarmList::messageListsFollowChanges()
{
    // Local tables, because the test changes a level in them further down.
    EventTables tables = makeTables();
    Card card = makeCard(1, 3);
    const QString loss1 = "14.11.2023 22:13:20, A03, CardInput, Loss of signal, 101, MAJOR, chan 1";
    const QString loss2 = "14.11.2023 22:15:00, A03, CardInput, Loss of signal, 101, MAJOR, chan 2";
    const QString freq = "14.11.2023 22:16:40, A03, CardInput, Frequency out of range, 102, MINOR";

    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 1)), 0);
    // Asking after each step matters: lines remembered from an earlier call would be stale after
    // the next change, and the comparison would show it.
    QCOMPARE(card.getAlarmMessages(tables), QStringList { loss1 });
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 2, 3, 1, T1)), 0);
    QCOMPARE(card.appendAlarm(true, makeAlarm(102, -1, 3, 1, T2)), 0);
    QCOMPARE(card.getAlarmMessages(tables), (QStringList { loss1, loss2, freq }));

    // An end keeps the alarm in the list until it is confirmed.
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, 2, 3, 1, T2)), 2);
    QList<QVariantList> rows;
    // The alarm on channel 2 has ended but is not confirmed, so nothing leaves and the lines stay
    // the same. After confirmAlarms the same call removes it and writes its row.
    card.removeEndedAlarms(rows, tables, false);
    QVERIFY(rows.isEmpty());
    QCOMPARE(card.getAlarmMessages(tables), (QStringList { loss1, loss2, freq }));
    card.confirmAlarms(tables);
    card.removeEndedAlarms(rows, tables, false);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(card.getAlarmMessages(tables), (QStringList { loss1, freq }));

    // A level changed in the tables.
    tables.eventLevels[{ 101, 1 }].level = 3;
    // The level was written straight into the table, so the revision is raised by hand along with
    // it. The next lines must show NOT_ALARM for 101, while 102 has its own entry and stays MINOR.
    ++tables.revision;
    QCOMPARE(card.getAlarmMessages(tables),
             (QStringList { "14.11.2023 22:13:20, A03, CardInput, Loss of signal, 101, NOT_ALARM, chan 1", freq }));

    // The card's slot and its place in the configuration.
    card.slot = 2;
    QCOMPARE(card.getAlarmMessages(tables).first(),
             QString("14.11.2023 22:13:20, A02, CardInput, Loss of signal, 101, NOT_ALARM, chan 1"));
    // No alarm is removed by this: the two lines become empty and would return once the card is
    // configured again.
    card.configured = false;
    QCOMPARE(card.getAlarmMessages(tables), (QStringList { QString(), QString() }));
    card.configured = true;

    // The card leaves its slot: the whole list goes.
    card.removeAllAlarms(rows, tables, T2);
    QVERIFY(card.getAlarmMessages(tables).isEmpty());
    QCOMPARE(card.appendAlarm(true, makeAlarm(102, -1, 3, 1, T2)), 0);
    // The card is still in slot 2 from the step above, so the line differs from freq in the slot.
    // The copy is needed because replace() changes the string it is called on.
    QCOMPARE(card.getAlarmMessages(tables), QStringList { QString(freq).replace("A03", "A02") });
}

// Alarms on 120 channels start, then end in another order: each end finds
// its alarm, a second end finds none, and the running ones keep their order.
void TestAlarmList::longListStartsAndEnds()
{
    Card card = makeCard(1, 3);
    const int count = 120;
    for (int ch = 0; ch < count; ++ch)
        QCOMPARE(card.appendAlarm(true, makeAlarm(101, ch, 3, 1, T0 + ch)), 0);
    // The refused start leaves the list as it is. The same channel with code 102 is another alarm
    // and is accepted next.
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 77, 3, 1, T2)), 1);
    QCOMPARE(card.appendAlarm(true, makeAlarm(102, 77, 3, 1, T2)), 0);
    // Runs over 119, 116 and so on down to 2, the 40 channels that leave a remainder of 2 when
    // divided by 3. Channel 77 is among them, so its 101 alarm ends here while its 102 alarm keeps
    // running until its own end below.
    for (int ch = count - 1; ch >= 0; ch -= 3)
        QCOMPARE(card.appendAlarm(false, makeAlarm(101, ch, 3, 1, T2)), 2);
    for (int ch = count - 1; ch >= 0; ch -= 3)
        QCOMPARE(card.appendAlarm(false, makeAlarm(101, ch, 3, 1, T2)), -1);
    QCOMPARE(card.appendAlarm(false, makeAlarm(102, 77, 3, 1, T2)), 2);

    // The block confirms; the ended alarms leave in list order.
    card.confirmAlarms(mTables);
    QList<QVariantList> rows;
    card.removeEndedAlarms(rows, mTables, false);
    // 102 is masked on input cards: it leaves without a row.
    QCOMPARE(rows.size(), count / 3);
    // Although the alarms ended from 119 downwards, the rows follow the list: channel 2 comes
    // first and channel 119 last.
    QCOMPARE(rows.first().at(0).toLongLong(), T0 + 2);
    QCOMPARE(rows.last().at(5).toInt(), count - 1);
    QCOMPARE(card.alarms.size(), count - count / 3);
    for (int i = 0; i < card.alarms.size(); ++i) {
        // Every third channel is gone, so the survivors come in pairs: positions 0, 1, 2, 3 hold
        // channels 0, 1, 3, 4, and the last position, 79, holds 39 * 3 + 1 = 118.
        const int ch = i / 2 * 3 + i % 2;
        QCOMPARE(card.alarms.at(i).channel, ch);
        QVERIFY(!card.alarms.at(i).ended);
    }
    // A started alarm again after its end is a new one, at the end.
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 2, 3, 1, T2)), 0);
    QCOMPARE(card.alarms.last().channel, 2);
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, 2, 3, 1, T2)), 2);
    QVERIFY(card.alarms.last().ended);
}

// In each row the two lists together name the channels 1 to 5 once, so the list of alarms is empty
// when the row is done. The leaving channels shift the positions of the others, and the end order
// then differs from the list order in several rows.
void TestAlarmList::endsAfterAlarmsLeft_data()
{
    QTest::addColumn<QList<int>>("leaving"); // channels whose alarms end and leave first
    QTest::addColumn<QList<int>>("endOrder"); // then the others end, in this order

    QTest::newRow("front") << QList<int> { 1 } << QList<int> { 2, 3, 4, 5 };
    QTest::newRow("middle") << QList<int> { 3 } << QList<int> { 1, 2, 4, 5 };
    QTest::newRow("end") << QList<int> { 5 } << QList<int> { 4, 3, 2, 1 };
    QTest::newRow("front and end") << QList<int> { 1, 5 } << QList<int> { 3, 2, 4 };
    QTest::newRow("two in the middle") << QList<int> { 2, 4 } << QList<int> { 5, 1, 3 };
    QTest::newRow("all but the last") << QList<int> { 1, 2, 3, 4 } << QList<int> { 5 };
}

// Alarms leave the list from the front, the middle or the end; each one
// that is still running then ends itself, never a neighbour, and leaves its
// own row.
void TestAlarmList::endsAfterAlarmsLeft()
{
    QFETCH(QList<int>, leaving);
    QFETCH(QList<int>, endOrder);

    Card card = makeCard(1, 0);
    for (int ch = 1; ch <= 5; ++ch)
        QCOMPARE(card.appendAlarm(true, makeAlarm(101, ch, 0, 1, T0 + ch)), 0);
    // Ending, confirming and removing are all needed to get an alarm out of the list: an ended one
    // stays until it is confirmed.
    for (const int ch : leaving)
        QCOMPARE(card.appendAlarm(false, makeAlarm(101, ch, 0, 1, T1 + ch)), 2);
    card.confirmAlarms(mTables);
    QList<QVariantList> rows;
    card.removeEndedAlarms(rows, mTables, false);
    QCOMPARE(rows.size(), leaving.size());

    for (const int ch : endOrder) {
        QCOMPARE(card.appendAlarm(false, makeAlarm(101, ch, 0, 1, T2 + ch)), 2);
        // The one ended is the alarm of this channel.
        QStringList ended;
        // Each turn removes the alarm it ended, so at this point exactly one may be marked as
        // ended. For channel 3 the text is "3 1700000003 1700000203"; a neighbour ended by mistake
        // would show another channel and start.
        for (const Alarm& a : card.alarms.toList()) {
            if (a.ended)
                ended << QString("%1 %2 %3").arg(a.channel).arg(a.start).arg(a.end);
        }
        QCOMPARE(ended, QStringList { QString("%1 %2 %3").arg(ch).arg(T0 + ch).arg(T2 + ch) });
        card.confirmAlarms(mTables);
        // removeEndedAlarms appends, so without this the rows of earlier turns would still be
        // there.
        rows.clear();
        card.removeEndedAlarms(rows, mTables, false);
        QCOMPARE(rows, (QList<QVariantList> { { T0 + ch, T2 + ch, 0, 1, 101, ch, QString() } }));
    }
    QVERIFY(card.alarms.isEmpty());
}

// The list changed from outside, as a test or a copy would: starts, ends
// and lines follow what it holds.
void TestAlarmList::outsideChangesOfTheList()
{
    Card card = makeCard(1, 3);
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 1)), 0);
    // The lines are asked for once before the list is touched from outside, so that anything kept
    // from this call would have to be renewed later.
    QCOMPARE(card.getAlarmMessages(mTables).size(), 1);

    // The flag is set without appendAlarm. The end that follows must find no running alarm, and
    // the start after it must open a new entry instead of being refused.
    card.alarms[0].ended = true;
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, 1)), -1);
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 1, 3, 1, T1)), 0);

    card.alarms << makeAlarm(101, 4, 3, 1, T2, "extra");
    QCOMPARE(card.getAlarmMessages(mTables).last(),
             QString("14.11.2023 22:16:40, A03, CardInput, Loss of signal, 101, MAJOR, chan 4, extra"));
    // The alarm pushed into the list by hand counts as running, so a start for the same code and
    // channel is refused with 1.
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 4)), 1);
    // The first entry, ended by hand above, becomes a running alarm of another code. The end for
    // 102 on channel 1 must find it under its new code, and its line must show the new text and
    // level with the old start time T0.
    card.alarms.first().code = 102;
    card.alarms.first().ended = false;
    QCOMPARE(card.appendAlarm(false, makeAlarm(102, 1, 3, 1, T2)), 2);
    QCOMPARE(card.getAlarmMessages(mTables).first(),
             QString("14.11.2023 22:13:20, A03, CardInput, Frequency out of range, 102, MINOR, chan 1"));

    // Two running alarms of one key (only an outside change makes them):
    // ends take the first, then the second.
    card.alarms = { makeAlarm(101, 9, 3, 1, T0), makeAlarm(101, 9, 3, 1, T1) };
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, 9)), 2);
    QVERIFY(card.alarms.at(0).ended && !card.alarms.at(1).ended);
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, 9)), 2);
    QVERIFY(card.alarms.at(1).ended);
    QCOMPARE(card.appendAlarm(false, makeAlarm(101, 9)), -1);

    // A copy keeps its own list.
    Card copy = card;
    // Both alarms on channel 9 have ended, so the copy starts a third entry of its own. The
    // original still holds two, and the same start is accepted there as well, which it would not
    // be if the two cards shared any record of running alarms.
    QCOMPARE(copy.appendAlarm(true, makeAlarm(101, 9)), 0);
    QCOMPARE(card.alarms.size(), 2);
    QCOMPARE(copy.alarms.size(), 3);
    QCOMPARE(card.appendAlarm(true, makeAlarm(101, 9)), 0);
}

// Supplies a main() with a QCoreApplication, so the tests need no display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestAlarmList)
#include "tst_alarm_list.moc"
