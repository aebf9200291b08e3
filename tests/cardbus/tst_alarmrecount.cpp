// The alarm recount without a worker: which cards count, the two orderings
// (AlarmLevel 0 CRITICAL .. 3 NOT_ALARM; counters 0 MINOR .. 3 NOT_ALARM),
// and the summary LEDs they light.

#include "alarmrecount.h"
#include "card.h"
#include "frame_builders.h"
#include "slotsmodel.h"

#include <QTest>
#include <QSignalSpy>

namespace {

// Levels per code for input cards: 100 CRITICAL, 101 MAJOR, 102 MINOR,
// 103 NOT_ALARM, 104 MAJOR but masked.
EventTables tables()
{
    EventTables t;
    for (int level = 0; level <= 3; ++level)
        t.eventLevels.insert({ 100 + level, CardInput }, { level, 0 });
    t.eventLevels.insert({ 104, CardInput }, { 1, 1 });
    return t;
}

} // namespace

class TestAlarmRecount : public QObject {
    Q_OBJECT
private slots:
    void count_data();
    void count();
};

void TestAlarmRecount::count_data()
{
    QTest::addColumn<QStringList>("cards"); // "slot configured(y/n) present(y/n) code code ..."
    QTest::addColumn<QVector<int>>("all");
    QTest::addColumn<QVector<int>>("leds"); // the block's seven LEDs
    QTest::addColumn<int>("ledByte");

    QTest::newRow("no alarm") << QStringList { "2 y y" } << QVector<int> { 0, 0, 0, 0 }
                              << QVector<int> { 1, 0, 0, 0, 0, 1, 1 } << 0x00;
    QTest::newRow("one MAJOR and one NOT_ALARM")
        << QStringList { "2 y y 101 103" } << QVector<int> { 0, 1, 0, 1 } << QVector<int> { 1, 0, 2, 0, 3, 1, 1 }
        << 0x0A;
    QTest::newRow("every level over two cards")
        << QStringList { "2 y y 100 102", "3 y y 100 101" } << QVector<int> { 1, 1, 2, 0 }
        << QVector<int> { 1, 2, 2, 2, 0, 1, 1 } << 0x07;
    QTest::newRow("masked alarm not counted") << QStringList { "2 y y 104" } << QVector<int> { 0, 0, 0, 0 }
                                              << QVector<int> { 1, 0, 0, 0, 0, 1, 1 } << 0x00;
    QTest::newRow("card outside the configuration not counted")
        << QStringList { "2 n y 100", "3 y y 103" } << QVector<int> { 0, 0, 0, 1 }
        << QVector<int> { 1, 0, 0, 0, 3, 1, 1 } << 0x08;
    QTest::newRow("absent card not counted") << QStringList { "2 y n 100" } << QVector<int> { 0, 0, 0, 0 }
                                             << QVector<int> { 1, 0, 0, 0, 0, 1, 1 } << 0x00;
}

void TestAlarmRecount::count()
{
    QFETCH(QStringList, cards);
    QFETCH(QVector<int>, all);
    QFETCH(QVector<int>, leds);
    QFETCH(int, ledByte);

    const EventTables t = tables();
    QVector<Card> vect(SlotCount);
    SlotsModel store;
    for (const QString& line : cards) {
        const QStringList w = line.split(' ');
        const int slot = w.at(0).toInt();
        Card& card = vect[slot];
        card.present = w.at(2) == "y";
        card.type = CardInput;
        card.slot = slot;
        card.configured = w.at(1) == "y";
        store.setConfCard(slot, card.configured, CardInput);
        for (const QString& code : w.mid(3)) {
            Alarm a;
            a.code = code.toInt();
            card.appendAlarm(true, a);
        }
    }

    const alarmrecount::Counts counts = alarmrecount::count(vect, store, t);
    QCOMPARE(counts.all, all);
    // Every alarm counted is new and unconfirmed: the other two lists are
    // the first three totals.
    QCOMPARE(counts.changed, all.mid(0, 3));
    QCOMPARE(counts.notConfirmed, all.mid(0, 3));
    // Counting clears the changed flags: a second count sees none.
    QCOMPARE(alarmrecount::count(vect, store, t).changed, (QVector<int> { 0, 0, 0 }));

    BMCard bm;
    bm.setLed(LedRed, 1); // left from an earlier recount
    alarmrecount::setSummaryLeds(bm, counts.all);
    QCOMPARE(bm.getLeds(), leds);
    QCOMPARE(int(frames::ledByte(counts.all)), ledByte);
}

QTEST_GUILESS_MAIN(TestAlarmRecount)
#include "tst_alarmrecount.moc"
