// The management block's status reply applied to the slot-18 record, without
// a worker: the power alarms 500-505 with their gates, lines and rows, the
// alarm sound, the recount flag and the renewed hardware request.

#include "rowtext.h"
#include "bmstatus.h"
#include "card.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

namespace {

const qint64 T0 = 1700000000; // the replies before the one under test
const qint64 Now = 1700000600;

// Gives the codes 500 to 505 their texts in order, so the position in the list sets the code:
// "Fuse 1" at index 2 is 502. The levels are stored per code and card type, here for CardBM alone.
EventTables powerEvents()
{
    EventTables t;
    const QStringList texts { "Power 1", "Power 2", "Fuse 1", "Fuse 2", "Block 1", "Block 2" };
    for (int i = 0; i < texts.size(); ++i) {
        t.eventTexts.insert(500 + i, texts.at(i));
        t.eventLevels.insert({ 500 + i, CardBM }, { 1, 0 }); // MAJOR
    }
    return t;
}

Card managementBlock(bool configured)
{
    Card bm;
    bm.present = true;
    bm.type = CardBM;
    bm.slot = BMSlot;
    bm.address = Card::slotToAddress(BMSlot);
    bm.configured = configured;
    // Starts with the hardware information present, so that a false value afterwards shows that a
    // reply cleared it.
    bm.setHwInfo(true);
    return bm;
}

// Builds the expected line for an alarm that starts, or for one that ends, which differs by "END "
// before the text.
QString trap(const QString& text, int code, bool end = false)
{
    return QString("TRAP, A18, CardBM, %1%2, %3, MAJOR").arg(end ? "END " : "", text).arg(code);
}

} // namespace

// Runs a reply through BMCard::decodeStatus() and bmstatus::apply() on one card record, then
// checks what comes back and what the record holds. Earlier replies and confirmations are replayed
// first, because the result depends on the alarms already in the list. The lines, rows and recount
// flag are taken only from the last reply.
class TestBMStatus : public QObject {
    Q_OBJECT
private slots:
    void apply_data();
    void apply();
};

void TestBMStatus::apply_data()
{
    QTest::addColumn<QString>("gates"); // "A19", "A20", "both" or "ungated"
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QStringList>("before"); // frames at T0, or "confirm"
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("recount");
    QTest::addColumn<bool>("hwInfo");
    QTest::addColumn<int>("listed"); // alarms in the block's list after it
    QTest::addColumn<bool>("sound");

    // Bytes 4, 5 and 6 hold the two power inputs, the two fuses and the two blocks, bit 0 for the
    // first and bit 1 for the second, where a set bit means good. Byte 7 is the sound bit and byte
    // 8 the CRC.
    const QByteArray good = QByteArray::fromHex("77075D12030303008B");
    // Byte 4 is 02: bit 0 is clear, so input 1 has failed while input 2 is good.
    const QByteArray input1Bad = QByteArray::fromHex("77075D12020303009D");
    const QByteArray input2Bad = QByteArray::fromHex("77075D1201030300A7");
    const QStringList none;

    QTest::newRow("all good, sound switched off")
        << "both" << true << none << good << none << none << true << true << 0 << false;
    // Only the change counts: the first good reply on a new record asks for a recount, the same
    // reply repeated does not.
    QTest::newRow("same again: nothing") << "both" << true << QStringList { good.toHex() } << good << none << none
                                         << false << true << 0 << false;
    QTest::newRow("input 1 fails with A19") << "A19" << true << none << input1Bad
                                            << QStringList { trap("Power 1", 500) } << none << true << true << 1
                                            << false;
    // A19 gates input 1 and A20 input 2. With A20 missing the failure raises no alarm and no
    // recount, though the part still stores the bad value.
    QTest::newRow("input 2 fails without A20") << "A19" << true << QStringList { good.toHex() } << input2Bad << none
                                               << none << false << true << 0 << false;
    QTest::newRow("input 2 fails with A20") << "A20" << true << none << input2Bad
                                            << QStringList { trap("Power 2", 501) } << none << true << true << 1
                                            << false;
    QTest::newRow("no gates while the power slots are off")
        << "ungated" << true << none << input2Bad << QStringList { trap("Power 2", 501) } << none << true << true << 1
        << false;
    // An ended alarm stays listed until it is confirmed, hence one listed alarm and no row. The
    // return of the input also clears the hardware information, so that it is requested again.
    QTest::newRow("input 1 back, not confirmed: no row")
        << "A19" << true << QStringList { input1Bad.toHex() } << good << QStringList { trap("Power 1", 500, true) }
        << none << true << false << 1 << false;
    // With the confirmation given before the end, the alarm leaves the list at once as a row:
    // start, end, slot 18, card type 5, code 500, channel -1 and an empty text.
    QTest::newRow("input 1 back after confirmation: its row")
        << "A19" << true << QStringList { input1Bad.toHex(), "confirm" } << good
        << QStringList { trap("Power 1", 500, true) } << QStringList { "1700000000|1700000600|18|5|500|-1|" } << true
        << false << 0 << false;
    // Byte 5 is 02, so fuse 1 has failed, and byte 6 is 01, so block 2 has failed. Byte 7 is 01
    // and switches the sound on.
    QTest::newRow("fuse 1 and block 2 in one reply, in code order")
        << "both" << true << none << QByteArray::fromHex("77075D1203020101EE")
        << QStringList { trap("Fuse 1", 502), trap("Block 2", 505) } << none << true << true << 2 << true;
    // Here byte 7 is the last one. Its value 09 has bit 0 set, but as the CRC it must not switch
    // the sound on.
    QTest::newRow("8 bytes: the CRC is no sound bit")
        << "both" << true << QStringList { good.toHex() } << QByteArray::fromHex("77065D1203020309")
        << QStringList { trap("Fuse 1", 502) } << none << true << true << 1 << false;
    QTest::newRow("sound bit alone") << "both" << true << QStringList { good.toHex() }
                                     << QByteArray::fromHex("77075D1203030301E1") << none << none << true << true << 0
                                     << true;
    // The list and the flags change as for a configured block. The end of the alarm gives one
    // empty line in place of the text, and the confirmed alarm leaves without a row.
    QTest::newRow("block outside the configuration: blank lines, no rows")
        << "both" << false << QStringList { input1Bad.toHex(), "confirm" } << good << QStringList { "" } << none
        << true << false << 0 << false;
}

