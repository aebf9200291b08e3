// The card bus worker's event catalogue without threads: filling it from the
// start-up tables, the level listing of one card kind, and the level and mask
// changes the database store reports.

#include "eventtables_fill.h"
#include "logcapture.h"

#include <QTest>
#include <QSignalSpy>

namespace {

using Rows = QList<QVariantList>;

// One start-up table as the store sends it.
struct Send {
    // Matched exactly, case included: a send named "events" is expected to change nothing.
    QString table;
    Rows rows;
};
using Sends = QList<Send>;

// "code text" per entry, in key order.
QStringList textsOf(const EventTables& tables)
{
    QStringList out;
    for (auto it = tables.eventTexts.cbegin(); it != tables.eventTexts.cend(); ++it)
        out << QString::number(it.key()) + ' ' + it.value();
    return out;
}

// "code kind level mask" per entry, in key order.
QStringList levelsOf(const EventTables& tables)
{
    QStringList out;
    for (auto it = tables.eventLevels.cbegin(); it != tables.eventLevels.cend(); ++it) {
        // The key is the pair (code, card kind), so entries sort by code first and then by kind:
        // 204 3, 205 3, 205 8. The expected lists have to be written in that order.
        out << QString("%1 %2 %3 %4").arg(it.key().first).arg(it.key().second).arg(it.value().level).arg(
            it.value().mask);
    }
    return out;
}

// Keeps whole lines in logging order, one for each rejected row, so two short Events rows must
// give two equal lines. Other log output is left out of the comparison.
QStringList tableErrors(const LogCapture& log)
{
    QStringList out;
    for (const QString& line : log.lines()) {
        if (line.startsWith("Db table error! "))
            out << line;
    }
    return out;
}

// Both flags start cleared, so a flag found set afterwards can only come from the call under test.
Alarm quietAlarm(int code)
{
    Alarm alarm;
    alarm.code = code;
    alarm.changed = false;
    alarm.notConfirmed = false;
    return alarm;
}

// The alarms keep the order of alarmCodes, which levelChange() relies on when it picks one by
// index.
Card card(int slot, int type, bool present, const QList<int>& alarmCodes)
{
    Card c;
    c.slot = slot;
    c.type = type;
    c.present = present;
    for (int code : alarmCodes)
        c.alarms << quietAlarm(code);
    return c;
}

// "slot:code" of every alarm marked changed and not confirmed, in slot order;
// "half slot:code" for one with only one of the two flags.
QStringList markedAlarms(const QVector<Card>& cards)
{
    QStringList out;
    // The slot printed is the position in the vector, not Card::slot, so a card must be stored at
    // the index of its slot. The "half" form makes an alarm with just one flag set fail the
    // comparison instead of passing for an unmarked one.
    for (int slot = 0; slot < cards.size(); ++slot) {
        for (const Alarm& alarm : cards.at(slot).alarms) {
            if (alarm.changed && alarm.notConfirmed)
                out << QString("%1:%2").arg(slot).arg(alarm.code);
            else if (alarm.changed || alarm.notConfirmed)
                out << QString("half %1:%2").arg(slot).arg(alarm.code);
        }
    }
    return out;
}

} // namespace

// QTest columns need a declared metatype, and Send is a local struct Qt knows nothing about. The
// macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Sends)

class TestEventTablesFill : public QObject {
    Q_OBJECT
private slots:
    void startupTables_data();
    void startupTables();
    void levelListing_data();
    void levelListing();
    void levelChange_data();
    void levelChange();
};

