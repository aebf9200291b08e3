// The inventory table and the controller's own objects over card vector
// fixtures: row walks compared as unsigned arcs, the values of every column,
// and the sets that keep an edit, pending addresses and trap settings.

#include "agentconfig.h"
#include "berdescribe.h"
#include "card.h"
#include "inventorytablestrategy.h"
#include "monitoringcardstrategy.h"
#include "values.h"

#include <QTest>
#include <QSignalSpy>

using dovav::Oid;
using dovav::RawData;

namespace {

// 19 records, a present card of its kind in each slot of `filled` (the
// management block in 18), with serial number "SN<slot>", versions
// "SW<slot>" and "HW<slot>".
QVector<Card> shelf(const QVector<QPair<int, int>>& filled)
{
    // The vector gets a record for each slot up front, so a slot not listed in filled is an absent
    // card inside the vector, not an index past its end. The tests for a missing record rely on
    // that difference.
    QVector<Card> cards(SlotCount);
    for (const auto& entry : filled) {
        // The slot is used directly as the index, so an entry must lie below SlotCount; nothing
        // here checks it.
        Card& card = cards[entry.first];
        card.present = true;
        card.slot = entry.first;
        card.type = entry.second;
        card.SN = QString("SN%1").arg(entry.first);
        card.SW = QString("SW%1").arg(entry.first);
        card.HW = QString("HW%1").arg(entry.first);
    }
    return cards;
}

// The first slot, a middle one and the last, with gaps between them. A row number is the slot plus
// one, so these cards are rows 1, 7 and 19, and a walk has to cross the empty slots 1 to 5 and 7
// to 17.
const QVector<QPair<int, int>> Slots0618 { { 0, CardInput }, { 6, CardClock }, { 18, CardBM } };

// Takes a whole BER element, tag and length included: "020101" is an INTEGER of one byte with
// value 1, and "40040a000005" an IpAddress of four octets, 10.0.0.5.
RawData fromHex(const char* hex)
{
    return RawData::fromByteArray(QByteArray::fromHex(hex));
}

// Gives back the tag and length with the value, so a comparison fails on a wrong type as well as
// on a wrong value. "8100", noSuchInstance, is an element of this kind too.
QString hexOf(const RawData& element)
{
    return QString::fromLatin1(element.toByteArray().toHex());
}

// The controller's record: name "rack1", 192.168.1.2/24, power input 2 and
// fuse 1 failed.
QVector<Card> controllerShelf()
{
    // The management block is in slot 18 of this shelf, and its record is filled through BMSlot
    // below. The inputs not touched here, power input 1 and fuse 2, keep their defaults and read 1
    // in controllerValues.
    QVector<Card> cards = shelf(Slots0618);
    BMCard& bm = cards[BMSlot].bmPart;
    bm.setServerParams("rack1", "192.168.1.2", "255.255.255.0", 5000, 0, "192.168.1.1");
    bm.setPwr2(false);
    bm.setFuse1(false);
    return cards;
}

} // namespace

// Each test builds its own card vector and hands the strategy a pointer to it, so a change to the
// vector shows at the next call and no state passes from one test to another. Qt Test runs a
// function once for each row of the function with the same name and the suffix _data.
class TestControllerStrategies : public QObject {
    Q_OBJECT
private slots:
    void inventoryRows_data();
    void inventoryRows();
    void inventoryLastRow();
    void inventoryValues_data();
    void inventoryValues();
    void inventorySet();
    void controllerValues_data();
    void controllerValues();
    void controllerShortVector();
    void controllerSets_data();
    void controllerSets();
    void addressEdit();
    void trapDestinations();
};

