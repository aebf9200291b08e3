// The per-slot store: a new store, slots outside 0..18, the slot plan and its
// listing, and the configuration records.

#include "card.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

#include <climits>

// Each test function builds its own SlotsModel, so none depends on what another stored, and the
// tests can be run singly or reordered.
class TestSlotsModel : public QObject {
    Q_OBJECT
private slots:
    void newStore();
    void slotOutsideRange_data();
    void slotOutsideRange();
    void settersReplaceOneSlot_data();
    void settersReplaceOneSlot();
    void priorityTablesStoredAsGiven();
    void configList_data();
    void configList();
    void cardTypeNameIsTheCardModels();
    void clearConfCardsKeepsRecords();
    void clearCardData();

private:
    // Every member of the store, for comparing two stores whole.
    static QString snapshot(const SlotsModel& s);
};

// Streams the members into one string, so that two stores can be compared without an equality
// operator. Of a card record it takes slot, cardType and serialNum, the ones slotOutsideRange
// sets; if that test sets further fields, they have to be streamed here too, or a stray write to
// them would go unnoticed.
QString TestSlotsModel::snapshot(const SlotsModel& s)
{
    QString text;
    QDebug d(&text);
    d << s.vectPresent << s.vectInventory << s.vectAlarmLines << s.vectPrm << s.vectPar << s.vectPriS << s.vectPriT
      << s.vectConfigured << s.vectConfTypes;
    for (const CommonCardData& c : s.vectCardData)
        d << c.slot << c.cardType << c.serialNum;
    for (const MeasRecord& r : s.vectMeas)
        d << r.chan << r.bValid << r.updateCounter << r.checkCounter << r.outSlot;
    return text;
}

void TestSlotsModel::newStore()
{
    const SlotsModel s;
    // The slots run from 0 to 18. An unfilled card record is recognised by slot -1, since 0 is a
    // valid slot.
    for (int slot = 0; slot < 19; ++slot) {
        QVERIFY(!s.isPresent(slot));
        QVERIFY(!s.isConfigured(slot));
        QCOMPARE(s.getInventory(slot), QString());
        QCOMPARE(s.getCardData(slot).slot, -1);
        // The two priority tables start with different lengths, 20 and 18 zeros per slot.
        QCOMPARE(s.vectPriS.at(slot), QVector<int>(20, 0));
        QCOMPARE(s.vectPriT.at(slot), QVector<int>(18, 0));
        QCOMPARE(s.vectAlarmLines.at(slot), QStringList());
        QCOMPARE(s.vectPrm.at(slot), QStringList());
        QCOMPARE(s.vectPar.at(slot), QStringList());
    }
    QCOMPARE(s.vectPriS.size(), 19);
    QCOMPARE(s.vectPriT.size(), 19);
    QCOMPARE(s.getConfFlags(), QVector<bool>(19, false));
    QCOMPARE(s.getConfTypes(), QVector<int>(19, 0));
    QCOMPARE(s.getConfigList(), QStringList());
    // Without measurements the statistics still consist of three lists, each empty, so a reader
    // may index them.
    QCOMPARE(s.getMeasStat(), (QList<QStringList> { {}, {}, {} }));
    QCOMPARE(s.getMeasLogRows(0).size(), 0);
    // The measurement records number 20, one more than the slots, so the slot count can't serve as
    // their bound.
    QCOMPARE(s.vectMeas.size(), 20);
}

void TestSlotsModel::slotOutsideRange_data()
{
    QTest::addColumn<int>("slot");
    // -1 and 19 are the direct neighbours of the valid range. The two extremes would expose a
    // check that does arithmetic on the slot before comparing it.
    QTest::newRow("-1") << -1;
    QTest::newRow("19") << 19;
    QTest::newRow("20") << 20;
    QTest::newRow("INT_MIN") << INT_MIN;
    QTest::newRow("INT_MAX") << INT_MAX;
}

