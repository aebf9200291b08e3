// The event tables the alarm operations read: defaults of missing entries,
// the (code, card kind) level key, and the threshold record layout.

#include "card.h"
#include "cardtestsupport.h"
#include "eventtables.h"

#include <QTest>
#include <QSignalSpy>

#include <cstring>

// Checks the event tables alone and through the card code that reads them. initTestCase fills the
// shared mTables once before the other slots run; lookup and levelsPerCardKind then only read it,
// so their expected values depend on those five inserts. The construction and key order tests
// build their own tables and are not affected by that data. The layout test needs no table at all,
// just a single record.
class TestEventTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void thresholdLayout();
    void lookup_data();
    void lookup();
    void levelKeyOrder();
    void levelsPerCardKind_data();
    void levelsPerCardKind();

private:
    EventTables mTables;
};

void TestEventTables::initTestCase()
{
    // The expected listing lines carry 1700000000 as 22:13:20, which is its UTC time. With the
    // local zone away from UTC, a listing that formatted local time would not match them.
    QVERIFY(useNonUtcLocalZone() != 0);
    mTables.eventTexts.insert(1, "B");
    mTables.eventTexts.insert(205, "Output signal lost");
    // One code has a different level and mask for each card kind: 205 gives level 1, mask 0 on
    // kind 3, but level 2, mask 1 on kind 8.
    mTables.eventLevels.insert({ 205, 3 }, { 1, 0 });
    mTables.eventLevels.insert({ 205, 8 }, { 2, 1 });
    mTables.eventLevels.insert({ 500, 5 }, { 3, 0 });
}

void TestEventTables::construction()
{
    const EventTables tables;
    QVERIFY(tables.eventTexts.isEmpty());
    QVERIFY(tables.eventLevels.isEmpty());
    // The threshold list is full size from the start, unlike the two maps, and holds 18 zeroed
    // records.
    QCOMPARE(tables.thresholds.size(), 18);
    for (const ThresholdRecord& record : tables.thresholds)
        QCOMPARE(record, ThresholdRecord());
    const ThresholdRecord zero;
    QCOMPARE(zero.lead, 0);
    QCOMPARE(zero.TDEV_thr, (std::array<qint32, 5> {}));
    QCOMPARE(zero.MTIE_thr, (std::array<qint32, 5> {}));
    QCOMPARE(zero.df_F_thr, (std::array<qint32, 5> {}));
}

void TestEventTables::thresholdLayout()
{
    // 16 ints in a row: the leading one, then TDEV, MTIE and df_F for tau 1,
    // 10, 100, 1000 and 10000 s.
    qint32 ints[16];
    for (int i = 0; i < 16; ++i)
        ints[i] = i;
    ThresholdRecord record;
    // The copy below is valid only if the record is exactly 64 bytes with no padding. A field
    // added to it stops the build here.
    static_assert(sizeof(record) == sizeof(ints), "16 ints");
    std::memcpy(&record, ints, sizeof(ints));
    QCOMPARE(record.lead, 0);
    QCOMPARE(record.TDEV_thr, (std::array<qint32, 5> { 1, 2, 3, 4, 5 }));
    QCOMPARE(record.MTIE_thr, (std::array<qint32, 5> { 6, 7, 8, 9, 10 }));
    QCOMPARE(record.df_F_thr, (std::array<qint32, 5> { 11, 12, 13, 14, 15 }));
}

void TestEventTables::lookup_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mask");

    QTest::newRow("205 on an output card") << 205 << 3 << "Output signal lost" << 1 << 0;
    QTest::newRow("205 on a distribution card") << 205 << 8 << "Output signal lost" << 2 << 1;
    // The text depends on the code alone, the level on the pair, so 205 on kind 4 still has its
    // text while level and mask fall back to 0.
    QTest::newRow("205 on a generator: no level entry") << 205 << 4 << "Output signal lost" << 0 << 0;
    QTest::newRow("code with a level, without a text") << 500 << 5 << "" << 3 << 0;
    QTest::newRow("code with a text, without a level") << 1 << 5 << "B" << 0 << 0;
    QTest::newRow("unknown code") << 999 << 1 << "" << 0 << 0;
}

void TestEventTables::lookup()
{
    QFETCH(int, code);
    QFETCH(int, cardType);
    QFETCH(QString, text);
    QFETCH(int, level);
    QFETCH(int, mask);

    QCOMPARE(mTables.text(code), text);
    const LevelEntry entry = mTables.levelEntry(code, cardType);
    QCOMPARE(entry.level, level);
    QCOMPARE(entry.mask, mask);
}

void TestEventTables::levelKeyOrder()
{
    EventTables tables;
    // The inserts are out of order on purpose for the check: keys must come back sorted by code
    // first, then by card kind, so 101 on kind 3 precedes 205 on kind 3.
    tables.eventLevels.insert({ 205, 8 }, { 2, 1 });
    tables.eventLevels.insert({ 101, 3 }, { 0, 0 });
    tables.eventLevels.insert({ 205, 3 }, { 1, 0 });
    tables.eventLevels.insert({ 101, 1 }, { 1, 0 });
    QCOMPARE(tables.eventLevels.keys(),
             (QList<EventLevelKey> { { 101, 1 }, { 101, 3 }, { 205, 3 }, { 205, 8 } }));
}

void TestEventTables::levelsPerCardKind_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("currLine");
    QTest::addColumn<QList<int>>("totals");

    // Level 1 is counted at index 1 of the totals, and slot 10 appears as A10.
    QTest::newRow("output card: MAJOR")
        << 3 << 10 << "14.11.2023 22:13:20, END , NOT_CONF, -, A10, CardOutput, Output signal lost, 205, MAJOR"
        << QList<int> { 0, 1, 0, 0 };
    // Mask 1 puts MASK in the line and keeps the alarm out of the totals, so the MINOR count at
    // index 2 stays 0.
    QTest::newRow("distribution card: MINOR, masked")
        << 8 << 12 << "14.11.2023 22:13:20, END , NOT_CONF, MASK, A12, CardDistrib, Output signal lost, 205, MINOR"
        << QList<int> { 0, 0, 0, 0 };
}

void TestEventTables::levelsPerCardKind()
{
    QFETCH(int, cardType);
    QFETCH(int, slot);
    QFETCH(QString, currLine);
    QFETCH(QList<int>, totals);

    Card card;
    card.present = true;
    card.type = cardType;
    card.slot = slot;
    card.address = Card::slotToAddress(slot);
    card.configured = true;
    Alarm alarm;
    alarm.start = 1700000000;
    alarm.code = 205;
    QCOMPARE(card.appendAlarm(true, alarm), 0);

    QCOMPARE(card.getCurrAlarmMessages(mTables), QStringList { currLine });
    QList<int> all, changed, notConfirmed;
    // The call fills three lists, but just the first is compared.
    card.countAlarms(mTables, all, changed, notConfirmed);
    QCOMPARE(all, totals);
}

QTEST_GUILESS_MAIN(TestEventTables)
#include "tst_event_tables.moc"