// With exact set, the index must itself be the row of a present card, otherwise the result is
// empty. Without it, the result is the first present row after the index, and an empty result ends
// the walk.
void TestControllerStrategies::inventoryRows_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("row");

    // Cards in slots 0, 6 and 18: rows 1, 7 and 19.
    QTest::newRow("successor of nothing") << "" << false << "1";
    QTest::newRow("successor of 1") << "1" << false << "7";
    QTest::newRow("successor of 7") << "7" << false << "19";
    // The last present row has no successor. An empty Oid, not a repeat of 19, is what stops a
    // walk.
    QTest::newRow("successor of 19") << "19" << false << "";
    QTest::newRow("successor of 0") << "0" << false << "1";
    // An index with more arcs sorts after its own prefix and before the next number: 7.5 lies
    // between 7 and 8, so row 7 is already passed and the answer is 19.
    QTest::newRow("successor of 7.5") << "7.5" << false << "19";
    QTest::newRow("successor of 20") << "20" << false << "";
    // A row without a card: the next card's row, so that a walk that lost
    // its card, or starts there, goes on.
    QTest::newRow("successor of 2 (slot 1 empty)") << "2" << false << "7";
    QTest::newRow("successor of 8 (slot 7 empty)") << "8" << false << "19";
    // 2.9 lies after 2 and before 3; with rows 2 to 6 empty, the next present row is 7.
    QTest::newRow("successor of 2.9") << "2.9" << false << "7";
    // Arcs above the signed range are large rows, not negative ones.
    QTest::newRow("successor of 2147483648") << "2147483648" << false << "";
    // Read as a signed 32-bit number this arc would be -1, which sorts before row 1, and the walk
    // would start over instead of ending.
    QTest::newRow("successor of 4294967295") << "4294967295" << false << "";
    QTest::newRow("exact 1") << "1" << true << "1";
    QTest::newRow("exact 7") << "7" << true << "7";
    QTest::newRow("exact 19") << "19" << true << "19";
    QTest::newRow("exact 2") << "2" << true << "";
    QTest::newRow("exact 0") << "0" << true << "";
    QTest::newRow("exact 20") << "20" << true << "";
    // Row 7 exists, but an exact index has a single arc, so the extra arc makes it no row at all.
    // Only the successor search accepts such an index.
    QTest::newRow("exact 7.1") << "7.1" << true << "";
    QTest::newRow("exact nothing") << "" << true << "";
    QTest::newRow("exact 4294967295") << "4294967295" << true << "";
}

void TestControllerStrategies::inventoryRows()
{
    QFETCH(QString, index);
    QFETCH(bool, exact);
    QFETCH(QString, row);
    QVector<Card> cards = shelf(Slots0618);
    InventoryTableAgentStrategy inventory(&cards);
    // The rows depend on the cards alone, so the answer is the same for each column, even for
    // column 5, which has no value to give.
    for (quint16 column = 0; column < 6; ++column)
        QCOMPARE(inventory.nextIndex(column, Oid(index), exact), Oid(row));
}

void TestControllerStrategies::inventoryLastRow()
{
    // Checks the two ends of the table, then the same strategy after a card has left, then vectors
    // that hold no card.
    QVector<Card> cards = shelf(Slots0618);
    InventoryTableAgentStrategy inventory(&cards);
    QCOMPARE(inventory.lastIndex(1), Oid("19"));
    QCOMPARE(inventory.firstIndex(1), Oid("1"));

    // A card leaves: its row goes, the rows around it stay.
    cards[6].reset();
    // The strategy was made before the card left, yet it sees the empty slot. Rows are not
    // renumbered: slot 18 stays row 19 although just two cards remain.
    QCOMPARE(inventory.nextIndex(1, Oid("1"), false), Oid("19"));
    QVERIFY(inventory.nextIndex(1, Oid("7"), true).isEmpty());
    // A walk that was standing on row 7 when its card left still finds its way to 19, although the
    // exact lookup of 7 now fails.
    QCOMPARE(inventory.nextIndex(1, Oid("7"), false), Oid("19"));

    // Records for all slots but no card in them. The vector without any records further down is a
    // separate case, since there even slot 0 cannot be indexed.
    QVector<Card> empty(SlotCount);
    InventoryTableAgentStrategy none(&empty);
    QVERIFY(none.lastIndex(1).isEmpty());
    QVERIFY(none.firstIndex(1).isEmpty());
    QVERIFY(none.nextIndex(1, Oid("0"), false).isEmpty());
    QVector<Card> noRecords;
    InventoryTableAgentStrategy nothing(&noRecords);
    QVERIFY(nothing.lastIndex(1).isEmpty());
    // A row that does not exist is reported through the value, noSuchInstance, and not through the
    // status.
    int status = 0;
    QCOMPARE(hexOf(nothing.get(1, Oid("1"), &status)), QString("8100"));
}