// Values are streamed in the order of the addColumn() calls and must match their types. The last
// column holds the complete error lines, so a row with none also asserts that nothing was
// rejected.
void TestEventTablesFill::startupTables_data()
{
    QTest::addColumn<Sends>("sends");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<QString>("software");
    QTest::addColumn<int>("softwareState");
    QTest::addColumn<QStringList>("errors");

    const QStringList none;
    QTest::newRow("two texts for one code, the later wins")
        << Sends { { "Events", { { 1, "A" }, { 1, "B" } } } } << QStringList { "1 B" } << none << "" << 0 << none;
    // An Events row needs two columns: {} and { 7 } are each skipped with an error of their own,
    // while the third column of the last row is ignored without one.
    QTest::newRow("short Events rows skipped, the others read")
        << Sends { { "Events", { {}, { 7 }, { 8, "X", "ignored" } } } } << QStringList { "8 X" } << none << "" << 0
        << QStringList { "Db table error!  Events", "Db table error!  Events" };
    // An EventLevels row needs code, kind, level and mask. This one lacks the mask and must leave
    // no entry behind.
    QTest::newRow("three-column EventLevels row")
        << Sends { { "EventLevels", { { 205, 3, 1 } } } } << none << none << "" << 0
        << QStringList { "Db table error!  EventLevels" };
    QTest::newRow("one code on two card kinds")
        << Sends { { "EventLevels", { { 205, 3, 1, 0 }, { 205, 8, 2, 1 }, { 204, 3, 0, 0, "extra" } } } } << none
        << QStringList { "204 3 0 0", "205 3 1 0", "205 8 2 1" } << "" << 0 << none;
    // Sends merge instead of replacing the table: code 2 keeps "C" though the second Events send
    // lacks it, and 300 3 survives as well. Pair 205 3 goes from level 1, mask 0 to level 3, mask
    // 1.
    QTest::newRow("a table sent twice adds and overwrites")
        << Sends { { "Events", { { 1, "A" }, { 2, "C" } } },
                   { "EventLevels", { { 205, 3, 1, 0 }, { 300, 3, 0, 0 } } },
                   { "Events", { { 1, "B" } } },
                   { "EventLevels", { { 205, 3, 3, 1 }, { 206, 3, 2, 0 } } } }
        << QStringList { "1 B", "2 C" } << QStringList { "205 3 3 1", "206 3 2 0", "300 3 0 0" } << "" << 0 << none;
    // Only the row for slot 100 is the controller's. Its second column becomes the software text
    // and its third the state, whatever rows stand before or after it.
    QTest::newRow("controller row among other slots")
        << Sends { { "Firmware", { { 5, "card", 2 }, { 100, "1.26.05.172", 1 }, { 7, "other", 3 } } } } << none
        << none << "1.26.05.172" << 1 << none;
    // Two columns are enough for a Firmware row. The text moves on to "2.0" while the state stays
    // at the 4 from the first send, and no error is logged.
    QTest::newRow("controller row without state keeps the state")
        << Sends { { "Firmware", { { 100, "1.0", 4 } } }, { "Firmware", { { 100, "2.0" } } } } << none << none
        << "2.0" << 4 << none;
    QTest::newRow("no controller row leaves the text empty")
        << Sends { { "Firmware", { { 5, "card", 2 } } } } << none << none << "" << 0 << none;
    QTest::newRow("short Firmware row")
        << Sends { { "Firmware", { { 100 } } } } << none << none << "" << 0
        << QStringList { "Db table error!  Firmware" };
    // The empty Params row must not log an error, so the length of a row matters only in the
    // tables that are read.
    QTest::newRow("other tables and names differing in case are ignored")
        << Sends { { "Users", { { "operator", "operator1", 0, 0 } } },
                   { "events", { { 1, "A" } } },
                   { "Params", { {} } } }
        << none << none << "" << 0 << none;
}

void TestEventTablesFill::startupTables()
{
    QFETCH(Sends, sends);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, levels);
    QFETCH(QString, software);
    QFETCH(int, softwareState);
    QFETCH(QStringList, errors);

    // Has to exist before the first call, or the error lines compared below would be missed.
    LogCapture log(false);
    // One set of tables serves all the sends of a data row, so a later send works on what the
    // earlier ones left.
    EventTables tables;
    events::ControllerSoftware controller;
    for (const Send& send : sends)
        events::takeStartupTable(tables, controller, send.rows, send.table, false);

    QCOMPARE(textsOf(tables), texts);
    QCOMPARE(levelsOf(tables), levels);
    QCOMPARE(controller.software, software);
    QCOMPARE(controller.state, softwareState);
    QCOMPARE(tableErrors(log), errors);
    // The thresholds are not the start-up tables' business.
    QCOMPARE(tables.thresholds, EventTables().thresholds);
}