void TestBMStatus::apply()
{
    QFETCH(QString, gates);
    QFETCH(bool, configured);
    QFETCH(QStringList, before);
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);
    QFETCH(bool, recount);
    QFETCH(bool, hwInfo);
    QFETCH(int, listed);
    QFETCH(bool, sound);

    const EventTables tables = powerEvents();
    SlotsModel store;
    Card bm = managementBlock(configured);
    // In order: whether gating applies, then whether A19 and A20 are there. "ungated" switches the
    // first off and sets the other two.
    const bmstatus::Gates g { gates != "ungated", gates == "A19" || gates == "both" || gates == "ungated",
                              gates == "A20" || gates == "both" || gates == "ungated" };
    // Takes the recount requests of the replayed replies, so that recountAsked below can be set
    // only by the reply under test.
    bool flag = false;
    // Each step is a reply in hex applied at T0, or the word "confirm". Their order decides
    // whether an alarm is already confirmed when it ends.
    for (const QString& step : before) {
        if (step == "confirm") {
            bm.confirmAlarms(tables);
            continue;
        }
        BMStatus earlier;
        QCOMPARE(BMCard::decodeStatus(QByteArray::fromHex(step.toLatin1()), earlier), 1);
        bmstatus::apply(bm, earlier, store, tables, g, T0, flag);
    }
    // Puts both flags in a known state again, so that the checks below show what the last reply
    // did to them.
    bm.setHwInfo(true);
    bm.answered = false;

    BMStatus status;
    QCOMPARE(BMCard::decodeStatus(frame, status), 1);
    bool recountAsked = false;
    const bmstatus::Output out = bmstatus::apply(bm, status, store, tables, g, Now, recountAsked);
    QCOMPARE(out.lines, lines);
    QCOMPARE(rowTexts(out.rows), rows);
    QCOMPARE(recountAsked, recount);
    QCOMPARE(bm.hasHwInfo(), hwInfo);
    QCOMPARE(bm.alarms.size(), listed);
    QCOMPARE(bm.bmPart.getAlarmSound(), sound);
    QVERIFY(bm.isAnswered());
    // The part holds the reply's values whatever the gates said.
    QCOMPARE(bm.bmPart.getPwr1(), status.pwr1);
    QCOMPARE(bm.bmPart.getPwr2(), status.pwr2);
    QCOMPARE(bm.bmPart.getFuse1(), status.fuse1);
    QCOMPARE(bm.bmPart.getPwrBlock2(), status.pwrBlock2);
}

QTEST_GUILESS_MAIN(TestBMStatus)
#include "tst_bmstatus.moc"
