// Priority reordering and the threshold records as plain code, and the
// threshold frames for the output cards of a shelf.

#include "card.h"
#include "priorities_thresholds.h"

#include <QTest>
#include <QSignalSpy>

namespace {

using Ints = QVector<int>;

// Every value of a record as text: TDEV, MTIE and df_F, five each.
QString recordText(const ThresholdRecord& r)
{
    // The text is the lead, a colon and fifteen numbers, so position 5 * type + interval of the
    // list is one value: 0 to 4 are TDEV, 5 to 9 MTIE, 10 to 14 df_F. The expected texts below
    // rely on this order.
    QStringList values;
    for (const auto* a : { &r.TDEV_thr, &r.MTIE_thr, &r.df_F_thr }) {
        for (qint32 v : *a)
            values << QString::number(v);
    }
    return QString::number(r.lead) + ": " + values.join(' ');
}

// Record r holds 100 * r + i at position i (0..14).
QVector<ThresholdRecord> numbered()
{
    // Only the three arrays are filled; lead keeps its default. Steps of 100 are wider than the 15
    // positions, so no value occurs twice and a copied value shows which record it came from:
    // record 3 holds 300 to 314.
    QVector<ThresholdRecord> records(EventTables::ThresholdChannels);
    for (int r = 0; r < records.size(); ++r) {
        for (int i = 0; i < 5; ++i) {
            records[r].TDEV_thr[i] = 100 * r + i;
            records[r].MTIE_thr[i] = 100 * r + 5 + i;
            records[r].df_F_thr[i] = 100 * r + 10 + i;
        }
    }
    return records;
}

// Upper-case hex with spaces lets a failed comparison print readable frames, in the order they
// were returned.
QStringList hexList(const QList<QByteArray>& frames)
{
    QStringList out;
    for (const QByteArray& f : frames)
        out << QString::fromLatin1(f.toHex(' ').toUpper());
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot's _data function
// first to fill the rows that QFETCH reads.
class TestPrioritiesThresholds : public QObject {
    Q_OBJECT
private slots:
    void setNewPrior_data();
    void setNewPrior();
    void storeThreshold_data();
    void storeThreshold();
    void copyThresholds();
    void outputCardFrames();
};

void TestPrioritiesThresholds::setNewPrior_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("newPrior");
    QTest::addColumn<Ints>("list");
    QTest::addColumn<QByteArray>("payload"); // empty: false
    QTest::addColumn<QString>("log");

    const Ints ten { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // Entry 2 (value 3) changes places with the holder of 5, entry 4, which gives 1 2 5 4 3 6 7 8
    // 9 10. Two entries share a byte, the earlier one in the low nibble: 1 and 2 make 21, 5 and 4
    // make 45, 3 and 6 make 63. fromHex skips the space.
    QTest::newRow("2 to 5") << 2 << 5 << ten << QByteArray::fromHex("214563 87A9") << "";
    // Refusals come in two kinds: a request with nothing to exchange returns false silently, an
    // index outside the list also leaves a log item.
    QTest::newRow("entry 4 holds 5 already") << 4 << 5 << ten << QByteArray() << "";
    QTest::newRow("nobody holds 12") << 0 << 12 << ten << QByteArray() << "";
    QTest::newRow("index 10") << 10 << 1 << ten << QByteArray() << "setNewPrior index error  10";
    QTest::newRow("index -1") << -1 << 1 << ten << QByteArray() << "setNewPrior index error  -1";
    // 0 stands at entries 0 and 2. Exchanging entry 3 with the first of them gives 1 3 0 0, packed
    // as 31 00; using the second would give 30 01.
    QTest::newRow("the first holder") << 3 << 0 << Ints { 0, 3, 0, 1 } << QByteArray::fromHex("3100") << "";
    // The list becomes 3 2 1. The last entry has no partner, so the high nibble of its byte stays
    // 0: 23 01.
    QTest::newRow("odd list") << 0 << 3 << Ints { 1, 2, 3 } << QByteArray::fromHex("2301") << "";
    QTest::newRow("empty list") << 0 << 0 << Ints {} << QByteArray() << "setNewPrior index error  0";
}

void TestPrioritiesThresholds::setNewPrior()
{
    QFETCH(int, index);
    QFETCH(int, newPrior);
    QFETCH(Ints, list);
    QFETCH(QByteArray, payload);
    QFETCH(QString, log);
    const Ints before = list;
    // A marker value, because a refused call must leave the caller's payload as it was, not empty
    // it.
    QByteArray got = "untouched";
    QStringList items;
    const bool done = prithr::setNewPrior(index, newPrior, list, got, &items);
    QCOMPARE(done, !payload.isEmpty());
    QCOMPARE(got.toHex(' '), (done ? payload : QByteArray("untouched")).toHex(' '));
    QCOMPARE(items.join(' '), log);
    // The exchange shows only in the payload; the caller's list must keep its old order even on
    // success.
    QCOMPARE(list, before);
}

void TestPrioritiesThresholds::storeThreshold_data()
{
    QTest::addColumn<bool>("bChanged");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("mType");
    QTest::addColumn<int>("mST");
    QTest::addColumn<QList<int>>("changedRecords"); // the records that differ from 0 afterwards
    QTest::addColumn<QString>("changedText"); // the text of each of them, record 0 of the list first

    // Type 1 and interval 2 land at position 1 * 5 + 2 = 7, the third MTIE value.
    const QString mtie2 = "0: 0 0 0 0 0 0 0 500 0 0 0 0 0 0 0";
    QList<int> all;
    for (int r = 0; r < 18; ++r)
        all << r;
    // Channel -1 means every record here, whereas copyThresholds refuses it.
    QTest::newRow("every channel") << true << -1 << 1 << 2 << all << mtie2;
    QTest::newRow("channel 17 df_F 4") << true << 17 << 2 << 4 << QList<int> { 17 }
                                       << "0: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500";
    QTest::newRow("not changed") << false << 3 << 0 << 0 << QList<int>() << "";
    // From here on each row has one argument just outside its range (channel 0 to 17, type 0 to 2,
    // interval 0 to 4) and the others valid, so a missing check can't hide behind another.
    // Interval 5 of TDEV, for instance, must not spill over into the first MTIE value.
    QTest::newRow("channel 18") << true << 18 << 0 << 0 << QList<int>() << "";
    QTest::newRow("type 3") << true << 3 << 3 << 0 << QList<int>() << "";
    QTest::newRow("type -1") << true << 3 << -1 << 0 << QList<int>() << "";
    QTest::newRow("interval 5") << true << 3 << 0 << 5 << QList<int>() << "";
    QTest::newRow("interval -1") << true << 3 << 0 << -1 << QList<int>() << "";
}

void TestPrioritiesThresholds::storeThreshold()
{
    QFETCH(bool, bChanged);
    QFETCH(int, channel);
    QFETCH(int, mType);
    QFETCH(int, mST);
    QFETCH(QList<int>, changedRecords);
    QFETCH(QString, changedText);
    QVector<ThresholdRecord> records(EventTables::ThresholdChannels);
    prithr::storeThreshold(records, bChanged, channel, mType, mST, 500);
    // An out-of-range channel must not make the list grow either.
    QCOMPARE(records.size(), 18);
    QList<int> changed;
    for (int r = 0; r < records.size(); ++r) {
        // A default record is all zeros, so any stored 500 makes a record differ. Rows that expect
        // no change never reach the text comparison and leave changedText empty.
        if (records.at(r) != ThresholdRecord()) {
            changed << r;
            QCOMPARE(recordText(records.at(r)), changedText);
        }
    }
    QCOMPARE(changed, changedRecords);
}

void TestPrioritiesThresholds::copyThresholds()
{
    QVector<ThresholdRecord> records = numbered();
    // The source record is among the targets and must come through unchanged.
    QVERIFY(prithr::copyThresholds(records, 3));
    for (const ThresholdRecord& r : records)
        QCOMPARE(recordText(r), recordText(numbered().at(3)));

    // 18 is one past the last channel. The list is rebuilt for each value, so a stray write in one
    // pass can't affect the next.
    for (int channel : { 18, -1, 44 }) {
        records = numbered();
        QVERIFY(!prithr::copyThresholds(records, channel));
        QVERIFY(records == numbered());
    }
}

// Output cards in 10 (active), 11 (passive) and 14 (active, announced as an
// output card); an active output card in 12 that is no longer present; a
// distribution card in 15.
void TestPrioritiesThresholds::outputCardFrames()
{
    // The vector is indexed by slot number; slots that aren't plugged keep a default card, which
    // no selection below may pick up.
    QVector<Card> cards(SlotCount);
    const auto plug = [&cards](int slot, int type, bool present, bool active) {
        Card& c = cards[slot];
        c.present = present;
        c.type = type;
        c.slot = slot;
        c.outputPart.setMode(active);
    };
    plug(10, CardOutput, true, true);
    plug(11, CardOutput, true, false);
    plug(12, CardOutput, false, true);
    plug(14, CardOutput, true, true);
    plug(15, CardDistrib, true, true);

    // Three conditions must hold together: present, of type CardOutput, and in active mode. Slot
    // 12 fails the first, 15 the second and 11 the third.
    QCOMPARE(prithr::activeOutputSlots(cards), (QVector<int> { 10, 14 }));
    QCOMPARE(prithr::presentOutputSlots(cards), (QVector<int> { 10, 11, 14 }));

    QStringList all;
    // Channel -1 gives 2 * 18 = 36 frames, all channels of one card before the next card. The last
    // byte is still 00, as these functions leave the CRC unfilled.
    for (int slot : { 10, 14 }) {
        for (int ch = 0; ch < 18; ++ch)
            all << QString("77 0A 08 %1 06 %2 04 64 00 00 00 00")
                       .arg(QString::number(slot, 16).toUpper().rightJustified(2, '0'))
                       .arg(QString::number(ch, 16).toUpper().rightJustified(2, '0'));
    }
    QCOMPARE(hexList(prithr::thresholdFrames(cards, -1, 0, 4, 100)), all);
    // The channel byte carries the type as well: 2 * 32 + 17 = 81, hex 51. The value follows the
    // interval as four bytes, lowest first, so 1000 (hex 3E8) is sent as E8 03 00 00.
    QCOMPARE(hexList(prithr::thresholdFrames(cards, 17, 2, 4, 1000)),
             (QStringList { "77 0A 08 0A 06 51 04 E8 03 00 00 00", "77 0A 08 0E 06 51 04 E8 03 00 00 00" }));
    QCOMPARE(hexList(prithr::allThrsChanFrames(cards, 3)),
             (QStringList { "77 05 08 0A 0C 03 00", "77 05 08 0E 0C 03 00" }));
    // Unlike the threshold frames, these go to passive output cards too, hence slot 11. The flag
    // is inverted on the wire: true sends 00, false sends 01.
    QCOMPARE(hexList(prithr::banThrsFrames(cards, true)),
             (QStringList { "77 05 08 0A 0B 00 00", "77 05 08 0B 0B 00 00", "77 05 08 0E 0B 00 00" }));
    QCOMPARE(hexList(prithr::banThrsFrames(cards, false)),
             (QStringList { "77 05 08 0A 0B 01 00", "77 05 08 0B 0B 01 00", "77 05 08 0E 0B 01 00" }));
    // With no card present the result is an empty list, even when every channel is asked for.
    QCOMPARE(prithr::thresholdFrames(QVector<Card>(SlotCount), -1, 0, 0, 1).size(), 0);
}

// The tests need no GUI application. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestPrioritiesThresholds)
#include "tst_priorities_thresholds.moc"