void TestSlotsModel::slotOutsideRange()
{
    QFETCH(int, slot);
    SlotsModel s;
    // Taken before the setters run: the whole store is compared afterwards, so a value written to
    // a clamped or wrapped slot shows up as well as one at the wrong index.
    const QString before = snapshot(s);

    // The values differ from the defaults of a new record (-1, -1 and an empty string); otherwise
    // a wrongly stored record would look like no change.
    CommonCardData d;
    d.slot = slot;
    d.cardType = 3;
    d.serialNum = "outside";
    s.setPresent(slot, true);
    s.setInventory(slot, "A19, CardOutput");
    s.setAlarmLines(slot, { "line" });
    s.setPrm(slot, { "prm" });
    s.setPar(slot, { "par" });
    s.setPriS(slot, { 1, 2 });
    s.setPriT(slot, { 3, 4 });
    s.setConfCard(slot, true, 3);
    s.setCardData(slot, d);
    QCOMPARE(snapshot(s), before);

    // Reading outside the range yields defaults and not the nearest slot's data: false, an empty
    // string, or a fresh record.
    QVERIFY(!s.isPresent(slot));
    QVERIFY(!s.isConfigured(slot));
    QCOMPARE(s.getInventory(slot), QString());
    const CommonCardData got = s.getCardData(slot);
    QCOMPARE(got.slot, -1);
    QCOMPARE(got.cardType, -1);
    QCOMPARE(got.serialNum, QString());
    // The default of output.mode is true, so a fresh record isn't simply all zeros.
    QCOMPARE(got.output.mode, true);
}

void TestSlotsModel::settersReplaceOneSlot_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("0") << 0;
    QTest::newRow("7") << 7;
    QTest::newRow("18") << 18;
}

void TestSlotsModel::settersReplaceOneSlot()
{
    QFETCH(int, slot);
    SlotsModel s;
    CommonCardData d;
    d.slot = slot;
    d.cardType = 7;
    // A value deep in the nested port and network arrays shows that the record is stored in full,
    // not just its top-level fields.
    d.gnss.ports[1].netConfigs[15].clockId = "123";
    s.setPresent(slot, true);
    s.setInventory(slot, "inventory");
    s.setAlarmLines(slot, { "alarm" });
    s.setPrm(slot, { "prm" });
    s.setPar(slot, { "par" });
    s.setConfCard(slot, true, 7);
    s.setCardData(slot, d);

    // All 19 slots are read back, the untouched ones against their defaults, to catch a setter
    // that reaches beyond its own slot.
    for (int other = 0; other < 19; ++other) {
        const bool same = other == slot;
        QCOMPARE(s.isPresent(other), same);
        QCOMPARE(s.isConfigured(other), same);
        QCOMPARE(s.getConfTypes().at(other), same ? 7 : 0);
        QCOMPARE(s.getInventory(other), same ? QString("inventory") : QString());
        QCOMPARE(s.vectAlarmLines.at(other), same ? QStringList { "alarm" } : QStringList());
        QCOMPARE(s.vectPrm.at(other), same ? QStringList { "prm" } : QStringList());
        QCOMPARE(s.vectPar.at(other), same ? QStringList { "par" } : QStringList());
        QCOMPARE(s.getCardData(other).gnss.ports[1].netConfigs[15].clockId, same ? QString("123") : QString());
    }

    // A copy read out is the store's no longer.
    CommonCardData copy = s.getCardData(slot);
    // Changing the record that was read must not alter the store; an update takes effect only
    // through setCardData.
    copy.gnss.ports[1].netConfigs[15].clockId = "changed";
    QCOMPARE(s.getCardData(slot).gnss.ports[1].netConfigs[15].clockId, QString("123"));

    // Setting again replaces; configured false clears the slot's line.
    s.setPresent(slot, false);
    // The type is stored even when the flag is false: 3 replaces 7 although the slot no longer
    // counts as configured. The listing goes by the flag, so the type alone puts no line there.
    s.setConfCard(slot, false, 3);
    QVERIFY(!s.isPresent(slot));
    QVERIFY(!s.isConfigured(slot));
    QCOMPARE(s.getConfTypes().at(slot), 3);
    QCOMPARE(s.getConfigList(), QStringList());
}