void TestControllerStrategies::inventoryValues_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("value");

    QTest::newRow("row of row 7") << 0 << "7" << "020107";
    QTest::newRow("kind of row 7") << 1 << "7" << "020104";
    // Tag 04, length 3, then 53 4e 36, the text "SN6": row 7 serves the card of slot 6.
    QTest::newRow("serial number of row 7") << 2 << "7" << "0403534e36";
    QTest::newRow("software of row 7") << 3 << "7" << "0403535736";
    QTest::newRow("hardware of row 7") << 4 << "7" << "0403485736";
    QTest::newRow("kind of row 19") << 1 << "19" << "020105";
    QTest::newRow("kind of row 1") << 1 << "1" << "020101";
    // The row column answers with the row number, 0x13 or 19, and not with the slot number 18.
    QTest::newRow("row of row 19") << 0 << "19" << "020113";
    QTest::newRow("column 5") << 5 << "7" << "8100";
    // Row 0 would be slot -1, and row 20 below would be slot 19, one past the last record. Both
    // must be turned away before the vector is indexed.
    QTest::newRow("row 0") << 1 << "0" << "8100";
    QTest::newRow("row 20") << 1 << "20" << "8100";
    QTest::newRow("row 4294967295") << 1 << "4294967295" << "8100";
    QTest::newRow("no index") << 1 << "" << "8100";
}

void TestControllerStrategies::inventoryValues()
{
    QFETCH(int, column);
    QFETCH(QString, index);
    QFETCH(QString, value);
    QVector<Card> cards = shelf(Slots0618);
    InventoryTableAgentStrategy inventory(&cards);
    // Starts at 0 and must still be 0 afterwards, also for the rows and columns that have no
    // value.
    int status = 0;
    QCOMPARE(hexOf(inventory.get(quint16(column), Oid(index), &status)), value);
    QCOMPARE(status, 0);
}

void TestControllerStrategies::inventorySet()
{
    QVector<Card> cards = shelf(Slots0618);
    InventoryTableAgentStrategy inventory(&cards);
    // No column can be written. The refusal is the value noSuchInstance, with the status left at
    // 0.
    for (quint16 column = 0; column < 6; ++column) {
        int status = 0;
        QCOMPARE(hexOf(inventory.set(column, Oid("7"), fromHex("020101"), &status)), QString("8100"));
        QCOMPARE(status, 0);
    }
    int status = 0;
    // The sets wrote 1 to the kind column too; the card still reads as kind 4.
    QCOMPARE(hexOf(inventory.get(1, Oid("7"), &status)), QString("020104"));
}

void TestControllerStrategies::controllerValues_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");

    QTest::newRow("0 kind") << 0 << "020105";
    QTest::newRow("1 device name") << 1 << "04057261636b31";
    // Reads 1 while getBanThrs() of the same record is false, so the object has the opposite sense
    // of the stored flag.
    QTest::newRow("2 threshold alarms") << 2 << "020101";
    QTest::newRow("3 address") << 3 << "4004c0a80102";
    QTest::newRow("4 netmask") << 4 << "4004ffffff00";
    // Reads 1 while an edit is open, as addressEdit shows; no edit has begun in this test.
    QTest::newRow("5 begin edit") << 5 << "020100";
    QTest::newRow("6 end edit") << 6 << "020100";
    QTest::newRow("7 traps enabled") << 7 << "020101";
    QTest::newRow("8 add destination") << 8 << "400400000000";
    QTest::newRow("9 remove destination") << 9 << "400400000000";
    QTest::newRow("10 power input 1") << 10 << "020101";
    QTest::newRow("11 power input 2") << 11 << "020100";
    QTest::newRow("12 fuse 1") << 12 << "020100";
    QTest::newRow("13 fuse 2") << 13 << "020101";
    QTest::newRow("14") << 14 << "8100";
    // The largest column number a quint16 can hold, so the cast in the test leaves it unchanged.
    QTest::newRow("65535") << 65535 << "8100";
}

