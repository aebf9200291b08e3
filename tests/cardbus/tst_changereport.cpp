// The change report of a state reply, without a worker: one record per
// difference, the event and alarm rules, the alarm lines of the store, the
// recount flag, and what leaves during the quiet start.

#include "rowtext.h"
#include "card.h"
#include "changereport.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// Lies 600 seconds before Now, so a row shows whether its start came from the preset alarm or from
// the reply.
const qint64 T0 = 1700000000; // when a preset alarm started
const qint64 Now = 1700000600; // the reply

EventTables tables()
{
    // Levels are keyed by code and card type together, and only CardInput has entries. A test with
    // another card type would need its own.
    EventTables t;
    t.eventTexts = { { 101, "Status lost" }, { 104, "Mode" } };
    t.eventLevels.insert({ 101, CardInput }, { 1, 0 }); // MAJOR
    t.eventLevels.insert({ 104, CardInput }, { 2, 0 }); // MINOR
    return t;
}

} // namespace

class TestChangeReport : public QObject {
    Q_OBJECT
private slots:
    void record();
    void rules_data();
    void rules();
};

void TestChangeReport::record()
{
    Card card;
    SlotsModel store;
    const EventTables t = tables();
    bool recount = false;
    const ChangeReport report(card, store, t, Now, recount);
    // record only builds and returns an Alarm. The report is still empty at the end of this test,
    // after three such calls.
    const Alarm a = report.record(104, 2, "Warmup");
    QCOMPARE(a.start, Now);
    // An end of -1 goes with ended being false. The card was left at its defaults, and the record
    // carries slot -1 and card type 0.
    QCOMPARE(a.end, qint64(-1));
    QCOMPARE(a.code, 104);
    QCOMPARE(a.channel, 2);
    QCOMPARE(a.slot, -1);
    QCOMPARE(a.cardType, 0);
    QVERIFY(a.changed);
    QVERIFY(a.notConfirmed);
    QVERIFY(!a.ended);
    QCOMPARE(a.text, QString("Warmup"));
    // Without further arguments the channel is -1 and the text empty.
    QCOMPARE(report.record(101).channel, -1);
    QVERIFY(report.record(101).text.isEmpty());
    QVERIFY(report.isEmpty());
}

void TestChangeReport::rules_data()
{
    QTest::addColumn<QString>("preset"); // "", "running" or "confirmed": alarm 101 channel 0 before the reply
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QStringList>("ops"); // "event|start|end code channel [text]"
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("recount");
    QTest::addColumn<int>("listed"); // alarms left in the card's list

    const QString start = "TRAP, A03, CardInput, Status lost, 101, MAJOR, chan 0";
    const QString end = "TRAP, A03, CardInput, END Status lost, 101, MAJOR, chan 0";
    const QString mode = "TRAP, A03, CardInput, Mode, 104, MINOR, Warmup";
    // Start, end, slot, card type, code, channel and text. An event has no duration, so both times
    // are Now.
    const QString eventRow = "1700000600|1700000600|3|1|104|-1|Warmup";
    // The start is that of the preset alarm, not of the reply that ends it.
    const QString endedRow = "1700000000|1700000600|3|1|101|0|";

    // An event gives a row and a line at once, but never enters the alarm list and asks for no
    // recount.
    QTest::newRow("event") << "" << true << false << QStringList { "event 104 -1 Warmup" } << QStringList { eventRow }
                           << QStringList { mode } << false << 0;
    QTest::newRow("event of a card outside the configuration")
        << "" << false << false << QStringList { "event 104 -1 Warmup" } << QStringList {} << QStringList {} << false
        << 0;
    // The quiet start drops both the row and the line of an event. Compare the ended alarm below,
    // whose row survives.
    QTest::newRow("event in the quiet start") << "" << true << true << QStringList { "event 104 -1 Warmup" }
                                              << QStringList {} << QStringList {} << false << 0;
    // No row yet: an alarm gives one only when it leaves the card's list.
    QTest::newRow("alarm starts") << "" << true << false << QStringList { "start 101 0" } << QStringList {}
                                  << QStringList { start } << true << 1;
    // The running alarm is not added a second time, so the list stays at 1.
    QTest::newRow("alarm already running still gives its line")
        << "running" << true << false << QStringList { "start 101 0" } << QStringList {} << QStringList { start }
        << true << 1;
    QTest::newRow("confirmed alarm ends and leaves the list")
        << "confirmed" << true << false << QStringList { "end 101 0" } << QStringList { endedRow }
        << QStringList { end } << true << 0;
    // The alarm is gone from the list, so this row is what remains of it. Only the line is held
    // back.
    QTest::newRow("row of an alarm that left the list is kept in the quiet start")
        << "confirmed" << true << true << QStringList { "end 101 0" } << QStringList { endedRow } << QStringList {}
        << true << 0;
    // Until it is confirmed the ended alarm stays in the list, and so no row is given.
    QTest::newRow("unconfirmed alarm ends and stays listed")
        << "running" << true << false << QStringList { "end 101 0" } << QStringList {} << QStringList { end } << true
        << 1;
    // There is no start to build a row from, but the END line is still given and a recount asked
    // for.
    QTest::newRow("end of an alarm that is not running")
        << "" << true << false << QStringList { "end 101 0" } << QStringList {} << QStringList { end } << true << 0;
    // The list and the recount flag follow the alarm even here; only the line is suppressed.
    QTest::newRow("alarm of a card outside the configuration")
        << "" << false << false << QStringList { "start 101 0" } << QStringList {} << QStringList {} << true << 1;
    // Channels 0 and 1 make two alarms of the same code. The lines keep the order of the
    // operations, and only the event gives a row.
    QTest::newRow("each difference its own record")
        << "" << true << false << QStringList { "start 101 0", "start 101 1", "event 104 -1 Warmup" }
        << QStringList { eventRow }
        << QStringList { start, "TRAP, A03, CardInput, Status lost, 101, MAJOR, chan 1", mode } << true << 2;
}