void TestEventTablesFill::levelListing_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("errors");

    QTest::newRow("masked, with text") << Rows { { 205, 3, 1, 1 } } << QStringList { "205, T, MAJOR, MASK" } << 0;
    // The output follows the rows, not the codes. Any mask other than 0 counts as masked (here 5),
    // and a code without a text leaves its field empty: "207, , MINOR, MASK".
    QTest::newRow("every level, in row order")
        << Rows { { 206, 3, 3, 0 }, { 205, 3, 0, 0 }, { 207, 3, 2, 5 } }
        << QStringList { "206, , NOT_ALARM", "205, T, CRITICAL", "207, , MINOR, MASK" } << 0;
    // Levels run from 0 to 3. With 4 or -1 the name stays empty but its separator remains, so MASK
    // still lands in the fourth field.
    QTest::newRow("unknown level keeps its place") << Rows { { 205, 3, 4, 0 }, { 205, 3, -1, 1 } }
                                                   << QStringList { "205, T, ", "205, T, , MASK" } << 0;
    QTest::newRow("short row skipped") << Rows { { 205, 3, 1 }, { 206, 3, 2, 0, "extra" } }
                                       << QStringList { "206, , MINOR" } << 1;
    QTest::newRow("no rows") << Rows {} << QStringList {} << 0;
}

void TestEventTablesFill::levelListing()
{
    QFETCH(Rows, rows);
    QFETCH(QStringList, lines);
    QFETCH(int, errors);

    LogCapture log(false);
    EventTables tables;
    // Only 205 gets a text, so 206 and 207 show the case without one.
    tables.eventTexts.insert(205, "T");
    QCOMPARE(events::levelListing(tables, rows), lines);
    QCOMPARE(log.count("Db table error!  EventLevels"), errors);
}

// In errID, newLev and mask, -1 means "not given". With resetMasks set to 1 the mask goes to every
// entry of the card type instead of the one code.
void TestEventTablesFill::levelChange_data()
{
    QTest::addColumn<bool>("bChanged");
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("errID");
    QTest::addColumn<int>("newLev");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("resetMasks");
    QTest::addColumn<QStringList>("levels"); // the level entries after
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("recount");

    // Before: 201 4 1 1, 205 3 1 1, 205 8 2 0, 206 3 0 1 (see levelChange()).
    const QString done = "Command complete";
    // With bChanged false the valid new level 2 must not be applied, no alarm is marked and no
    // recount is asked for.
    QTest::newRow("store changed nothing")
        << false << 4 << 201 << 2 << -1 << 0
        << QStringList { "201 4 1 1", "205 3 1 1", "205 8 2 0", "206 3 0 1" } << QStringList {} << "Error set level"
        << false;
    // Level 1 becomes 2 and the mask stays 1. Slot 7 holds the same code but its card is absent,
    // and code 202 in slot 6 is another code, so neither is marked.
    QTest::newRow("level of one code: present cards of the kind marked")
        << true << 4 << 201 << 2 << -1 << 0
        << QStringList { "201 4 2 1", "205 3 1 1", "205 8 2 0", "206 3 0 1" } << QStringList { "6:201", "8:201" }
        << done << true;
    // Entry 205 8 and the alarm 205 in slot 12 belong to the other kind and must stay as they are.
    QTest::newRow("level of a code shared by two kinds")
        << true << 3 << 205 << 0 << -1 << 0
        << QStringList { "201 4 1 1", "205 3 0 1", "205 8 2 0", "206 3 0 1" } << QStringList { "10:205" } << done
        << true;
    QTest::newRow("level of a pair without entry: new, unmasked")
        << true << 4 << 209 << 3 << -1 << 0
        << QStringList { "201 4 1 1", "205 3 1 1", "205 8 2 0", "206 3 0 1", "209 4 3 0" } << QStringList {} << done
        << true;
    QTest::newRow("mask of one code marks nothing")
        << true << 3 << 205 << -1 << 0 << 0
        << QStringList { "201 4 1 1", "205 3 1 0", "205 8 2 0", "206 3 0 1" } << QStringList {} << done << true;
    QTest::newRow("mask of a pair without entry: new, level 0")
        << true << 8 << 600 << -1 << 1 << 0
        << QStringList { "201 4 1 1", "205 3 1 1", "205 8 2 0", "206 3 0 1", "600 8 0 1" } << QStringList {} << done
        << true;
    // Both entries of type 3 lose their mask and keep their levels, 1 and 0. Entry 205 8 is
    // untouched, and a change of masks alone marks no alarm.
    QTest::newRow("clearing the masks of card type 3")
        << true << 3 << -1 << -1 << 0 << 1
        << QStringList { "201 4 1 1", "205 3 1 0", "205 8 2 0", "206 3 0 0" } << QStringList {} << done << true;
    QTest::newRow("clearing the masks of a kind without entries or cards")
        << true << 1 << -1 << -1 << 0 << 1
        << QStringList { "201 4 1 1", "205 3 1 1", "205 8 2 0", "206 3 0 1" } << QStringList {} << done << true;
    // Level 2 goes to 205 only, while mask 0 goes to both codes of type 3. Unlike a pure mask
    // change this marks the alarms of both codes, 206 included, although its level stays 0.
    QTest::newRow("level with every mask of the kind: each code renewed")
        << true << 3 << 205 << 2 << 0 << 1
        << QStringList { "201 4 1 1", "205 3 2 0", "205 8 2 0", "206 3 0 0" } << QStringList { "10:205", "10:206" }
        << done << true;
}