void TestControllerStrategies::controllerValues()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QVector<Card> cards = controllerShelf();
    // A default configuration has traps enabled, which is where the 1 of column 7 comes from. The
    // strategy works on this object through a pointer, so it is declared first and outlives it.
    dovav::AgentConfig config;
    MonitoringCardAgentStrategy controller(&cards, &config);
    int status = 0;
    QCOMPARE(hexOf(controller.get(quint16(column), Oid(), &status)), value);
    QCOMPARE(status, 0);
    // The index is not used.
    QCOMPARE(hexOf(controller.get(quint16(column), Oid("5.5"), &status)), value);
}

void TestControllerStrategies::controllerShortVector()
{
    // BMSlot records end at index BMSlot - 1, so the vector is exactly one short of the
    // controller's record.
    QVector<Card> cards(BMSlot);
    dovav::AgentConfig config;
    MonitoringCardAgentStrategy controller(&cards, &config);
    for (quint16 column = 0; column < 14; ++column) {
        int status = 0;
        QCOMPARE(hexOf(controller.get(column, Oid(), &status)), QString("8100"));
        // The missing record is found before the column's own rules apply: column 3 without an
        // edit would otherwise give status 3, but here the status stays 0.
        QCOMPARE(hexOf(controller.set(column, Oid(), fromHex("020101"), &status)), QString("8100"));
        QCOMPARE(status, 0);
    }
    // The loop wrote 1 to column 5, which begins an edit when the record exists. Without the
    // record no edit is kept.
    QVERIFY(!controller.isEditing());
    QVERIFY(config.trapSettings().isEnabled());
}

void TestControllerStrategies::controllerSets_data()
{
    QTest::addColumn<QStringList>("steps");
    // This column and the two after it give the state expected once all steps of the row have run,
    // not after each step.
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("trapsEnabled");
    QTest::addColumn<bool>("banThrs");

    // Each step: column, value written, status, answer.
    QTest::newRow("threshold alarms 0 changes nothing")
        << QStringList { "2 020100 0 020101" } << false << true << false;
    // A refused value gives status 3, and the answer is still the present value, here 1.
    QTest::newRow("threshold alarms 2") << QStringList { "2 020102 3 020101" } << false << true << false;
    QTest::newRow("begin edit") << QStringList { "5 020101 0 020101" } << true << true << false;
    QTest::newRow("begin edit 0") << QStringList { "5 020100 0 020100" } << false << true << false;
    QTest::newRow("begin edit 2") << QStringList { "5 020102 3 020100" } << false << true << false;
    // Writing 0 to begin edit does not cancel the edit. It answers with the present state, so the
    // second step gets 1 back.
    QTest::newRow("begin, then 0 keeps the edit")
        << QStringList { "5 020101 0 020101", "5 020100 0 020101" } << true << true << false;
    QTest::newRow("begin and end edit")
        << QStringList { "5 020101 0 020101", "6 020101 0 020101", "5 020100 0 020100" } << false << true << false;
    QTest::newRow("end edit 0 keeps it")
        << QStringList { "5 020101 0 020101", "6 020100 0 020101" } << true << true << false;
    // A step with three fields gives no expected answer; just its status is compared.
    QTest::newRow("end edit 2") << QStringList { "5 020101 0 020101", "6 020102 3" } << true << true << false;
    QTest::newRow("traps off") << QStringList { "7 020100 0 020100" } << false << false << false;
    QTest::newRow("traps off and on")
        << QStringList { "7 020100 0 020100", "7 020101 0 020101" } << false << true << false;
    QTest::newRow("traps 2") << QStringList { "7 020102 3" } << false << true << false;
    QTest::newRow("traps -1") << QStringList { "7 0201ff 3" } << false << true << false;
    // An INTEGER that does not decode reads as 0.
    QTest::newRow("traps, a value above 32 bits")
        << QStringList { "7 02050100000000 0 020100" } << false << false << false;
    // Columns that cannot be written answer noSuchInstance with status 0, unlike a bad value in a
    // writable column, which gives status 3.
    QTest::newRow("kind") << QStringList { "0 020101 0 8100" } << false << true << false;
    QTest::newRow("device name") << QStringList { "1 040178 0 8100" } << false << true << false;
    QTest::newRow("power input 1") << QStringList { "10 020101 0 8100" } << false << true << false;
    QTest::newRow("fuse 2") << QStringList { "13 020101 0 8100" } << false << true << false;
    QTest::newRow("column 14") << QStringList { "14 020101 0 8100" } << false << true << false;
}