void TestChangeReport::rules()
{
    QFETCH(QString, preset);
    QFETCH(bool, configured);
    QFETCH(bool, quiet);
    QFETCH(QStringList, ops);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lines);
    QFETCH(bool, recount);
    QFETCH(int, listed);

    const EventTables t = tables();
    Card card;
    card.present = true;
    card.type = CardInput;
    card.slot = 3;
    card.address = "A03";
    card.configured = configured;
    if (!preset.isEmpty()) {
        Alarm a;
        a.start = T0;
        a.code = 101;
        a.channel = 0;
        // Decides whether an end removes the alarm: "confirmed" lets it go, "running" keeps it
        // listed.
        a.notConfirmed = preset != "confirmed";
        QCOMPARE(card.appendAlarm(true, a), 0);
    }
    SlotsModel store;
    bool recountFlag = false;

    // Holds recountFlag by reference, so the flag is read after the operations have run.
    ChangeReport report(card, store, t, Now, recountFlag);
    for (const QString& op : ops) {
        // "event 104 -1 Warmup" gives the text "Warmup"; rejoining from the fourth word keeps
        // spaces within a text. "start 101 0" has no fourth word and gives an empty text.
        const QStringList w = op.split(' ');
        const QString text = w.mid(3).join(' ');
        if (w.at(0) == "event")
            report.event(w.at(1).toInt(), w.at(2).toInt(), text);
        else
            report.alarm(w.at(0) == "start", w.at(1).toInt(), w.at(2).toInt(), text);
    }

    const ChangeReport::Output out = report.output(quiet);
    QCOMPARE(rowTexts(out.rows), rows);
    QCOMPARE(out.lines, lines);
    QCOMPARE(recountFlag, recount);
    // The check after this one uses recount to tell whether the row ran an alarm: events alone
    // must leave the store's lines for slot 3 empty.
    QCOMPARE(card.alarms.size(), listed);
    // The store keeps the card's current alarm lines after every alarm.
    if (recount)
        QCOMPARE(store.vectAlarmLines.at(3), card.getAlarmMessages(t));
    else
        QVERIFY(store.vectAlarmLines.at(3).isEmpty());
    // Nothing is held back once the quiet start is over.
    if (quiet)
        QVERIFY(report.output(false).rows.size() >= out.rows.size());
}

QTEST_GUILESS_MAIN(TestChangeReport)
#include "tst_changereport.moc"