void TestEventTablesFill::levelChange()
{
    QFETCH(bool, bChanged);
    QFETCH(int, cardType);
    QFETCH(int, errID);
    QFETCH(int, newLev);
    QFETCH(int, mask);
    QFETCH(int, resetMasks);
    QFETCH(QStringList, levels);
    QFETCH(QStringList, marked);
    QFETCH(QString, answer);
    QFETCH(bool, recount);

    EventTables tables;
    // The key is { code, kind } and the value { level, mask }. LevelChange below takes the card
    // type before the code; all are ints, so a swap would compile.
    tables.eventLevels.insert({ 201, 4 }, { 1, 1 });
    tables.eventLevels.insert({ 205, 3 }, { 1, 1 });
    tables.eventLevels.insert({ 205, 8 }, { 2, 0 });
    tables.eventLevels.insert({ 206, 3 }, { 0, 1 });

    // Generators in 6 and 8 (and a left one in 7), an output card in 10 and
    // a distribution card in 12; ended alarms count as well.
    QVector<Card> cards(19);
    cards[6] = card(6, 4, true, { 201, 202 });
    cards[7] = card(7, 4, false, { 201 });
    cards[8] = card(8, 4, true, { 201 });
    cards[8].alarms[0].ended = true;
    cards[10] = card(10, 3, true, { 205, 206 });
    // Shares code 205 with slot 10 but is of type 8, which shows whether marking goes by kind as
    // well as by code.
    cards[12] = card(12, 8, true, { 205 });

    const events::LevelChange change { bChanged, cardType, errID, newLev, mask, resetMasks };
    // Changes tables and cards in place; the outcome carries only the answer text and the recount
    // flag.
    const events::LevelChangeOutcome outcome = events::applyLevelChange(tables, cards, change);

    QCOMPARE(levelsOf(tables), levels);
    QCOMPARE(markedAlarms(cards), marked);
    QCOMPARE(outcome.answer, answer);
    QCOMPARE(outcome.recountAlarms, recount);
}

QTEST_GUILESS_MAIN(TestEventTablesFill)
#include "tst_eventtables_fill.moc"