void TestControllerStrategies::controllerSets()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, editing);
    QFETCH(bool, trapsEnabled);
    QFETCH(bool, banThrs);
    QVector<Card> cards = controllerShelf();
    // A separate copy: QVector shares its data until one side is changed, and the strategy points
    // at cards, so a write through it could not alter this one.
    const QVector<Card> before = cards;
    dovav::AgentConfig config;
    // One strategy serves all steps of a row, because the open edit is kept in it from one set to
    // the next.
    MonitoringCardAgentStrategy controller(&cards, &config);
    for (const QString& step : steps) {
        const QStringList parts = step.split(' ');
        // Starts afresh for each step, so that a status 3 from one step cannot be taken for the
        // result of the next.
        int status = 0;
        const RawData answer = controller.set(quint16(parts.at(0).toInt()), Oid(),
                                              fromHex(parts.at(1).toLatin1().constData()), &status);
        QCOMPARE(status, parts.at(2).toInt());
        if (parts.size() > 3)
            QCOMPARE(hexOf(answer), parts.at(3));
    }
    QCOMPARE(controller.isEditing(), editing);
    QCOMPARE(config.trapSettings().isEnabled(), trapsEnabled);
    // The card model is never written.
    QCOMPARE(cards[BMSlot].bmPart.getBanThrs(), banThrs);
    const ServerParams params = cards[BMSlot].bmPart.getServerParams();
    QCOMPARE(params.name, QString("rack1"));
    QCOMPARE(params.addr, QString("192.168.1.2"));
    QCOMPARE(cards[BMSlot].bmPart.getPwr1(), before[BMSlot].bmPart.getPwr1());
}

