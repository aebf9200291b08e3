// Row walk of the column strategy: rows 1 to rowCount, arcs read as 32-bit
// signed numbers.

#include "agentstrategy.h"

#include <QTest>
#include <QSignalSpy>

using dovav::Oid;

namespace {

// Only the index arithmetic inherited from the base class is under test, so get and set are stubs
// that return a default RawData and leave the int pointer untouched.
class Rows : public dovav::AbstractAgentColumnStrategy {
public:
    explicit Rows(int rowCount) : AbstractAgentColumnStrategy(rowCount) {}
    dovav::RawData get(quint16, const Oid&, int*) override { return dovav::RawData(); }
    dovav::RawData set(quint16, const Oid&, const dovav::RawData&, int*) override { return dovav::RawData(); }
};

} // namespace

class TestStrategies : public QObject {
    Q_OBJECT
private slots:
    void nextIndex_data();
    void nextIndex();
    void firstAndLast();
};

// With exact false the walk looks for the first row after the index; with exact true the index
// itself has to name a row.
void TestStrategies::nextIndex_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("row");

    QTest::newRow("successor of 3") << 4 << "3" << false << "4";
    QTest::newRow("successor of 4") << 4 << "4" << false << "";
    QTest::newRow("successor of 4.1") << 4 << "4.1" << false << "";
    QTest::newRow("successor of 9") << 4 << "9" << false << "";
    QTest::newRow("successor of 0") << 4 << "0" << false << "1";
    // 2.7 sorts after 2 and before 3, so the walk goes on to 3, while 4.1 above already lies
    // behind the last row.
    QTest::newRow("successor of 2.7") << 4 << "2.7" << false << "3";
    QTest::newRow("successor of nothing") << 4 << "" << false << "1";
    // 4294967295 is 2^32 - 1, which becomes -1 when read as 32 signed bits.
    QTest::newRow("successor of -1") << 4 << "4294967295" << false << "";
    QTest::newRow("successor of 2147483647") << 4 << "2147483647" << false << "";
    // The index is the largest 32-bit signed number and also the last row, so adding 1 before
    // comparing with rowCount would overflow. The next case takes the last step that still fits.
    QTest::newRow("successor of 2147483647, many rows") << 2147483647 << "2147483647" << false << "";
    QTest::newRow("successor of 2147483646, many rows") << 2147483647 << "2147483646" << false << "2147483647";
    QTest::newRow("exact 4") << 4 << "4" << true << "4";
    QTest::newRow("exact 1") << 4 << "1" << true << "1";
    QTest::newRow("exact 0") << 4 << "0" << true << "";
    QTest::newRow("exact 5") << 4 << "5" << true << "";
    QTest::newRow("exact 1.1") << 4 << "1.1" << true << "";
    QTest::newRow("exact nothing") << 4 << "" << true << "";
    QTest::newRow("exact -1") << 4 << "4294967295" << true << "";
    QTest::newRow("no rows, successor of nothing") << 0 << "" << false << "";
    QTest::newRow("no rows, successor of 0") << 0 << "0" << false << "";
    QTest::newRow("no rows, exact 1") << 0 << "1" << true << "";
}

void TestStrategies::nextIndex()
{
    QFETCH(int, rowCount);
    QFETCH(QString, index);
    QFETCH(bool, exact);
    QFETCH(QString, row);
    Rows rows(rowCount);
    QCOMPARE(rows.nextIndex(3, Oid(index), exact), Oid(row));
}

void TestStrategies::firstAndLast()
{
    Rows four(4);
    QCOMPARE(four.firstIndex(1), Oid("1"));
    QCOMPARE(four.lastIndex(1), Oid("4"));
    // Rows count from 1, so with a rowCount of 0 there is no first or last index to return.
    Rows none(0);
    QVERIFY(none.firstIndex(1).isEmpty());
    QVERIFY(none.lastIndex(1).isEmpty());
}

QTEST_GUILESS_MAIN(TestStrategies)
#include "tst_strategies.moc"