void TestSlotsModel::priorityTablesStoredAsGiven()
{
    SlotsModel s;
    const QVector<int> ten { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // A table is taken over with the length it is given, neither padded nor merged: 20 entries
    // become 10 here, 18 become 1 on slot 6 and none on slot 8. Readers therefore can't rely on
    // the initial lengths.
    s.setPriS(10, ten);
    s.setPriT(6, { 4 });
    s.setPriT(8, {});
    QCOMPARE(s.vectPriS.at(10), ten);
    QCOMPARE(s.vectPriT.at(6), QVector<int> { 4 });
    QCOMPARE(s.vectPriT.at(8), QVector<int>());
    QCOMPARE(s.vectPriS.at(11), QVector<int>(20, 0));
}

void TestSlotsModel::configList_data()
{
    QTest::addColumn<QList<int>>("slotsAndTypes"); // pairs, set in this order
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("output card") << QList<int> { 5, 3 } << QStringList { "A05, CardOutput" };
    // A configured slot keeps its line even if its kind has no name; the comma and the space stay,
    // with nothing after them.
    QTest::newRow("kind 0") << QList<int> { 5, 0 } << QStringList { "A05, " };
    QTest::newRow("kind -1") << QList<int> { 5, -1 } << QStringList { "A05, " };
    // The pairs are slot 2 with kind 2, slot 3 with kind 6 and slot 4 with kind 9.
    QTest::newRow("kinds without a name") << QList<int> { 2, 2, 3, 6, 4, 9 }
                                          << QStringList { "A02, ", "A03, ", "A04, " };
    // Slot 18 is set first and listed last: lines follow the slot number, written with two digits,
    // not the order of the calls.
    QTest::newRow("every kind, slot order")
        << QList<int> { 18, 5, 12, 8, 4, 7, 10, 3, 6, 4, 0, 1 }
        << QStringList { "A00, CardInput", "A04, CardGNSS", "A06, CardClock", "A10, CardOutput",
                         "A12, CardDistrib", "A18, CardBM" };
    // Both pairs name slot 9, so the second call replaces kind 1 by kind 4 and one line remains.
    QTest::newRow("later kind wins") << QList<int> { 9, 1, 9, 4 } << QStringList { "A09, CardClock" };
}

void TestSlotsModel::configList()
{
    QFETCH(QList<int>, slotsAndTypes);
    QFETCH(QStringList, lines);
    SlotsModel s;
    // Takes two values a step; the bound i + 1 keeps the second read inside the list, so a lone
    // value at the end would be skipped.
    for (int i = 0; i + 1 < slotsAndTypes.size(); i += 2)
        s.setConfCard(slotsAndTypes.at(i), true, slotsAndTypes.at(i + 1));
    QCOMPARE(s.getConfigList(), lines);
}

void TestSlotsModel::cardTypeNameIsTheCardModels()
{
    // The range covers all the named kinds, the gaps between them (2 and 6) and values on either
    // side.
    for (int type = -2; type <= 10; ++type)
        QCOMPARE(SlotsModel::cardTypeName(type), Card::cardTypeName(type));
    // A literal name anchors the comparison, which would still hold if both functions changed in
    // the same way.
    QCOMPARE(SlotsModel::cardTypeName(8), QString("CardDistrib"));
}

void TestSlotsModel::clearConfCardsKeepsRecords()
{
    SlotsModel s;
    CommonCardData d;
    d.slot = 4;
    d.cardType = 7;
    d.serialNum = "GN-4";
    s.setCardData(4, d);
    s.setConfCard(4, true, 7);
    s.setConfCard(18, true, 5);
    // Clearing the plan resets flags and types together, but the card records are kept apart from
    // it and must survive, even for a slot that was configured.
    s.clearConfCards();
    QCOMPARE(s.getConfFlags(), QVector<bool>(19, false));
    QCOMPARE(s.getConfTypes(), QVector<int>(19, 0));
    QCOMPARE(s.getConfigList(), QStringList());
    QCOMPARE(s.getCardData(4).serialNum, QString("GN-4"));
    QCOMPARE(s.getCardData(4).cardType, 7);
}

void TestSlotsModel::clearCardData()
{
    SlotsModel s;
    CommonCardData d;
    d.slot = 12;
    d.cardType = 8;
    // Default is true, so only false can prove the reset; likewise 1500 for the mtu, whose default
    // is -1.
    d.distrib.mode = false;
    d.gnss.ports[0].mtu = 1500;
    s.setCardData(12, d);
    s.setConfCard(12, true, 8);
    s.clearCardData();
    const CommonCardData got = s.getCardData(12);
    QCOMPARE(got.slot, -1);
    QCOMPARE(got.cardType, -1);
    QCOMPARE(got.distrib.mode, true);
    QCOMPARE(got.gnss.ports[0].mtu, -1);
    // The reverse of the previous test: dropping the card records leaves the slot plan in place.
    QVERIFY(s.isConfigured(12));
}

QTEST_GUILESS_MAIN(TestSlotsModel)
#include "tst_slotsmodel.moc"