// The pending address and mask fill only during an edit and never reach
// the controller's record or the trap settings.
void TestControllerStrategies::addressEdit()
{
    QVector<Card> cards = controllerShelf();
    dovav::AgentConfig config;
    MonitoringCardAgentStrategy controller(&cards, &config);
    // The count of destinations before any set, compared again after the refused address to show
    // that it did not land in the trap list.
    const QByteArray trapsBefore = QByteArray::number(config.trapSettings().destinations().size());
    int status = 0;
    // No edit is open yet, so a well-formed address is refused with status 3 and is not kept.
    controller.set(3, Oid(), fromHex("4004c0a8010a"), &status);
    QCOMPARE(status, 3);
    QVERIFY(controller.pendingAddress().isNull());
    QCOMPARE(QByteArray::number(config.trapSettings().destinations().size()), trapsBefore);

    // Clears the 3 left by the refused set, so that the checks below see just what the following
    // calls report.
    status = 0;
    QCOMPARE(hexOf(controller.set(5, Oid(), fromHex("020101"), &status)), QString("020101"));
    // The set answers with the pending address it has just stored, while a get of the same column
    // goes on answering the controller's record, 192.168.1.2.
    QCOMPARE(hexOf(controller.set(3, Oid(), fromHex("4004c0a8010a"), &status)), QString("4004c0a8010a"));
    QCOMPARE(hexOf(controller.set(4, Oid(), fromHex("4004ffff0000"), &status)), QString("4004ffff0000"));
    QCOMPARE(status, 0);
    // The last octet 0a is 10. The mask beside it, ffff0000, is 255.255.0.0.
    QCOMPARE(controller.pendingAddress(), QHostAddress("192.168.1.10"));
    QCOMPARE(controller.pendingNetmask(), QHostAddress("255.255.0.0"));
    QCOMPARE(hexOf(controller.get(3, Oid(), &status)), QString("4004c0a80102"));
    QCOMPARE(hexOf(controller.get(4, Oid(), &status)), QString("4004ffffff00"));
    QCOMPARE(hexOf(controller.get(5, Oid(), &status)), QString("020101"));
    QCOMPARE(cards[BMSlot].bmPart.getServerParams().addr, QString("192.168.1.2"));

    // Octets that make no address leave a null pending address (0.0.0.0).
    QCOMPARE(hexOf(controller.set(3, Oid(), fromHex("4005c0a8010a01"), &status)), QString("400400000000"));
    QVERIFY(controller.pendingAddress().isNull());

    // A new edit starts empty; the end clears both.
    controller.set(3, Oid(), fromHex("4004c0a8010a"), &status);
    // An edit is still open here. Beginning again without ending it drops the address that was
    // just stored.
    controller.set(5, Oid(), fromHex("020101"), &status);
    QVERIFY(controller.pendingAddress().isNull() && controller.pendingNetmask().isNull());
    // Gives the end of the edit something to clear.
    controller.set(4, Oid(), fromHex("4004ffff0000"), &status);
    QCOMPARE(hexOf(controller.set(6, Oid(), fromHex("020101"), &status)), QString("020101"));
    QVERIFY(!controller.isEditing());
    QVERIFY(controller.pendingAddress().isNull() && controller.pendingNetmask().isNull());
    QCOMPARE(status, 0);
    // With the edit ended, the mask is refused just as the address was before the edit began.
    controller.set(4, Oid(), fromHex("4004ffff0000"), &status);
    QCOMPARE(status, 3);
}

void TestControllerStrategies::trapDestinations()
{
    QVector<Card> cards = controllerShelf();
    dovav::AgentConfig config;
    // A destination that is there beforehand shows that an added one goes after it and that a
    // removal leaves the others alone.
    config.trapSettings().addDestination(QHostAddress("127.0.0.1"));
    MonitoringCardAgentStrategy controller(&cards, &config);
    int status = 0;
    QCOMPARE(hexOf(controller.set(8, Oid(), fromHex("40040a000005"), &status)), QString("40040a000005"));
    QCOMPARE(hexOf(controller.set(8, Oid(), fromHex("40040a000005"), &status)), QString("40040a000005"));
    QCOMPARE(config.trapSettings().destinations(),
             (QVector<QHostAddress> { QHostAddress("127.0.0.1"), QHostAddress("10.0.0.5") }));
    QCOMPARE(hexOf(controller.get(8, Oid(), &status)), QString("400400000000"));
    // Octets that make no address add nothing, and are answered as written.
    QCOMPARE(hexOf(controller.set(8, Oid(), fromHex("4000"), &status)), QString("4000"));
    // Five octets are one too many. The answer repeats the written element and not a stored
    // address, so the answer alone does not tell whether something was added.
    QCOMPARE(hexOf(controller.set(8, Oid(), fromHex("40050a00000501"), &status)), QString("40050a00000501"));
    QCOMPARE(config.trapSettings().destinations().size(), 2);

    QCOMPARE(hexOf(controller.set(9, Oid(), fromHex("40040a000005"), &status)), QString("400400000000"));
    QCOMPARE(config.trapSettings().destinations(), QVector<QHostAddress> { QHostAddress("127.0.0.1") });
    QCOMPARE(hexOf(controller.set(9, Oid(), fromHex("40040a000009"), &status)), QString("400400000000"));
    QCOMPARE(config.trapSettings().destinations(), QVector<QHostAddress> { QHostAddress("127.0.0.1") });
    // The status is not reset in this test, so this one check covers all the sets and the get
    // above it.
    QCOMPARE(status, 0);
}

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestControllerStrategies)
#include "tst_controller_strategies.moc"
